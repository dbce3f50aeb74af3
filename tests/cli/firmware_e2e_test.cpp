// Firmware updates and SSH keys through kiv_cli against an emulated rig:
// SIM images for both boards and for one, disks of each kind, the refused,
// failed and interrupted downloads, fwupdate_dev's unit addresses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/firmware_image.h"

namespace {

using namespace clitest;

// One plv enclosure (jbod0) with a SAS disk (slot 0), a SATA disk behind an
// interposer (slot 1) and a plain SATA disk (slot 2); a small JBOD whose SIM
// only fwupdate_dev reaches (no registered model). %DOWNLOAD% and %NAA% are
// the knobs of each case.
constexpr const char* kRig = R"({ "ports": 1,
  "enclosures": [
    { "id": "e", "model": "plv", "serial": "PLV-FW-1", "logicalId": "500a0b8c44a01000",
      "sims": [ { "port": 0, "path": 0, "target": 8, "sasAddress": "500a0b8c44a0103e",
                  "revision": "0112", "platformRevision": 112 %DOWNLOAD% },
                { "port": 0, "path": 0, "target": 9, "sasAddress": "500a0b8c44a0107e",
                  "revision": "0112", "platformRevision": 112 } ] },
    { "id": "small", "model": "brisa", "serial": "BRISA-1", "logicalId": "5001e67700fe3000",
      "sims": [ { "port": 0, "path": 0, "target": 20, "sasAddress": "5001e67700fe303f",
                  "revision": "0301", "platformRevision": 105 } ] } ],
  "disks": [
    { "id": "sas", "vendor": "SEAGATE", "product": "ST8000NM0075", "revision": "E004",
      "serial": "ZA1A0B2C", "naa": "5000c500a1b2c300", "blocks": 1000000 %NAA%,
      "enclosure": "e", "slot": 0,
      "paths": [ { "port": 0, "path": 0, "target": 10, "sasAddress": "5000c500a1b2c301" } ] },
    { "id": "bridged", "interface": "sata", "interposer": "LSI SS2530", "product": "WDC WD4000FYYZ",
      "revision": "1K02", "serial": "WD-WMC130E0KX99", "naa": "50014ee2b3c4d500", "blocks": 1000000,
      "enclosure": "e", "slot": 1,
      "paths": [ { "port": 0, "path": 0, "target": 11, "sasAddress": "5001e67700fe2010" } ] },
    { "id": "sata", "interface": "sata", "product": "ST4000NM0033", "revision": "SN03",
      "serial": "Z1Z0ABCD", "naa": "5000c50077aa0000", "blocks": 1000000,
      "enclosure": "e", "slot": 2,
      "paths": [ { "port": 0, "path": 0, "target": 12, "sasAddress": "5000c50077aa0001" } ] } ] })";

std::string replaced(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

class Firmware : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    rigWith("", "");
  }
  void rigWith(const std::string& download, const std::string& naa) {
    useRig(replaced(replaced(kRig, "%DOWNLOAD%", download), "%NAA%", naa));
  }
  // An image of `size` bytes whose header names its revision and (at
  // sizeAt, little-endian) its size, as the SIMs' images do.
  std::string image(const std::string& name, size_t size, const std::string& revision,
                    size_t sizeAt = 56, size_t sizeBytes = 4) {
    return kivtest::writeFirmwareImage((dir_ / name).string(), size, revision, sizeAt, sizeBytes);
  }
  CliRun kivemu(const std::vector<std::string>& args) { return run(args, KIVEMU_PATH); }
  // The firmware revision a FRU block of `show` reports.
  std::string revisionOf(const std::string& fru) {
    std::smatch m;
    std::string out = run({"show", fru}).out;
    return std::regex_search(out, m, std::regex("Product Firmware Version: (\\S*)")) ? m[1].str() : "";
  }
};

const std::string kProgress3 = "progress : 00%\b\b\b40%\b\b\b81%\b\b\b100%";

// Busy for 30 s (three polls of 10 s), then done and 40 s for the restart.
TEST_F(Firmware, SimImageForBothBoardsRestartsBothWithTheNewRevision) {
  std::string img = image("sim.img", 10000, "0200");
  ASSERT_EQ(revisionOf("jbod0.sim1"), "0112");
  CliRun r = run({"fwupdate", "jbod0.sim0", img});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "\nUpdate jbod0.sim0 firmware start.\n" + kProgress3 + "\nWait" +
                       std::string(70, '.') + "\nUpdate jbod0.sim0 firmware is done.\n.....");
  EXPECT_EQ(revisionOf("jbod0.sim0"), "0200");
  EXPECT_EQ(revisionOf("jbod0.sim1"), "0200");
}

TEST_F(Firmware, SingleBoardImageUpdatesOnlyThatSim) {
  std::string img = image("sim.img", 5000, "0201");
  CliRun r = run({"fwupdate", "single", "jbod0.sim1", img});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Update jbod0.sim1 firmware is done."), std::string::npos) << r.out;
  EXPECT_EQ(revisionOf("jbod0.sim1"), "0201");
  EXPECT_EQ(revisionOf("jbod0.sim0"), "0112");
  CliRun state = kivemu({"state", "e.sim1"});
  EXPECT_NE(state.out.find("\"bufferId\": 0"), std::string::npos) << state.out;
}

struct FailureCase {
  const char* name;
  std::string download;  // the SIM's "download" object
  std::vector<std::string> fault;  // kivemu fault add arguments, or none
  std::string progress;  // what the progress line shows before the end
  bool waits;            // "Wait" and the polls follow the last piece
};

// Each failure of a SIM download ends with 9 and leaves the revision alone.
TEST_F(Firmware, FailedSimDownloads) {
  const FailureCase cases[] = {
      {"refused", R"(, "download": { "outcome": "refused" })", {}, "progress : 00%\b\b\b40%", false},
      {"busy then failed", R"(, "download": { "outcome": "failed", "busySeconds": 60 })", {},
       kProgress3, true},
      {"busy past the peer time", R"(, "download": { "busySeconds": 1200 })", {}, kProgress3, true},
      {"transport failure at the second piece", "",
       {"fault", "add", "e.sim0", "transport-failure", "--opcode", "0x1d", "--page", "0x0e", "--after", "1"},
       "progress : 00%\b\b\b40%\b\b\b81%", false},
      // GOOD, but the SIM took 100 bytes of the piece's page.
      {"second piece short", "",
       {"fault", "add", "e.sim0", "short-transfer", "--opcode", "0x1d", "--page", "0x0e", "--after", "1",
        "--bytes", "100"},
       "progress : 00%\b\b\b40%\b\b\b81%", false},
      {"last piece short", "",
       {"fault", "add", "e.sim0", "short-transfer", "--opcode", "0x1d", "--page", "0x0e", "--after", "2",
        "--bytes", "100"},
       kProgress3, false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    rigWith(c.download, "");
    kivemu({"reset"});
    if (!c.fault.empty()) {
      ASSERT_EQ(kivemu(c.fault).status, 0);
    }
    CliRun r = run({"fwupdate", "jbod0.sim0", image("sim.img", 10000, "0300")});
    EXPECT_EQ(r.status, 9) << r.out;
    std::string head = "\nUpdate jbod0.sim0 firmware start.\n" + c.progress;
    EXPECT_TRUE(r.out.starts_with(head)) << r.out;
    if (!c.waits) {
      EXPECT_TRUE(r.out.starts_with(head + "\nCan not update")) << "no piece after the failed one: " << r.out;
    }
    EXPECT_EQ(r.out.find("\nWait") != std::string::npos, c.waits) << r.out;
    EXPECT_TRUE(r.out.ends_with("\nCan not update jbod0.sim0 firmware. (ret: 9)\n.....")) << r.out;
    EXPECT_EQ(revisionOf("jbod0.sim0"), "0112");
  }
}

// The emulator's file for the image arriving cannot grow (a full disk, here
// a file size limit of 300 KiB): the emulator ends the program with 20 and
// says so, where the SIM would have refused the piece; the SIM keeps what it
// had received before, and a later download starts afresh.
TEST_F(Firmware, ImageThatTheEmulatorCannotStoreStopsTheProgram) {
  std::string img = image("sim.img", 1 << 20, "0300");
  std::string update = command({"fwupdate", "single", "jbod0.sim0", img}, KIV_CLI_PATH);
  CliRun r = shell("sh -c " + quote("trap '' XFSZ; ulimit -f 600; " + update));
  EXPECT_EQ(r.status, 20) << r.out;
  std::string staging = (dir_ / "emu.state").string() + ".e.sim0.staging1";
  EXPECT_NE(r.out.find("The enclosure emulator cannot go on:\na firmware image file cannot be written (" + staging +
                       "): File too large"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Can not update"), std::string::npos) << "the SIM did not refuse it:\n" << r.out;
  CliRun state = kivemu({"state", "e.sim0"});
  EXPECT_NE(state.out.find("\"status\": 1,"), std::string::npos) << "still in progress:\n" << state.out;
  EXPECT_EQ(revisionOf("jbod0.sim0"), "0112");
  CliRun again = run({"fwupdate", "single", "jbod0.sim0", img});
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(revisionOf("jbod0.sim0"), "0300");
}

// Each enclosure counts its own images: the images two enclosures took are
// two files beside the state, each the image its entry names.
TEST_F(Firmware, ImagesOfTwoEnclosuresAreFilesOfTheirOwn) {
  ASSERT_EQ(run({"fwupdate", "single", "jbod0.sim0", image("sim.img", 10000, "0300")}).status, 0);
  ASSERT_EQ(run({"fwupdate_dev", image("dev.img", 4097, "0302", 44, 3), "\\\\.\\scsi0:0:20:0"}).status, 0);
  std::string state = fileText(dir_ / "emu.state");
  std::regex entry("\"image\": \"([^\"]+)\",[^}]*\"size\": (\\d+)");
  std::set<std::string> files;
  for (auto it = std::sregex_iterator(state.begin(), state.end(), entry); it != std::sregex_iterator(); ++it) {
    fs::path file = dir_ / ("emu.state." + (*it)[1].str());
    files.insert(file);
    EXPECT_EQ(fs::file_size(file), std::stoull((*it)[2])) << file;
  }
  EXPECT_EQ(files.size(), 2u);
}

// A SIM's files are named after its id, which is rig text: an id that holds
// '/' or '%' still names files of its own beside the state, never a path
// elsewhere.
TEST_F(Firmware, AnIdThatLooksLikeAPathNamesFilesBesideTheState) {
  useRig(replaced(replaced(replaced(kRig, "%DOWNLOAD%", ""), "%NAA%", ""), "\"e\"", "\"../up/%2Fe\""));
  ASSERT_EQ(run({"fwupdate", "single", "jbod0.sim0", image("sim.img", 10000, "0300")}).status, 0);
  EXPECT_EQ(revisionOf("jbod0.sim0"), "0300");
  std::smatch m;
  std::string state = fileText(dir_ / "emu.state");
  ASSERT_TRUE(std::regex_search(state, m, std::regex("\"image\": \"([^\"]+)\"")));
  EXPECT_EQ(m[1].str().find('/'), std::string::npos) << m[1];
  fs::path file = dir_ / ("emu.state." + m[1].str());
  EXPECT_EQ(fs::file_size(file), 10000u);
}

// The files the emulator keeps beside the state, "emu.state" and the lock
// among them, sorted.
std::vector<std::string> filesBeside(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& f : fs::directory_iterator(dir))
    if (f.path().filename().string().starts_with("emu.state")) names.push_back(f.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A piece page of Download Microcode (0x0E) for SIM 0 alone, in hex, as
// kivemu send-diag takes it: `n` bytes at `offset` of an image of `total`,
// each `fill` when one is given.
std::string microcodePiece(uint32_t offset, uint32_t total, uint32_t n, int fill = -1) {
  std::vector<uint8_t> p(24 + n);
  for (uint32_t i = 0; i < n; ++i) p[24 + i] = fill >= 0 ? uint8_t(fill) : uint8_t((offset + i) * 7 + 3);
  auto be = [&](size_t at, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) p[at + size_t(k)] = uint8_t(v >> (8 * (bytes - 1 - k)));
  };
  p[0] = 0x0E;
  be(2, 20 + n, 2);
  p[8] = 7;  // the mode these SIMs take; buffer 0: this SIM alone
  be(12, offset, 4);
  be(16, total, 4);
  be(20, n, 4);
  std::string hex;
  char two[3];
  for (uint8_t b : p) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

// A piece the emulator cannot store whole ends the program with 20, and the
// SIM and its files stay as they were before it: the staging file and the
// count it gives, the state (no image named) and no other file beside it.
// The full disk is a file size limit for the one piece: the staging file
// cannot take all of the last piece; or it can, but the state, which would
// name the finished image, cannot be saved; or the first piece of another
// image, which replaces a download in progress, leaves a state that cannot
// be saved. A download afterwards is taken.
TEST_F(Firmware, PieceThatCannotBeStoredLeavesTheSimAsItWas) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint32_t>> before;  // offset, total, n of the pieces sent first
    std::vector<uint32_t> piece;                // the one under the limit
    int limitBlocks;                            // of 512 bytes
    std::string fileNamed;                      // what the message names
  };
  const std::string state = (dir_ / "emu.state").string();
  const std::string staging = state + ".e.sim0.staging1";
  const Case cases[] = {
      {"the image file at the last piece", {{0, 12288, 4096}, {4096, 12288, 4096}}, {8192, 12288, 4096}, 22,
       "a firmware image file cannot be written (" + staging + "): File too large"},
      {"the state file at the last piece", {{0, 12288, 4096}, {4096, 12288, 4096}}, {8192, 12288, 4096}, 24,
       "the state file cannot be written (KIV_EMU_STATE=" + state + "): "},
      {"the state file at the first piece of another image", {{0, 12288, 4096}, {4096, 12288, 4096}},
       {0, 16384, 4096}, 24, "the state file cannot be written (KIV_EMU_STATE=" + state + "): "},
  };
  auto staged = [&] {
    std::error_code none;  // no staging file: the largest size
    return fs::file_size(staging, none);
  };
  auto send = [&](const std::vector<uint32_t>& p, const std::string& limit) {
    std::string cmd = command({"send-diag", "e.sim0", microcodePiece(p[0], p[1], p[2])}, KIVEMU_PATH);
    return shell("sh -c " + quote("trap '' XFSZ; " + limit + cmd));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(kivemu({"reset"}).status, 0);
    for (const auto& p : c.before) ASSERT_EQ(send(p, "").status, 0);
    std::string savedState = fileText(state);
    std::vector<std::string> savedFiles = filesBeside(dir_);
    uintmax_t received = staged();
    std::string status = kivemu({"diag", "e.sim0", "0x0e"}).out;

    CliRun r = send(c.piece, "ulimit -f " + std::to_string(c.limitBlocks) + "; ");
    EXPECT_EQ(r.status, 20) << r.out;
    EXPECT_NE(r.out.find("The enclosure emulator cannot go on:\n" + c.fileNamed), std::string::npos) << r.out;
    EXPECT_TRUE(fileText(state) == savedState) << "the state was changed";
    EXPECT_EQ(filesBeside(dir_), savedFiles);
    EXPECT_EQ(staged(), received);
    EXPECT_EQ(kivemu({"diag", "e.sim0", "0x0e"}).out, status) << "in progress, " << received << " bytes received";
  }
  CliRun again = run({"fwupdate", "single", "jbod0.sim0", image("sim.img", 10000, "0300")});
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(revisionOf("jbod0.sim0"), "0300");
}

// The image files a saved state names: file name, and the revision and size
// its history entries give.
std::map<std::string, std::pair<std::string, uint64_t>> imagesNamed(const fs::path& state) {
  std::map<std::string, std::pair<std::string, uint64_t>> images;
  std::ifstream in(state);
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) return images;
  for (const auto& [id, enclosure] : j["state"]["enclosures"].items())
    for (const auto& list : enclosure.value("simFirmware", nlohmann::json::array()))
      for (const auto& entry : list)
        images[state.filename().string() + "." + entry["image"].get<std::string>()] = {entry["revision"], entry["size"]};
  return images;
}

// Only the images a SIM's history names stay beside the state: an image
// that left the history of the last four goes once the state that no
// longer names it is saved, and a reset takes every image with it. Files a
// process that died left beside the state (an image or a staging file no
// state names, a state it did not put in place) go at the next process
// that saves the state; what the emulator does not keep there (another
// state's files, the JBOD numbering record, a file of a SIM the rig does not
// have, a directory) stays, and a file that cannot be removed changes no
// result.
TEST_F(Firmware, OnlyTheImagesTheStateNamesStayBesideIt) {
  const fs::path state = dir_ / "emu.state";
  std::string img = image("sim.img", 5000, "0300");
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE("download " + std::to_string(n));
    ASSERT_EQ(run({"fwupdate", "single", "jbod0.sim0", img}).status, 0);
    std::vector<std::string> expected = {"emu.state", "emu.state.lock"};
    for (int k = std::max(1, n - 3); k <= n; ++k) expected.push_back("emu.state.e.sim0.image" + std::to_string(k));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesBeside(dir_), expected);
    EXPECT_EQ(imagesNamed(state).size(), size_t(std::min(n, 4)));
  }

  const std::vector<std::string> leftovers = {"emu.state.e.sim0.image99", "emu.state.e.sim1.staging7",
                                              "emu.state.e.sim0.staging", "emu.state.e.sim0.staging.new",
                                              "emu.state.tmp4242"};
  const std::vector<std::string> others = {"emu.state.jbod-numbers", "emu.state.x.sim0.image1",
                                           "emu.state2.e.sim0.image1", "emu.state.e.sim0.image1.bak",
                                           "emu.state.e.sim0.imagex", "emu.state.tmp42x"};
  auto plant = [&] {
    for (const auto& name : leftovers) std::ofstream(dir_ / name) << "left by a process that died";
    for (const auto& name : others) std::ofstream(dir_ / name) << "not the emulator's";
    fs::create_directories(dir_ / "emu.state.e.sim0.image98" / "inside");
  };
  auto stayed = [&](const std::vector<std::string>& names) {
    for (const auto& name : names) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  };
  plant();
  ASSERT_EQ(run({"show", "jbod"}).status, 0);  // reads: nothing is removed
  stayed(leftovers);
  CliRun on = run({"indicator_on", "jbod0.disk0"});
  EXPECT_EQ(on.status, 0) << on.out;
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  stayed(others);
  EXPECT_TRUE(fs::is_directory(dir_ / "emu.state.e.sim0.image98"));
  EXPECT_EQ(imagesNamed(state).size(), 4u);
  for (const auto& [file, entry] : imagesNamed(state)) EXPECT_EQ(fs::file_size(dir_ / file), 5000u) << file;

  plant();
  EXPECT_EQ(kivemu({"reset"}).status, 0);
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  for (int k = 3; k <= 6; ++k) EXPECT_FALSE(fs::exists(dir_ / ("emu.state.e.sim0.image" + std::to_string(k))));
  stayed(others);
  EXPECT_TRUE(imagesNamed(state).empty());
  EXPECT_EQ(revisionOf("jbod0.sim0"), "0112");
}

// Whatever moment a process dies in, a SIM never takes an image made of two
// downloads. A first piece of image A (4096 bytes of 'A' of 12288) is in;
// then one of image B's pieces (4096 bytes of 'B' each, 16384 in all) is
// sent by a process killed at each step it takes on a file beside the state
// (each write, unlink, rename, link or truncate there). The host goes on
// with the pieces after it; a piece refused, or an image not taken, makes it
// send B again from offset 0. The SIM then holds B whole, with B's revision,
// and once a process saved the state, beside it lies only what it names.
TEST_F(Firmware, AProcessKilledAtAnyStepNeverGivesASimAnImageOfTwoDownloads) {
  ASSERT_EQ(shell("strace -V").status, 0) << "strace kills the process at each step";
  constexpr uint32_t kPiece = 4096, kTotalA = 12288, kTotalB = 16384;
  const fs::path state = dir_ / "emu.state";
  const fs::path saved = dir_ / "saved";
  // The traced program runs on without the leak checker, which cannot run under a tracer.
  const std::string untraced = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 ";
  auto sendB = [&](uint32_t offset, const std::string& tracer = "") {
    return shell(untraced + tracer + "env " +
                 command({"send-diag", "e.sim0", microcodePiece(offset, kTotalB, kPiece, 'B')}, KIVEMU_PATH));
  };
  auto copyFiles = [&](const fs::path& from, const fs::path& to) {
    for (const auto& name : filesBeside(to)) fs::remove_all(to / name);
    for (const auto& name : filesBeside(from)) fs::copy(from / name, to / name);
  };
  // The steps on files beside the state, as "<call> <n>": the nth call of
  // that name in the process's run.
  auto stepsOf = [&](uint32_t offset) {
    std::string trace = (dir_ / "trace.txt").string();
    EXPECT_EQ(sendB(offset, "strace -f -y -o " + quote(trace) + " -e trace=write,unlink,rename,link,truncate,ftruncate ")
                  .status,
              0);
    std::map<std::string, int> seen;
    std::vector<std::string> steps;
    std::ifstream in(trace);
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
      if (!std::regex_search(line, m, std::regex("^\\d+ +(write|unlink|rename|link|truncate|ftruncate)\\("))) continue;
      int n = ++seen[m[1]];
      if (line.find((dir_ / "emu.state").string()) != std::string::npos) steps.push_back(m[1].str() + " " + std::to_string(n));
    }
    return steps;
  };

  for (uint32_t killedAt = 0; killedAt < kTotalB; killedAt += kPiece) {
    ASSERT_EQ(kivemu({"reset"}).status, 0);
    ASSERT_EQ(kivemu({"send-diag", "e.sim0", microcodePiece(0, kTotalA, kPiece, 'A')}).status, 0);
    for (uint32_t offset = 0; offset < killedAt; offset += kPiece) ASSERT_EQ(sendB(offset).status, 0);
    fs::create_directories(saved);
    copyFiles(dir_, saved);
    std::vector<std::string> steps = stepsOf(killedAt);
    EXPECT_FALSE(steps.empty()) << "every piece is written to a file";
    for (const std::string& step : steps) {
      SCOPED_TRACE("B's piece at " + std::to_string(killedAt) + " killed at " + step);
      copyFiles(saved, dir_);
      std::string call = step.substr(0, step.find(' ')), nth = step.substr(step.find(' ') + 1);
      CliRun killed = sendB(killedAt, "strace -f -o /dev/null -e trace=" + call + " -e inject=" + call +
                                          ":signal=SIGKILL:when=" + nth + " ");
      EXPECT_EQ(killed.status, 128 + 9) << killed.out;
      bool taken = true;
      for (uint32_t offset = killedAt + kPiece; offset < kTotalB && taken; offset += kPiece)
        taken = sendB(offset).status == 0;
      if (!taken || imagesNamed(state).empty()) {
        for (uint32_t offset = 0; offset < kTotalB; offset += kPiece) ASSERT_EQ(sendB(offset).status, 0);
      }
      auto images = imagesNamed(state);
      ASSERT_EQ(images.size(), 1u);
      const auto& [file, entry] = *images.begin();
      EXPECT_EQ(entry, std::make_pair(std::string("BBBB"), uint64_t(kTotalB)));
      EXPECT_TRUE(fileText(dir_ / file) == std::string(kTotalB, 'B')) << file << " is not B's image whole";
      // The next process that saves the state leaves only what it names.
      ASSERT_EQ(kivemu({"fault", "add", "e.sim1", "busy"}).status, 0);
      std::vector<std::string> expected = {"emu.state", "emu.state.lock", file};
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(filesBeside(dir_), expected);
    }
  }
}

// The update peer time of 1000 s bounds the polls: 100 of them, 10 s apart.
TEST_F(Firmware, BusySimIsPolledForTheModelsPeerTime) {
  rigWith(R"(, "download": { "busySeconds": 1200 })", "");
  CliRun r = run({"fwupdate", "jbod0.sim0", image("sim.img", 100, "0300")});
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.out.find("\nWait" + std::string(1000, '.') + "\nCan not update"), std::string::npos)
      << r.out.size();
}

TEST_F(Firmware, SasDiskTakesTheImageAndReportsItsRevision) {
  std::string img = image("disk.img", 9000, "E100");
  CliRun r = run({"fwupdate", "jbod0.disk0", img});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "\nUpdate jbod0.disk0 firmware start.\nprogress : 00%\b\b\b45%\b\b\b91%\b\b\b100%"
                   "\nUpdate jbod0.disk0 firmware is done.\n.....");
  CliRun info = run({"getdiskinfo", "jbod0"});
  EXPECT_NE(info.out.find("Serial Number=ZA1A0B2C\nRevision=E100\n"), std::string::npos) << info.out;
}

TEST_F(Firmware, DiskThatComesBackAsAnotherUnitFails) {
  rigWith("", R"(, "naaAfterUpdate": "5000c500a1b2c3ff")");
  CliRun r = run({"fwupdate", "jbod0.disk0", image("disk.img", 5000, "E100")});
  EXPECT_EQ(r.status, 9) << r.out;
  EXPECT_NE(r.out.find("Can not update jbod0.disk0 firmware. (ret: 9)"), std::string::npos);
}

// The bridged disk takes the image whole, then its card restarts.
TEST_F(Firmware, DiskBehindAnInterposerIsSentWholeAndItsCardReset) {
  CliRun r = run({"fwupdate", "jbod0.disk1", image("disk.img", 9000, "1K03")});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("is done."), std::string::npos) << r.out;
  CliRun state = kivemu({"state", "bridged"});
  EXPECT_TRUE(std::regex_search(state.out, std::regex("\"images\": 1\\b"))) << state.out;
  EXPECT_TRUE(std::regex_search(state.out, std::regex("\"lastMode\": 5\\b"))) << state.out;
  CliRun info = run({"getdiskinfo", "jbod0"});
  EXPECT_NE(info.out.find("Revision=1K03"), std::string::npos) << info.out;
}

// The counts an update adds to go on past the largest int: a SIM's image
// number, a bridged disk's images and its card's restarts. Each is set
// there after a first update; the second one adds what the first did.
TEST_F(Firmware, CountsGoOnPastTheLargestInt) {
  struct Case {
    std::vector<std::string> update;
    std::vector<std::string> counts;  // where the state keeps them
  };
  const std::string sim = image("sim.img", 10000, "0300"), disk = image("disk.img", 9000, "X100");
  for (const Case& c : std::vector<Case>{
           {{"fwupdate", "single", "jbod0.sim0", sim}, {"/enclosures/e/imageCount"}},
           {{"fwupdate", "jbod0.disk1", disk}, {"/targets/bridged/firmware/images", "/targets/bridged/interposer/restarts"}},
       }) {
    SCOPED_TRACE(c.update[c.update.size() - 2]);
    ASSERT_EQ(run(c.update).status, 0);
    std::vector<std::pair<std::string, std::string>> largest;
    std::vector<unsigned long long> added;
    for (const std::string& at : c.counts) {
      added.push_back(savedState()["state"][nlohmann::json::json_pointer(at)].get<unsigned long long>());
      largest.push_back({at, "2147483647"});
    }
    setSavedEntries(largest);
    CliRun again = run(c.update);
    EXPECT_EQ(again.status, 0) << again.out;
    for (size_t i = 0; i < c.counts.size(); ++i)
      EXPECT_EQ(savedState()["state"][nlohmann::json::json_pointer(c.counts[i])], 2147483647ull + added[i])
          << c.counts[i];
  }
}

// The enclosure disables the plain SATA disk's slot, and 30 s later enables it.
TEST_F(Firmware, PlainSataDiskIsRestartedThroughItsSlot) {
  std::string log = (dir_ / "emu.log").string();
  ::setenv("KIV_EMU_LOG", log.c_str(), 1);
  CliRun r = run({"fwupdate", "jbod0.disk2", image("disk.img", 9000, "SN04")});
  ::unsetenv("KIV_EMU_LOG");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\b\b\b100%\nWait" + std::string(30, '.') + "\nUpdate jbod0.disk2 firmware is done."),
            std::string::npos)
      << r.out;
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Two enclosure control pages of 696 bytes, the disable before the enable.
  std::regex control("e\\.sim0 via [^:]+:[0-9:]+: \\[1d 10 00 02 b8 00\\] out 696/696 bytes, good");
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), control), std::sregex_iterator()), 2)
      << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
  CliRun show = run({"show", "jbod0.disk2"});
  EXPECT_EQ(show.out.find("Disabled"), std::string::npos) << show.out;
  CliRun info = run({"getdiskinfo", "jbod0"});
  EXPECT_NE(info.out.find("Revision=SN04"), std::string::npos) << info.out;
}

// A disk the operator had disabled stays disabled. The SAS disk and the disk
// behind an interposer take the image as enabled ones do and the update ends
// with 0; the plain SATA disk, which starts new firmware only when its slot
// is enabled again, is not enabled for it: 9, with no wait for a restart.
TEST_F(Firmware, ADiskTheOperatorDisabledStaysDisabled) {
  const struct {
    const char* disk;
    const char* device;
    int status;
  } cases[] = {{"jbod0.disk0", "sas", 0}, {"jbod0.disk1", "bridged", 0}, {"jbod0.disk2", "sata", 9}};
  for (const auto& c : cases) {
    const std::string disk = c.disk;
    SCOPED_TRACE(disk);
    kivemu({"reset"});
    ASSERT_EQ(run({"disable", disk}).status, 0);
    CliRun r = run({"fwupdate", disk, image("disk.img", 9000, "X100")});
    EXPECT_EQ(r.status, c.status) << r.out;
    const std::string end = c.status == 0 ? "\nUpdate " + disk + " firmware is done.\n....."
                                          : "\nCan not update " + disk + " firmware. (ret: 9)\n.....";
    EXPECT_TRUE(r.out.ends_with("\b\b\b100%" + end)) << r.out;
    EXPECT_NE(run({"show", disk}).out.find("\tStatus: Disable\n"), std::string::npos);
    if (c.status == 0) EXPECT_NE(kivemu({"state", c.device}).out.find("\"revision\": \"X100\""), std::string::npos);
  }
}

// A disk's WRITE BUFFER that the disk reports as moved short (100 bytes) is
// a failed piece for every kind of disk: piece by piece (SAS: the first or
// the second of three pieces) or the whole image (behind an interposer,
// plain SATA). The update ends with 9 at that piece, with no wait; a disk
// that took no piece keeps its revision (the emulated SAS disk runs an image
// from its first piece), and the plain SATA disk keeps its slot enabled.
TEST_F(Firmware, ShortDiskPiecesFailTheUpdate) {
  const std::string head = "progress : 00%\b\b\b45%";
  struct Case {
    const char* disk;
    const char* device;
    const char* after;  // WRITE BUFFER commands that pass first
    std::string progress;
    const char* revision;  // null: not checked
  } cases[] = {{"jbod0.disk0", "sas", "0", head, "E004"},
               {"jbod0.disk0", "sas", "1", head + "\b\b\b91%", nullptr},
               {"jbod0.disk1", "bridged", "0", head + "\b\b\b91%\b\b\b100%", "1K02"},
               {"jbod0.disk2", "sata", "0", head + "\b\b\b91%\b\b\b100%", "SN03"}};
  for (const Case& c : cases) {
    const std::string disk = c.disk;
    SCOPED_TRACE(disk + " after " + c.after);
    kivemu({"reset"});
    ASSERT_EQ(kivemu({"fault", "add", c.device, "short-transfer", "--opcode", "0x3b", "--after", c.after,
                      "--bytes", "100"})
                  .status,
              0);
    CliRun r = run({"fwupdate", c.disk, image("disk.img", 9000, "X999")});
    EXPECT_EQ(r.status, 9) << r.out;
    EXPECT_TRUE(r.out.ends_with(c.progress + "\nCan not update " + disk + " firmware. (ret: 9)\n.....")) << r.out;
    if (c.revision) {
      CliRun info = run({"getdiskinfo", "jbod0"});
      EXPECT_NE(info.out.find("Revision=" + std::string(c.revision) + "\n"), std::string::npos) << info.out;
    }
  }
  EXPECT_EQ(run({"show", "jbod0.disk2"}).out.find("Disabled"), std::string::npos);
}

// Arguments and image files are refused before anything is sent.
TEST_F(Firmware, RefusedBeforeAnythingIsSent) {
  std::string img = image("ok.img", 5000, "0400");
  std::string empty = (dir_ / "empty.img").string();
  std::ofstream(empty).close();
  std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const ExitCase cases[] = {
      {{"fwupdate", "jbod0.sim0"}, 1, nullptr},
      {{"fwupdate", "single", "jbod0.sim0"}, 1, nullptr},
      {{"fwupdate", "single", "jbod0.disk0", img}, 1, nullptr},
      {{"fwupdate", "jbod0.fan0", img}, 1, nullptr},
      {{"fwupdate", "jbod0.sim0,jbod0.sim1", img}, 1, nullptr},
      {{"fwupdate", "jbod0", img}, 1, nullptr},
      {{"fwupdate", "jbod5.sim0", img}, 2, "No such JBOD - JBOD5\n\nCan not update jbod5.sim0 firmware. \\(ret: 2\\)"},
      {{"fwupdate", "jbod0.disk7", img}, 5, "\\(ret: 5\\)"},
      {{"fwupdate", "jbod0.sim0", (dir_ / "missing").string()}, 6, "Can not read file .*missing!!!\n"},
      {{"fwupdate", "jbod0.sim0", fifo}, 6, "Can not read file .*fifo!!!\n"},
      {{"fwupdate", "jbod0.sim0", dir_.string()}, 6, "Can not read file"},
      {{"fwupdate", "jbod0.sim0", empty}, 16, "empty.img holds 0 bytes: an image holds 1 to 16777216 bytes.\n"},
  };
  for (const ExitCase& c : cases) expectRun(c);
  CliRun state = kivemu({"state", "e.sim0"});
  EXPECT_EQ(state.out.find("microcode"), std::string::npos) << state.out;
}

TEST_F(Firmware, DiskIndexBeyondTheModelsSlots) {
  useRig(replaced(replaced(replaced(kRig, "%DOWNLOAD%", ""), "%NAA%", ""), "\"plv\"", "\"yol\""));
  CliRun r = run({"fwupdate", "jbod0.disk30", image("disk.img", 100, "E100")});
  EXPECT_EQ(r.status, 4) << r.out;
}

// Every disk of a range is updated and reported; the first failure is the
// status, whatever the disks after it did.
TEST_F(Firmware, UpdateOfARangeReportsEachDiskAndEndsWithTheFirstFailure) {
  struct Case {
    const char* name;
    std::vector<std::string> fault;  // after "fault add", none when empty
    const char* range;
    int status;
    std::vector<int> done, failed;
  } cases[] = {
      {"slot 3 holds no disk", {}, "jbod0.disk0-3", 5, {0, 1, 2}, {3}},
      {"disk 0 refuses every piece", {"sas", "transport-failure", "--opcode", "0x3b", "--count", "-1"},
       "jbod0.disk0-1", 9, {1}, {0}},
      {"disk 0 refuses, slot 3 holds no disk", {"sas", "transport-failure", "--opcode", "0x3b", "--count", "-1"},
       "jbod0.disk0-3", 9, {1, 2}, {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kivemu({"reset"});
    if (!c.fault.empty()) {
      std::vector<std::string> add = {"fault", "add"};
      add.insert(add.end(), c.fault.begin(), c.fault.end());
      ASSERT_EQ(kivemu(add).status, 0);
    }
    CliRun r = run({"fwupdate", c.range, image("disk.img", 9000, "E101")});  // three pieces
    EXPECT_EQ(r.status, c.status) << r.out;
    for (int d : c.done)
      EXPECT_NE(r.out.find("Update jbod0.disk" + std::to_string(d) + " firmware is done."), std::string::npos) << r.out;
    for (int d : c.failed)
      EXPECT_NE(r.out.find("Can not update jbod0.disk" + std::to_string(d) + " firmware. (ret: "), std::string::npos) << r.out;
  }
}

// --- fwupdate_dev ----------------------------------------------------------------

TEST_F(Firmware, DirectDownloadToAUnitAddress) {
  std::string img = image("dev.img", 4097, "0302", 44, 3);
  CliRun ok = run({"fwupdate_dev", img, "\\\\.\\scsi0:0:20:0"});
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_EQ(ok.out, "Open device file \\\\.\\scsi0:0:20:0 ok.\nUpdating \\\\.\\scsi0:0:20:0 with firmware file " +
                        img + "...\nprogress : 00%\b\b\b99%\b\b\b100%\nWait" + std::string(70, '.') +
                        "\nDownload OK!\n");
  const ExitCase cases[] = {
      // Mode 7 on buffer 5 is not for this model's SIMs.
      {{"fwupdate_dev", img, "\\\\.\\scsi0:0:8:0"}, 9, "\nDownload Failed\\. Status = 0xf1!\n$"},
      {{"fwupdate_dev", img, "\\\\.\\scsi0:0:42:0"}, 9, "Download Failed\\. Status = 0x80!\n$"},
      {{"fwupdate_dev", img, "\\\\.\\scsi0:0:8:256"}, 2, "^Open device file \\S+ fail\\.\n$"},
      {{"fwupdate_dev", img, "/dev/null"}, 2, "^Open device file /dev/null fail\\.\n$"},
      {{"fwupdate_dev", img, "\\\\.\\scsi7:0:8:0"}, 2, "fail\\.\n$"},
      {{"fwupdate_dev", (dir_ / "none").string(), "\\\\.\\scsi0:"}, 6, "ok\\.\nOpen firmware file \\S+ fail\n$"},
      {{"fwupdate_dev", img}, 1, nullptr},
  };
  for (const ExitCase& c : cases) expectRun(c);
}

TEST_F(Firmware, DirectDownloadOfAnEmptyImageIsRefused) {
  std::string empty = (dir_ / "empty.img").string();
  std::ofstream(empty).close();
  CliRun r = run({"fwupdate_dev", empty, "\\\\.\\scsi0:0:20:0"});
  EXPECT_EQ(r.status, 16) << r.out;
  EXPECT_EQ(r.out.find("Download OK"), std::string::npos);
}

// --- SSH keys -------------------------------------------------------------------------

TEST_F(Firmware, PublicKeyIsSetWithItsTrailingBlanksZeroedAndCleared) {
  std::string key = (dir_ / "id.pub").string();
  std::ofstream(key) << "ssh-ed25519 AAAAC3Nza kiv@host\n  ";
  CliRun set = run({"setSSHPublicKey", "jbod0.sim1", key});
  EXPECT_EQ(set.status, 0);
  EXPECT_EQ(set.out, "Set public key file " + key +
                         " to jbod0.sim1 successfully.\nThe key will be used after restarting the JBOD.\n");
  CliRun state = kivemu({"state", "e.sim1"});
  std::string hex;
  for (unsigned char ch : std::string("ssh-ed25519 AAAAC3Nza kiv@host\n")) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", ch);
    hex += b;
  }
  // The line end stays; the two blanks after it are sent as zero bytes.
  EXPECT_NE(state.out.find("\"key\": \"" + hex + "0000\""), std::string::npos) << state.out;
  EXPECT_NE(state.out.find("zolsmile"), std::string::npos) << state.out;

  CliRun clear = run({"clrSSHPublicKey", "jbod0.sim1"});
  EXPECT_EQ(clear.status, 0);
  EXPECT_EQ(clear.out, "Clear SSH configuration of jbod0.sim1 successfully.\nPlease reboot JBOD to take effect.\n");
  EXPECT_NE(kivemu({"state", "e.sim1"}).out, state.out);
}

TEST_F(Firmware, PublicKeyArgumentsAndFiles) {
  std::string key = (dir_ / "id.pub").string();
  std::ofstream(key) << "ssh-rsa AAAA\n";
  std::string empty = (dir_ / "empty.pub").string();
  std::ofstream(empty).close();
  const ExitCase cases[] = {
      {{"setSSHPublicKey", "jbod0.sim0"}, 1, nullptr},
      {{"setSSHPublicKey", "jbod0.disk0", key}, 1, nullptr},
      {{"setSSHPublicKey", "jbod0.sim0-1", key}, 1, nullptr},
      {{"setSSHPublicKey", "jbod0.sim0", empty}, 7, "^Public key file \\S+ is empty!\n$"},
      {{"setSSHPublicKey", "jbod0.sim0", (dir_ / "none").string()}, 6, "^Can not read file \\S+!!!\n$"},
      {{"setSSHPublicKey", "jbod3.sim0", key}, 2, "^No such JBOD - JBOD3\n$"},
      {{"clrSSHPublicKey", "jbod0.sim0", key}, 1, nullptr},
      {{"clrSSHPublicKey", "jbod3.sim1"}, 2, "^No such JBOD - JBOD3\n$"},
  };
  for (const ExitCase& c : cases) expectRun(c);
}

}  // namespace
