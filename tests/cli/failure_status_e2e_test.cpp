// kiv_cli as a process on the demo rig with the emulator's faults: a
// request the enclosure did not take, or a read that did not happen, never
// ends with status 0, and says what failed. dumpsyslog never waits on a
// file that is no regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"

namespace {

using namespace clitest;

struct FaultedCase {
  const char* name;
  std::vector<std::vector<std::string>> faults;  // kivemu fault add arguments
  std::vector<std::string> args;
  int status;
  const char* expect;  // a regular expression the output holds
};

const std::vector<std::string> kPlvSim0Refuses1d = {"plv0.sim0", "check-condition", "--opcode", "0x1d",
                                                    "--count", "-1"};
const std::vector<std::string> kPlvSim0RefusesWriteBuffer = {"plv0.sim0", "check-condition", "--opcode",
                                                             "0x3b", "--count", "-1"};

class FailureStatus : public Cli {};

TEST_F(FailureStatus, FailuresNeverEndWithZero) {
  std::string key = (dir_ / "key.pub").string();
  std::ofstream(key) << "ssh-rsa AAAAB3Nza user@host\n";
  const FaultedCase cases[] = {
      {"a clock the SIM does not take", {kPlvSim0Refuses1d}, {"date", "jbod0.sim0", "2024/05/06", "07:08:09"}, 14,
       "^Fail to set the time and date for jbod0\\.sim0\\.\n$"},
      {"a key the SIM does not take", {kPlvSim0RefusesWriteBuffer}, {"setSSHPublicKey", "jbod0.sim0", key}, 253,
       "^Fail to set public key .*key\\.pub on jbod0\\.sim0d\\.\n$"},
      {"a clear the SIM does not take", {kPlvSim0RefusesWriteBuffer}, {"clrSSHPublicKey", "jbod0.sim0"}, 253,
       "^Fail to clear SSH server configuration on jbod0\\.sim0d\\.\n$"},
      {"an LED list whose first request is refused",
       {kPlvSim0Refuses1d},
       {"indicator_on", "jbod0.disk0,jbod1.disk0"},
       14,
       "^The enclosure refused the indicator request for JBOD0 Disk 0\\.\n"
       "The Indicator for JBOD1 Disk 0 has been turned on\\.\n$"},
      {"an LED list whose first request is refused, off",
       {kPlvSim0Refuses1d},
       {"indicator_off", "jbod0.disk1,jbod1.disk0"},
       14,
       "^The enclosure refused the indicator request for JBOD0 Disk 1\\.\n"
       "The Indicator for JBOD1 Disk 0 is already off\\.\n$"},
      {"an enclosure whose SIMs are both unidentified",
       {{"plv0.sim0", "transport-failure", "--count", "-1"}, {"plv0.sim1", "transport-failure", "--count", "-1"}},
       {"show", "all"},
       13,
       "^JBOD0 YOL24B0007\n(.|\n)*\nNot every device could be identified: an enclosure may be missing "
       "above\\.\n"},
      {"the list of JBODs when an enclosure's SIMs are both unidentified",
       {{"plv0.sim0", "transport-failure", "--count", "-1"}, {"plv0.sim1", "transport-failure", "--count", "-1"}},
       {"show", "jbod"},
       13,
       "^JBOD0 YOL24B0007 \nNot every device could be identified: an enclosure may be missing above\\.\n$"},
  };
  for (const FaultedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(emu({"reset"}), 0);
    for (const auto& f : c.faults) {
      std::vector<std::string> add = {"fault", "add"};
      add.insert(add.end(), f.begin(), f.end());
      ASSERT_EQ(emu(add), 0);
    }
    CliRun r = shell("{ " + command(c.args, KIV_CLI_PATH) + " 2>/dev/null; }");  // standard output only
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.expect))) << r.out;
  }
}

// The same commands without a fault keep their statuses.
TEST_F(FailureStatus, WithoutAFaultTheCommandsSucceed) {
  EXPECT_EQ(run({"date", "jbod0.sim0", "2024/05/06", "07:08:09"}).status, 0);
  EXPECT_EQ(run({"indicator_on", "jbod0.disk0,jbod1.disk0"}).status, 0);
  // Already on: the last FRU's status, as before.
  EXPECT_EQ(run({"indicator_on", "jbod0.disk0,jbod1.disk0"}).status, 12);
  EXPECT_EQ(run({"indicator_on", "jbod0.disk0"}).status, 12);
  CliRun all = run({"show", "all"});
  EXPECT_EQ(all.status, 0) << all.out;
  EXPECT_EQ(all.out.find("Not every device"), std::string::npos) << all.out;
}

// Listings and a search that could not look everywhere, and the disk
// commands on a disk that a SIM whose status could not be read may reach,
// say so and end with 13 after the rest. Beside them what keeps its
// answer and 0: a JBOD number no listing has, the same disks with their SIM
// pulled out (no present SIM reaches them; its peer reports it not
// installed, and JBOD6 is then the plv), and the fault on the other SIM.
struct UnreadCase {
  const char* name;
  const char* rig;  // under rigs/
  std::vector<std::string> fault;  // kivemu fault add arguments, or none
  std::vector<std::string> args;
  int status;
  const char* output;  // a regular expression for the whole standard output
};

const std::vector<std::string> kPlvSim0StatusBusy = {"plv.sim0", "busy", "--opcode", "0x1c", "--page", "0x02",
                                                     "--count", "-1"};
const std::vector<std::string> kPlvSim0StatusNotReady = {"plv.sim0", "check-condition", "--opcode", "0x1c", "--page",
                                                         "0x02", "--key", "2", "--asc", "4", "--ascq", "1",
                                                         "--count", "-1"};
const std::vector<std::string> kPlvSim1StatusBusy = {"plv.sim1", "busy", "--opcode", "0x1c", "--page", "0x02",
                                                     "--count", "-1"};
const std::vector<std::string> kPlvSim0Pulled = {"plv.sim0", "pull"};

#define SAS_HEADER(j)                                                           \
  "\\[ Interposer Error Count of JBOD " j " \\]\n-{64}\nDisk  SASPORT \\|[^\n]*\n-{64}\n"
#define SAS_COUNTERS(d)                                                         \
  "   " d "       0   0x00000005  0x00000004  0x00000002  0x00000001 \n"       \
  "           1   0x00000007  0x00000006  0x00000003  0x00000000 \n"
#define UNREAD_ROW(d) "disk" d " could not be read: the status of SIM 0 could not be read\\.\n"
#define UNREAD_BLOCK(d) "\\[Disk" d "\\]\nThe disk could not be read: the status of SIM 0 could not be read\\.\n"

TEST_F(FailureStatus, WhatCouldNotBeReadIsSaidSoAndFails) {
  const UnreadCase cases[] = {
      {"finddisk with the SIM of the disk's one path pulled", "demo.json", {"yol0.sim1", "pull"},
       {"finddisk", "PHYSICALDRIVE2"}, 13, "^JBOD:-1\nSlot:-1\n$"},
      {"getdiskinfo of the tavin_1", "all-models.json", {}, {"getdiskinfo", "jbod6,jbod4,jbod9"}, 13,
       "^The status of JBOD6 could not be read\\.\n\\[Disk0\\]\nCapacity=1000G\n(.|\n)*\nNo such JBOD - JBOD9\n$"},
      {"getdiskinfo of every enclosure number 0", "all-models.json", {}, {"getdiskinfo", "-e", "0"}, 13,
       "\n\\[JBOD6\\]\nThe status of JBOD6 could not be read\\.\n\n\n$"},
      {"getdisklinkspeed of the tavin_1", "all-models.json", {}, {"getdisklinkspeed", "jbod6,jbod9"}, 13,
       "^main_get_disk_link_speed\r\nThe status of JBOD6 could not be read\\.\nNo such JBOD - JBOD9\n$"},
      {"getdisklinkspeed -y of the tavin_1", "all-models.json", {}, {"getdisklinkspeed", "jbod6", "-y", "3"}, 13,
       "^main_get_disk_link_speed\r\nThe status of JBOD6 could not be read\\.\n$"},
      {"getdiskinfo of a JBOD never listed", "all-models.json", {}, {"getdiskinfo", "jbod9"}, 0,
       "^No such JBOD - JBOD9\n$"},
      {"getdisklinkspeed of a JBOD never listed", "all-models.json", {}, {"getdisklinkspeed", "jbod9"}, 0,
       "^main_get_disk_link_speed\r\nNo such JBOD - JBOD9\n$"},
      {"SAS counters, SIM 0's status BUSY", "all-models.json", kPlvSim0StatusBusy, {"getSasDiskErrCnt", "jbod0.disk1-5"},
       13,
       "^" SAS_HEADER("0") SAS_COUNTERS("1") "   2  " UNREAD_ROW("2") "   3  " UNREAD_ROW("3") SAS_COUNTERS(
           "4") "   5  disk5 is not valid\n$"},
      {"SAS counters, SIM 0's status NOT READY", "all-models.json", kPlvSim0StatusNotReady,
       {"getSasDiskErrCnt", "jbod0.disk2-3"}, 13, "^" SAS_HEADER("0") "   2  " UNREAD_ROW("2") "   3  " UNREAD_ROW("3") "$"},
      {"SATA counters, SIM 0's status BUSY", "all-models.json", kPlvSim0StatusBusy,
       {"getInterposerErrCntSATA", "jbod0.disk2-3"}, 13, "\n   2  " UNREAD_ROW("2") "   3  " UNREAD_ROW("3") "$"},
      {"PHY settings, SIM 0's status BUSY", "all-models.json", kPlvSim0StatusBusy,
       {"getInterposerPhySetting", "jbod0.disk2-3"}, 13, "\n   2 " UNREAD_ROW("2") "   3 " UNREAD_ROW("3") "$"},
      {"interposer cards, SIM 0's status BUSY", "all-models.json", kPlvSim0StatusBusy, {"getInterposerInfo", "jbod0"},
       13, "^get jbod 0 interposer info\n(\\[Disk[0-2]\\]\nUnknown\\.\n){3}" UNREAD_BLOCK("3")
       "\\[Disk4\\]\nUnknown\\.\n"},
      {"disk information, SIM 0's status BUSY", "all-models.json", kPlvSim0StatusBusy, {"getdiskinfo", "jbod0"}, 13,
       "\n\\[Disk2\\]\nUnknown\\.\n" UNREAD_BLOCK("3") "\\[Disk4\\]\nCapacity=5001G\n"},
      {"link speeds, SIM 0's status BUSY", "all-models.json", kPlvSim0StatusBusy, {"getdisklinkspeed", "jbod0"}, 13,
       "^main_get_disk_link_speed\r\n\\[Disk0\\]\nLinkSpeed=6G\n\\[Disk1\\]\nLinkSpeed=6G\n"
       "\\[Disk2\\]\nUnknown\\.\n" UNREAD_BLOCK("3") "\\[Disk4\\]\nLinkSpeed=6G\n\\[Disk5\\]\nUnknown\\.\n"},
      {"SAS counters, SIM 0 pulled", "all-models.json", kPlvSim0Pulled, {"getSasDiskErrCnt", "jbod6.disk2-3"}, 0,
       "^" SAS_HEADER("6") "   2  disk2 is not valid\n   3  disk3 is not valid\n$"},
      {"link speeds, SIM 0 pulled", "all-models.json", kPlvSim0Pulled, {"getdisklinkspeed", "jbod6"}, 0,
       "\n\\[Disk3\\]\nUnknown\\.\n\\[Disk4\\]\nLinkSpeed=6G\n"},
      {"SAS counters, SIM 1's status BUSY", "all-models.json", kPlvSim1StatusBusy, {"getSasDiskErrCnt", "jbod0.disk2-3"},
       0, "^" SAS_HEADER("0") SAS_COUNTERS("2") "   3  disk3 is not SAS disk or Bridged-SATA disk\n$"},
      {"link speeds, SIM 1's status BUSY", "all-models.json", kPlvSim1StatusBusy, {"getdisklinkspeed", "jbod0"}, 0,
       "\n\\[Disk3\\]\nLinkSpeed=1\\.5G\n"},
  };
  for (const UnreadCase& c : cases) {
    SCOPED_TRACE(c.name);
    useRig(fileText(sourceDir() + "/rigs/" + c.rig));
    if (!c.fault.empty()) {
      std::vector<std::string> add = {"fault", "add"};
      add.insert(add.end(), c.fault.begin(), c.fault.end());
      ASSERT_EQ(emu(add), 0);
    }
    CliRun r = shell("{ " + command(c.args, KIV_CLI_PATH) + " 2>/dev/null; }");  // standard output only
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.output))) << r.out;
  }
}

// The tavin_1 that show jbod lists as JBOD6, whose status no SIM gives:
// every command that works through its SIMs says so, as show does, and
// ends with 13, not as a JBOD number no listing has.
TEST_F(FailureStatus, AListedJbodWhoseStatusNoSimGaveIsSaidSo) {
  useRig(fileText(sourceDir() + "/rigs/all-models.json"));
  std::string image = (dir_ / "image.bin").string();
  std::ofstream(image) << "an image";
  const std::vector<std::vector<std::string>> commands = {
      {"syslog", "jbod6.sim0"},
      {"phyerrcnt", "jbod6.sim0"},
      {"date", "jbod6.sim0"},
      {"nickname", "jbod6", "rack9"},
      {"indicator_on", "jbod6.disk0"},
      {"show_serialno", "jbod6"},
      {"getSasDiskErrCnt", "jbod6.disk0"},
      {"getInterposerInfo", "jbod6"},
      {"fwupdate", "single", "jbod6.sim0", image},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    CliRun r = shell("{ " + command(args, KIV_CLI_PATH) + " 2>/dev/null; }");  // standard output only
    EXPECT_EQ(r.status, 13) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("(^|\n)The status of JBOD6 could not be read\\.\n"))) << r.out;
    EXPECT_EQ(r.out.find("No such JBOD"), std::string::npos) << r.out;
  }
}

// A FIFO that no writer ever opens, a device and a directory are refused at
// once with 6: the open would wait for a writer, the device never ends. The
// program runs under timeout, so a program that waits fails the test
// instead of hanging it.
TEST_F(FailureStatus, DumpsyslogRefusesWhatIsNoRegularFile) {
  std::string fifo = (dir_ / "log.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir_.string()}) {
    SCOPED_TRACE(path);
    CliRun r = shell("timeout 20 env " + command({"dumpsyslog", path}, KIV_CLI_PATH));
    EXPECT_EQ(r.status, 6) << r.out;
    EXPECT_EQ(r.out, "Can not read file " + path +
                         ": it is no regular file (a directory, a FIFO or a device)!!!\n");
  }
  CliRun missing = run({"dumpsyslog", (dir_ / "none.log").string()});
  EXPECT_EQ(missing.status, 6);
  EXPECT_EQ(missing.out, "Can not read file " + (dir_ / "none.log").string() + "!!!\n");
}

}  // namespace
