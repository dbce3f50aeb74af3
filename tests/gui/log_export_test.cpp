// The refresh's log files over a rig whose SIM logs are short, wrapped over
// many blocks, empty and unreadable: each file holds what the console's
// syslog command shows, line by line with CR LF; rotation replaces the log
// file whole and tells whether it changed.
#include "gui/log_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "core/api/api.h"
#include "core/discovery/startup.h"
#include "core/fru/fru_types.h"
#include "emulated_rig.h"
#include "emulator.h"
#include "gui/log_paths.h"

namespace kiv::gui {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What `kiv_cli syslog` prints for a SIM, as a log file holds it: an entry
// line ("%04x " and the text) ends in CR LF, the empty-log and read-error
// lines keep their own LF before the CR LF.
std::string consoleLogAsFile(const std::string& sim) {
  std::string cmd = std::string(KIV_CLI_PATH) + " syslog " + sim;
  FILE* out = ::popen(cmd.c_str(), "r");
  if (!out) return "";
  std::string text, line;
  char buf[512];
  while (std::fgets(buf, sizeof buf, out)) {
    line += buf;
    if (line.back() != '\n') continue;
    line.pop_back();
    bool entry = line.size() > 5 && line[4] == ' ' &&
                 line.find_first_not_of("0123456789abcdef") == 4;
    text += entry ? line + "\r\n" : line + "\n\r\n";
    line.clear();
  }
  ::pclose(out);
  return text;
}

class SimLogs : public test::CoreOnRig {
 protected:
  static void SetUpTestSuite() { startCore("rigs/sim-logs.json"); }
  void SetUp() override {
    dir_ = rig_->dir() / testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir_ / "log");
    paths_ = buildLogPaths(dir_.string());
  }
  std::vector<SimLog> logs() { return presentSimLogs(paths_, dir_.string()); }

  std::filesystem::path dir_;
  std::vector<std::string> paths_;
};

TEST_F(SimLogs, EverySimsFileHoldsItsLogAsTheConsoleShowsIt) {
  std::vector<SimLog> present = logs();
  ASSERT_EQ(present.size(), 4u);
  const char* names[] = {"jbod0.sim0", "jbod0.sim1", "jbod1.sim0", "jbod1.sim1"};
  ASSERT_EQ(exportSystemLogs(present).size(), present.size());
  EXPECT_TRUE(rotateLogFiles(present));
  for (size_t i = 0; i < present.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(present[i].path, paths_[i]);  // entry 2j + s
    EXPECT_FALSE(std::filesystem::exists(present[i].path + ".bak"));
    std::string expected = consoleLogAsFile(names[i]);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(readFile(present[i].path), expected);
  }
  // The wrapped log: all 512 entries, from the start offset round the ring.
  std::string wrapped = readFile(present[1].path);
  EXPECT_EQ(std::count(wrapped.begin(), wrapped.end(), '\n'), 512);
  EXPECT_EQ(wrapped.substr(0, 5), "00bc ");
  EXPECT_EQ(readFile(present[2].path), "The system log for jbod1.sim0 is empty.\n\r\n");
  EXPECT_EQ(readFile(present[3].path), "Read System Log error.\n\r\n");
}

// A log that cannot be read whole loses nothing: its file keeps the last
// good content with the read-error line after it, once, however often the
// read fails; the next good read writes the log again. Both the first block
// (no answer at all) and a later one (the second of the wrapped log, cut at
// every read) are such failures.
TEST_F(SimLogs, AFailedReadKeepsTheLastGoodLogAndAddsTheReadError) {
  struct Case {
    const char* name;
    const char* fault;
    int sim;
  };
  const Case cases[] = {
      {"first block", "fault add plv0.sim0 transport-failure --opcode 0x1c --page 0x13 --count -1", 0},
      {"later block", "fault add plv0.sim1 short-transfer --opcode 0x1c --page 0x13 --bytes 152 --after 2 --count -1",
       1},
  };
  const std::string errorLine = "Read System Log error.\n\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rescanSES();  // the capacity is read again, before the first block
    std::vector<SimLog> present = logs();
    rotateLogFiles(exportSystemLogs(present));
    const std::string path = present[c.sim].path;
    const std::string good = readFile(path);
    ASSERT_EQ(good, consoleLogAsFile("jbod0.sim" + std::to_string(c.sim)));
    ASSERT_TRUE(rig_->emu(c.fault));
    rescanSES();
    EXPECT_EQ(systemLogFileText(0, c.sim), std::nullopt);
    EXPECT_TRUE(rotateLogFiles(exportSystemLogs(logs())));  // the error line is a change
    EXPECT_EQ(readFile(path), good + errorLine);
    EXPECT_FALSE(rotateLogFiles(exportSystemLogs(logs())));  // failing again changes nothing
    EXPECT_EQ(readFile(path), good + errorLine);
    ASSERT_TRUE(rig_->emu("fault clear"));
    rescanSES();
    EXPECT_TRUE(rotateLogFiles(exportSystemLogs(logs())));
    EXPECT_EQ(readFile(path), good);
  }
}

// When the read fails, a log path that is no regular file is never read
// (a FIFO would hold the worker) and is left as it is; the other SIMs' files
// are written.
TEST_F(SimLogs, AFailedReadLeavesALogPathThatIsNoFileAlone) {
  std::vector<SimLog> present = logs();
  ASSERT_EQ(::mkfifo(present[0].path.c_str(), 0600), 0);
  ASSERT_TRUE(rig_->emu("fault add plv0.sim0 transport-failure --opcode 0x1c --page 0x13 --count -1"));
  rescanSES();
  std::vector<SimLog> written = exportSystemLogs(logs());
  ASSERT_TRUE(rig_->emu("fault clear"));
  rescanSES();
  ASSERT_EQ(written.size(), present.size() - 1);
  EXPECT_EQ(written[0].path, present[1].path);
  EXPECT_FALSE(std::filesystem::exists(present[0].path + ".bak"));
  rotateLogFiles(written);
  EXPECT_TRUE(std::filesystem::is_fifo(present[0].path));
}

TEST_F(SimLogs, RotationTellsAChangeOnlyWhenALogFileChangedLength) {
  std::vector<SimLog> present = logs();
  EXPECT_TRUE(rotateLogFiles(exportSystemLogs(present)));  // no log files before
  EXPECT_FALSE(rotateLogFiles(exportSystemLogs(present)));
  std::string before = readFile(present[0].path);
  // A control request the SIM takes adds an entry to both SIMs' logs.
  ASSERT_EQ(cli_toggleIndicator(0, 0, FRU_SES, 0), 0);
  rescanSES();
  EXPECT_TRUE(rotateLogFiles(exportSystemLogs(logs())));
  std::string after = readFile(present[0].path);
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), std::count(before.begin(), before.end(), '\n') + 1);
  EXPECT_EQ(after, consoleLogAsFile("jbod0.sim0"));
  ASSERT_EQ(cli_toggleIndicator(0, 0, FRU_SES, 0), 0);
  rescanSES();
}

TEST_F(SimLogs, ALongerStaleBackupLeavesNoTail) {
  std::vector<SimLog> present = logs();
  std::ofstream(present[0].path + ".bak", std::ios::binary) << std::string(100000, 'x');
  rotateLogFiles(exportSystemLogs(present));
  EXPECT_EQ(readFile(present[0].path), consoleLogAsFile("jbod0.sim0"));
}

TEST_F(SimLogs, AMissingLogFolderWritesNothingAndKeepsTheOldFiles) {
  std::filesystem::remove_all(dir_ / "log");
  EXPECT_TRUE(exportSystemLogs(logs()).empty());
  EXPECT_FALSE(rotateLogFiles({}));
}

TEST_F(SimLogs, AJbodFoundAfterTheListWasMadeGetsItsDefaultPaths) {
  paths_.resize(2);  // only the first JBOD was known at start
  std::vector<SimLog> present = logs();
  ASSERT_EQ(present.size(), 4u);
  EXPECT_EQ(paths_, buildLogPaths(dir_.string()));
  EXPECT_EQ(present[3].path, paths_[3]);
}

}  // namespace
}  // namespace kiv::gui
