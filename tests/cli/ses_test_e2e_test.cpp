// testSES run as a user runs it against the emulator: what it prints is
// checked against the commands the emulator logged (KIV_EMU_LOG) and the
// page lists the SIMs answer.
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/cli/cli_process.h"

namespace {

using namespace clitest;

constexpr unsigned kFirstAlloc = 0x200;
constexpr unsigned kMaxAlloc = 0xFFFF;

// One page of one SIM's pass as testSES printed it.
struct PageWalk {
  int page;
  std::vector<unsigned> allocs;
};
struct SimWalk {
  int jbod, sim;
  std::vector<PageWalk> pages;
};

// One command the emulator logged for a device.
struct LoggedCommand {
  unsigned long long atMs;
  std::vector<int> cdb;
  unsigned transferred, requested;
  bool good;
};

std::vector<SimWalk> parseWalks(const std::string& out) {
  std::vector<SimWalk> walks;
  std::istringstream in(out);
  std::string line;
  std::smatch m;
  int jbod = -1;
  static const std::regex jbodLine("^Testing JBOD (\\d+)\\.\\.\\.$"), simLine("^  Sim (\\d)$"),
      pageLine("^\tTesting Page 0x([0-9a-f]+)\\.\\.\\.$"), allocs("0x([0-9a-f]+) ");
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, jbodLine)) jbod = std::stoi(m[1]);
    if (std::regex_match(line, m, simLine)) walks.push_back({jbod, std::stoi(m[1]), {}});
    if (std::regex_match(line, m, pageLine) && !walks.empty())
      walks.back().pages.push_back({std::stoi(m[1], nullptr, 16), {}});
    if (line.rfind("\t\tRequest Length: ", 0) == 0 && !walks.empty() && !walks.back().pages.empty())
      for (auto it = std::sregex_iterator(line.begin(), line.end(), allocs); it != std::sregex_iterator(); ++it)
        walks.back().pages.back().allocs.push_back(unsigned(std::stoul((*it)[1], nullptr, 16)));
  }
  return walks;
}

// Every command of every device, in the order the emulator took them.
std::map<std::string, std::vector<LoggedCommand>> parseLog(const fs::path& file) {
  std::map<std::string, std::vector<LoggedCommand>> log;
  std::ifstream in(file);
  std::string line;
  std::smatch m;
  static const std::regex entry("^(\\d+) ms (\\S+) via \\S+ \\[([0-9a-f ]+)\\] \\w+ (\\d+)/(\\d+) bytes, (.*)$");
  while (std::getline(in, line)) {
    if (!std::regex_match(line, m, entry)) continue;
    LoggedCommand c{std::stoull(m[1]), {}, unsigned(std::stoul(m[4])), unsigned(std::stoul(m[5])), m[6] == "good"};
    std::istringstream bytes(m[3]);
    for (std::string b; bytes >> b;) c.cdb.push_back(std::stoi(b, nullptr, 16));
    log[m[2]].push_back(c);
  }
  return log;
}

bool isTestUnitReady(const LoggedCommand& c) { return c.cdb.size() == 6 && c.cdb[0] == 0x00; }
bool isReceiveDiagnostic(const LoggedCommand& c) { return c.cdb.size() == 6 && c.cdb[0] == 0x1C; }
unsigned allocOf(const LoggedCommand& c) { return unsigned(c.cdb[3] << 8 | c.cdb[4]); }

class SesTestCli : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    log_ = dir_ / "emu.log";
  }

  // testSES with the emulator logging the commands of this run only.
  CliRun runLogged(const std::vector<std::string>& args) {
    fs::remove(log_);
    env_ = "KIV_EMU_LOG=" + quote(log_.string()) + " ";
    CliRun r = run(args);
    env_.clear();
    return r;
  }

  // The page codes a SIM lists in page 0.
  std::vector<int> listedPages(const std::string& sim) {
    std::string cmd = "KIV_EMU_STATE=" + quote((dir_ / "probe.state").string()) + " " + quote(KIVEMU_PATH) +
                      " --rig " + quote(rig_) + " diag " + sim + " 0";
    std::istringstream hex(shell(cmd).out);
    std::vector<int> bytes;
    for (std::string b; hex >> b;) bytes.push_back(std::stoi(b, nullptr, 16));
    if (bytes.size() < 4) return {};
    size_t n = std::min(size_t(bytes[2] << 8 | bytes[3]), bytes.size() - 4);
    return {bytes.begin() + 4, bytes.begin() + 4 + long(n)};
  }

  // The testSES commands a SIM took: from its TEST UNIT READY on, which
  // discovery never sends.
  static std::vector<LoggedCommand> fromTestUnitReady(const std::vector<LoggedCommand>& all) {
    auto tur = std::find_if(all.begin(), all.end(), isTestUnitReady);
    return {tur, all.end()};
  }

  // What one SIM's walks printed is what went to it: page 0 at 512, then
  // each page's allocations in order, doubling from 512 and capped at the
  // 16-bit field. With whole answers (no short transfer) a page is read
  // again exactly while the answer filled the allocation.
  static void expectWalksSent(const std::vector<const SimWalk*>& walks, const std::vector<LoggedCommand>& cmds,
                              bool wholeAnswers) {
    ASSERT_FALSE(cmds.empty());
    EXPECT_TRUE(isTestUnitReady(cmds.front()));
    size_t at = 1;
    for (const SimWalk* w : walks) {
      ASSERT_LT(at, cmds.size());
      EXPECT_EQ(cmds[at].cdb[2], 0x00);
      EXPECT_EQ(allocOf(cmds[at]), kFirstAlloc);
      ++at;
      for (const PageWalk& p : w->pages) {
        SCOPED_TRACE("page " + std::to_string(p.page));
        ASSERT_FALSE(p.allocs.empty());
        for (size_t i = 0; i < p.allocs.size(); ++i, ++at) {
          ASSERT_LT(at, cmds.size());
          const LoggedCommand& c = cmds[at];
          ASSERT_TRUE(isReceiveDiagnostic(c));
          EXPECT_EQ(c.cdb[2], p.page);
          EXPECT_EQ(allocOf(c), p.allocs[i]);
          EXPECT_EQ(p.allocs[i], i == 0 ? kFirstAlloc : std::min(2 * p.allocs[i - 1], kMaxAlloc));
          if (!wholeAnswers || !c.good) continue;
          bool last = i + 1 == p.allocs.size();
          if (!last) EXPECT_EQ(c.transferred, c.requested);
          if (last && c.requested < kMaxAlloc) EXPECT_LE(c.transferred, c.requested);
        }
      }
    }
    for (; at < cmds.size(); ++at) EXPECT_FALSE(isTestUnitReady(cmds[at])) << "a second TEST UNIT READY";
  }

  // Every SIM's walks against its commands; `device` names the emulator's
  // SIM of a JBOD and SIM number.
  template <typename DeviceOf>
  void expectAllSent(const std::vector<SimWalk>& walks, DeviceOf device, bool wholeAnswers) {
    auto log = parseLog(log_);
    std::map<std::string, std::vector<const SimWalk*>> bySim;
    for (const SimWalk& w : walks) bySim[device(w.jbod, w.sim)].push_back(&w);
    for (const auto& [sim, simWalks] : bySim) {
      SCOPED_TRACE(sim);
      expectWalksSent(simWalks, fromTestUnitReady(log[sim]), wholeAnswers);
    }
  }

  // One plv enclosure with its FRU-id fault; both SIMs on port 0.
  void usePlvRig(const std::string& fruIdFault) {
    useRig(R"({ "ports": 1, "enclosures": [ { "id": "e", "model": "plv", "serial": "PLV77",
      "logicalId": "500a0b8c77a01000", "fruIdFault": ")" + fruIdFault + R"(",
      "sims": [ { "port": 0, "path": 0, "target": 8, "sasAddress": "500a0b8c77a0103e", "revision": "0112",
                  "platformRevision": 112 },
                { "port": 0, "path": 0, "target": 9, "sasAddress": "500a0b8c77a0107e", "revision": "0112",
                  "platformRevision": 112 } ] } ] })");
  }
  static std::string plvSim(int, int sim) { return "e.sim" + std::to_string(sim); }

  // The RECEIVE DIAGNOSTIC reads of a page a SIM's discovery makes.
  int discoveryReads(const std::string& sim, int page) {
    runLogged({"show", "jbod"});
    auto log = parseLog(log_);
    int n = 0;
    for (const LoggedCommand& c : log[sim]) n += isReceiveDiagnostic(c) && c.cdb[2] == page;
    return n;
  }

  fs::path log_;
};

// Every SIM of every model kiv_cli takes walks every page it lists but the
// extended control page, the system log page among them without a request
// before it. The enclosure that is named but never seen (its status layout
// does not fit the row that took it) has no usable SIM and ends the test.
TEST_F(SesTestCli, EveryPageOfEveryModelIsWalked) {
  rig_ = sourceDir() + "/rigs/all-models.json";
  std::string list = run({"show", "jbod"}).out;
  std::map<int, std::string> model;
  std::regex line("JBOD(\\d+) \\S+ (\\w+)-rack");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), line); it != std::sregex_iterator(); ++it)
    model[std::stoi((*it)[1])] = (*it)[2];
  nlohmann::json rig = nlohmann::json::parse(std::ifstream(rig_));
  int unseen = -1;
  for (const auto& e : rig["enclosures"])
    if (e["id"] == "tavin_1") unseen = jbodOf(list, e["serial"].get<std::string>());
  ASSERT_GE(unseen, 0) << list;

  CliRun r = runLogged({"testSES", "0"});
  EXPECT_EQ(r.status, 2);
  std::string end = "Testing JBOD " + std::to_string(unseen) + "...\nCan't find SIM on JBOD " +
                    std::to_string(unseen) + "\n";
  ASSERT_GE(r.out.size(), end.size());
  EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);

  std::vector<SimWalk> walks = parseWalks(r.out);
  std::set<std::string> walked;
  for (const SimWalk& w : walks) walked.insert(model[w.jbod] + ".sim" + std::to_string(w.sim));
  std::set<std::string> expected;
  for (const auto& [jbod, m] : model)
    if (jbod < unseen) expected.insert({m + ".sim0", m + ".sim1"});
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(walked.size(), 2 * size_t(unseen));

  std::map<std::string, std::vector<int>> listed;
  bool systemLogWalked = false;
  for (const SimWalk& w : walks) {
    const std::string& m = model[w.jbod];
    if (!listed.count(m)) listed[m] = listedPages(m + ".sim0");
    SCOPED_TRACE(m + " sim " + std::to_string(w.sim));
    std::vector<int> expectedPages, pages;
    for (int p : listed[m])
      if (p != 0x1B) expectedPages.push_back(p);
    for (const PageWalk& p : w.pages) pages.push_back(p.page);
    EXPECT_EQ(pages, expectedPages);
    EXPECT_GT(pages.size(), 3u);
    systemLogWalked |= std::find(pages.begin(), pages.end(), 0x13) != pages.end();
  }
  EXPECT_TRUE(systemLogWalked);
  expectAllSent(walks, [&](int jbod, int sim) { return model[jbod] + ".sim" + std::to_string(sim); }, true);
}

// A page as long as the length field can say is read with 0xffff at most,
// never with an allocation the field would send as 0; later passes run
// after the delay on the virtual clock and skip the TEST UNIT READY; a read
// that fails ends the test with -1.
TEST_F(SesTestCli, LongestPageIsReadUpToTheFieldsLimitPassAfterPass) {
  usePlvRig("longPage");
  const std::string longReads = "Request Length: 0x200 0x400 0x800 0x1000 0x2000 0x4000 0x8000 0xffff \n";
  // SIM 1's ninth read of page 0x10 is the first of the second pass.
  ASSERT_EQ(emu({"fault", "add", "e.sim1", "check-condition", "--opcode", "0x1c", "--page", "0x10", "--after",
                 std::to_string(8 + discoveryReads("e.sim1", 0x10))}),
            0);
  CliRun r = runLogged({"testSES", "250"});
  EXPECT_EQ(r.status, 255);
  std::string failure = "\tTesting Page 0x10...\n\t\tRequest Length: 0x200 Can't retrive SES page 16. (ret = -3)\n";
  ASSERT_GE(r.out.size(), failure.size());
  EXPECT_EQ(r.out.substr(r.out.size() - failure.size()), failure);
  size_t delay = r.out.find("\tDelay for 250 msec...\n");
  ASSERT_NE(delay, std::string::npos);
  EXPECT_EQ(r.out.find("\tDelay for", delay + 1), std::string::npos);
  EXPECT_EQ(r.out.find("Testing JBOD 0...\n  Sim 0\n", delay), delay + 23);

  std::vector<SimWalk> walks = parseWalks(r.out);
  ASSERT_EQ(walks.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    auto page = std::find_if(walks[i].pages.begin(), walks[i].pages.end(), [](const PageWalk& p) { return p.page == 0x10; });
    ASSERT_NE(page, walks[i].pages.end());
    EXPECT_EQ(page->allocs.back(), kMaxAlloc);
  }
  EXPECT_NE(r.out.find(longReads), std::string::npos);
  expectAllSent(walks, plvSim, true);

  auto log = parseLog(log_);
  for (const auto& [device, cmds] : log)
    for (const LoggedCommand& c : cmds)
      if (isReceiveDiagnostic(c)) EXPECT_NE(allocOf(c), 0u) << device;
  // SIM 0's second pass starts after the delay on the virtual clock.
  std::vector<LoggedCommand> sim0 = fromTestUnitReady(log["e.sim0"]);
  size_t firstPass = 2;  // the TEST UNIT READY and the page list
  for (const PageWalk& p : walks[0].pages) firstPass += p.allocs.size();
  ASSERT_LT(firstPass, sim0.size());
  EXPECT_GE(sim0[firstPass].atMs, sim0[firstPass - 1].atMs + 250);
}

// Pages that are cut short or grow between reads: the page list holds only
// the codes that arrived, a page is read again while its length field asks
// for more, and the walk still ends.
TEST_F(SesTestCli, ShortAndGrowingPagesAreWalkedWithinWhatArrived) {
  usePlvRig("growingPage");
  int pageListReads = discoveryReads("e.sim0", 0);
  // Page 0 of SIM 0 stops after two page codes, each time testSES reads it.
  ASSERT_EQ(emu({"fault", "add", "e.sim0", "short-transfer", "--opcode", "0x1c", "--page", "0", "--bytes", "6",
                 "--count", "-1", "--after", std::to_string(pageListReads)}),
            0);
  // SIM 1's element descriptor page arrives 600 bytes at a time.
  ASSERT_EQ(emu({"fault", "add", "e.sim1", "short-transfer", "--opcode", "0x1c", "--page", "7", "--bytes", "600",
                 "--count", "-1"}),
            0);
  // The third pass ends at SIM 1's page 0x0e.
  ASSERT_EQ(emu({"fault", "add", "e.sim1", "check-condition", "--opcode", "0x1c", "--page", "0x0e", "--after",
                 std::to_string(2 + discoveryReads("e.sim1", 0x0e))}),
            0);
  CliRun r = runLogged({"testSES"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("Can't retrive SES page 14. (ret = -3)\n"), std::string::npos) << r.out;
  std::vector<SimWalk> walks = parseWalks(r.out);
  ASSERT_EQ(walks.size(), 6u);
  std::vector<int> descriptorAllocs;
  for (const SimWalk& w : walks) {
    std::vector<int> pages;
    for (const PageWalk& p : w.pages) pages.push_back(p.page);
    if (w.sim == 0) EXPECT_EQ(pages, (std::vector<int>{0x00, 0x01}));
    if (w.sim == 1) {
      // The last walk ends at page 0x0e, before page 0x10.
      EXPECT_EQ(std::find(pages.begin(), pages.end(), 0x10) != pages.end(), &w != &walks.back());
      for (const PageWalk& p : w.pages)
        if (p.page == 0x07) descriptorAllocs.push_back(int(p.allocs.back()));
    }
  }
  // Every pass reads the whole descriptor page length although 600 bytes arrive.
  ASSERT_FALSE(descriptorAllocs.empty());
  for (int a : descriptorAllocs) EXPECT_GT(a, 600);
  expectAllSent(walks, plvSim, false);
  // The growing page: each pass's last read took the whole page as it was then.
  auto log = parseLog(log_);
  std::vector<LoggedCommand> sim1 = fromTestUnitReady(log["e.sim1"]);
  unsigned lastWhole = 0;
  for (size_t i = 0; i + 1 <= sim1.size(); ++i) {
    const LoggedCommand& c = sim1[i];
    if (!isReceiveDiagnostic(c) || c.cdb[2] != 0x10) continue;
    bool lastOfWalk = i + 1 == sim1.size() || sim1[i + 1].cdb[2] != 0x10;
    if (!lastOfWalk) continue;
    EXPECT_LT(c.transferred, c.requested);
    EXPECT_GT(c.transferred, lastWhole);
    lastWhole = c.transferred;
  }
  EXPECT_GT(lastWhole, 0u);
}

TEST_F(SesTestCli, ArgumentsAndAnEmptyHost) {
  useRig(R"({ "ports": 1 })");
  const ExitCase cases[] = {
      {{"testSES", "1", "2"}, 1, nullptr},
      {{"testSES", "x"}, 1, nullptr},
      {{"testSES", "-5"}, 1, nullptr},
      {{"testSES"}, 2, "^No JBOD Found\n$"},
      {{"testSES", "10ms"}, 2, "^No JBOD Found\n$"},
  };
  for (const ExitCase& c : cases) expectRun(c);
}

}  // namespace
