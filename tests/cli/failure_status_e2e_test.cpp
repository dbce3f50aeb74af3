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
