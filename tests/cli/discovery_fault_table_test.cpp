// A fault at any command of discovery never moves a command onto another
// enclosure. On the demo rig plv0 is JBOD0 and yol0 JBOD1, each reached
// through two ports; a device that discovery leaves out would make yol0
// JBOD0. Each command of a clean discovery pass is failed in turn by each
// kind of fault, and `indicator_on jbod0.disk1` (or `disable`) then either
// acts on plv0 with status 0 or is refused with status 21 because JBOD0 is
// not the enclosure the clean pass's listing showed; yol0 never changes.
// The console program's entry runs inside the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/cli/demo_rig_state.h"
#include "tests/cli/inprocess_cli.h"

namespace {

using clitest::CliOutcome;
using clitest::plv0Slot1;
using clitest::SentCommand;
using clitest::yol0;
using nlohmann::json;
namespace emu = kiv::emu;

constexpr int kNumberingUnsure = 21;

struct FaultKind {
  emu::FaultKind kind;
  int count;  // enough to fail one whole send of the command
  const char* name;
};

struct Action {
  const char* keyword;
  const char* field;  // the slot field the command sets on plv0
};

void PrintTo(const FaultKind& k, std::ostream* os) { *os << k.name; }
void PrintTo(const Action& a, std::ostream* os) { *os << a.keyword; }

const FaultKind kFaultKinds[] = {
    {emu::FaultKind::TransportFailure, 1, "transport_failure"},
    {emu::FaultKind::Busy, 3, "busy"},  // every try of one send
    {emu::FaultKind::CheckCondition, 1, "check_condition"},
    {emu::FaultKind::ShortTransfer, 1, "short_transfer"},
};
constexpr u32 kShortTransferBytes = 8;
const Action kActions[] = {{"indicator_on", "ident"}, {"disable", "deviceOff"}};
// Each kind and command runs as this many tests, each over its part of the
// commands, so that each stays short under the sanitizers.
constexpr int kParts = 2;

using TableCase = std::tuple<FaultKind, Action, int>;

class DiscoveryFault : public testing::TestWithParam<TableCase>, protected clitest::InProcessCli {
 protected:
  void SetUp() override { ASSERT_TRUE(loadRig("demo.json")); }

  // The commands of a clean discovery pass.
  std::vector<SentCommand> discoveryCommands() {
    CliOutcome r = run({"show", "jbod"});
    EXPECT_EQ(r.status, 0) << r.all();
    return sentCommands();
  }
};

TEST_P(DiscoveryFault, EveryCommandActsOnPlv0OrIsRefused) {
  const auto& [kind, action, part] = GetParam();
  std::vector<SentCommand> all = discoveryCommands();
  ASSERT_GT(all.size(), 40u);
  size_t first = all.size() * part / kParts, end = all.size() * (part + 1) / kParts;
  std::vector<SentCommand> commands(all.begin() + first, all.begin() + end);
  // The demo rig with plv0's disk 1 locator off, so that both commands have
  // something to change.
  std::remove(statePath().c_str());
  ASSERT_EQ(run({"indicator_off", "jbod0.disk1"}).status, 0);
  std::string base = readStateText();
  json before = json::parse(base);
  ASSERT_FALSE(plv0Slot1(before)[action.field].get<bool>());
  int acted = 0, refused = 0;
  for (const SentCommand& c : commands) {
    SCOPED_TRACE(c.line);
    std::ofstream(statePath(), std::ios::binary) << base;
    CliOutcome r = run({action.keyword, "jbod0.disk1"}, [&](emu::Emulator& e) {
      emu::Fault f = emu::makeFault(c.device, kind.kind);
      f.count = kind.count;
      f.after = c.after;
      f.bytes = kShortTransferBytes;
      e.addFault(f);
    });
    json after = readState();
    EXPECT_EQ(yol0(after), yol0(before)) << r.all();
    if (r.status == 0) {
      ++acted;
      EXPECT_TRUE(plv0Slot1(after)[action.field].get<bool>()) << r.all();
    } else {
      ++refused;
      EXPECT_EQ(r.status, kNumberingUnsure) << r.all();
      EXPECT_NE(r.err.find("Refused: JBOD0 is now the enclosure with serial YOL24B0007; when the enclosures "
                           "were last listed it was PLV60A1000123."),
                std::string::npos)
          << r.all();
      EXPECT_EQ(plv0Slot1(after), plv0Slot1(before)) << r.all();
    }
  }
  std::printf("commands %zu to %zu of %zu: %d acted on plv0, %d refused\n", first, end - 1, all.size(),
              acted, refused);
}

std::string caseName(const testing::TestParamInfo<TableCase>& info) {
  const auto& [kind, action, part] = info.param;
  return std::string(kind.name) + "_" + action.keyword + "_" + std::to_string(part);
}

INSTANTIATE_TEST_SUITE_P(DemoRig, DiscoveryFault,
                         testing::Combine(testing::ValuesIn(kFaultKinds), testing::ValuesIn(kActions),
                                          testing::Range(0, kParts)),
                         caseName);

}  // namespace
