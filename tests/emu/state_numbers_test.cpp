// Numbers of a saved state that their readers could not take, met by kivemu
// as a user runs it on the demo rig: each is damage, named with its path in
// the warning; the program goes on with the rig's initial state and leaves
// the file as it was.
#include "tests/cli/cli_process.h"

namespace {

namespace fs = std::filesystem;

using clitest::CliRun;
using SavedNumbers = clitest::Cli;

TEST_F(SavedNumbers, ANumberOutOfItsRangeIsDamageNamedByItsPath) {
  const std::string reads = "not a whole number from 0 to 18446744073709551615";
  const std::string u32s = "not a whole number from 0 to 4294967295";
  const std::string counts = "not a whole number from 0 to 18446744073709551614";
  struct Case {
    const char* at;
    const char* value;
    std::string problem;
    std::vector<std::string> command;  // kivemu's, reading the entry
    std::string where = "";            // the entry named, when not `at`
  };
  const std::vector<Case> cases = {
      {"/enclosures/plv0/fruIdReads", "-5", reads, {"diag", "plv0.sim0", "0x10"}},
      {"/enclosures/plv0/fruIdReads", "1.5", reads, {"diag", "plv0.sim0", "0x10"}},
      {"/enclosures/plv0/fruIdReads", "\"x\"", reads, {"diag", "plv0.sim0", "0x10"}},
      {"/enclosures/plv0/fruIdReads", "18446744073709551616", reads, {"diag", "plv0.sim0", "0x10"}},
      {"/targets/plv0.sim0/microcode", R"({"status": 17, "received": 4, "scripted": -5})", reads,
       {"diag", "plv0.sim0", "0x0e"}, "/targets/plv0.sim0/microcode/scripted"},
      {"/targets/plv0.sim1/microcode/bufferId", "256", "not a whole number from 0 to 255",
       {"diag", "plv0.sim1", "0x0e"}},
      // A put would size the ring by it: 4 GiB of slots.
      {"/enclosures/plv0/systemLogs/0/capacity", "4294967295", "not 4096", {"diag", "plv0.sim0", "0x13"}},
      {"/enclosures/plv0/systemLogs/1/next", "512", "not a whole number from 0 to 511", {"diag", "plv0.sim1", "0x13"}},
      {"/enclosures/plv0/elements/temperatureSensors/0/celsius", "2147483647",
       "not a whole number from -19 to 235", {"diag", "plv0.sim0", "2"}},
      {"/enclosures/plv0/elements/fans/1/rpm", "-1", "not a whole number from 0 to 20470", {"diag", "plv0.sim0", "2"}},
      {"/enclosures/plv0/generation", "4294967296", u32s, {"diag", "plv0.sim0", "2"}},
      {"/enclosures/plv0/simPhyCounters/0", "[[0, 0, 0, 0], [0, 4294967296, 0, 0]]", u32s,
       {"diag", "plv0.sim0", "0x1d"}, "/enclosures/plv0/simPhyCounters/0/1/1"},
      {"/enclosures/yol0/timeSetAtMs", "-1", "not a whole number from 0 to 3155760000000", {"diag", "yol0.sim0", "1"}},
      {"/enclosures/yol0/imageCount", "18446744073709551615", counts, {"list"}},
      {"/targets/d2/interposer/restarts", "-1", counts, {"state", "d2"}},
      {"/targets/d0/revision", "5", "a number where none belongs", {"inquiry", "d0"}},
  };
  std::string state = (dir_ / "emu.state").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.at) + " " + c.value);
    fs::remove(state);
    setSavedEntries({{c.at, c.value}});
    std::string saved = fileText(state);
    CliRun r = run(c.command, KIVEMU_PATH);
    EXPECT_EQ(r.status, 0) << r.out;
    std::string where = c.where.empty() ? c.at : c.where;
    EXPECT_NE(r.out.find(state + ": ignored, the rig's initial state is used: " + where + ": " + c.problem + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(fileText(state), saved);
  }
}

}  // namespace
