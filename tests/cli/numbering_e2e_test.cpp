// kiv_cli when the enclosure numbers change after a user listed them. On the
// demo rig plv0 is JBOD0 and yol0 JBOD1; without plv0's first SIM, port 0
// meets yol0 first and yol0 becomes JBOD0. A listing records the numbers it
// showed; a command that changes an enclosure is refused (21, nothing sent)
// while a number it names names another enclosure than that listing showed,
// again on every retry, and acts on the enclosure now at the number once a
// listing has shown it. A device that cannot be an enclosure (a dead disk)
// refuses nothing; a RAID adapter that cannot be read refuses like a SIM.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/cli/demo_rig_state.h"

namespace {

using namespace clitest;
using nlohmann::json;

constexpr int kNumberingUnsure = 21;
const std::string kRefusal =
    "Refused: JBOD0 is now the enclosure with serial YOL24B0007; when the enclosures were last listed it "
    "was PLV60A1000123. Nothing was changed; run `kiv_cli show jbod` to see the numbers as they are now.\n";

class Numbering : public Cli {
 protected:
  std::string file(const std::string& name) { return (dir_ / name).string(); }
  std::string recordPath() { return file("emu.state.jbod-numbers"); }

  json readState() {
    std::ifstream in(file("emu.state"));
    return in ? json::parse(in) : json::object();
  }

  // kiv_cli, or kivemu for steps that begin with "kivemu".
  void step(std::vector<std::string> args) {
    bool emulator = args[0] == "kivemu";
    if (emulator) args.erase(args.begin());
    CliRun r = run(args, emulator ? KIVEMU_PATH : KIV_CLI_PATH);
    ASSERT_EQ(r.status, 0) << r.out;
  }

  std::string showJbod() {
    CliRun r = run({"show", "jbod"});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
  }
};

// The ways plv0's first SIM goes away, each a list of steps.
struct Way {
  const char* name;
  std::vector<std::vector<std::string>> steps;
};
void PrintTo(const Way& w, std::ostream* os) { *os << w.name; }

const Way kWays[] = {
    {"pulled_sim", {{"kivemu", "fault", "add", "plv0.sim0", "pull"}}},
    {"lost_path", {{"kivemu", "fault", "add", "plv0.sim0", "vanish"}, {"system_rescan"}}},
};

// The changing commands on JBOD0; %IMG% stands for a SIM image.
const std::vector<std::vector<std::string>> kOnJbod0 = {
    {"indicator_on", "jbod0.disk0"},
    {"disable", "jbod0.disk0"},
    {"nickname", "jbod0", "X"},
    {"date", "jbod0.sim0", "2027/01/05", "10:20:30"},
    {"clrsyslog", "jbod0.sim0"},
    {"fwupdate", "single", "jbod0.sim0", "%IMG%"},
};

class Renumbered : public Numbering, public testing::WithParamInterface<Way> {};

TEST_P(Renumbered, RefusedUntilListedThenActsOnTheEnclosureNowAtTheNumber) {
  std::ofstream(file("sim.img")) << std::string(4096, 'x');
  ASSERT_EQ(jbodOf(showJbod(), "PLV60A1000123"), 0);
  for (const auto& s : GetParam().steps) step(s);
  json before = readState();
  std::vector<std::vector<std::string>> commands = kOnJbod0;
  for (auto& args : commands)
    for (std::string& a : args)
      if (a == "%IMG%") a = file("sim.img");

  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    for (const char* attempt : {"first", "retry"}) {
      SCOPED_TRACE(attempt);
      auto [r, err] = runSplit(args);
      EXPECT_EQ(r.status, kNumberingUnsure) << r.out;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(err, kRefusal);
      json after = readState();
      EXPECT_EQ(after["state"]["enclosures"], before["state"]["enclosures"]);
      EXPECT_EQ(after["state"]["targets"], before["state"]["targets"]);
    }
  }

  ASSERT_EQ(jbodOf(showJbod(), "YOL24B0007"), 0);
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    json was = readState();
    auto [r, err] = runSplit(args);
    EXPECT_EQ(r.status, 0) << r.out << err;
    EXPECT_EQ(err, "");
    json now = readState();
    EXPECT_NE(yol0(now), yol0(was)) << "yol0 was not changed";
    EXPECT_EQ(now["state"]["enclosures"]["plv0"], was["state"]["enclosures"]["plv0"]);
  }
}

INSTANTIATE_TEST_SUITE_P(DemoRig, Renumbered, testing::ValuesIn(kWays),
                         [](const auto& info) { return std::string(info.param.name); });

// A dead disk is no enclosure: it moves no number, so the locator of its
// own slot (plv0's slot 0) is lit, with or without a listing first, and
// show all lists every enclosure.
TEST_F(Numbering, ADeadDiskRefusesNothing) {
  ASSERT_NO_FATAL_FAILURE(step({"kivemu", "fault", "add", "d0", "transport-failure", "--count", "-1"}));
  for (bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "after show jbod" : "without a listing");
    std::remove(recordPath().c_str());
    if (listed) ASSERT_EQ(jbodOf(showJbod(), "PLV60A1000123"), 0);
    auto [r, err] = runSplit({"indicator_on", "jbod0.disk0"});
    EXPECT_EQ(r.status, 0) << r.out << err;
    EXPECT_EQ(r.out, "The Indicator for JBOD0 Disk 0 has been turned on.\n");
    EXPECT_NE(err.find("could not be identified; their ports list them as no enclosures, so the enclosure "
                       "numbers stand.\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(readState()["state"]["enclosures"]["plv0"]["elements"]["slots"][0]["ident"].get<bool>());
    ASSERT_NO_FATAL_FAILURE(step({"indicator_off", "jbod0.disk0"}));
  }
  // Nor does it leave an enclosure out of show all.
  auto [all, allErr] = runSplit({"show", "all"});
  EXPECT_EQ(all.status, 0) << allErr;
  EXPECT_NE(all.out.find("JBOD0 PLV60A1000123"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("JBOD1 YOL24B0007"), std::string::npos) << all.out;
}

// An Adaptec adapter whose configuration cannot be read hides arcbox, so
// mrbox comes first: nickname jbod0 is refused whether or not a listing
// showed the numbers, and the listing then warns.
TEST_F(Numbering, AnUnreadableAdapterRefusesLikeAnUnidentifiedSim) {
  rig_ = sourceDir() + "/rigs/raid.json";
  const std::string listed = showJbod();
  ASSERT_EQ(jbodOf(listed, "YOL24B0077"), 0) << listed;
  ASSERT_NO_FATAL_FAILURE(step({"kivemu", "fault", "add", "arc0", "sdk-config-error", "--count", "-1"}));
  json before = readState();
  auto [r, err] = runSplit({"nickname", "jbod0", "X"});
  EXPECT_EQ(r.status, kNumberingUnsure) << r.out;
  EXPECT_EQ(err,
            "Refused: JBOD0 is now the enclosure with serial PLV60A2000042; when the enclosures were last "
            "listed it was YOL24B0077. Nothing was changed; run `kiv_cli show jbod` to see the numbers as "
            "they are now.\n");

  std::remove(recordPath().c_str());
  auto [again, whyNot] = runSplit({"nickname", "jbod0", "X"});
  EXPECT_EQ(again.status, kNumberingUnsure) << again.out;
  EXPECT_NE(whyNot.find("Refused: the devices behind the Adaptec adapters could not be listed, so the "
                        "enclosure numbers may have shifted"),
            std::string::npos)
      << whyNot;
  EXPECT_EQ(readState()["state"]["enclosures"]["mrbox"], before["state"]["enclosures"]["mrbox"]);

  auto [list, warning] = runSplit({"show", "jbod"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(warning,
            "Warning: the devices behind the Adaptec adapters could not be listed, so the enclosure numbers "
            "may have shifted.\n");
}

// A MegaRAID controller whose device list cannot be read is noted the same
// way: without a listing, a change on any JBOD is refused.
TEST_F(Numbering, AnUnreadableControllerListRefusesWithoutAListing) {
  rig_ = sourceDir() + "/rigs/raid.json";
  ASSERT_NO_FATAL_FAILURE(step({"kivemu", "fault", "add", "mr0", "sl-pdlist-error", "--count", "-1"}));
  json before = readState();
  auto [r, err] = runSplit({"nickname", "jbod1", "X"});
  EXPECT_EQ(r.status, kNumberingUnsure) << r.out;
  EXPECT_EQ(err.rfind("Refused: the devices behind StoreLib controller 0 could not be listed, so the enclosure "
                      "numbers may have shifted and a JBOD number may name another enclosure.",
                      0),
            0u)
      << err;
  EXPECT_EQ(readState()["state"]["enclosures"], before["state"]["enclosures"]);
}

// A record that cannot be used counts as none, with one warning: even the
// well-formed part of a damaged record (JBOD0 as yol0) is not believed.
TEST_F(Numbering, AnUnusableRecordIsWarnedOfAndCountsAsNone) {
  const std::string head = "kiv-jbod-numbering 1\n0 YOL24B0007 5001e67700fe2000\n";
  const struct {
    const char* name;
    std::string text;
    const char* problem;
  } cases[] = {
      {"cut short", head + "1 PLV60A1000123 500a0b8c", "line 3 is cut short"},
      {"another first line", "kiv-jbod-numbering 2\n0 YOL24B0007 5001e67700fe2000\n",
       "it does not begin with \"kiv-jbod-numbering 1\""},
      {"empty", "", "it is empty"},
      {"number listed twice", head + "0 PLV60A1000123 500a0b8c44a01000\n", "JBOD0 is listed twice"},
      {"number past the list", head + "64 PLV60A1000123 500a0b8c44a01000\n", "line 3 is not"},
      {"serial too long", head + "1 " + std::string(33, 'S') + " 500a0b8c44a01000\n", "line 3 is not"},
      {"serial with a zero byte", head + "1 PLV%00 500a0b8c44a01000\n", "line 3 is not"},
      {"serial escape cut", head + "1 PLV%4 500a0b8c44a01000\n", "line 3 is not"},
      {"identifier not hex", head + "1 PLV60A1000123 500a0b8c44a0100g\n", "line 3 is not"},
      {"fourth field", head + "1 PLV60A1000123 500a0b8c44a01000 x\n", "line 3 is not"},
      {"CR LF lines", "kiv-jbod-numbering 1\r\n0 YOL24B0007 5001e67700fe2000\r\n", "it does not begin"},
      {"too large", head + std::string(20000, '#'), "it is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(recordPath(), std::ios::binary) << c.text;
    auto [r, err] = runSplit({"indicator_off", "jbod0.disk1"});
    EXPECT_EQ(r.status, 0) << r.out << err;
    EXPECT_EQ(err.rfind("Warning: the record of the JBOD numbers last listed, " + recordPath() +
                            ", is not used: " + c.problem,
                        0),
              0u)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    ASSERT_NO_FATAL_FAILURE(step({"indicator_on", "jbod0.disk1"}));
  }
  // Not a regular file: a directory, and a FIFO that is never opened for writing.
  std::remove(recordPath().c_str());
  for (bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "directory");
    ASSERT_EQ(fifo ? ::mkfifo(recordPath().c_str(), 0600) : ::mkdir(recordPath().c_str(), 0700), 0);
    auto [r, err] = runSplit({"indicator_on", "jbod0.disk1"});
    EXPECT_EQ(r.status, 12) << r.out << err;  // already on
    EXPECT_NE(err.find("is not used: it is not a regular file.\n"), std::string::npos) << err;
    fs::remove(recordPath());
  }
}

// Every listing writes the whole record at once: many at the same time
// leave one whole record and no temporary file.
TEST_F(Numbering, ListingsAtTheSameTimeLeaveAWholeRecord) {
  const std::string one = command({"show", "jbod"}, KIV_CLI_PATH) + " >/dev/null";
  std::string all;
  for (int i = 0; i < 12; ++i) all += one + " & ";
  CliRun r = shell(all + "wait");
  ASSERT_EQ(r.status, 0) << r.out;
  std::ifstream in(recordPath(), std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text,
            "kiv-jbod-numbering 1\n0 PLV60A1000123 500a0b8c44a01000\n1 YOL24B0007 5001e67700fe2000\n");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_))
    files += entry.path().filename().string().rfind("emu.state.jbod-numbers", 0) == 0;
  EXPECT_EQ(files, 1);
}

}  // namespace
