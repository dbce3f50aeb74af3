// What a saved state holds, met by the programs as a user runs them on the
// demo rig. Numbers its readers could not take are damage, named with
// their path in the warning; the program goes on with the rig's initial
// state and leaves the file as it was.
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <set>

#include "faults.h"
#include "tests/cli/cli_process.h"
#include "tests/firmware_image.h"

namespace {

namespace fs = std::filesystem;

using clitest::CliRun;
using kiv::emu::FaultKind;
using kiv::emu::makeFault;
using nlohmann::json;
using SavedNumbers = clitest::Cli;

TEST_F(SavedNumbers, ANumberOutOfItsRangeIsDamageNamedByItsPath) {
  const std::string reads = "not a whole number from 0 to 18446744073709551615";
  const std::string u32s = "not a whole number from 0 to 4294967295";
  const std::string counts = reads;  // a count stops at the top of 64 bits
  struct Case {
    const char* at;
    const char* value;
    std::string problem;
    std::vector<std::string> command;  // kivemu's, reading the entry
    std::string where = "";            // the entry named, when not `at`
    std::string rig = "rigs/demo.json";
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
      {"/enclosures/plv/simPhyCounters/0", "[[0, 0, 0, 0], [0, 4294967296, 0, 0], [0, 0, 0, 0]]", u32s,
       {"diag", "plv.sim0", "0x1d"}, "/enclosures/plv/simPhyCounters/0/1/1", "rigs/models/plv.json"},
      {"/enclosures/yol0/timeSetAtMs", "-1", "not a whole number from 0 to 3155760000000", {"diag", "yol0.sim0", "1"}},
      {"/enclosures/yol0/imageCount", "18446744073709551616", counts, {"list"}},
      {"/targets/d0/firmware", R"({"received": 0, "images": -1})", counts, {"state", "d0"},
       "/targets/d0/firmware/images"},
      {"/targets/d0/revision", "5", "number where string belongs", {"inquiry", "d0"}},
  };
  std::string state = (dir_ / "emu.state").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.at) + " " + c.value);
    rig_ = clitest::sourceDir() + "/" + c.rig;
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

// What a state holds, met by the programs: a saved state of the demo rig
// that has seen a SIM's and a disk's firmware download, an interposer
// card's upgrade and restart, a control request and a fault, with one
// entry removed or set to another kind. The programs take it, or refuse
// it whole with the warning that names the entry; none of them ends on an
// exception, and what they save holds no null.
class SavedEntries : public clitest::Cli {
 protected:
  // An image of 5000 bytes that names its revision.
  std::string image(const std::string& name, const std::string& revision) {
    return kivtest::writeFirmwareImage((dir_ / name).string(), 5000, revision);
  }

};

// Each entry of a state, by its path: the first of its kind stands for the
// others, a list's first element for the rest, the first enclosure and
// element kind for the others ("/a/0/b" for "/a/*/b").
void entriesOf(const json& v, const std::string& at, const std::string& shape, std::set<std::string>& shapes,
               std::vector<std::string>& out) {
  if (!at.empty() && shapes.insert(shape).second) out.push_back(at);
  bool alike = v.is_array() || shape == "/enclosures" || shape.ends_with("/elements");
  size_t i = 0;
  for (auto it = v.begin(); v.is_structured() && it != v.end(); ++it, ++i) {
    std::string key = v.is_object() ? it.key() : std::to_string(i);
    entriesOf(*it, at + "/" + key, shape + "/" + (alike ? "*" : key), shapes, out);
  }
}

// A value of another kind than v.
json otherKind(const json& v) {
  if (v.is_object()) return json::array();
  if (v.is_array()) return json::object();
  if (v.is_string()) return 5;
  return "5";
}

bool holdsNull(const json& v) {
  if (v.is_null()) return true;
  for (const json& e : v)
    if (v.is_structured() && holdsNull(e)) return true;
  return false;
}

// The cases run in shards, each a test of its own that runs beside the others.
constexpr size_t kShards = 8;
class SavedEntryShard : public SavedEntries, public testing::WithParamInterface<size_t> {};

TEST_P(SavedEntryShard, AnEntryRemovedOrOfAnotherKindNeverEndsAProgram) {
  ASSERT_EQ(run({"fwupdate", "jbod0.sim0", image("sim.img", "0300")}).status, 0);
  ASSERT_EQ(run({"fwupdate", "jbod0.disk0", image("disk.img", "E100")}).status, 0);
  ASSERT_EQ(run({"upgradeInterposer", "jbod1.disk0", image("card.img", "0503")}).status, 0);
  ASSERT_EQ(run({"clrInterposerErrCntSATA", "jbod1.disk0"}).status, 0);
  ASSERT_EQ(run({"indicator_off", "jbod0.disk1"}).status, 0);
  // A fault that stays in the state: these programs send no WRITE BUFFER.
  ASSERT_EQ(emu({"fault", "add", "d1", "busy", "--opcode", "0x3b", "--count", "5"}), 0);
  const json saved = savedState();
  std::set<std::string> shapes;
  std::vector<std::string> entries;
  entriesOf(saved["state"], "", "", shapes, entries);
  ASSERT_GT(entries.size(), 50u);

  struct Case {
    std::string at;
    std::optional<json> value;  // none: the entry removed
  };
  std::vector<Case> cases;
  for (const std::string& at : entries) {
    json::json_pointer p(at);
    cases.push_back({at, std::nullopt});
    cases.push_back({at, json()});
    cases.push_back({at, otherKind(saved["state"][p])});
  }
  const fs::path state = dir_ / "emu.state";
  for (size_t n = GetParam(); n < cases.size(); n += kShards) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.at + " " + (c.value ? c.value->dump() : "removed"));
    for (const char* beside : {"", ".lock", ".jbod-numbers"}) fs::remove(state.string() + beside);
    json file = saved;
    json::json_pointer p("/state" + c.at);
    if (c.value) {
      file[p] = *c.value;
    } else if (file[p.parent_pointer()].is_array()) {
      file[p.parent_pointer()].erase(std::stoul(p.back()));
    } else {
      file[p.parent_pointer()].erase(p.back());
    }
    std::ofstream(state) << file.dump(1) << "\n";
    auto expectNoAbort = [](const char* what, const CliRun& r) {
      EXPECT_TRUE(r.status >= 0 && r.status < 128 && r.out.find("terminate called") == std::string::npos &&
                  r.out.find("runtime error") == std::string::npos)
          << what << " ended " << r.status << ": " << r.out;
    };
    CliRun all = run({"show", "all"});
    expectNoAbort("show all", all);
    // The warning names the entry (the fault, or the top-level entry, that
    // holds it), or the state was taken.
    const std::string lead = state.string() + ": ignored, the rig's initial state is used: ";
    size_t warned = all.out.find(lead);
    std::string named;
    if (warned != std::string::npos) {
      named = all.out.substr(warned + lead.size());
      named = named.substr(0, named.find('\n'));
    }
    bool top = p.parent_pointer() == json::json_pointer("/state");
    std::string expect = top ? "its entries are not those of a state"
                       : c.at.starts_with("/faults/") ? c.at.substr(0, c.at.find('/', 8)) + ": "
                                                       : c.at + ": ";
    if (c.value) EXPECT_TRUE(named.starts_with(expect)) << named;
    if (!c.value && !named.empty() && !top) {
      std::string path = (named.starts_with("/") ? "" : "/") + named.substr(0, named.find(": "));
      EXPECT_TRUE((c.at + "/").starts_with(path + "/")) << named;
    }
    // A state refused is the rig's initial one to each program; one taken
    // goes through the menu too.
    if (named.empty()) expectNoAbort("the menu", runWithInput("0\n"));
    // A change saves the state: in these builds a state the load would not
    // take is never saved (the program ends with 20 instead).
    CliRun change = run({"indicator_on", "jbod0.disk0"});
    EXPECT_EQ(change.status, 0) << change.out;
    json after = json::parse(fileText(state), nullptr, false);
    EXPECT_TRUE(!after.is_discarded() && !holdsNull(after)) << fileText(state);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, SavedEntryShard, testing::Range(size_t(0), kShards));

// The initial state of every rig the project ships is one the load takes:
// saved by a reset, then read without a word.
TEST_F(SavedEntries, EveryRigsInitialStateIsTaken) {
  int rigs = 0;
  for (const char* folder : {"/rigs", "/rigs/models"})
    for (const auto& f : fs::directory_iterator(clitest::sourceDir() + folder)) {
      if (f.path().extension() != ".json") continue;
      SCOPED_TRACE(f.path().string());
      ++rigs;
      rig_ = f.path().string();
      fs::remove(dir_ / "emu.state");
      CliRun reset = run({"reset"}, KIVEMU_PATH);
      EXPECT_EQ(reset.status, 0) << reset.out;
      CliRun list = run({"list"}, KIVEMU_PATH);
      EXPECT_EQ(list.status, 0) << list.out;
      EXPECT_EQ(list.out.find("ignored"), std::string::npos) << list.out;
    }
  EXPECT_GT(rigs, 10);
}

// A count at the top a saved state may hold stays there: the state the
// command saves is taken by the next program, the nickname set before
// with it. An enclosure takes no image past its last number: that
// download fails. (A SATA disk's pieces, which arrive only through a RAID
// controller: RaidViewTest.)
TEST_F(SavedEntries, ACountAtItsTopStaysThere) {
  const std::string top = "18446744073709551615";
  struct Case {
    std::string count;
    std::vector<std::string> command;  // what adds to it, run once before
    bool fails = false;                // at the top
  };
  const std::vector<Case> cases = {
      {"/enclosures/plv0/imageCount", {"fwupdate", "jbod0.sim0", image("sim.img", "0300")}, true},
      {"/targets/d0/firmware/images", {"fwupdate", "jbod0.disk0", image("disk.img", "E100")}},
      {"/targets/d2/interposer/restarts", {"clrInterposerErrCntSATA", "jbod1.disk0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    fs::remove(dir_ / "emu.state");
    ASSERT_EQ(run({"show", "jbod"}).status, 0);
    ASSERT_EQ(run({"nickname", "jbod0", "kept"}).status, 0);
    ASSERT_EQ(run(c.command).status, 0);
    setSavedEntries({{c.count, top}});
    CliRun r = run(c.command);
    EXPECT_EQ(r.status != 0, c.fails) << r.out;
    EXPECT_EQ(r.out.find("ignored"), std::string::npos) << r.out;
    EXPECT_EQ(savedState()["state"][json::json_pointer(c.count)].dump(), top);
    CliRun next = run({"nickname", "jbod0"});
    EXPECT_EQ(next.out.find("ignored"), std::string::npos) << next.out;
    EXPECT_NE(next.out.find("kept"), std::string::npos) << next.out;
  }
}

// A state edited by hand into a shape no program writes: a list cut or
// lengthened, an image number the enclosure's count has not reached, a key
// given twice, an entry beside the state. The program that meets it says
// what is wrong, naming the state file, and goes on with the rig's initial
// state; what it saves the next program takes without a word.
TEST_F(SavedEntries, AStateInAShapeNoProgramWritesIsSetAsideWhole) {
  const std::string sim = image("sim.img", "0300"), next = image("next.img", "0301");
  // An entry of the saved state set to a value.
  auto set = [](const std::string& at, const std::string& value) {
    return [=](std::string& text) {
      json file = json::parse(text);
      file["state"][json::json_pointer(at)] = json::parse(value);
      text = file.dump(1);
    };
  };
  // The first `what` of the text put in front of `with`.
  auto before = [](const std::string& what, const std::string& with) {
    return [=](std::string& text) { text.insert(text.find(what), with); };
  };
  struct Case {
    const char* name;
    std::function<void(std::string&)> edit;
    std::string problem;
    std::vector<std::string> command;  // kiv_cli's, on the state as edited
    std::string rig = "rigs/demo.json";
  };
  const std::vector<Case> cases = {
      {"a list cut", set("/enclosures/plv0/elements/slots", "[]"),
       "/enclosures/plv0/elements/slots: 0 entries where the rig has 60", {"indicator_on", "jbod0.disk0"}},
      {"a list lengthened",
       set("/enclosures/plv0/elements/powerSupplies/2", R"({"status": 1, "ident": false})"),
       "/enclosures/plv0/elements/powerSupplies: 3 entries where the rig has 2", {"indicator_on", "jbod0.ps0"}},
      {"a SIM's system log cut away",
       [](std::string& text) {
         json file = json::parse(text);
         file["state"]["enclosures"]["plv0"]["systemLogs"].erase(1);
         text = file.dump(1);
       },
       "/enclosures/plv0/systemLogs: 1 entry where the rig has 2", {"syslog", "jbod0.sim1"}, "rigs/sim-logs.json"},
      {"a history longer than a SIM keeps",
       [](std::string& text) {
         json file = json::parse(text);
         json& history = file["state"]["enclosures"]["plv0"]["simFirmware"][0];
         while (history.size() < 5) history.push_back(history[0]);
         text = file.dump(1);
       },
       "/enclosures/plv0/simFirmware/0: 5 entries where 0 to 4 belong", {"show", "jbod"}},
      {"an image number past the count", set("/enclosures/plv0/imageCount", "0"),
       "/enclosures/plv0/imageCount: 0, below the image 1 that simFirmware/0/0/image names",
       {"fwupdate", "single", "jbod0.sim0", next}},
      {"an image named as no image is", set("/enclosures/plv0/simFirmware/1/0/image", R"("plv0.sim0.staging1")"),
       "/enclosures/plv0/simFirmware/1/0/image: not the name of an image of plv0's SIMs", {"show", "jbod"}},
      {"a device out twice", set("/absent", R"(["d0", "d0"])"), "/absent/1: \"d0\" once more", {"show", "jbod"}},
      {"a fault on a device the rig lacks",
       set("/faults", json::array({toJson(makeFault("nosuch", FaultKind::Busy))}).dump()),
       "/faults/0/device: \"nosuch\" is no device of the rig", {"show", "jbod"}},
      {"a key given twice", before("\"nickname\"", "\"nickname\": \"twice\",\n"),
       "/enclosures/plv0/nickname: a key given twice", {"nickname", "jbod0"}},
      {"a key that holds a NUL", before("\"nickname\"", "\"nickname\\u0000\": 1,\n"),
       "/enclosures/plv0/nickname\\u0000: an entry where none belongs", {"nickname", "jbod0"}},
      {"an entry beside the state", before("\"rig\"", "\"clockMs\": 5,\n"),
       "\"clockMs\" beside \"rig\" and \"state\": an entry where none belongs", {"show", "jbod"}},
  };
  const fs::path state = dir_ / "emu.state";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_ = clitest::sourceDir() + "/" + c.rig;
    for (const char* beside : {"", ".lock", ".jbod-numbers"}) fs::remove(state.string() + beside);
    // What the programs run before: a firmware image both SIMs took, a nickname.
    ASSERT_EQ(run({"show", "jbod"}).status, 0);
    ASSERT_EQ(run({"fwupdate", "jbod0.sim0", sim}).status, 0);
    ASSERT_EQ(run({"nickname", "jbod0", "kept"}).status, 0);
    // The same command on the rig's initial state.
    fs::rename(state, dir_ / "saved.state");
    CliRun fresh = run(c.command);
    std::string text = fileText(dir_ / "saved.state");
    c.edit(text);
    std::ofstream(state, std::ios::trunc) << text;
    CliRun r = run(c.command);
    EXPECT_EQ(r.status, fresh.status) << r.out;
    EXPECT_NE(r.out.find(state.string() + ": ignored, the rig's initial state is used: " + c.problem + "\n"),
              std::string::npos)
        << r.out;
    // A read leaves the file as it was; what a change saved, the next
    // program takes.
    if (fileText(state) != text) {
      CliRun after = run({"nickname", "jbod0"});
      EXPECT_EQ(after.out.find("ignored"), std::string::npos) << "the state saved is taken\n" << after.out;
    }
  }
}

// A rig edited after its state was saved sets that state aside: the next
// program says so, naming the state file, and goes on from the rig's
// initial state (its clock at 0, the rig's nickname).
TEST_F(SavedEntries, AnEditedRigSetsItsStateAsideWithAWarning) {
  std::string rig = fileText(rig_);
  useRig(rig);
  ASSERT_EQ(run({"nickname", "jbod0", "kept"}).status, 0);
  ASSERT_EQ(run({"indicator_on", "jbod0.disk0"}).status, 0);
  const std::string state = fileText(dir_ / "emu.state");
  ASSERT_NE(rig.find("\"rpm\": 5"), std::string::npos);
  rig.replace(rig.find("\"rpm\": 5"), 8, "\"rpm\": 6");
  std::ofstream(rig_, std::ios::trunc) << rig;
  CliRun list = run({"list"}, KIVEMU_PATH);
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find((dir_ / "emu.state").string() +
                          ": ignored, the rig's initial state is used: saved for another rig, or for this rig "
                          "before its file was edited\n"),
            std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("virtual time 0 ms"), std::string::npos) << list.out;
  EXPECT_EQ(fileText(dir_ / "emu.state"), state) << "a read leaves the state file as it was";
  CliRun nickname = run({"nickname", "jbod0"});
  EXPECT_EQ(nickname.out.find("kept"), std::string::npos) << nickname.out;
}

// A SIM image file beside the state that is not a regular file (a FIFO, or
// a link, even to a copy of the image) is an image the SIM lost: the menu's
// firmware download, which reads the SIM's image back, fails at once as for
// a lost image (a program that waited on the FIFO would hold the lock every
// program needs; a link is never followed), and the programs on the rig go
// on.
TEST_F(SavedEntries, AnImageFileThatIsNoFileIsALostImage) {
  const std::string taken = (dir_ / "emu.state.plv0.sim0.image1").string();
  struct Case {
    const char* name;
    std::function<void()> put;  // in the image file's place
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(taken.c_str(), 0600), 0); }},
      {"a link to a copy of the image",
       [&] { fs::create_symlink(image("copy.img", "0300"), taken); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().starts_with("emu.state")) fs::remove(e.path());
    ASSERT_EQ(run({"fwupdate", "single", "jbod0.sim0", image("sim.img", "0300")}).status, 0);
    ASSERT_TRUE(fs::is_regular_file(taken));
    fs::remove(taken);
    c.put();
    // JBOD 0, its first SIM processor, its SIMs, SIM 0: Firmware Download
    // to a file; then on, and out of the menu.
    const std::string input = "0\n1\n1\n1\n3\n" + (dir_ / "read.img").string() + "\n\n99\n";
    std::ofstream(dir_ / "menu.txt") << input;
    CliRun menu = shell("timeout 60 sh -c " + clitest::quote(command({}, KIV_CLI_PATH)) + " < " +
                        clitest::quote((dir_ / "menu.txt").string()));
    EXPECT_EQ(menu.status, 0) << menu.out;
    EXPECT_NE(menu.out.find("Firmware Download failed!!!"), std::string::npos) << menu.out;
    CliRun list = shell("timeout 60 sh -c " + clitest::quote(command({"list"}, KIVEMU_PATH)));
    EXPECT_EQ(list.status, 0) << list.out;
    EXPECT_TRUE(fs::is_fifo(taken) || fs::is_symlink(taken));
  }
}

}  // namespace
