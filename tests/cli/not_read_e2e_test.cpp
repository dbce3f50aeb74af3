// kiv_cli as a process on the all-models rig (and the RAID rig) while a read
// of discovery fails or comes cut short: each console front end that shows
// the value (show, getdiskinfo, the menu) shows "NA" in its place, and show
// and getdiskinfo end with 13 as for any value they could not read. A disk
// seen through a SIM pulled out during a menu session shows the blank word
// for every item but its name and status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"

namespace {

using namespace clitest;

using Fault = std::vector<std::string>;  // kivemu fault add arguments

// A read that fails or comes cut short, and what each front end then shows
// of the FRU it fills. The all-models rig: JBOD0 is the plv (disk 4 past
// 2 TiB), JBOD2 the zas, JBOD3 the marlo, JBOD4 the yol, JBOD5 the osric.
struct NotReadCase {
  const char* name;
  std::vector<Fault> faults;
  std::string fru;                     // the show argument
  std::vector<std::string> shown;      // lines show prints of it, and the menu too
  std::string menuList;                // menu input down to the list that holds the FRU
  std::string menuChoice;              // the FRU's line in that list
  std::string diskInfo;                // part of getdiskinfo jbodN's output, or none
};

void PrintTo(const NotReadCase& c, std::ostream* os) { *os << c.name; }

Fault readCapacityFails(Fault kind) {
  Fault f = {"plv.d1"};
  f.insert(f.end(), kind.begin(), kind.end());
  f.insert(f.end(), {"--opcode", "0x25", "--count", "-1"});
  return f;
}

Fault stringInCut(const std::string& sim) {
  return {sim, "short-transfer", "--opcode", "0x1c", "--page", "0x1c", "--bytes", "150", "--count", "-1"};
}

const std::string kToPlvDisks = "0\n1\n2\n";
const std::string kCapacityNotRead = "[Disk1]\nCapacity=NA\nVendor ID=SEAGATE\nType=SAS\n";
// ISIM-1's part number lies within the first 150 bytes of String In.
const std::vector<std::string> kIsimTexts = {"\tISIM-1 Serial No: (ISIM-0) NA\n",
                                             "\tISIM-1 Part No: (ISIM-0) PLV-PSU-B      \n",
                                             "\tISIM-1 Firmware Version: (ISIM-0) NA\n",
                                             "\tISIM-2 Serial No: (ISIM-2) NA\n",
                                             "\tISIM-2 Part No: (ISIM-2) NA\n"};

const NotReadCase kCases[] = {
    {"read_capacity_not_ready",
     {readCapacityFails({"check-condition", "--key", "2", "--asc", "4", "--ascq", "1"})},
     "jbod0.disk1", {"\tCapacity: NA\n"}, kToPlvDisks, "2\n", kCapacityNotRead},
    {"read_capacity_transport_failure", {readCapacityFails({"transport-failure"})}, "jbod0.disk1",
     {"\tCapacity: NA\n"}, kToPlvDisks, "2\n", kCapacityNotRead},
    {"read_capacity_4_bytes", {readCapacityFails({"short-transfer", "--bytes", "4"})}, "jbod0.disk1",
     {"\tCapacity: NA\n"}, kToPlvDisks, "2\n", kCapacityNotRead},
    {"read_capacity_busy", {readCapacityFails({"busy"})}, "jbod0.disk1", {"\tCapacity: NA\n"}, kToPlvDisks,
     "2\n", kCapacityNotRead},
    {"read_capacity_unit_attention", {readCapacityFails({"unit-attention"})}, "jbod0.disk1",
     {"\tCapacity: NA\n"}, kToPlvDisks, "2\n", kCapacityNotRead},
    {"read_capacity_16_past_2_tib",
     {{"plv.d4", "check-condition", "--opcode", "0x9e", "--count", "-1"}},
     "jbod0.disk4", {"\tCapacity: NA\n"}, kToPlvDisks, "5\n", "[Disk4]\nCapacity=NA\nVendor ID=SEAGATE\n"},
    {"serial_page_cut",
     {{"plv.d0", "short-transfer", "--opcode", "0x12", "--page", "0x80", "--bytes", "7", "--count", "-1"}},
     "jbod0.disk0", {"\tSerial No: NA\n"}, kToPlvDisks, "1\n",
     "[Disk0]\nCapacity=1000G\nVendor ID=SEAGATE\nType=SAS\nSerial Number=NA\nRevision=A000\n"},
    {"inquiry_cut_to_12_bytes",
     {{"plv.d0", "short-transfer", "--opcode", "0x12", "--bytes", "12", "--count", "1"}},
     "jbod0.disk0", {"\tProduct Name: NA\n\tProduct Firmware Version: NA\n"}, kToPlvDisks, "1\n",
     "[Disk0]\nCapacity=1000G\nVendor ID=NA\nType=SAS\nSerial Number=PLVD000000\nRevision=NA\n"
     "Product ID=NA\n"},
    {"string_in_cut_on_both_plv_sims", {stringInCut("plv.sim0"), stringInCut("plv.sim1")}, "jbod0.sim0",
     kIsimTexts, "0\n1\n1\n", "1\n", ""},
    {"string_in_cut_on_one_plv_sim", {stringInCut("plv.sim0")}, "jbod0.sim0", kIsimTexts, "0\n1\n1\n", "1\n", ""},
    {"string_in_cut_on_one_zas_sim", {stringInCut("zas.sim0")}, "jbod2.sim0",
     {"\tISIM-1 Serial No: (ISIM-0) NA\n", "\tISIM-2 Part No: (ISIM-2) NA\n"}, "2\n1\n1\n", "1\n", ""},
    {"string_in_cut_marlo_power_supply", {stringInCut("marlo.sim0")}, "jbod3.ps0",
     {"\tSerial No: NA\n\tPart No: MRL-PSU-B      \n"}, "3\n1\n4\n", "1\n", ""},
    {"string_in_cut_yol_power_supply", {stringInCut("yol.sim0")}, "jbod4.ps0",
     {"\tSerial No: NA\n\tPart No: YOL-PSU-B      \n"}, "4\n1\n4\n", "1\n", ""},
    {"string_in_cut_osric_power_supply", {stringInCut("osric.sim0")}, "jbod5.ps0",
     {"\tSerial No: NA\n\tPart No: OSR-PSU-B      \n"}, "5\n1\n4\n", "1\n", ""},
};

// kiv_cli's menu as a process whose standard input the test writes as the
// session goes; its standard output and error are read as they come.
class MenuSession {
 public:
  explicit MenuSession(const std::string& command) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~MenuSession() { finish(); }

  void send(const std::string& text) {
    if (input_ >= 0) (void)!::write(input_, text.data(), text.size());
  }
  // Reads until `text` follows what earlier waits consumed; false when the
  // output ends first.
  bool waitFor(const std::string& text) {
    for (;;) {
      if (size_t at = out_.find(text, consumed_); at != std::string::npos) {
        consumed_ = at + text.size();
        return true;
      }
      if (!readSome()) return false;
    }
  }
  // Ends the input and reads to the end: the program's exit status.
  int finish() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    while (readSome()) {
    }
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return status_;
  }
  const std::string& out() const { return out_; }

 private:
  bool readSome() {
    if (output_ < 0) return false;
    char buf[4096];
    ssize_t n = ::read(output_, buf, sizeof buf);
    if (n > 0) {
      out_.append(buf, size_t(n));
      return true;
    }
    ::close(output_);
    output_ = -1;
    return false;
  }
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1, status_ = -1;
  std::string out_;
  size_t consumed_ = 0;
};

// The menu labels the ISIM items of a SIM's screen; show does not.
std::string unlabelled(std::string line) {
  for (const char* label : {"(ISIM-0) ", "(ISIM-2) "})
    if (size_t at = line.find(label); at != std::string::npos) line.erase(at, std::string(label).size());
  return line;
}

class NotRead : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    rig_ = sourceDir() + "/rigs/all-models.json";
  }
  // A fresh state with these faults.
  void faulted(const std::vector<Fault>& faults) {
    ASSERT_EQ(emu({"reset"}), 0);
    addFaults(faults);
  }
  void addFaults(const std::vector<Fault>& faults) {
    for (const Fault& f : faults) {
      Fault add = {"fault", "add"};
      add.insert(add.end(), f.begin(), f.end());
      ASSERT_EQ(emu(add), 0);
    }
  }
  // A menu session on a fresh state down to a list (`toList`, one line a
  // screen); the faults come then, so that the rescan before the next
  // screen meets them, and `choice` opens it. The whole output.
  std::string menuScreen(const std::string& toList, const std::vector<Fault>& faults,
                         const std::string& choice) {
    EXPECT_EQ(emu({"reset"}), 0);
    MenuSession menu(command({}, KIV_CLI_PATH));
    menu.send(toList);
    // The main screen and one screen a line each end asking for a choice.
    for (char c : "\n" + toList) {
      if (c == '\n') {
        EXPECT_TRUE(menu.waitFor("Select: ")) << menu.out();
      }
    }
    addFaults(faults);
    menu.send(choice);
    EXPECT_EQ(menu.finish(), 0) << menu.out();
    return menu.out();
  }
};

class NotReadTable : public NotRead, public testing::WithParamInterface<NotReadCase> {};

TEST_P(NotReadTable, EachFrontEndShowsNaAndTheListingsEndWith13) {
  const NotReadCase& c = GetParam();
  faulted(c.faults);
  CliRun shown = run({"show", c.fru});
  EXPECT_EQ(shown.status, 13) << shown.out;
  for (const std::string& line : c.shown)
    EXPECT_NE(shown.out.find(unlabelled(line)), std::string::npos) << line << "\n" << shown.out;

  std::string menu = menuScreen(c.menuList, c.faults, c.menuChoice);
  std::string screen = menu.substr(menu.rfind("menu\n="));
  for (const std::string& line : c.shown)
    EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << menu;

  if (c.diskInfo.empty()) return;
  faulted(c.faults);
  CliRun info = run({"getdiskinfo", c.fru.substr(0, c.fru.find('.'))});
  EXPECT_EQ(info.status, 13) << info.out;
  EXPECT_NE(info.out.find(c.diskInfo), std::string::npos) << info.out;
}

INSTANTIATE_TEST_SUITE_P(AllModels, NotReadTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<NotReadCase>& i) { return std::string(i.param.name); });

// The RAID rig: the SATA disk of arcbox (JBOD0) behind the Adaptec
// controller and that of mrbox (JBOD1) behind the MegaRAID controller.
TEST_F(NotRead, ACapacityNotReadBehindEitherRaidControllerIsNa) {
  rig_ = sourceDir() + "/rigs/raid.json";
  for (const char* disk : {"d1", "d2"})
    ASSERT_EQ(emu({"fault", "add", disk, "check-condition", "--opcode", "0x25", "--key", "2", "--asc", "4",
                   "--ascq", "1", "--count", "-1"}),
              0);
  CliRun all = run({"show", "all"});
  EXPECT_EQ(all.status, 13) << all.out;
  EXPECT_NE(all.out.find("JBOD0 Disk 1:\n\tName: Disk 1\n"), std::string::npos) << all.out;
  for (const char* disk : {"JBOD0 Disk 1:\n", "JBOD1 Disk 0:\n"}) {
    size_t at = all.out.find(disk);
    ASSERT_NE(at, std::string::npos) << all.out;
    std::string section = all.out.substr(at, all.out.find("\n\n", at) - at);
    EXPECT_NE(section.find("\tCapacity: NA\n"), std::string::npos) << section;
  }
  CliRun info = run({"getdiskinfo", "jbod0,jbod1"});
  EXPECT_EQ(info.status, 13) << info.out;
  for (const char* block : {"[Disk1]\nCapacity=NA\nVendor ID=ATA\n", "[Disk0]\nCapacity=NA\nVendor ID=ATA\n"})
    EXPECT_NE(info.out.find(block), std::string::npos) << block << "\n" << info.out;
}

// One menu session on the all-models rig: Disk 3 (cabled to SIM 0 only)
// through SES 0, then SIM 0 is pulled out and the screen rescanned: the disk
// and, back through the lists, SIM 0 read uninstalled, every other item the
// blank word, nothing the SIM read before it was pulled.
TEST_F(NotRead, AMenuScreenThroughASimPulledOutShowsNothingItReadBefore) {
  std::string out = menuScreen("0\n1\n2\n4\n", {{"plv.sim0", "pull"}}, "98\n0\n0\n1\n1\n");
  EXPECT_NE(out.find("\tSerial No: PLVD030000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Disk 3 menu\n===========\n\tName: Disk 3\n\tSAS Address:  \n\tStatus: Uninstalled\n"
                     "\tProduct Name:  \n\tProduct Firmware Version:  \n\tType:  \n\tCapacity:  \n"
                     "\tSerial No:  \n\tSpeed:  \n0. Back\n"),
            std::string::npos)
      << out;
  size_t sim0 = out.rfind("SIM 0 menu\n");
  ASSERT_NE(sim0, std::string::npos) << out;
  std::string screen = out.substr(sim0, out.find("0. Back\n", sim0) - sim0);
  EXPECT_NE(screen.find("\tStatus: Uninstalled\n"), std::string::npos) << screen;
  for (const char* item : {"\tSerial No:  \n", "\tPart No:  \n", "\tISIM-1 Serial No: (ISIM-0)  \n"})
    EXPECT_NE(screen.find(item), std::string::npos) << item << "\n" << screen;
  EXPECT_EQ(screen.find("PLVSIM"), std::string::npos) << screen;
}

}  // namespace
