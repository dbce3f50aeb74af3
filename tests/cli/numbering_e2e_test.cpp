// kiv_cli when the enclosure numbers change after a user listed them. On the
// demo rig plv0 is JBOD0 and yol0 JBOD1; without plv0's first SIM, port 0
// meets yol0 first and yol0 becomes JBOD0. A listing records the numbers it
// showed; a command that changes an enclosure is refused (21, nothing sent)
// while a number it names names another enclosure than that listing showed,
// again on every retry, and acts on the enclosure now at the number once a
// listing has shown it. A device that cannot be an enclosure (a dead disk)
// refuses nothing; a RAID adapter that cannot be read refuses like a SIM.
// The record holds what the listing printed, written before it prints; a
// record that cannot be used refuses every change until a listing rewrites
// it, and a serial the program writes itself moves the record with the
// enclosure.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/cli/demo_rig_state.h"

namespace {

using namespace clitest;
using nlohmann::json;

constexpr int kNumberingUnsure = 21;
const std::string kRefusal =
    "Refused: JBOD0 is now the enclosure with serial YOL24B0007; when the enclosures were last listed it "
    "was PLV60A1000123. Nothing was changed; run `kiv_cli show jbod` to see the numbers as they are now.\n";

// The end of the warning of a listing that left no record in force.
const std::string kComparesWithNoListing =
    "Until a listing can be recorded, the changing commands compare with no listing: they act on the JBOD "
    "numbers as they find them.\n";

const std::string kDemoRecord =
    "kiv-jbod-numbering 1\n0 PLV60A1000123 500a0b8c44a01000\n1 YOL24B0007 5001e67700fe2000\n";

class Numbering : public Cli {
 protected:
  std::string file(const std::string& name) { return (dir_ / name).string(); }
  std::string recordPath() { return file("emu.state.jbod-numbers"); }
  std::string recordText() { return fileText(recordPath()); }
  static std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  json readState() {
    std::ifstream in(file("emu.state"));
    return in ? json::parse(in) : json::object();
  }

  // kiv_cli, or kivemu for steps that begin with "kivemu".
  void step(std::vector<std::string> args) {
    bool emulator = args[0] == "kivemu";
    if (emulator) args.erase(args.begin());
    CliRun r = run(args, emulator ? KIVEMU_PATH : KIV_CLI_PATH);
    ASSERT_EQ(r.status, 0) << r.out;
  }

  // With plv0's first SIM pulled, yol0 is JBOD0: a change on JBOD0, when the
  // record holds plv0 there, is refused with that refusal and changes nothing.
  void refusedOncePlv0Sim0IsPulled(const std::vector<std::string>& change,
                                   const std::string& refusal = kRefusal) {
    ASSERT_NO_FATAL_FAILURE(step({"kivemu", "fault", "add", "plv0.sim0", "pull"}));
    json before = readState();
    auto [r, err] = runSplit(change);
    EXPECT_EQ(r.status, kNumberingUnsure) << r.out;
    EXPECT_EQ(err, refusal);
    EXPECT_EQ(readState()["state"]["enclosures"], before["state"]["enclosures"]);
  }

  std::string showJbod() {
    CliRun r = run({"show", "jbod"});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
  }
};

// The ways plv0's first SIM goes away, each a list of steps.
struct Way {
  const char* name;
  std::vector<std::vector<std::string>> steps;
};
void PrintTo(const Way& w, std::ostream* os) { *os << w.name; }

const Way kWays[] = {
    {"pulled_sim", {{"kivemu", "fault", "add", "plv0.sim0", "pull"}}},
    {"lost_path", {{"kivemu", "fault", "add", "plv0.sim0", "vanish"}, {"system_rescan"}}},
};

// The changing commands on JBOD0; %IMG% stands for a SIM image.
const std::vector<std::vector<std::string>> kOnJbod0 = {
    {"indicator_on", "jbod0.disk0"},
    {"disable", "jbod0.disk0"},
    {"nickname", "jbod0", "X"},
    {"date", "jbod0.sim0", "2027/01/05", "10:20:30"},
    {"clrsyslog", "jbod0.sim0"},
    {"fwupdate", "single", "jbod0.sim0", "%IMG%"},
};

class Renumbered : public Numbering, public testing::WithParamInterface<Way> {};

TEST_P(Renumbered, RefusedUntilListedThenActsOnTheEnclosureNowAtTheNumber) {
  std::ofstream(file("sim.img")) << std::string(4096, 'x');
  ASSERT_EQ(jbodOf(showJbod(), "PLV60A1000123"), 0);
  for (const auto& s : GetParam().steps) step(s);
  json before = readState();
  std::vector<std::vector<std::string>> commands = kOnJbod0;
  for (auto& args : commands)
    for (std::string& a : args)
      if (a == "%IMG%") a = file("sim.img");

  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    for (const char* attempt : {"first", "retry"}) {
      SCOPED_TRACE(attempt);
      auto [r, err] = runSplit(args);
      EXPECT_EQ(r.status, kNumberingUnsure) << r.out;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(err, kRefusal);
      json after = readState();
      EXPECT_EQ(after["state"]["enclosures"], before["state"]["enclosures"]);
      EXPECT_EQ(after["state"]["targets"], before["state"]["targets"]);
    }
  }

  ASSERT_EQ(jbodOf(showJbod(), "YOL24B0007"), 0);
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    json was = readState();
    auto [r, err] = runSplit(args);
    EXPECT_EQ(r.status, 0) << r.out << err;
    EXPECT_EQ(err, "");
    json now = readState();
    EXPECT_NE(yol0(now), yol0(was)) << "yol0 was not changed";
    EXPECT_EQ(now["state"]["enclosures"]["plv0"], was["state"]["enclosures"]["plv0"]);
  }
}

INSTANTIATE_TEST_SUITE_P(DemoRig, Renumbered, testing::ValuesIn(kWays),
                         [](const auto& info) { return std::string(info.param.name); });

// A dead disk is no enclosure: it moves no number, so the locator of its
// own slot is lit, with or without a listing first, and show all lists
// every enclosure. The same holds for a disk a RAID controller lists.
struct DeadDisk {
  const char* name;
  const char* rig;
  const char* disk;        // the emulator's disk id
  const char* slot;        // its slot as kiv_cli names it
  const char* enclosure;   // the emulator's enclosure id
  int index;               // the slot's index there
  std::vector<const char*> serials;  // every enclosure of the rig
};
void PrintTo(const DeadDisk& d, std::ostream* os) { *os << d.name; }

const DeadDisk kDeadDisks[] = {
    {"os_port", "demo.json", "d0", "jbod0.disk0", "plv0", 0, {"PLV60A1000123", "YOL24B0007"}},
    {"megaraid", "raid.json", "d1", "jbod1.disk0", "mrbox", 0, {"YOL24B0077", "PLV60A2000042"}},
    {"adaptec", "raid.json", "d2", "jbod0.disk1", "arcbox", 1, {"YOL24B0077", "PLV60A2000042"}},
};

class DeadDiskRefusesNothing : public Numbering, public testing::WithParamInterface<DeadDisk> {};

TEST_P(DeadDiskRefusesNothing, NorLeavesAnEnclosureOutOfTheListings) {
  const DeadDisk& d = GetParam();
  rig_ = sourceDir() + "/rigs/" + d.rig;
  ASSERT_NO_FATAL_FAILURE(step({"kivemu", "fault", "add", d.disk, "transport-failure", "--count", "-1"}));
  for (bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "after show jbod" : "without a listing");
    std::remove(recordPath().c_str());
    if (listed) ASSERT_EQ(jbodOf(showJbod(), d.serials[0]), 0);
    auto [r, err] = runSplit({"indicator_on", d.slot});
    EXPECT_EQ(r.status, 0) << r.out << err;
    EXPECT_NE(r.out.find("has been turned on.\n"), std::string::npos) << r.out;
    EXPECT_NE(err.find("so the enclosure numbers stand.\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("Refused"), std::string::npos) << err;
    EXPECT_TRUE(readState()["state"]["enclosures"][d.enclosure]["elements"]["slots"][d.index]["ident"].get<bool>());
    ASSERT_NO_FATAL_FAILURE(step({"indicator_off", d.slot}));
  }
  for (const char* listing : {"jbod", "all"}) {
    SCOPED_TRACE(listing);
    auto [list, err] = runSplit({"show", listing});
    EXPECT_EQ(list.status, 0) << err;
    for (size_t i = 0; i < d.serials.size(); ++i)
      EXPECT_NE(list.out.find("JBOD" + std::to_string(i) + " " + d.serials[i]), std::string::npos) << list.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Rigs, DeadDiskRefusesNothing, testing::ValuesIn(kDeadDisks),
                         [](const auto& info) { return std::string(info.param.name); });

// An Adaptec adapter whose configuration cannot be read hides arcbox, so
// mrbox comes first: nickname jbod0 is refused whether or not a listing
// showed the numbers, and the listing then warns.
TEST_F(Numbering, AnUnreadableAdapterRefusesLikeAnUnidentifiedSim) {
  rig_ = sourceDir() + "/rigs/raid.json";
  const std::string listed = showJbod();
  ASSERT_EQ(jbodOf(listed, "YOL24B0077"), 0) << listed;
  ASSERT_NO_FATAL_FAILURE(step({"kivemu", "fault", "add", "arc0", "sdk-config-error", "--count", "-1"}));
  json before = readState();
  auto [r, err] = runSplit({"nickname", "jbod0", "X"});
  EXPECT_EQ(r.status, kNumberingUnsure) << r.out;
  EXPECT_EQ(err,
            "Refused: JBOD0 is now the enclosure with serial PLV60A2000042; when the enclosures were last "
            "listed it was YOL24B0077. Nothing was changed; run `kiv_cli show jbod` to see the numbers as "
            "they are now.\n");

  std::remove(recordPath().c_str());
  auto [again, whyNot] = runSplit({"nickname", "jbod0", "X"});
  EXPECT_EQ(again.status, kNumberingUnsure) << again.out;
  EXPECT_NE(whyNot.find("Refused: the devices behind the Adaptec adapters could not be listed, so the "
                        "enclosure numbers may have shifted"),
            std::string::npos)
      << whyNot;
  EXPECT_EQ(readState()["state"]["enclosures"]["mrbox"], before["state"]["enclosures"]["mrbox"]);

  auto [list, warning] = runSplit({"show", "jbod"});
  EXPECT_EQ(list.status, 13);  // arcbox may be missing from it
  EXPECT_EQ(warning,
            "Warning: the devices behind the Adaptec adapters could not be listed, so the enclosure numbers "
            "may have shifted.\n");
}

// A MegaRAID controller whose device list cannot be read is noted the same
// way: without a listing, a change on any JBOD is refused.
TEST_F(Numbering, AnUnreadableControllerListRefusesWithoutAListing) {
  rig_ = sourceDir() + "/rigs/raid.json";
  ASSERT_NO_FATAL_FAILURE(step({"kivemu", "fault", "add", "mr0", "sl-pdlist-error", "--count", "-1"}));
  json before = readState();
  auto [r, err] = runSplit({"nickname", "jbod1", "X"});
  EXPECT_EQ(r.status, kNumberingUnsure) << r.out;
  EXPECT_EQ(err.rfind("Refused: the devices behind StoreLib controller 0 could not be listed, so the enclosure "
                      "numbers may have shifted and a JBOD number may name another enclosure.",
                      0),
            0u)
      << err;
  EXPECT_EQ(readState()["state"]["enclosures"], before["state"]["enclosures"]);
}

// A record that cannot be used refuses every change (21, nothing sent)
// and says to list again: even the well-formed part of a damaged record
// (JBOD0 as yol0) is not believed. A listing rewrites it; a record that does
// not exist is none, and a change goes on.
TEST_F(Numbering, AnUnusableRecordRefusesChangesUntilAListingRewritesIt) {
  const std::string head = "kiv-jbod-numbering 1\n0 YOL24B0007 5001e67700fe2000\n";
  enum class Form { Text, Fifo, Directory };
  const struct {
    const char* name;
    Form form;
    std::string text;
    const char* problem;
  } cases[] = {
      {"cut short", Form::Text, head + "1 PLV60A1000123 500a0b8c", "line 3 is cut short"},
      {"another first line", Form::Text, "kiv-jbod-numbering 2\n0 YOL24B0007 5001e67700fe2000\n",
       "it does not begin with \"kiv-jbod-numbering 1\""},
      {"garbage", Form::Text, std::string("\x7f" "ELF\x02\x01\x01\n\n", 9), "it does not begin with"},
      {"empty", Form::Text, "", "it is empty"},
      {"number listed twice", Form::Text, head + "0 PLV60A1000123 500a0b8c44a01000\n", "JBOD0 is listed twice"},
      {"number past the list", Form::Text, head + "64 PLV60A1000123 500a0b8c44a01000\n", "line 3 is not"},
      {"serial too long", Form::Text, head + "1 " + std::string(33, 'S') + " 500a0b8c44a01000\n", "line 3 is not"},
      {"serial with a zero byte", Form::Text, head + "1 PLV%00 500a0b8c44a01000\n", "line 3 is not"},
      {"serial escape cut", Form::Text, head + "1 PLV%4 500a0b8c44a01000\n", "line 3 is not"},
      {"identifier not hex", Form::Text, head + "1 PLV60A1000123 500a0b8c44a0100g\n", "line 3 is not"},
      {"fourth field", Form::Text, head + "1 PLV60A1000123 500a0b8c44a01000 x\n", "line 3 is not"},
      {"CR LF lines", Form::Text, "kiv-jbod-numbering 1\r\n0 YOL24B0007 5001e67700fe2000\r\n",
       "it does not begin"},
      {"too large", Form::Text, head + std::string(20000, '#'), "it is too large"},
      // A FIFO is never opened, so nothing waits for a writer.
      {"FIFO", Form::Fifo, "", "it is not a regular file"},
      {"directory", Form::Directory, "", "it is not a regular file"},
  };
  ASSERT_NO_FATAL_FAILURE(step({"kivemu", "reset"}));  // the state the cases compare
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(recordPath());
    if (c.form == Form::Text) std::ofstream(recordPath(), std::ios::binary) << c.text;
    if (c.form == Form::Fifo) ASSERT_EQ(::mkfifo(recordPath().c_str(), 0600), 0);
    if (c.form == Form::Directory) ASSERT_EQ(::mkdir(recordPath().c_str(), 0700), 0);
    json before = readState();
    auto [r, err] = runSplit({"indicator_off", "jbod0.disk1"});
    EXPECT_EQ(r.status, kNumberingUnsure) << r.out << err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(err.rfind("Refused: the record of the JBOD numbers last listed, " + recordPath() +
                            ", cannot be used: " + c.problem,
                        0),
              0u)
        << err;
    const std::string advice = c.form == Form::Directory
                                   ? "; it is a directory, which no listing can replace: remove it, then run "
                                     "`kiv_cli show jbod`"
                                   : "; run `kiv_cli show jbod`";
    EXPECT_NE(err.find(". Nothing was changed" + advice +
                       " to list the enclosures and record their numbers again.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(plv0Slot1(readState()), plv0Slot1(before));
    if (c.form == Form::Directory) continue;  // no listing can put a record in its place
    showJbod();
    EXPECT_EQ(recordText(), kDemoRecord);
    auto [again, none] = runSplit({"indicator_off", "jbod0.disk1"});
    EXPECT_EQ(again.status, 0) << again.out << none;
    EXPECT_EQ(none, "");
    ASSERT_NO_FATAL_FAILURE(step({"indicator_on", "jbod0.disk1"}));
  }
  fs::remove_all(recordPath());
  auto [r, err] = runSplit({"indicator_off", "jbod0.disk1"});
  EXPECT_EQ(r.status, 0) << r.out << err;
  EXPECT_EQ(err, "");
}

// Every number a listing prints is recorded with the enclosure it printed,
// also one whose status no SIM could give this time (both of plv0's SIMs
// fail their status page once): once plv0's first SIM is pulled, yol0 is
// JBOD0 and a change on JBOD0 is refused.
TEST_F(Numbering, EveryNumberAListingPrintsIsRecorded) {
  for (const char* listing : {"jbod", "all"}) {
    SCOPED_TRACE(listing);
    ASSERT_NO_FATAL_FAILURE(step({"kivemu", "reset"}));
    std::remove(recordPath().c_str());
    for (const char* sim : {"plv0.sim0", "plv0.sim1"})
      ASSERT_NO_FATAL_FAILURE(
          step({"kivemu", "fault", "add", sim, "transport-failure", "--opcode", "0x1c", "--page", "2", "--count", "1"}));
    CliRun shown = run({"show", listing});
    EXPECT_NE(shown.out.find("JBOD0 PLV60A1000123"), std::string::npos) << shown.out;
    EXPECT_EQ(recordText(), kDemoRecord);
    refusedOncePlv0Sim0IsPulled({"remove", "jbod0.disk0"});
  }
}

// A listing records its numbers before it prints them: one killed while it
// prints (its reader gone) leaves its own numbers in force, never an earlier
// listing's.
TEST_F(Numbering, AListingCutShortLeavesItsOwnRecord) {
  ASSERT_NO_FATAL_FAILURE(step({"kivemu", "fault", "add", "plv0.sim0", "pull"}));
  ASSERT_EQ(jbodOf(showJbod(), "YOL24B0007"), 0);
  ASSERT_NO_FATAL_FAILURE(step({"kivemu", "fault", "clear"}));
  // The reader has ended long before discovery is done: the listing dies on its first write.
  std::string status = file("status");
  shell("{ " + command({"show", "all"}, KIV_CLI_PATH) + " 2>/dev/null; echo $? >" + quote(status) + "; } | true");
  EXPECT_NE(fileText(status), "0\n") << "the listing was not cut short";
  EXPECT_EQ(recordText(), kDemoRecord);
  refusedOncePlv0Sim0IsPulled({"disable", "jbod0.disk0"});
}

// A listing that cannot write its record removes the record of an earlier
// listing, which would otherwise outlive it; when that cannot be removed
// either, the listing still prints and ends with 8. Its warning says what
// the next changing command does: compare with no listing, or be refused
// while a directory holds the record's place. The record's name here
// leaves no room for the file written beside it before it takes its place.
TEST_F(Numbering, AListingThatCannotRecordLeavesNoEarlierRecord) {
  const std::string state = file(std::string(240, 's'));
  const std::string record = state + ".jbod-numbers";
  const std::string input = file("input");
  std::ofstream(input) << "99\n";
  const struct {
    const char* name;
    std::string command;
    const char* shows;  // what it prints of plv0
  } listings[] = {
      {"show jbod", command({"show", "jbod"}, KIV_CLI_PATH), "JBOD0 PLV60A1000123 rack1-top\n"},
      {"show all", command({"show", "all"}, KIV_CLI_PATH), "JBOD0 PLV60A1000123\n"},
      {"menu", command({}, KIV_CLI_PATH) + " <" + quote(input), "0. rack1-top PLV SIM \n"},
  };
  const std::string defaultState = "KIV_EMU_STATE=" + quote(file("emu.state"));
  for (const auto& l : listings) {
    std::string cmd = l.command;
    cmd.replace(cmd.find(defaultState), defaultState.size(), "KIV_EMU_STATE=" + quote(state));
    for (bool removable : {true, false}) {
      SCOPED_TRACE(std::string(l.name) + (removable ? ", an earlier record" : ", a directory in its place"));
      fs::remove_all(record);
      if (removable) std::ofstream(record) << kDemoRecord;
      else ASSERT_EQ(::mkdir(record.c_str(), 0700), 0);
      std::string err = file("stderr");
      CliRun r = shell("{ " + cmd + " 2>" + quote(err) + "; }");
      EXPECT_EQ(r.status, removable ? 0 : 8) << r.out << fileText(err);
      EXPECT_NE(r.out.find(l.shows), std::string::npos) << r.out;
      EXPECT_EQ(fileText(err).rfind("Warning: the JBOD numbers shown could not be recorded: cannot create a file "
                                    "beside " + record + ": File name too long",
                                    0),
                0u)
          << fileText(err);
      EXPECT_EQ(fs::exists(record), !removable);
      EXPECT_EQ(fileText(err).find("nor could the record of an earlier listing be removed") != std::string::npos,
                !removable);
      const std::string next =
          removable ? "; the record of an earlier listing was removed. " + kComparesWithNoListing
                    : ". Every changing command is refused until a listing can be recorded, as " + record +
                          " cannot be used: it is not a regular file.\n";
      EXPECT_NE(fileText(err).find(next), std::string::npos) << fileText(err);
    }
  }
}

// On a host's own devices the record lies under XDG_STATE_HOME: when that
// names a regular file no record can exist, so none needs removing and the
// changing commands compare with no listing.
TEST_F(Numbering, AStateHomeThatIsAFileHoldsNoRecord) {
  const std::string home = file("state-home");
  std::ofstream(home) << "not a directory\n";
  const std::string err = file("stderr");
  CliRun r = shell("{ env -u KIV_RIG -u KIV_EMU_STATE HOME=" + quote(dir_.string()) + " XDG_STATE_HOME=" + quote(home) +
            " " + quote(KIV_CLI_PATH) + " show jbod 2>" + quote(err) + "; }");
  EXPECT_NE(r.status, 8) << r.out << fileText(err);
  EXPECT_NE(fileText(err).find("Warning: the JBOD numbers shown could not be recorded: cannot use " + home +
                               ": Not a directory. " + kComparesWithNoListing),
            std::string::npos)
      << fileText(err);
}

// A serial write the program makes itself moves the record with the
// enclosure: the next change of the same enclosure goes on, also when only
// the first of the two SIMs took the serial. The brisa model (in the test
// build) takes the midplane serial through serialno.
struct SerialWrite {
  const char* name;
  const char* rig;
  const char* program;
  std::vector<std::string> fault;  // kivemu fault add arguments, or none
  std::vector<std::string> write;
  int status;
  const char* jbod;
  const char* serial;  // the enclosure's serial after the write
};
void PrintTo(const SerialWrite& w, std::ostream* os) { *os << w.name; }

const SerialWrite kSerialWrites[] = {
    {"both_sims", "demo.json", KIV_CLI_PATH, {}, {"setMIRQSystemSN", "jbod0", "PLVNEW0001"}, 0, "jbod0",
     "PLVNEW0001"},
    {"sim1", "demo.json", KIV_CLI_PATH, {}, {"setMIRQSystemSN", "jbod0", "1", "PLVNEW0001"}, 0, "jbod0",
     "PLVNEW0001"},
    {"second_sim_refuses", "demo.json", KIV_CLI_PATH,
     {"plv0.sim1", "check-condition", "--opcode", "0x1d", "--count", "-1"},
     {"setMIRQSystemSN", "jbod0", "PLVNEW0001"}, 254, "jbod0", "PLVNEW0001"},
    {"midplane_serialno", "all-models.json", KIV_CLI_WITH_WRN_PATH, {}, {"serialno", "jbod4", "ABCDE12345"}, 0,
     "jbod4", "ABCDE12345"},
};

class OwnSerialWrite : public Numbering, public testing::WithParamInterface<SerialWrite> {};

TEST_P(OwnSerialWrite, LeavesTheNextChangeOfTheEnclosureFree) {
  const SerialWrite& w = GetParam();
  rig_ = sourceDir() + "/rigs/" + w.rig;
  ASSERT_EQ(run({"show", "jbod"}, w.program).status, 0);
  if (!w.fault.empty()) {
    std::vector<std::string> add = {"kivemu", "fault", "add"};
    add.insert(add.end(), w.fault.begin(), w.fault.end());
    ASSERT_NO_FATAL_FAILURE(step(add));
  }
  CliRun written = run(w.write, w.program);
  EXPECT_EQ(written.status, w.status) << written.out;
  ASSERT_NO_FATAL_FAILURE(step({"kivemu", "fault", "clear"}));
  const std::string jbodNumber = std::string(w.jbod).substr(4);
  EXPECT_NE(recordText().find("\n" + jbodNumber + " " + w.serial + " "), std::string::npos) << recordText();
  CliRun next = run({"indicator_on", std::string(w.jbod) + ".disk0"}, w.program);
  EXPECT_EQ(next.status, 0) << next.out;
  EXPECT_EQ(next.out, "The Indicator for JBOD" + jbodNumber + " Disk 0 has been turned on.\n");
}

INSTANTIATE_TEST_SUITE_P(Rigs, OwnSerialWrite, testing::ValuesIn(kSerialWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// After the serial write another enclosure under the number is still refused.
TEST_F(Numbering, AfterItsOwnSerialWriteAnotherEnclosureUnderTheNumberIsRefused) {
  showJbod();
  ASSERT_NO_FATAL_FAILURE(step({"setMIRQSystemSN", "jbod0", "PLVNEW0001"}));
  refusedOncePlv0Sim0IsPulled({"setMIRQSystemPN", "jbod0", "PN-NEW"},
                              "Refused: JBOD0 is now the enclosure with serial YOL24B0007; when the enclosures were "
                              "last listed it was PLVNEW0001. Nothing was changed; run `kiv_cli show jbod` to see the "
                              "numbers as they are now.\n");
}

// A serial another enclosure has (now, or when the enclosures were last
// listed) is refused before anything is sent: two enclosures with one
// serial would be taken for one JBOD.
TEST_F(Numbering, ASerialAnotherEnclosureHasIsRefused) {
  const struct {
    const char* name;
    const char* rig;
    const char* program;
    std::vector<std::vector<std::string>> steps;  // after the listing
    std::vector<std::string> write;
    const char* whose;
  } cases[] = {
      {"another enclosure now", "demo.json", KIV_CLI_PATH, {}, {"setMIRQSystemSN", "jbod0", "YOL24B0007"},
       "is already JBOD1's"},
      {"one SIM", "demo.json", KIV_CLI_PATH, {}, {"setMIRQSystemSN", "jbod1", "0", "PLV60A1000"},
       nullptr},
      {"another enclosure last listed", "demo.json", KIV_CLI_PATH,
       {{"kivemu", "fault", "add", "yol0.sim0", "pull"}, {"kivemu", "fault", "add", "yol0.sim1", "pull"}},
       {"setMIRQSystemSN", "jbod0", "YOL24B0007"}, "was JBOD1's when the enclosures were last listed"},
      {"the midplane through serialno", "all-models.json", KIV_CLI_WITH_WRN_PATH, {},
       {"serialno", "jbod4", "PLV2026000100"}, "is already JBOD0's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig_ = sourceDir() + "/rigs/" + c.rig;
    ASSERT_EQ(emu({"reset"}), 0);
    ASSERT_EQ(run({"show", "jbod"}, c.program).status, 0);
    for (const auto& s : c.steps) ASSERT_NO_FATAL_FAILURE(step(s));
    json before = readState();
    std::string err = file("stderr");
    CliRun r = shell("{ " + command(c.write, c.program) + " 2>" + quote(err) + "; }");
    if (c.whose == nullptr) {  // a serial no enclosure has: written
      EXPECT_EQ(r.status, 0) << r.out << fileText(err);
      continue;
    }
    EXPECT_EQ(r.status, kNumberingUnsure) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(fileText(err), "Refused: the serial " + c.write.back() + " " + c.whose +
                                 "; two enclosures with one serial would be taken for one. Nothing was changed.\n");
    EXPECT_EQ(readState()["state"]["enclosures"], before["state"]["enclosures"]);
    EXPECT_EQ(readState()["state"]["targets"], before["state"]["targets"]);
  }
}

// Two enclosures that report one serial (plvA and plvB, plvA met first on
// each port) are never taken for one JBOD in silence: a listing shows
// JBOD0 with the SIMs of one of them, says that two enclosures report the
// serial and ends with 13. After either SIM 0 is pulled, a change of
// jbod0.sim0 reaches the SIM the listing showed as JBOD0's SES 0, or is
// refused (21, nothing sent) naming the cause. The warning says what parts
// them: on most models a new serial written through JBOD0, after which both
// are listed; a plv_isim goes by its SIM 0's serial, which no command writes.
class TwinSerials : public Numbering {
 protected:
  void SetUp() override {
    Numbering::SetUp();
    rig_ = sourceDir() + "/tests/rigs/twin_serial.json";
  }
  static constexpr const char* kWarning =
      "Warning: 2 enclosures report the serial PLVTWIN0001. JBOD0 is the one with logical identifier ";
};

TEST_F(TwinSerials, AChangeReachesOnlyTheSimTheListingShowed) {
  const std::map<std::string, std::string> simAt = {
      {"50:0A:0B:8C:44:A0:A0:3E", "plvA.sim0"}, {"50:0A:0B:8C:44:A0:B0:3E", "plvB.sim0"}};
  const std::vector<std::string> sims = {"plvA.sim0", "plvA.sim1", "plvB.sim0", "plvB.sim1"};
  const struct {
    const char* pulled;
    int status;
  } cases[] = {{"plvB.sim0", 0}, {"plvA.sim0", kNumberingUnsure}};
  for (const auto& [pulled, status] : cases) {
    SCOPED_TRACE(pulled);
    ASSERT_EQ(emu({"reset"}), 0);
    auto [all, warning] = runSplit({"show", "all"});
    EXPECT_EQ(all.status, 13) << warning;
    EXPECT_NE(warning.find(kWarning), std::string::npos) << warning;
    std::smatch ses0;
    ASSERT_TRUE(std::regex_search(all.out, ses0, std::regex("\nJBOD0 SES 0:\n\tSAS Address: ([0-9A-F:]+)\n")))
        << all.out;
    ASSERT_EQ(simAt.count(ses0[1]), 1u) << ses0[1];
    const std::string shown = simAt.at(ses0[1]);

    ASSERT_NO_FATAL_FAILURE(step({"kivemu", "fault", "add", pulled, "pull"}));
    json before = readState();
    auto [r, err] = runSplit({"clrsyslog", "jbod0.sim0"});
    json after = readState();
    EXPECT_EQ(r.status, status) << r.out << err;
    if (r.status == 0) {
      for (const std::string& sim : sims)
        EXPECT_EQ(after["state"]["targets"][sim] != before["state"]["targets"][sim], sim == shown) << sim;
      continue;
    }
    EXPECT_NE(err.find(" 2 enclosures report the serial PLVTWIN0001. Nothing was changed; run `kiv_cli show "
                       "jbod` to see the numbers as they are now.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(after["state"]["targets"], before["state"]["targets"]);
  }
}

// Per model, the warning of a listing and what a serial written through
// JBOD0 does: the midplane serial it writes is read back, and parts the two
// only where the enclosures go by it.
TEST_F(TwinSerials, TheWarningSaysWhatPartsThem) {
  const struct {
    const char* rig;
    const char* warning;
    const char* written;  // through setMIRQSystemSN jbod0
    const char* listed;   // show jbod afterwards
    int status;           // its exit status
    const char* warnedAfter;
  } rows[] = {
      {"twin_serial.json",
       "Warning: 2 enclosures report the serial PLVTWIN0001. JBOD0 is the one with logical identifier "
       "500a0b8c44a0a000; the SIMs of the other are left out until each enclosure has a serial of its own.\n",
       "PLVNEW0001", "JBOD0 PLVNEW0001 left-rack\nJBOD1 PLVTWIN0001 right-rack\n", 0, ""},
      {"twin_serial_isim.json",
       "Warning: 2 enclosures report the serial PLISIMTWIN01. JBOD0 is the one with logical identifier "
       "5000c0de0a000000; the SIMs of the other are left out until one of them reports another SIM 0 serial "
       "number: a PLV ISIM goes by its SIM 0's serial, which no command of kiv_cli can change "
       "(setMIRQSystemSN writes the midplane's serial, which does not part them).\n",
       "PLIMIDNEW1", "JBOD0 PLISIMTWIN01 left-rack\n", 13, nullptr},
  };
  // Standard error without the rig loader's own warnings, which name the rig file.
  auto discoveryWarnings = [this](const std::string& err) {
    std::string kept;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(rig_ + ":", 0) != 0) kept += line + "\n";
    return kept;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rig);
    rig_ = sourceDir() + "/tests/rigs/" + row.rig;
    for (const char* f : {"emu.state", "emu.state.jbod-numbers"}) fs::remove(dir_ / f);
    ASSERT_EQ(emu({"reset"}), 0);
    auto [listed, warning] = runSplit({"show", "jbod"});
    EXPECT_EQ(listed.status, 13) << listed.out;
    EXPECT_EQ(discoveryWarnings(warning), row.warning);

    auto [written, why] = runSplit({"setMIRQSystemSN", "jbod0", row.written});
    EXPECT_EQ(written.status, 0) << written.out << why;
    EXPECT_EQ(written.out, std::string("Set ") + row.written + " serial no. ok.\n");
    auto [midplane, none] = runSplit({"show_serialno", "jbod0"});  // the 20-character field
    EXPECT_EQ(midplane.out, std::string(row.written) + "          \n") << none;

    auto [list, after] = runSplit({"show", "jbod"});
    EXPECT_EQ(list.status, row.status) << after;
    EXPECT_EQ(list.out, row.listed);
    EXPECT_EQ(discoveryWarnings(after), row.warnedAfter ? row.warnedAfter : row.warning);
  }
}

// A number the listing showed for an enclosure whose status cannot be read
// (yol cannot read tavin_1, JBOD6 of the rig with every model) is refused
// saying so: listing again cannot help.
TEST_F(Numbering, AnEnclosureWhoseStatusCannotBeReadIsRefusedSayingSo) {
  rig_ = sourceDir() + "/rigs/all-models.json";
  ASSERT_EQ(jbodOf(showJbod(), "TV12026000108"), 6);
  json before = readState();
  auto [r, err] = runSplit({"indicator_on", "jbod6"});
  EXPECT_EQ(r.status, kNumberingUnsure) << r.out;
  EXPECT_EQ(err,
            "Refused: The status of JBOD6 (serial TV12026000108) could not be read, so no request can be sent "
            "to it. Nothing was changed.\n");
  EXPECT_EQ(readState()["state"]["enclosures"], before["state"]["enclosures"]);
}

// Whether a process waits for the flock on the file with that inode, as
// /proc/locks lists the waiters ("N: -> FLOCK ... <major>:<minor>:<inode> ...");
// false as soon as the process `pid` has ended, its wait status in `status`.
bool waitsForLock(pid_t pid, ino_t inode, int& status) {
  const std::string file = ":" + std::to_string(inode) + " ";
  for (;;) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
      if (line.find(" -> FLOCK ") != std::string::npos && line.find(file) != std::string::npos) return true;
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::yield();
  }
}

// Every change of the record takes one lock: a listing's write, and the
// update after a serial write, which reads the record only once it holds
// the lock. While another process holds it (here the test), each waits and
// leaves the record alone; a listing written meanwhile is then the record
// the serial write updates, never lost to the older record it compared with.
TEST_F(Numbering, ChangesOfTheRecordTakeOneLockInTurn) {
  const std::string meanwhile = "kiv-jbod-numbering 1\n0 PLV60A1000123 500a0b8c44a01000\n";
  const struct {
    const char* name;
    std::vector<std::string> command;
    std::string after;  // the record once the command has run
  } cases[] = {
      {"serial write", {"setMIRQSystemSN", "jbod0", "PLVNEW0001"},
       "kiv-jbod-numbering 1\n0 PLVNEW0001 500a0b8c44a01000\n"},
      {"listing", {"show", "jbod"}, kDemoRecord},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(emu({"reset"}), 0);
    showJbod();
    int lock = ::open(file("emu.state.numbering.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    struct stat st{};
    ASSERT_EQ(::fstat(lock, &st), 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const std::string cmd = command(c.command, KIV_CLI_PATH) + " >/dev/null 2>&1";
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    bool waited = waitsForLock(pid, st.st_ino, status);
    EXPECT_TRUE(waited) << "it ended without waiting for the lock";
    EXPECT_EQ(recordText(), kDemoRecord) << "changed while the test held the lock";
    if (waited) std::ofstream(recordPath(), std::ios::binary) << meanwhile;  // as another listing would
    ::close(lock);
    if (waited) ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (waited) EXPECT_EQ(recordText(), c.after);
  }
}

// Every listing writes the whole record at once: many at the same time
// leave one whole record and no temporary file.
TEST_F(Numbering, ListingsAtTheSameTimeLeaveAWholeRecord) {
  const std::string one = command({"show", "jbod"}, KIV_CLI_PATH) + " >/dev/null";
  std::string all;
  for (int i = 0; i < 12; ++i) all += one + " & ";
  CliRun r = shell(all + "wait");
  ASSERT_EQ(r.status, 0) << r.out;
  std::ifstream in(recordPath(), std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text,
            "kiv-jbod-numbering 1\n0 PLV60A1000123 500a0b8c44a01000\n1 YOL24B0007 5001e67700fe2000\n");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_))
    files += entry.path().filename().string().rfind("emu.state.jbod-numbers", 0) == 0;
  EXPECT_EQ(files, 1);
}

}  // namespace
