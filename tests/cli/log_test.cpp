// The system-log and PHY counter commands through kiv_cli on emulated rigs:
// rigs/chain.json (three chained enclosures, one SIM read through READ
// BUFFER) and small rigs written by the tests, saved log files written by a
// generator.
#include <array>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/cli/cli_process.h"

namespace {

using namespace clitest;

size_t lineCount(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class LogCommands : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    rig_ = sourceDir() + "/rigs/chain.json";
  }

  // A rig of one plv enclosure whose SIMs keep the given logs ("log" objects).
  std::string oneEnclosure(const std::string& log0, const std::string& log1, bool sim1Absent = false) {
    auto sim = [](int n, const std::string& log, bool absent) {
      return R"({ "port": )" + std::to_string(n) + R"(, "path": 0, "target": 8, "sasAddress": "500a0b8c44a010)" +
             (n ? "7e" : "3e") + R"(", "revision": "0112", "platformRevision": 112, "log": )" + log +
             (absent ? R"(, "absent": true)" : "") + " }";
    };
    return R"({ "ports": 2, "enclosures": [ { "id": "e", "model": "plv", "serial": "PLVTEST0001",
               "logicalId": "500a0b8c44a01000", "time": "2026-05-04 08:00:00",
               "phyCounters": [[0, 0, 0, 0], [5, 0, 0, 0]], "sims": [ )" +
           sim(0, log0, false) + ", " + sim(1, log1, sim1Absent) + " ] } ] }";
  }

};

TEST_F(LogCommands, SyslogFormsAndExitStatuses) {
  const ExitCase cases[] = {
      {{"syslog"}, 1, nullptr},
      {{"syslog", "jbod0.disk0"}, 1, nullptr},
      {{"syslog", "jbod0.sim0-1"}, 1, nullptr},
      {{"syslog", "jbod5.sim0"}, 2, "^No such JBOD - JBOD5\n$"},
      {{"syslog", "jbod0.sim0"}, 0,
       "^0000 2026/05/04 07:59:57\tPower on and boot up controller.\n"
       "0001 2026/05/04 07:59:58\tDISK 05 is installed.\n"
       "0002 2026/05/04 07:59:59\tFan 02 has failed.\n"
       "0003 2026/05/04 08:00:00\tSystem is back to normal state.\n$"},
      {{"syslog", "jbod0.sim0", "-y"}, 0, "^1\n$"},
      {{"syslog", "jbod2.sim0", "-y"}, 0, "^0\n$"},
      {{"syslog", "jbod2.sim0"}, 0, "^The system log for jbod2.sim0 is empty.\n$"},
      {{"syslog", "jbod0.sim1", "5", "3"}, 0, "^0005 [^\n]+\n0006 [^\n]+\n0007 [^\n]+\n$"},
      {{"syslog", "jbod0.sim1", "101", "3"}, 16, "^Start offset is overflow \\(maximun : 100\\)\n$"},
      // A start whose digits go past an int is beyond the log too.
      {{"syslog", "jbod0.sim1", "2147483648", "2"}, 16, "^Start offset is overflow \\(maximun : 100\\)\n$"},
      {{"syslog", "jbod0.sim1", "99999999999", "2"}, 16, "^Start offset is overflow \\(maximun : 100\\)\n$"},
      // A start equal to the capacity is the ring's first slot.
      {{"syslog", "jbod0.sim1", "100", "2"}, 0, "^0000 [^\n]+\n0001 [^\n]+\n$"},
      {{"syslog", "jbod0.sim1", "x", "y"}, 0, "^0001 [^\n]+\n$"},  // no number reads 1
      // The SIM without the log page is read through READ BUFFER.
      {{"syslog", "jbod1.sim1"}, 0,
       "^0000 2026/05/04 08:00:03\tPower on and boot up controller.\n"
       "0001 2026/05/04 08:00:04\tSAS Port SIM0 02 was link down.\n"
       "0002 2026/05/04 08:00:05\tDisk 03 is no longer removed.\n$"},
  };
  for (const ExitCase& c : cases) expectRun(c);
}

// A full ring starts at its oldest entry, numbers wrap at the capacity and
// the walk ends at the newest entry.
TEST_F(LogCommands, WrappedLogWalksFromItsOldestEntry) {
  CliRun r = run({"syslog", "jbod0.sim1"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> lines = linesOf(r.out);
  ASSERT_EQ(lines.size(), 100u) << r.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%04zx ", (0x1e + i) % 100);
    EXPECT_TRUE(lines[i].starts_with(number)) << i << ": " << lines[i];
    if (i > 0) {
      EXPECT_LT(lines[i - 1].substr(5, 19), lines[i].substr(5, 19)) << "oldest first";
    }
  }
  // A count beyond the capacity is the whole log; the walk goes on past the
  // last slot to the newest entry.
  CliRun tail = run({"syslog", "jbod0.sim1", "98", "2147483647"});
  EXPECT_EQ(tail.status, 0);
  EXPECT_EQ(lineCount(tail.out), 32u) << tail.out;
  EXPECT_TRUE(tail.out.starts_with("0062 ")) << tail.out;
  EXPECT_TRUE(std::regex_search(tail.out, std::regex("\n0063 [^\n]+\n0000 [^\n]+\n"))) << tail.out;
  // So is a count whose digits go past an int.
  CliRun past = run({"syslog", "jbod0.sim1", "98", "99999999999"});
  EXPECT_EQ(past.status, 0);
  EXPECT_EQ(past.out, tail.out);
}

// A range prints each entry under the slot it occupies, the label the whole
// listing gives it, and never more entries than asked: over the log page
// (SIM 0) and through READ BUFFER (SIM 1). Both rings of 100 slots have come
// round: the oldest entry is in slot 0x1e, the newest in 0x1d. Over the log
// page an offset of 0 is also the first block, which the SIM answers from its
// oldest entry, so a range from 0 starts there; READ BUFFER reads slot 0 at
// offset 0. A range ends at the newest entry.
TEST_F(LogCommands, RangesPrintEachEntryUnderItsOwnSlot) {
  const std::string log = R"({ "capacity": 800, "generate": 130 })";
  useRig(oneEnclosure(log, log + R"(, "withoutPages": [19])"));
  constexpr int kSlots = 100, kOldest = 0x1e;
  struct Range {
    const char* start;
    const char* count;
    int pageFirst, pageLines;      // the first slot and the entries printed over the log page
    int bufferFirst, bufferLines;  // the same through READ BUFFER
  } ranges[] = {
      {"0", "2", kOldest, 2, 0x00, 2},
      {"1", "2", 0x01, 2, 0x01, 2},
      // Over two blocks and the end of the ring; through READ BUFFER to the newest entry.
      {"0", "72", kOldest, 72, 0x00, 30},
      {"27", "5", 0x1b, 3, 0x1b, 3},    // across the newest entry
      {"98", "4", 0x62, 4, 0x62, 4},    // across the end of the ring
      {"60", "100", 0x3c, 70, 0x3c, 70},  // across the end of the ring to the newest entry
      {"100", "2", 0x00, 2, 0x00, 2},   // the capacity is slot 0
      {"5", "0", 0x05, 0, 0x05, 0},     // nothing asked, nothing printed
  };
  for (const char* sim : {"jbod0.sim0", "jbod0.sim1"}) {
    SCOPED_TRACE(sim);
    bool page = std::string(sim) == "jbod0.sim0";
    CliRun whole = run({"syslog", sim});
    ASSERT_EQ(whole.status, 0) << whole.out;
    std::vector<std::string> all = linesOf(whole.out);
    ASSERT_EQ(all.size(), size_t(kSlots)) << whole.out;
    std::vector<std::string> bySlot(kSlots);
    for (size_t i = 0; i < all.size(); ++i) {
      int slot = (kOldest + int(i)) % kSlots;
      char label[8];
      std::snprintf(label, sizeof label, "%04x ", slot);
      ASSERT_TRUE(all[i].starts_with(label)) << i << ": " << all[i];
      bySlot[size_t(slot)] = all[i];
    }
    for (const Range& g : ranges) {
      SCOPED_TRACE(std::string(g.start) + " " + g.count);
      CliRun r = run({"syslog", sim, g.start, g.count});
      EXPECT_EQ(r.status, 0) << r.out;
      std::vector<std::string> lines = linesOf(r.out);
      int first = page ? g.pageFirst : g.bufferFirst;
      EXPECT_EQ(lines.size(), size_t(page ? g.pageLines : g.bufferLines)) << r.out;
      for (size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(lines[k], bySlot[(size_t(first) + k) % kSlots]) << k;
    }
  }
}

// Each SIM keeps its own log and its own PHY counters; a clear reaches only
// the SIM that carries it (over its own request on yol, the core's page on marlo).
TEST_F(LogCommands, ClearingThroughOneSimLeavesTheOther) {
  std::string before = run({"syslog", "jbod1.sim1"}).out;
  for (const char* sim : {"jbod1.sim0", "jbod2.sim0"}) {
    expectRun({{"clrsyslog", sim}, 0, ("^The system log for " + std::string(sim) + " has been cleared.\n$").c_str()});
    expectRun({{"syslog", sim}, 0, ("^The system log for " + std::string(sim) + " is empty.\n$").c_str()});
  }
  EXPECT_EQ(run({"syslog", "jbod1.sim1"}).out, before);

  const std::string phy1 = "\n01  0x0000000c 0x00000003 0x00000001 0x00000000\n";
  expectRun({{"clrphyerrcnt", "jbod0.sim1"}, 0, "^The PHY error count for jbod0.sim1 has been cleared.\n$"});
  CliRun sim0 = run({"phyerrcnt", "jbod0.sim0"});
  EXPECT_NE(sim0.out.find(phy1), std::string::npos) << sim0.out;
  expectRun({{"clrphyerrcnt", "jbod0.sim0"}, 0, "^The PHY error count for jbod0.sim0 has been cleared.\n$"});
  CliRun cleared = run({"phyerrcnt", "jbod0.sim0"});
  EXPECT_NE(cleared.out.find("\n01  0x00000000 0x00000000 0x00000000 0x00000000\n"), std::string::npos);
  // The clear request is a trace entry of the SIM that carried it.
  EXPECT_TRUE(run({"syslog", "jbod0.sim0"}).out.ends_with("\tSYSLOG_SES_DIAG_TRACE\n"));
}

TEST_F(LogCommands, PhyErrorCounterForms) {
  CliRun table = run({"phyerrcnt", "jbod0.sim0"});
  EXPECT_EQ(table.status, 0);
  EXPECT_TRUE(table.out.starts_with("PHY INV DWORD  DISPARITY  LOSS SYNC  RESET FAIL\n"
                                    "00  0x00000000 0x00000000 0x00000000 0x00000000\n"
                                    "01  0x0000000c 0x00000003 0x00000001 0x00000000\n"))
      << table.out.substr(0, 300);
  EXPECT_EQ(lineCount(table.out), 1u + 108u);
  EXPECT_EQ(lineCount(run({"phyerrcnt", "jbod1.sim0", "more", "words"}).out), 1u + 36u);
  const ExitCase cases[] = {
      {{"phyerrcnt", "jbod0.sim0", "-y"}, 0, "^1$"},  // 12 is above the tolerance 4
      {{"phyerrcnt", "jbod0.sim0", "-y", "-t", "12"}, 0, "^0$"},
      {{"phyerrcnt", "jbod0.sim0", "-y", "-t", "11"}, 0, "^1$"},
      {{"phyerrcnt", "jbod0.sim0", "-y", "-t"}, 0, "^1$"},
      {{"phyerrcnt", "jbod0.sim0", "-y", "-t", "x"}, 0, "^1$"},
      {{"phyerrcnt", "jbod2.sim1", "-y"}, 0, "^0$"},
      {{"phyerrcnt", "jbod7.sim0"}, 2, "^No such JBOD - JBOD7\n$"},
      {{"phyerrcnt", "jbod0"}, 1, nullptr},
      {{"clrphyerrcnt", "jbod0.fan1"}, 1, nullptr},
      {{"clrsyslog"}, 1, nullptr},
  };
  for (const ExitCase& c : cases) expectRun(c);
}

TEST_F(LogCommands, AbsentSim) {
  useRig(oneEnclosure(R"({ "events": [[1, 0]] })", "{ }", true));
  const ExitCase cases[] = {
      {{"clrsyslog", "jbod0.sim1"}, 1, "^Usage: "},  // nothing but the usage
      {{"clrphyerrcnt", "jbod0.sim1"}, 4, "^No such FRU - JBOD0 [^\n]+\\.\n$"},
      {{"syslog", "jbod0.sim1"}, 4, "^No such FRU - JBOD0 [^\n]+\\.\n$"},
      {{"phyerrcnt", "jbod0.sim1"}, 4, "^No such FRU - JBOD0 [^\n]+\\.\n$"},
      {{"syslog", "jbod0.sim0", "-y"}, 0, "^1\n$"},
  };
  for (const ExitCase& c : cases) expectRun(c);
}

// SIMs that answer wrongly: a block that counts more entries than arrive
// is a failed read (after the whole blocks before it: the first counts more
// than the 64 entries a block holds, and all 64 arrive), the walk ends on an
// empty block even with `more` set, and a read that fails says so.
TEST_F(LogCommands, SimsThatAnswerWrongly) {
  useRig(oneEnclosure(R"({ "generate": 70, "quirk": "overCount" })", R"({ "generate": 70, "quirk": "emptyWithMore" })"));
  CliRun over = run({"syslog", "jbod0.sim0"});
  EXPECT_EQ(over.status, 13);
  EXPECT_EQ(lineCount(over.out), 65u);
  EXPECT_TRUE(std::regex_search(over.out, std::regex("\n003f [^\n]+\nRead System Log error.\n$"))) << over.out;
  EXPECT_EQ(over.out.find("Unknown system log."), std::string::npos) << over.out;
  CliRun empty = run({"syslog", "jbod0.sim1"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(lineCount(empty.out), 64u);

  useRig(oneEnclosure(R"({ "capacity": 0 })", R"({ "events": [[1, 0]] })"));
  expectRun({{"syslog", "jbod0.sim0"}, 13, "^Read System Log error.\n$"});
}

// A capacity answer cut short is a failed read, over the log page (SIM 0)
// and through READ BUFFER (SIM 1), like a capacity of 0; the next run reads it.
TEST_F(LogCommands, ACapacityAnswerCutShortIsAFailedRead) {
  const std::string log = R"({ "events": [[1, 0]] })";
  useRig(oneEnclosure(log, log + R"(, "withoutPages": [19])"));
  struct Form {
    const char* sim;
    std::vector<std::string> fault;  // the device and the command that reads the capacity, cut
  } forms[] = {{"jbod0.sim0", {"e.sim0", "short-transfer", "--opcode", "0x1c", "--page", "0x13", "--bytes", "14"}},
               {"jbod0.sim1", {"e.sim1", "short-transfer", "--opcode", "0x3c", "--bytes", "3"}}};
  for (const Form& f : forms) {
    SCOPED_TRACE(f.sim);
    std::vector<std::string> add = {"fault", "add"};
    add.insert(add.end(), f.fault.begin(), f.fault.end());
    ASSERT_EQ(emu(add), 0);
    expectRun({{"syslog", f.sim}, 13, "^Read System Log error.\n$"});
    expectRun({{"syslog", f.sim}, 0, "^0000 [^\n]+\n$"});
  }
}

// A log of 100 entries comes in two blocks (64 + 36); the second arrives
// with 152 of its 300 bytes, over the log page (SIM 0) or READ BUFFER (SIM
// 1; the capacity and the first block pass first either way). Cut once, the
// block is read again and the whole log shows; cut at every read, the walk
// ends with the read error after the first block, never as the whole log.
TEST_F(LogCommands, ABlockCutShortIsReadAgainOrFails) {
  const std::string log = R"({ "capacity": 1024, "generate": 100 })";
  useRig(oneEnclosure(log, log + R"(, "withoutPages": [19])"));
  struct Form {
    const char* sim;
    std::vector<std::string> commands;  // the device and the commands that read the log
  } forms[] = {{"jbod0.sim0", {"e.sim0", "--opcode", "0x1c", "--page", "0x13"}},
               {"jbod0.sim1", {"e.sim1", "--opcode", "0x3c"}}};
  for (const Form& f : forms) {
    SCOPED_TRACE(f.sim);
    auto cutSecondBlock = [&](const char* count) {
      std::vector<std::string> args = {"fault", "add", f.commands[0], "short-transfer"};
      args.insert(args.end(), f.commands.begin() + 1, f.commands.end());
      args.insert(args.end(), {"--bytes", "152", "--after", "2", "--count", count});
      return emu(args);
    };
    ASSERT_EQ(cutSecondBlock("1"), 0);
    CliRun once = run({"syslog", f.sim});
    EXPECT_EQ(once.status, 0) << once.out;
    std::vector<std::string> lines = linesOf(once.out);
    ASSERT_EQ(lines.size(), 100u) << once.out;
    EXPECT_TRUE(lines.back().starts_with("0063 ")) << lines.back();

    ASSERT_EQ(cutSecondBlock("-1"), 0);
    CliRun always = run({"syslog", f.sim});
    EXPECT_EQ(always.status, 13) << always.out;
    EXPECT_EQ(lineCount(always.out), 65u) << always.out;
    EXPECT_TRUE(always.out.ends_with("\n" + lines[63] + "\nRead System Log error.\n")) << always.out;
    ASSERT_EQ(emu({"fault", "clear"}), 0);
  }
}

// What the emulator already models writes entries: a fan failure requested
// through the control page reaches both SIMs' logs; the SIM that carried the
// request also traces it.
TEST_F(LogCommands, EventsGrowTheLogs) {
  size_t before0 = lineCount(run({"syslog", "jbod0.sim0"}).out);
  std::string other = run({"syslog", "jbod2.sim1"}).out;
  std::vector<unsigned char> page(284);  // through fan 3's control element (position 70)
  page[0] = 0x02;
  page[2] = static_cast<unsigned char>((page.size() - 4) >> 8);
  page[3] = static_cast<unsigned char>(page.size() - 4);
  page[280] = 0x80;  // SELECT
  page[283] = 0x40;  // RQST FAIL
  std::string hex;
  for (unsigned char b : page) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  ASSERT_EQ(emu({"send-diag", "head.sim0", hex}), 0);
  std::vector<std::string> sim0 = linesOf(run({"syslog", "jbod0.sim0"}).out);
  ASSERT_EQ(sim0.size(), before0 + 2);
  EXPECT_TRUE(sim0[before0].ends_with("\tSYSLOG_SES_DIAG_TRACE")) << sim0[before0];
  EXPECT_TRUE(sim0[before0 + 1].ends_with("\tFan 03 has failed.")) << sim0[before0 + 1];
  std::string sim1 = run({"syslog", "jbod0.sim1"}).out;
  EXPECT_TRUE(sim1.ends_with("\tFan 03 has failed.\n")) << sim1.substr(sim1.size() - 100);
  EXPECT_EQ(run({"syslog", "jbod2.sim1"}).out, other) << "another enclosure";
}

// A log of a few thousand entries is read block by block, each block once:
// one capacity request, then one request and one answer per 64 entries
// (the ring has come round to slot 64, so every block is whole).
TEST_F(LogCommands, FullLogReadsEachBlockOnce) {
  useRig(oneEnclosure(R"({ "capacity": 32768, "generate": 4160 })", "{ }"));
  std::string commands = (dir_ / "commands.log").string();
  env_ = "KIV_EMU_LOG=" + quote(commands) + " ";
  CliRun r = run({"syslog", "jbod0.sim0"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(lineCount(r.out), 4096u);
  EXPECT_TRUE(r.out.starts_with("0040 ")) << "the oldest entry";
  std::ifstream in(commands);
  size_t requests = 0, answers = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("e.sim0 ") == std::string::npos) continue;
    if (line.find("[1d 13 ") != std::string::npos) ++requests;
    if (line.find("[1c 01 13 ") != std::string::npos) ++answers;
  }
  EXPECT_EQ(requests, 1u + 4096u / 64u);
  EXPECT_EQ(answers, requests);
}

// --- Saved log files ------------------------------------------------------------------

struct LogFile {
  std::string header = std::string("DUV Log Ver 1.0") + '\0';
  std::vector<std::array<unsigned char, 8>> entries;
  size_t tail = 0;  // bytes of a torn entry after the last whole one
  size_t size() const { return 64 + 8 * entries.size() + tail; }
};

void writeLogFile(const fs::path& path, const LogFile& f) {
  std::string bytes = f.header;
  bytes.resize(64, '\x5a');  // the three blocks nobody reads
  for (const auto& e : f.entries) bytes.append(reinterpret_cast<const char*>(e.data()), e.size());
  bytes.append(f.tail, '\x09');
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(LogCommands, DumpSavedLogFiles) {
  LogFile three;
  three.entries = {{9, 3, 0x26, 0x05, 0x04, 0x07, 0x59, 0x57},   // disk 03 removed
                   {225, 0, 0x26, 0x05, 0x04, 0x08, 0x00, 0x01},  // a trace record
                   {33, 0, 0x26, 0x12, 0x31, 0x23, 0x59, 0x59}};
  const std::string threeLines =
      "2026/05/04 07:59:57\tDisk 03 has been removed.\n"
      "2026/05/04 08:00:01\tSYSLOG_SES_DIAG_TRACE\n"
      "2026/12/31 23:59:59\tCompleted and passed diagnostic test.\n";
  LogFile torn = three;
  torn.tail = 5;
  LogFile empty;
  LogFile badZero;
  badZero.header[15] = '!';
  LogFile foreign;
  foreign.header = std::string("DUV Log Ver 2.0") + '\0';
  struct Case {
    const char* name;
    LogFile file;
    size_t cut;  // bytes to drop from the end
    int status;
    std::string out;  // %s: the path
  } cases[] = {
      {"three.log", three, 0, 0, threeLines},
      {"torn.log", torn, 0, 0, threeLines},
      {"empty.log", empty, 0, 0, "The system log in %s is empty."},
      {"short.log", empty, 1, 17, "Invalid system log file!!!\n"},
      {"zero.log", badZero, 0, 17, "Invalid system log file!!!\n"},
      {"foreign.log", foreign, 0, 17, "Invalid system log file!!!\n"},
  };
  for (const Case& c : cases) {
    fs::path path = dir_ / c.name;
    writeLogFile(path, c.file);
    fs::resize_file(path, c.file.size() - c.cut);
    CliRun r = run({"dumpsyslog", path.string()});
    std::string expect = c.out;
    if (size_t at = expect.find("%s"); at != std::string::npos) expect.replace(at, 2, path.string());
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, expect) << c.name;
  }
  std::string missing = (dir_ / "missing.log").string();
  expectRun({{"dumpsyslog", missing}, 6, ("^Can not read file " + missing + "!!!\n$").c_str()});
  expectRun({{"dumpsyslog"}, 1, nullptr});
  expectRun({{"dumpsyslog", missing, "x"}, 1, nullptr});
}

}  // namespace

namespace {

// A saved state whose log ring text was damaged (cut short, not hex) reads
// as zero bytes there; no program falls over it.
TEST_F(LogCommands, DamagedLogRingInTheSavedStateReadsAsZeros) {
  ASSERT_EQ(emu({"reset"}), 0);  // the rig's state, saved
  std::string path = (dir_ / "emu.state").string();
  nlohmann::json st = nlohmann::json::parse(std::ifstream(path));
  int damaged = 0;
  for (auto& [id, enclosure] : st["state"]["enclosures"].items())
    for (auto& log : enclosure["systemLogs"])
      if (log.contains("ring")) log["ring"] = "zz1", ++damaged;
  ASSERT_GT(damaged, 0);
  std::ofstream(path) << st.dump();
  CliRun r = run({"syslog", "jbod0.sim0"});
  EXPECT_EQ(r.status, 0) << r.out;
  expectRun({{"clrsyslog", "jbod0.sim0"}, 0, "has been cleared"});
}

}  // namespace
