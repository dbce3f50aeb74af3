// No failure ends with 0. Each command of the table runs once clean on the
// demo rig; then, for each command it sent after discovery, it runs again
// from the same state with that command failed by each kind of fault. Each
// run either did what the clean run did (the emulator's state for a command
// that changes something, the standard output for one that reads) or ends
// with a status other than 0. Faults during discovery are the discovery
// table's. The console program's entry runs inside the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/scripted_backend.h"
#include "tests/cli/inprocess_cli.h"
#include "tests/firmware_image.h"

namespace {

using clitest::CliOutcome;
using clitest::SentCommand;
using nlohmann::json;
namespace emu = kiv::emu;

struct FaultKind {
  emu::FaultKind kind;
  int count;  // enough to fail one whole send of the command
  const char* name;
};

// A short transfer stops the data phase halfway.
const FaultKind kFaultKinds[] = {
    {emu::FaultKind::TransportFailure, 1, "transport_failure"},
    {emu::FaultKind::Busy, 3, "busy"},  // every try of one send
    {emu::FaultKind::CheckCondition, 1, "check_condition"},
    {emu::FaultKind::ShortTransfer, 1, "short_transfer"},
};

enum Effect { kChanges, kReads };

// A fault after which the command may end with 0 all the same, by design.
struct Tolerated {
  std::optional<emu::FaultKind> kind;  // none: every kind
  const char* line;                    // part of the failed command's log line
};

struct SweepCase {
  const char* name;
  std::vector<std::string> args;  // %DIR% stands for the case's folder
  Effect effect;
  std::vector<std::vector<std::string>> setup = {};  // commands run clean before
  std::vector<Tolerated> tolerated = {};
  const char* rig = "demo.json";
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const FaultKind& k, std::ostream* os) { *os << k.name; }

// The demo rig: jbod0 is plv0 (disks 0 and 1, disk 1's locator on), jbod1
// yol0 (disk 0 behind an interposer, disk 3 the OS's PHYSICALDRIVE2).
const SweepCase kCases[] = {
    {"indicator_on_disk", {"indicator_on", "jbod0.disk0"}, kChanges},
    {"indicator_off_disk", {"indicator_off", "jbod0.disk1"}, kChanges},
    {"indicator_on_sim", {"indicator_on", "jbod1.sim1"}, kChanges},
    {"indicator_on_list", {"indicator_on", "jbod0.disk0,jbod1.disk0"}, kChanges},
    {"indicator_on_jbod", {"indicator_on", "jbod1"}, kChanges},
    {"disable_disk", {"disable", "jbod0.disk0"}, kChanges},
    {"enable_disk", {"enable", "jbod0.disk0"}, kChanges, {{"disable", "jbod0.disk0"}}},
    {"disable_sim", {"disable", "jbod1.sim1"}, kChanges},
    {"remove_disk", {"remove", "jbod1.disk3"}, kChanges},
    {"date_set", {"date", "jbod0.sim0", "2024/05/06", "07:08:09"}, kChanges},
    {"date_set_yol", {"date", "jbod1.sim1", "2024/05/06", "07:08:09"}, kChanges},
    {"nickname_set", {"nickname", "jbod0", "rack2"}, kChanges},
    {"nickname_set_yol", {"nickname", "jbod1", "rack3"}, kChanges},
    {"sasaddress", {"sasaddress", "jbod0.sim1", "0x500a0b8c44a010aa"}, kChanges},
    {"serialno_ps", {"serialno", "jbod0.ps0", "PLVP0A2000399ABCD"}, kChanges},
    {"system_sn", {"setMIRQSystemSN", "jbod0", "PLV60A1999"}, kChanges},
    {"system_pn", {"setMIRQSystemPN", "jbod0", "PLV-60-X"}, kChanges},
    {"fru_revision", {"setFruRevision", "jbod0", "0x21"}, kChanges},
    {"clrsyslog", {"clrsyslog", "jbod0.sim0"}, kChanges},
    {"clrsyslog_yol", {"clrsyslog", "jbod1.sim1"}, kChanges},
    {"clrphyerrcnt", {"clrphyerrcnt", "jbod0.sim1"}, kChanges},
    {"ssh_key", {"setSSHPublicKey", "jbod0.sim0", "%DIR%/key.pub"}, kChanges},
    {"ssh_clear", {"clrSSHPublicKey", "jbod1.sim0"}, kChanges, {{"setSSHPublicKey", "jbod1.sim0", "%DIR%/key.pub"}}},
    // A SAS disk may restart while it takes the last piece of an image: the
    // lost answer is waited out and the disk then asked for its identity.
    {"fwupdate_disk",
     {"fwupdate", "jbod0.disk0", "%DIR%/disk.img"},
     kChanges,
     {},
     {{emu::FaultKind::TransportFailure, "[3b 07 00 00 10 00 00 03 88 00]"}}},
    // A disk that failed is not hidden by the one after it.
    {"fwupdate_disk_range",
     {"fwupdate", "jbod0.disk0-1", "%DIR%/disk.img"},
     kChanges,
     {},
     {{emu::FaultKind::TransportFailure, "[3b 07 00 00 10 00 00 03 88 00]"}}},
    {"fwupdate_sim", {"fwupdate", "jbod0.sim0", "%DIR%/sim.img"}, kChanges},
    {"fwupdate_single", {"fwupdate", "single", "jbod1.sim1", "%DIR%/sim.img"}, kChanges},
    {"upgrade_interposer", {"upgradeInterposer", "jbod1.disk0", "%DIR%/card.img"}, kChanges},
    {"upgrade_bootloader", {"upgradeInterposerBootloader", "jbod1.disk0", "%DIR%/card.img"}, kChanges},
    {"enable_sim", {"enable", "jbod1.sim1"}, kChanges, {{"disable", "jbod1.sim1"}}},
    {"indicator_off_jbod", {"indicator_off", "jbod0"}, kChanges, {{"indicator_on", "jbod0"}}},
    {"interposer_clear", {"clrInterposerErrCntSATA", "jbod1.disk0"}, kChanges},
    {"interposer_phy", {"setInterposerPhySetting", "jbod1.disk0", "5", "3", "1"}, kChanges},
    {"interposer_phy_sata",
     {"setInterposerPhySettingSATA", "jbod1.disk0", "1", "2", "3", "4", "5", "6", "1"},
     kChanges},
    {"show_serialno", {"show_serialno", "jbod0.ps1"}, kReads},
    {"show_serialno_jbod", {"show_serialno", "jbod1"}, kReads},
    {"show_partno", {"show_partno", "jbod0"}, kReads},
    {"getdiskinfo", {"getdiskinfo", "jbod0,jbod1"}, kReads},
    {"finddisk", {"finddisk", "PHYSICALDRIVE2"}, kReads},
    {"syslog", {"syslog", "jbod0.sim0"}, kReads},
    {"syslog_range", {"syslog", "jbod1.sim0", "2", "5"}, kReads},
    {"syslog_probe", {"syslog", "jbod0.sim1", "-y"}, kReads},
    {"phyerrcnt", {"phyerrcnt", "jbod0.sim0"}, kReads},
    {"phyerrcnt_probe", {"phyerrcnt", "jbod1.sim0", "-y", "-t", "1"}, kReads},
    {"date_show_plv", {"date", "jbod0.sim1"}, kReads},
    {"date_show", {"date", "jbod1.sim0"}, kReads},
    {"nickname_show", {"nickname", "jbod0"}, kReads},
    // The records are written all the same when the element descriptors
    // (page 7), which only name the files, cannot be read.
    {"dumpFruData",
     {"dumpFruData", "jbod0.sim0", "%DIR%/fru"},
     kReads,
     {},
     {{std::nullopt, "[1c 01 07"}}},
    {"checkFruData", {"checkFruData", "jbod0.sim1"}, kReads},
    {"sas_disk_counters", {"getSasDiskErrCnt", "jbod0.disk1"}, kReads},
    {"interposer_counters", {"getInterposerErrCntSATA", "jbod1.disk0"}, kReads},
    {"interposer_phy_read", {"getInterposerPhySetting", "jbod1.disk0"}, kReads},
    {"interposer_phy_sata_read", {"getInterposerPhySettingSATA", "jbod1.disk0"}, kReads},
};

// The raid rig: jbod0 is arcbox, one SIM behind an Adaptec controller only;
// jbod1 mrbox, one SIM behind a MegaRAID controller only, its disk 0 SATA.
// The controller transports do not tell how much of a data-out list moved,
// so a list cut short there passes for whole.
const std::vector<Tolerated> kRaidWrites = {{emu::FaultKind::ShortTransfer, "] out "}};
const SweepCase kRaidCases[] = {
    {"raid_indicator_on", {"indicator_on", "jbod0.disk1,jbod1.disk0"}, kChanges, {}, kRaidWrites, "raid.json"},
    {"raid_date_set", {"date", "jbod1.sim0", "2024/05/06", "07:08:09"}, kChanges, {}, kRaidWrites, "raid.json"},
    {"raid_nickname_set", {"nickname", "jbod1", "rack4"}, kChanges, {}, kRaidWrites, "raid.json"},
    {"raid_clrsyslog", {"clrsyslog", "jbod1.sim0"}, kChanges, {}, kRaidWrites, "raid.json"},
    {"raid_phy_clear", {"clrphyerrcnt", "jbod1.sim0"}, kChanges, {}, kRaidWrites, "raid.json"},
    {"raid_ssh_key", {"setSSHPublicKey", "jbod0.sim1", "%DIR%/key.pub"}, kChanges, {}, kRaidWrites, "raid.json"},
    {"raid_syslog", {"syslog", "jbod1.sim0"}, kReads, {}, {}, "raid.json"},
    {"raid_date_show", {"date", "jbod0.sim1"}, kReads, {}, {}, "raid.json"},
    {"raid_phyerrcnt", {"phyerrcnt", "jbod1.sim0"}, kReads, {}, {}, "raid.json"},
    {"raid_show_serialno", {"show_serialno", "jbod1.ps0"}, kReads, {}, {}, "raid.json"},
    // A grown defect count that cannot be read shows as "NA" in its row; a
    // failed READ DEFECT DATA(10) is asked again in its 12-byte form, after
    // the Adaptec layer's "API error" line.
    {"raid_getdiskinfo",
     {"getdiskinfo", "jbod0,jbod1"},
     kReads,
     {},
     {{std::nullopt, "[a1 "}, {emu::FaultKind::TransportFailure, "[37 "}},
     "raid.json"},
};

std::string replaced(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

// The all-models rig: the models whose pages only it serves, plv_isim
// (jbod1), zas (jbod2) and marlo (jbod3), each with the same commands.
std::vector<SweepCase> allModelsCases() {
  struct Line {
    const char* name;
    std::vector<std::string> args;  // %J% stands for the JBOD number
    Effect effect;
  };
  const Line lines[] = {
      {"date_set", {"date", "jbod%J%.sim0", "2024/05/06", "07:08:09"}, kChanges},
      {"nickname_set", {"nickname", "jbod%J%", "renamed"}, kChanges},
      {"clrsyslog", {"clrsyslog", "jbod%J%.sim0"}, kChanges},
      {"indicator_on", {"indicator_on", "jbod%J%.disk0"}, kChanges},
      {"syslog", {"syslog", "jbod%J%.sim0"}, kReads},
  };
  static std::vector<std::string> names;  // the cases keep pointers to them
  names.clear();
  names.reserve(3 * std::size(lines));
  std::vector<SweepCase> cases;
  for (const char* model : {"plv_isim", "zas", "marlo"}) {
    std::string jbod = std::to_string(cases.size() / std::size(lines) + 1);
    for (const Line& l : lines) {
      names.push_back(std::string(model) + "_" + l.name);
      std::vector<std::string> args;
      for (const std::string& a : l.args) args.push_back(replaced(a, "%J%", jbod));
      cases.push_back({names.back().c_str(), args, l.effect, {}, {}, "all-models.json"});
    }
  }
  return cases;
}

using TableCase = std::tuple<SweepCase, FaultKind>;


// What a command changes: the emulator's state without its clock and
// faults; null while no process changed the rig.
json changed(const std::string& text) {
  if (text.empty()) return json();
  json state = json::parse(text);
  state["state"].erase("clockMs");
  state["state"].erase("faults");
  return state;
}

class CommandFault : public testing::TestWithParam<TableCase>, protected clitest::InProcessCli {
 protected:
  void SetUp() override {
    ASSERT_TRUE(loadRig(std::get<0>(GetParam()).rig));
    std::ofstream(dir_.file("key.pub")) << "ssh-rsa AAAAB3NzaC1yc2E user@host\n";
    writeImage("disk.img", "E100");
    writeImage("sim.img", "0300");
    writeImage("card.img", "0503");
  }

  // An image of 5000 bytes that names its revision.
  void writeImage(const std::string& name, const std::string& revision) const {
    kivtest::writeFirmwareImage(dir_.file(name), 5000, revision);
  }

  // Puts the state file back as it was (absent when it was empty).
  void restore(const std::string& text) {
    std::remove(statePath().c_str());
    if (!text.empty()) std::ofstream(statePath(), std::ios::binary) << text;
  }

  std::vector<std::string> argsOf(const std::vector<std::string>& line) const {
    std::vector<std::string> args;
    for (const std::string& a : line) args.push_back(replaced(a, "%DIR%", dir_.file("")));
    return args;
  }
};

TEST_P(CommandFault, EveryFailureEndsNonZero) {
  const auto& [c, kind] = GetParam();
  for (const auto& s : c.setup) ASSERT_EQ(run(argsOf(s)).status, 0) << s[0];
  // What discovery alone sends, then the clean run of the command.
  ASSERT_EQ(run({"debug", "0"}).status, 0);
  size_t discovery = sentCommands().size();
  std::string base = readStateText();
  CliOutcome clean = run(argsOf(c.args));
  ASSERT_EQ(clean.status, 0) << clean.all();
  json cleanState = changed(readStateText());
  std::vector<SentCommand> commands = sentCommands(discovery);
  ASSERT_FALSE(commands.empty()) << clean.all();
  if (c.effect == kChanges) ASSERT_NE(cleanState, changed(base)) << "the clean run changed nothing";
  int failed = 0;
  for (const SentCommand& sent : commands) {
    SCOPED_TRACE(sent.line);
    if (kind.kind == emu::FaultKind::ShortTransfer && sent.transferred < 2) continue;  // nothing to cut
    bool tolerated = false;
    for (const Tolerated& t : c.tolerated)
      tolerated = tolerated || ((!t.kind || *t.kind == kind.kind) && sent.line.find(t.line) != std::string::npos);
    restore(base);
    CliOutcome r = run(argsOf(c.args), [&](emu::Emulator& e) {
      emu::Fault f = emu::makeFault(sent.device, kind.kind);
      f.count = kind.count;
      f.after = sent.after;
      f.bytes = sent.transferred / 2;
      e.addFault(f);
    });
    if (r.status != 0) {
      ++failed;
      continue;
    }
    if (tolerated) continue;
    if (c.effect == kChanges) {
      json now = changed(readStateText());
      EXPECT_EQ(now, cleanState) << "ended with 0 without the change: "
                                 << json::diff(cleanState, now).dump() << "\n" << r.all();
    } else
      EXPECT_EQ(r.out, clean.out) << "ended with 0 without the read\n" << r.err;
  }
  std::printf("%zu commands after discovery; %d runs ended non-zero\n", commands.size(), failed);
}

std::string caseName(const testing::TestParamInfo<TableCase>& info) {
  const auto& [c, kind] = info.param;
  return std::string(c.name) + "_" + kind.name;
}

INSTANTIATE_TEST_SUITE_P(DemoRig, CommandFault,
                         testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(kFaultKinds)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(AllModelsRig, CommandFault,
                         testing::Combine(testing::ValuesIn(allModelsCases()), testing::ValuesIn(kFaultKinds)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(RaidRig, CommandFault,
                         testing::Combine(testing::ValuesIn(kRaidCases), testing::ValuesIn(kFaultKinds)),
                         caseName);

// system_rescan says so, and ends with 14, when the OS does not
// re-enumerate its devices.
TEST(SystemRescan, RefusedReenumerationEndsNonZero) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    auto backend = std::make_unique<kiv::platform::ScriptedBackend>();
    backend->reenumerateOk = ok;
    kiv::platform::ScriptedBackend* b = backend.get();
    kiv::platform::setBackend(std::move(backend));
    std::string args[] = {"kiv_cli", "system_rescan"};
    char* argv[] = {args[0].data(), args[1].data()};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = cliMain(2, argv);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(b->reenumerations, 1);
    EXPECT_EQ(status, ok ? 0 : 14);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, ok ? "" : "The system did not re-enumerate its devices.\n");
    kiv::platform::setBackend(nullptr);
  }
}

}  // namespace
