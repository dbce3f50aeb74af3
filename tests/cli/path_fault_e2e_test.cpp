// kiv_cli on the demo rig (plv0 is JBOD0, yol0 JBOD1, each reached through
// two ports) while plv0's first SIM fails its INQUIRY: a failure that passes
// is sent again and the numbers stay; a SIM that cannot be identified makes
// yol0 JBOD0, so every command that changes an enclosure is refused (21)
// and every command that reads warns.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/cli/demo_rig_state.h"

namespace {

using namespace clitest;
using nlohmann::json;

constexpr int kNumberingUnsure = 21;

class PathFault : public Cli {
 protected:
  std::string statePath() { return (dir_ / "emu.state").string(); }

  json readState() {
    std::ifstream in(statePath());
    return json::parse(in);
  }

  void writeState(const json& state) { std::ofstream(statePath()) << state.dump(); }

  // The demo rig with plv0's disk 1 locator off, so that turning it on
  // changes something.
  json baseState() {
    CliRun r = run({"indicator_off", "jbod0.disk1"});
    EXPECT_EQ(r.status, 0) << r.out;
    return readState();
  }
};

// A failure that passes is sent again: the command runs as on a clean rig,
// without a word about numbering.
TEST_F(PathFault, TransientFaultsOfTheFirstInquiryAreRetried) {
  json base = baseState();
  struct Case {
    std::vector<std::string> fault;
    std::vector<std::string> command;
    int status;
    bool lit;  // plv0's disk 1 locator afterwards
  } cases[] = {
      // plv0's slot 3 is empty: refused as on a clean rig, never yol0's slot 3.
      {{"transport-failure", "--count", "1"}, {"indicator_on", "jbod0.disk3"}, 11, false},
      {{"transport-failure", "--count", "2"}, {"indicator_on", "jbod0.disk1"}, 0, true},
      {{"busy", "--count", "6"}, {"indicator_on", "jbod0.disk1"}, 0, true},  // two whole sends
      {{"unit-attention", "--count", "4"}, {"indicator_on", "jbod0.disk1"}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault[0] + " " + c.fault[2]);
    writeState(base);
    std::vector<std::string> fault = {"fault", "add", "plv0.sim0"};
    fault.insert(fault.end(), c.fault.begin(), c.fault.end());
    fault.insert(fault.end(), {"--opcode", "0x12"});
    ASSERT_EQ(emu(fault), 0);
    CliRun r = run(c.command);
    json after = readState();
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(r.out.find("could not be identified"), std::string::npos) << r.out;
    EXPECT_EQ(plv0Slot1(after)["ident"].get<bool>(), c.lit) << r.out;
    EXPECT_EQ(yol0(after), yol0(base)) << r.out;
  }
}

// plv0's first SIM fails its INQUIRY on every try, so yol0 is JBOD0 now.
class Unidentified : public PathFault {
 protected:
  void SetUp() override {
    PathFault::SetUp();
    std::ofstream(file("key.pub")) << "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIPathFaultKey test@host\n";
    std::ofstream(file("sim.img")) << std::string(4096, 'x');
    ASSERT_EQ(emu({"fault", "add", "plv0.sim0", "transport-failure", "--opcode", "0x12", "--count", "-1"}), 0);
  }
  std::string file(const std::string& name) { return (dir_ / name).string(); }
};

struct CommandGroup {
  const char* name;
  std::vector<std::vector<std::string>> commands;  // %IMG% and %KEY% stand for the files
};

void PrintTo(const CommandGroup& g, std::ostream* os) { *os << g.name; }

const CommandGroup kChangingCommands[] = {
    {"controls_and_identity",
     {{"indicator_on", "jbod0.disk1"},
      {"indicator_off", "jbod1"},
      {"enable", "jbod0.disk0"},
      {"disable", "jbod0.disk0"},
      {"remove", "jbod0.disk0"},
      {"date", "jbod0.sim0", "2027/01/05", "10:20:30"},
      {"nickname", "jbod0", "other"},
      {"sasaddress", "jbod0.sim0", "0x5001e67700fe20aa"},
      {"serialno", "jbod0.ps0", "ABCDEFGHIJKLMNOPQ"},
      {"setMIRQSystemSN", "jbod0", "ABCDEFGHIJ"},
      {"setMIRQSystemPN", "jbod0", "PN1"},
      {"setFruRevision", "jbod0", "0x01"}}},
    {"logs_firmware_keys_and_interposers",
     {{"clrsyslog", "jbod0.sim0"},
      {"clrphyerrcnt", "jbod0.sim0"},
      {"fwupdate", "jbod0.sim0", "%IMG%"},
      {"fwupdate", "single", "jbod0.sim0", "%IMG%"},
      {"fwupdate", "jbod0.disk0", "%IMG%"},
      {"setSSHPublicKey", "jbod0.sim0", "%KEY%"},
      {"clrSSHPublicKey", "jbod0.sim0"},
      {"upgradeInterposer", "jbod0.disk0", "%IMG%"},
      {"upgradeInterposerBootloader", "jbod0.disk0", "%IMG%"},
      {"clrInterposerErrCntSATA", "jbod0.disk0"},
      {"setInterposerPhySetting", "jbod0.disk0", "1", "1", "1"},
      {"setInterposerPhySettingSATA", "jbod0.disk0", "1", "1", "1", "1", "1", "1", "1"}}},
};

class RefusedWhileUnidentified : public Unidentified, public testing::WithParamInterface<CommandGroup> {};

// Every command that changes an enclosure is refused with the same message
// on standard error, and nothing reaches an enclosure.
TEST_P(RefusedWhileUnidentified, WithStatus21AndNothingSent) {
  json before = readState();
  const std::string refusal =
      "Refused: the device at \\\\.\\scsi0:0:8:0 could not be identified, so the enclosure numbers may "
      "have shifted and a JBOD number may name another enclosure. Nothing was changed; try again when "
      "every path answers.\n";
  for (std::vector<std::string> args : GetParam().commands) {
    for (std::string& a : args) {
      if (a == "%IMG%") a = file("sim.img");
      if (a == "%KEY%") a = file("key.pub");
    }
    SCOPED_TRACE(args[0] + " " + args[1]);
    auto [r, err] = runSplit(args);
    EXPECT_EQ(r.status, kNumberingUnsure) << r.out;
    EXPECT_EQ(err, refusal);
    json after = readState();
    EXPECT_EQ(after["state"]["enclosures"], before["state"]["enclosures"]);
    EXPECT_EQ(after["state"]["targets"], before["state"]["targets"]);
  }
}

INSTANTIATE_TEST_SUITE_P(DemoRig, RefusedWhileUnidentified, testing::ValuesIn(kChangingCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// Commands that read go on, with a warning on standard error; the list of
// JBODs ends with 13 after the enclosures it found, as an enclosure may be
// missing from it.
TEST_F(Unidentified, ReadingCommandsWarn) {
  const std::string warning =
      "Warning: the device at \\\\.\\scsi0:0:8:0 could not be identified, so the enclosure numbers may "
      "have shifted.\n";
  const struct {
    std::vector<std::string> args;
    std::string expect;
    int status;
  } reads[] = {
      {{"show", "jbod"},
       "^JBOD0 YOL24B0007 \nJBOD1 PLV60A1000123 rack1-top\nNot every device could be identified: an enclosure may "
       "be missing above\\.\n$",
       13},
      {{"date", "jbod0.sim0"}, "^2026/03/02 09:3", 0},
      {{"nickname", "jbod1"}, "^rack1-top", 0},
      {{"syslog", "jbod0.sim0", "-y"}, "^[01]\n?$", 0},
      {{"getdiskinfo", "jbod0"}, "X7A0A01BTA1G", 0},
      {{"debug", "0"}, "^$", 0},
  };
  for (const auto& [args, expect, status] : reads) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    auto [r, err] = runSplit(args);
    EXPECT_EQ(r.status, status) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(expect))) << r.out;
    EXPECT_EQ(err, warning);
  }
}

}  // namespace
