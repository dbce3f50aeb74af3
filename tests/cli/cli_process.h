// kiv_cli run as a process against an emulated rig: the fixture the
// console tests share. Each case has its own emulator state file.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace clitest {

namespace fs = std::filesystem;

struct CliRun {
  std::string out;
  int status;
};

inline std::string sourceDir() {
  const char* dir = std::getenv("KIV_SOURCE_DIR");
  return dir ? dir : ".";
}

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline bool hasUsage(const std::string& out) { return out.find("Usage: kiv_cli help") != std::string::npos; }

struct ExitCase {
  std::vector<std::string> args;
  int status;
  const char* expect;  // a regular expression the output must contain, or null
};

class Cli : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kiv-cli-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    rig_ = sourceDir() + "/rigs/demo.json";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A rig of the test's own is other hardware: the state saved for the rig
  // before (which the emulator would set aside with a warning) and the JBOD
  // numbers listed on it do not hold for it.
  void useRig(const std::string& json) {
    rig_ = (dir_ / "rig.json").string();
    std::ofstream(rig_) << json;
    fs::remove(dir_ / "emu.state");
    fs::remove(dir_ / "emu.state.jbod-numbers");
  }

  CliRun run(const std::vector<std::string>& args, const std::string& program = KIV_CLI_PATH) {
    return shell(command(args, program));
  }

  // kiv_cli with no arguments, its standard input the file `input`, or a pipe
  // that cat feeds from it.
  CliRun runWithInput(const std::string& input, bool piped = false,
                      const std::string& program = KIV_CLI_PATH) {
    std::string path = (dir_ / "stdin.txt").string();
    std::ofstream(path, std::ios::binary) << input;
    std::string cmd = command({}, program);
    return shell(piped ? "cat " + quote(path) + " | " + cmd : cmd + " < " + quote(path));
  }

  // The shell command line that runs the program on the rig and state.
  std::string command(const std::vector<std::string>& args, const std::string& program) {
    std::string cmd = env_ + "KIV_RIG=" + quote(rig_) + " KIV_EMU_STATE=" +
                      quote((dir_ / "emu.state").string()) + " " + quote(program);
    if (program == KIVEMU_PATH) cmd += " --rig " + quote(rig_);
    for (const std::string& a : args) cmd += " " + quote(a);
    return cmd;
  }

  // A shell command line, its output (standard error too) and exit status.
  static CliRun shell(std::string cmd) {
    cmd += " 2>&1";
    CliRun r{"", -1};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
  }

  // Whether the emulator serves the model pages discovery reads of every
  // enclosure of the demo rig (the String In page among them).
  bool demoRigServed() {
    for (const char* sim : {"plv0.sim0", "yol0.sim0"}) {
      std::string cmd = quote(KIVEMU_PATH) + " --rig " + quote(rig_) + " diag " + sim +
                        " 0x1c >/dev/null 2>&1";
      std::string env = "KIV_EMU_STATE=" + quote((dir_ / "probe.state").string()) + " ";
      if (std::system((env + cmd).c_str()) != 0) return false;
    }
    return true;
  }

  // kiv_cli with its standard error apart: the run (standard output only)
  // and what it wrote to standard error.
  std::pair<CliRun, std::string> runSplit(const std::vector<std::string>& args) {
    std::string err = (dir_ / "stderr.txt").string();
    CliRun r = shell("{ " + command(args, KIV_CLI_PATH) + " 2>" + quote(err) + "; }");
    std::ifstream in(err);
    return {r, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
  }

  // A file's bytes; empty when it cannot be read.
  static std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // kivemu on the same rig and state as run(); its exit status.
  int emu(const std::vector<std::string>& args) { return run(args, KIVEMU_PATH).status; }

  // The emulator's state file, parsed: {"rig": digest, "state": {...}}.
  nlohmann::json savedState() { return nlohmann::json::parse(fileText(dir_ / "emu.state")); }
  // Sets entries of the saved state, which kivemu reset saves first when
  // there is none: each a JSON pointer into the state and a JSON value as
  // text ("/enclosures/e/fruIdReads", "-5"). Written as JSON the emulator
  // reads, its clock no longer in a field of its own until the emulator
  // saves the state again.
  void setSavedEntries(const std::vector<std::pair<std::string, std::string>>& entries) {
    if (!fs::exists(dir_ / "emu.state")) {
      ASSERT_EQ(emu({"reset"}), 0);
    }
    nlohmann::json file = savedState();
    for (const auto& [at, value] : entries)
      file["state"][nlohmann::json::json_pointer(at)] = nlohmann::json::parse(value);
    std::ofstream(dir_ / "emu.state", std::ios::trunc) << file.dump(1) << "\n";
  }

  // The status, the usage exactly for 1, 100 and help, and the expected output.
  void expectRun(const ExitCase& c) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    CliRun r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    bool usage = c.status == 1 || c.status == 100 || c.args[0] == "help";
    EXPECT_EQ(hasUsage(r.out), usage) << r.out;
    if (c.expect) {
      EXPECT_TRUE(std::regex_search(r.out, std::regex(c.expect))) << r.out;
    }
  }

  fs::path dir_;
  std::string rig_;
  std::string env_;  // more "NAME=value " settings for the program
};

constexpr const char* kNotServed = "the emulator does not serve the models' pages yet";

// The JBOD number of an enclosure serial in "show jbod", or -1.
inline int jbodOf(const std::string& list, const std::string& serial) {
  std::smatch m;
  std::regex line("JBOD(\\d+) " + serial + " ");
  return std::regex_search(list, m, line) ? std::stoi(m[1]) : -1;
}

}  // namespace clitest
