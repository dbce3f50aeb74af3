// A saved state is one state however its file is named: its path spelled
// another way, a copy of it taken with its files, a rig file re-saved or
// reached through a link. Each case writes the state one way (a SIM image
// that both SIMs took, a nickname) and reads and changes it another: no
// warning, the nickname and the image kept.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "rig.h"
#include "tests/cli/cli_process.h"
#include "tests/firmware_image.h"

namespace {

namespace fs = std::filesystem;

using clitest::CliRun;
using clitest::quote;
using nlohmann::json;

// How a program is pointed at the state: the directory it runs in, and
// the state's path as given (empty: no KIV_EMU_STATE, the default state
// under TMPDIR).
struct Naming {
  fs::path cwd;
  std::string state;
  std::string tmpdir = "";
};

class StateNames : public clitest::Cli {
 protected:
  CliRun runAs(const Naming& n, const std::vector<std::string>& args, const std::string& rig = "") {
    std::string cmd = "cd " + quote(n.cwd.string()) + " && env -u KIV_EMU_STATE ";
    if (!n.state.empty()) cmd += "KIV_EMU_STATE=" + quote(n.state) + " ";
    if (!n.tmpdir.empty()) cmd += "TMPDIR=" + quote(n.tmpdir) + " ";
    cmd += "KIV_RIG=" + quote(rig.empty() ? rig_ : rig) + " " + quote(KIV_CLI_PATH);
    for (const std::string& a : args) cmd += " " + quote(a);
    return shell(cmd);
  }

  // Under `first`: an image both SIMs of JBOD 0 took, and a nickname.
  void writeState(const Naming& first) {
    const std::string image = kivtest::writeFirmwareImage((dir_ / "sim.img").string(), 5000, "0300");
    CliRun update = runAs(first, {"fwupdate", "jbod0.sim0", image});
    ASSERT_EQ(update.status, 0) << update.out;
    CliRun nickname = runAs(first, {"nickname", "jbod0", "kept"});
    ASSERT_EQ(nickname.status, 0) << nickname.out;
  }

  // The state file a naming leads to: the one default state under TMPDIR,
  // or the file the test gave.
  static fs::path fileOf(const Naming& n, const fs::path& given) {
    if (!n.state.empty()) return given;
    for (const auto& e : fs::directory_iterator(fs::path(n.tmpdir) / ("kivemu-" + std::to_string(::getuid()))))
      if (e.path().extension() == ".state") return e.path();
    return {};
  }

  // The file's text with each line ending in CR LF.
  static std::string crlf(std::string text) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
    return text;
  }

  // The state at `file` made what the earlier versions saved: the same
  // text, but the rig named by the digest of its file's bytes (`rigText`)
  // and each image by the state's path as the program was given it
  // (`given`) and its file's name beside the state.
  static void asTheEarlierVersionsSavedIt(const fs::path& file, const std::string& rigText, const std::string& given) {
    std::string text = fileText(file);
    auto replaceAll = [&](const std::string& from, const std::string& to) {
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    };
    replaceAll("\"rig\": " + json::parse(text)["rig"].dump(), "\"rig\": " + json(kiv::emu::digestOf(rigText)).dump());
    replaceAll("\"image\": \"", "\"image\": \"" + given + ".");
    std::ofstream(file, std::ios::trunc | std::ios::binary) << text;
  }

  // Under `then`: the nickname read and a change (`changeArgs`, kiv_cli's)
  // made without a word; the state at `file` (the file itself) names the
  // image, which is there.
  void stateKept(const Naming& then, const fs::path& file, const std::vector<std::string>& changeArgs) {
    CliRun read = runAs(then, {"nickname", "jbod0"});
    EXPECT_EQ(read.status, 0) << read.out;
    EXPECT_NE(read.out.find("kept"), std::string::npos) << read.out;
    EXPECT_EQ(read.out.find("ignored"), std::string::npos) << read.out;
    CliRun change = runAs(then, changeArgs);
    EXPECT_EQ(change.status, 0) << change.out;
    EXPECT_EQ(change.out.find("ignored"), std::string::npos) << change.out;
    json saved = json::parse(fileText(file));
    const json& history = saved["state"]["enclosures"]["plv0"]["simFirmware"];
    for (size_t sim : {0, 1}) {
      ASSERT_EQ(history[sim].size(), 1u) << history.dump();
      EXPECT_TRUE(history[sim][0]["image"].get<std::string>().ends_with("plv0.sim0.image1")) << history.dump();
    }
    struct stat st;
    fs::path image = file.string() + ".plv0.sim0.image1";
    EXPECT_TRUE(::lstat(image.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << image;
    EXPECT_EQ(saved["state"]["enclosures"]["plv0"]["nickname"], "kept");
  }
};

TEST_F(StateNames, EverySpellingOfTheStatesPathIsOneState) {
  struct Case {
    const char* name;
    // Makes what the namings need in the case's directory; the namings the
    // state is written under and read under, and the file they name.
    std::function<void(const fs::path& in, Naming& first, Naming& then, fs::path& file)> make;
  };
  const std::vector<Case> cases = {
      {"a relative name, then the absolute one",
       [](const fs::path& in, Naming& first, Naming& then, fs::path& file) {
         file = in / "emu.state";
         first = {in, "emu.state"};
         then = {"/", file.string()};
       }},
      {"the absolute name, then ./",
       [](const fs::path& in, Naming& first, Naming& then, fs::path& file) {
         file = in / "emu.state";
         first = {"/", file.string()};
         then = {in, "./emu.state"};
       }},
      {"a doubled slash",
       [](const fs::path& in, Naming& first, Naming& then, fs::path& file) {
         file = in / "emu.state";
         first = {"/", file.string()};
         then = {"/", in.string() + "//emu.state"};
       }},
      {"its directory reached through a link",
       [](const fs::path& in, Naming& first, Naming& then, fs::path& file) {
         fs::create_directory(in / "real");
         fs::create_directory_symlink("real", in / "link");
         file = in / "real" / "emu.state";
         first = {"/", file.string()};
         then = {"/", (in / "link" / "emu.state").string()};
       }},
      {"a link whose target is relative, then the file",
       [](const fs::path& in, Naming& first, Naming& then, fs::path& file) {
         fs::create_symlink("emu.state", in / "link.state");
         file = in / "emu.state";
         first = {in, "link.state"};
         then = {"/", file.string()};
       }},
      {"TMPDIR with a trailing slash, then without",
       [](const fs::path& in, Naming& first, Naming& then, fs::path& file) {
         fs::create_directory(in / "tmp");
         first = {in, "", (in / "tmp").string() + "/"};
         then = {in, "", (in / "tmp").string()};
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path in = dir_ / ("case" + std::to_string(n++));
    fs::create_directory(in);
    Naming first, then;
    fs::path file;
    c.make(in, first, then, file);
    writeState(first);
    file = fileOf(first, file);
    // Today's name: the SIM and the number.
    EXPECT_EQ(json::parse(fileText(file))["state"]["enclosures"]["plv0"]["simFirmware"][1][0]["image"],
              "plv0.sim0.image1");
    stateKept(then, file, {"indicator_on", "jbod0.disk0"});
    stateKept(first, file, {"indicator_off", "jbod0.disk0"});
  }
}

// A state copied with the files beside it to another directory (a backup
// restored elsewhere) is the same state there.
TEST_F(StateNames, AStateCopiedWithItsFilesIsTheSameStateWhereItLies) {
  const Naming first{"/", (dir_ / "emu.state").string()};
  writeState(first);
  fs::create_directory(dir_ / "restored");
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().starts_with("emu.state") && e.is_regular_file())
      fs::copy_file(e.path(), dir_ / "restored" / e.path().filename());
  fs::remove(dir_ / "emu.state.plv0.sim0.image1");
  stateKept({"/", (dir_ / "restored" / "emu.state").string()}, dir_ / "restored" / "emu.state",
            {"indicator_on", "jbod0.disk0"});
}

// What the earlier versions saved: each image named by the state's path as
// the program spelled it (absolute, relative, or beside the state's old
// place), and the rig named by the digest of its file's bytes. Such a state
// is taken as it stands, under any spelling, and a change saves it for the
// rig by what the rig says.
TEST_F(StateNames, StatesTheEarlierVersionsSavedAreTaken) {
  const fs::path file = dir_ / "emu.state";
  const std::vector<std::string> names = {
      file.string() + ".plv0.sim0.image1",
      "emu.state.plv0.sim0.image1",
      "/old/place/backup.state.plv0.sim0.image1",
  };
  std::string digest = kiv::emu::digestOf(fileText(rig_));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    for (const char* beside : {"", ".lock", ".jbod-numbers", ".plv0.sim0.image1"}) fs::remove(file.string() + beside);
    writeState({"/", file.string()});
    json saved = json::parse(fileText(file));
    saved["rig"] = digest;
    for (json& history : saved["state"]["enclosures"]["plv0"]["simFirmware"]) history[0]["image"] = name;
    std::ofstream(file, std::ios::trunc) << saved.dump(1);
    stateKept({dir_, "./emu.state"}, file, {"indicator_on", "jbod0.disk0"});
    EXPECT_NE(json::parse(fileText(file))["rig"], digest) << "saved for the rig by what it says";
  }
}

// A rig re-saved with other whitespace, line ends or order of keys says
// what it said: its state is kept.
TEST_F(StateNames, ARigReSavedWithOtherWhitespaceKeepsItsState) {
  const std::string text = fileText(rig_);
  struct Case {
    const char* name;
    std::string resaved;
  };
  const std::vector<Case> cases = {
      {"a final line break added", text + "\n"},
      {"indented anew, its keys in order", json::parse(text).dump(4)},
      {"on one line", json::parse(text).dump()},
      {"CR LF line ends", crlf(text)},
  };
  ASSERT_NE(cases[1].resaved, text);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useRig(text);
    const Naming naming{"/", (dir_ / "emu.state").string()};
    writeState(naming);
    std::ofstream(rig_, std::ios::trunc | std::ios::binary) << c.resaved;
    stateKept(naming, dir_ / "emu.state", {"indicator_on", "jbod0.disk0"});
  }
}

// A rig reached through a link has the default state of the rig file it
// leads to, named after that file.
TEST_F(StateNames, ALinkedRigHasTheStateOfTheRigItLeadsTo) {
  useRig(fileText(rig_));
  fs::create_symlink("rig.json", dir_ / "link.json");
  fs::create_directory(dir_ / "tmp");
  const Naming naming{dir_, "", (dir_ / "tmp").string()};
  CliRun set = runAs(naming, {"nickname", "jbod0", "through the link"}, (dir_ / "link.json").string());
  ASSERT_EQ(set.status, 0) << set.out;
  CliRun read = runAs(naming, {"nickname", "jbod0"}, rig_);
  EXPECT_NE(read.out.find("through the link"), std::string::npos) << read.out;
  std::vector<std::string> states;
  for (const auto& e : fs::directory_iterator(dir_ / "tmp" / ("kivemu-" + std::to_string(::getuid()))))
    if (e.path().extension() == ".state") states.push_back(e.path().filename().string());
  ASSERT_EQ(states.size(), 1u);
  EXPECT_TRUE(states[0].starts_with("rig.json-")) << states[0];
}

// A state an earlier version saved (the rig named by its file's bytes,
// images on both SIMs named by their full paths), read once by this
// version, outlives an editor's re-save of its rig, each of four ways: the
// read saved it for the rig by what the rig says and changed nothing else,
// so that a change after the re-save keeps the nickname and every image
// the SIMs' histories name. (A state this user may not write is read as it
// stands: EmuProgram.StateThatCannotBeWrittenIsReadAndChangesAreRefused.)
TEST_F(StateNames, AnEarlierVersionsStateOutlivesAReSaveOfItsRig) {
  const std::string text = fileText(clitest::sourceDir() + "/rigs/models/plv.json");
  ASSERT_TRUE(text.ends_with("}\n"));
  // Each object's keys in the reverse order.
  std::function<void(nlohmann::ordered_json&)> reverse = [&](nlohmann::ordered_json& v) {
    if (v.is_object()) {
      nlohmann::ordered_json flipped = nlohmann::ordered_json::object();
      std::vector<std::string> keys;
      for (const auto& item : v.items()) keys.push_back(item.key());
      for (auto k = keys.rbegin(); k != keys.rend(); ++k) flipped[*k] = std::move(v[*k]);
      v = std::move(flipped);
    }
    if (v.is_structured())
      for (auto& child : v) reverse(child);
  };
  nlohmann::ordered_json reordered = nlohmann::ordered_json::parse(text);
  reverse(reordered);
  struct Case {
    const char* name;
    std::string resaved;
  };
  const std::vector<Case> cases = {
      {"CR LF line ends", crlf(text)},
      {"indented anew", nlohmann::ordered_json::parse(text).dump(4) + "\n"},
      {"its keys in another order", reordered.dump(2) + "\n"},
      {"its final line break dropped", text.substr(0, text.size() - 1)},
  };
  const fs::path file = dir_ / "emu.state";
  const Naming naming{"/", file.string()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useRig(text);
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().starts_with("emu.state")) fs::remove(e.path());
    // Image 1 for both SIMs, image 2 for SIM 1 alone, and a nickname.
    writeState(naming);
    const std::string image = kivtest::writeFirmwareImage((dir_ / "sim1.img").string(), 4000, "0301");
    CliRun single = runAs(naming, {"fwupdate", "single", "jbod0.sim1", image});
    ASSERT_EQ(single.status, 0) << single.out;
    const json today = json::parse(fileText(file));
    asTheEarlierVersionsSavedIt(file, text, file.string());
    const json earlier = json::parse(fileText(file));
    const json& histories = earlier["state"]["enclosures"]["plv"]["simFirmware"];
    ASSERT_EQ(histories[1].size(), 2u) << histories.dump();
    ASSERT_EQ(histories[1][1]["image"], file.string() + ".plv.sim1.image2");
    // This version reads it: it is saved for the rig by what the rig says,
    // and nothing else in it changes (but the clock, which the read moves on).
    CliRun read = runAs(naming, {"nickname", "jbod0"});
    EXPECT_EQ(read.status, 0) << read.out;
    EXPECT_NE(read.out.find("kept"), std::string::npos) << read.out;
    EXPECT_EQ(read.out.find("ignored"), std::string::npos) << read.out;
    json readBack = json::parse(fileText(file)), expected = earlier;
    EXPECT_EQ(readBack["rig"], today["rig"]);
    readBack["state"].erase("clockMs");
    expected["state"].erase("clockMs");
    EXPECT_TRUE(readBack["state"] == expected["state"]) << "more than the rig's digest and the clock changed";
    // The rig re-saved, then a change.
    std::ofstream(rig_, std::ios::trunc | std::ios::binary) << c.resaved;
    CliRun change = runAs(naming, {"nickname", "jbod0", "other"});
    EXPECT_EQ(change.status, 0) << change.out;
    EXPECT_EQ(change.out.find("ignored"), std::string::npos) << change.out;
    json after = json::parse(fileText(file));
    EXPECT_EQ(after["state"]["enclosures"]["plv"]["nickname"], "other");
    EXPECT_EQ(after["state"]["enclosures"]["plv"]["simFirmware"], histories);
    for (const char* name : {".plv.sim0.image1", ".plv.sim1.image2"}) {
      struct stat st;
      EXPECT_TRUE(::lstat((file.string() + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) << name;
    }
  }
}

// A rig reached through a link of another name: the earlier versions named
// its default state after the link ("current.json-<digest>.state", the
// digest of the rig file's real path), today's after the rig file
// ("rig.json-<digest>.state"). Where today's is not there, the earlier one
// is the rig's state, moved to today's name with every file beside it: the
// nickname and the images are found through the link and through the rig
// file's own path, and nothing is left under the earlier name but its
// lock. Where today's is there, it is the state, and the earlier one stays
// as it is.
TEST_F(StateNames, ALinkedRigsEarlierDefaultStateIsTakenWhereTodaysIsNot) {
  const std::string text = fileText(clitest::sourceDir() + "/rigs/models/plv.json");
  int n = 0;
  for (bool todays : {false, true}) {
    SCOPED_TRACE(todays ? "today's default state is there" : "today's default state is not there");
    const fs::path in = dir_ / ("case" + std::to_string(n++));
    const fs::path states = in / "tmp" / ("kivemu-" + std::to_string(::getuid()));
    fs::create_directories(in / "tmp");
    const std::string rig = (in / "rig.json").string(), link = (in / "current.json").string();
    std::ofstream(rig) << text;
    fs::create_symlink("rig.json", link);
    rig_ = link;
    const Naming naming{in, "", (in / "tmp").string()};
    // The earlier version's state: written under today's name, then given
    // the earlier name and the earlier form, as those versions saved it.
    writeState(naming);
    const fs::path todayFile = fileOf(naming, {});
    const std::string todayName = todayFile.filename().string();
    ASSERT_TRUE(todayName.starts_with("rig.json-")) << todayName;
    const std::string earlierName = "current.json-" + todayName.substr(std::string("rig.json-").size());
    const fs::path earlierFile = states / earlierName;
    for (const auto& e : fs::directory_iterator(states)) {
      std::string name = e.path().filename().string();
      if (name.starts_with(todayName)) fs::rename(e.path(), states / (earlierName + name.substr(todayName.size())));
    }
    asTheEarlierVersionsSavedIt(earlierFile, text, earlierFile.string());
    const std::string earlierText = fileText(earlierFile);
    if (todays) {
      CliRun made = runAs(naming, {"nickname", "jbod0", "today"}, rig);
      ASSERT_EQ(made.status, 0) << made.out;
    }
    // Through the link, then through the rig file's own path.
    for (const std::string& through : {link, rig}) {
      SCOPED_TRACE(through);
      CliRun read = runAs(naming, {"nickname", "jbod0"}, through);
      EXPECT_EQ(read.status, 0) << read.out;
      EXPECT_NE(read.out.find(todays ? "today" : "kept"), std::string::npos) << read.out;
      EXPECT_EQ(read.out.find("ignored"), std::string::npos) << read.out;
    }
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(states))
      if (e.path().filename().string().starts_with(earlierName)) left.insert(e.path().filename().string());
    if (todays) {
      EXPECT_EQ(fileText(earlierFile), earlierText) << "the earlier state was changed";
      EXPECT_TRUE(left.count(earlierName + ".plv.sim0.image1"));
      continue;
    }
    EXPECT_EQ(left, std::set<std::string>{earlierName + ".lock"});
    CliRun change = runAs(naming, {"indicator_on", "jbod0.disk0"}, rig);
    EXPECT_EQ(change.status, 0) << change.out;
    json saved = json::parse(fileText(todayFile));
    EXPECT_EQ(saved["state"]["enclosures"]["plv"]["nickname"], "kept");
    EXPECT_EQ(saved["state"]["enclosures"]["plv"]["simFirmware"][1][0]["image"],
              earlierFile.string() + ".plv.sim0.image1");
    struct stat st;
    EXPECT_TRUE(::lstat((todayFile.string() + ".plv.sim0.image1").c_str(), &st) == 0 && S_ISREG(st.st_mode));
  }
}

// An enclosure id that ends in another ("x.plv0" beside "plv0"): a name an
// earlier version wrote that ends in x.plv0's SIM file name is x.plv0's
// image, never plv0's. In plv0's history it sets the state aside with a
// warning; each enclosure naming its own image is taken.
TEST_F(StateNames, AnImageNameEndingInAnotherEnclosuresIsNotThisOnes) {
  std::string text = fileText(rig_);
  for (size_t at; (at = text.find("\"yol0")) != std::string::npos;) text.replace(at, 5, "\"x.plv0");
  const fs::path file = dir_ / "emu.state";
  const std::string own = "\"image\": \"" + file.string() + ".plv0.sim0.image1\"";
  const std::string others = "\"image\": \"" + file.string() + ".x.plv0.sim0.image1\"";
  struct Case {
    const char* name;
    bool plv0NamesTheOther;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {"each enclosure names its own image", false, ""},
      {"plv0 names x.plv0's image", true,
       file.string() + ": ignored, the rig's initial state is used: /enclosures/plv0/simFirmware/0/0/image: not the "
                       "name of an image of plv0's SIMs\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useRig(text);
    // A 4-byte image for SIM 0 alone of each enclosure.
    for (const char* sim : {"plv0.sim0", "x.plv0.sim0"})
      ASSERT_EQ(emu({"send-diag", sim, "0e000018000000000700000000000000000000040000000401020304"}), 0) << sim;
    asTheEarlierVersionsSavedIt(file, text, file.string());
    std::string saved = fileText(file);
    ASSERT_NE(saved.find(own), std::string::npos);
    ASSERT_NE(saved.find(others), std::string::npos);
    if (c.plv0NamesTheOther) {
      saved.replace(saved.find(own), own.size(), others);
      std::ofstream(file, std::ios::trunc | std::ios::binary) << saved;
    }
    CliRun list = run({"list"}, KIVEMU_PATH);
    EXPECT_EQ(list.status, 0) << list.out;
    if (c.warning.empty()) {
      EXPECT_EQ(list.out.find("ignored"), std::string::npos) << list.out;
    } else {
      EXPECT_NE(list.out.find(c.warning), std::string::npos) << list.out;
    }
  }
}

}  // namespace
