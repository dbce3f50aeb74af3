// kivemu and kiv_cli run as programs on the demo rig: kivemu's help, and the
// emulator's own files (KIV_EMU_STATE, KIV_EMU_LOG) where they cannot be used.
#include <fstream>
#include <sstream>

#include "tests/cli/cli_process.h"

namespace {

using clitest::Cli;
using clitest::CliRun;
using clitest::quote;

struct SplitRun {
  std::string out, err;
  int status;
};

class EmuProgram : public Cli {
 protected:
  // The program on the demo rig (env_ set first), standard output and
  // standard error apart.
  SplitRun runSplit(const std::vector<std::string>& args, const std::string& program) {
    std::string errFile = (dir_ / "stderr.txt").string();
    CliRun r = shell("(" + command(args, program) + " 2>" + quote(errFile) + ")");
    std::ifstream in(errFile);
    std::stringstream err;
    err << in.rdbuf();
    return {r.out, err.str(), r.status};
  }
};

size_t count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST_F(EmuProgram, HelpOptionsPrintTheHelpAndSucceed) {
  SplitRun help = runSplit({"help"}, KIVEMU_PATH);
  ASSERT_EQ(help.status, 0) << help.err;
  ASSERT_NE(help.out.find("usage: kivemu"), std::string::npos) << help.out;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"list", "--help"}, {"fault", "-h"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    SplitRun r = runSplit(args, KIVEMU_PATH);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, help.out);
    EXPECT_EQ(r.err, "");
  }
  // No rig is needed for the help.
  for (const char* option : {"--help", "-h"}) {
    CliRun r = shell("env -u KIV_RIG " + quote(KIVEMU_PATH) + " " + option);
    EXPECT_EQ(r.status, 0) << option << "\n" << r.out;
    EXPECT_EQ(r.out, help.out) << option;
  }
}

TEST_F(EmuProgram, StateThatCannotBeCreatedIsBlamedOnKivEmuState) {
  std::string state = (dir_ / "missing" / "emu.state").string();
  for (const auto& [program, args] : std::vector<std::pair<std::string, std::string>>{
           {KIVEMU_PATH, "list"}, {KIV_CLI_PATH, "show jbod"}}) {
    SCOPED_TRACE(program);
    CliRun r = shell("KIV_RIG=" + quote(rig_) + " KIV_EMU_STATE=" + quote(state) + " " + quote(program) + " " + args);
    EXPECT_EQ(r.status, 20) << r.out;  // the emulator cannot start
    EXPECT_NE(r.out.find("KIV_EMU_STATE=" + state), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("No such file or directory"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("KIV_RIG"), std::string::npos) << "the rig is not at fault:\n" << r.out;
  }
}

TEST_F(EmuProgram, UnwritableLogIsWarnedOfOnceAndCommandsGoOn) {
  struct Case {
    std::string log;
    const char* error;
  };
  const std::vector<Case> logs = {{(dir_ / "missing" / "commands.log").string(), "No such file or directory"},
                                  {dir_.string(), "Is a directory"}};
  // Both send many commands: discovery, and one page read.
  for (const auto& [program, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {KIV_CLI_PATH, {"show", "jbod"}}, {KIVEMU_PATH, {"diag", "plv0.sim0", "1"}}}) {
    env_ = "";
    SplitRun plain = runSplit(args, program);
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const Case& c : logs) {
      SCOPED_TRACE(program + " with KIV_EMU_LOG=" + c.log);
      env_ = "KIV_EMU_LOG=" + quote(c.log) + " ";
      SplitRun r = runSplit(args, program);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, plain.out);
      EXPECT_EQ(count(r.err, "KIV_EMU_LOG"), 1u) << r.err;
      EXPECT_NE(r.err.find("KIV_EMU_LOG=" + c.log + " "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
  }
}

}  // namespace
