// The firmware engines in-process against an emulated rig with the console
// program's model rows: the pieces of a SIM image read back, a download read
// back byte for byte through both SIMs, and the read-back failures.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/api/api.h"
#include "core/api/firmware.h"
#include "core/discovery/startup.h"
#include "core/ops/element_ops.h"
#include "core/fru/fru_types.h"
#include "emu/emulator.h"
#include "emu/rig.h"
#include "models/status_block.h"
#include "tests/core/core_fixture.h"
#include "tests/emu/emu_fixture.h"

namespace {

using namespace coretest;
using kiv::emu::Emulator;
using kiv::emu::Fault;
using kiv::emu::FaultKind;

// One plv enclosure with two SIMs on port 0, targets 8 and 9, both at revision "0112"; only SIM 0
// declares a built-in download image of 10000 bytes, and there are no disks.
constexpr const char* kRig = R"({ "ports": 1,
  "enclosures": [ { "id": "e", "model": "plv", "serial": "PLV-RB-1", "logicalId": "500a0b8c44a01000",
    "sims": [ { "port": 0, "path": 0, "target": 8, "sasAddress": "500a0b8c44a0103e",
                "revision": "0112", "platformRevision": 112, "download": { "imageSize": 10000 } },
              { "port": 0, "path": 0, "target": 9, "sasAddress": "500a0b8c44a0107e",
                "revision": "0112", "platformRevision": 112 } ] } ],
  "disks": [] })";

// The SCSI READ BUFFER opcode; it picks read-back commands out of the log and aims faults at them.
constexpr u8 OP_READ_BUFFER = 0x3C;

class FirmwareRigTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    auto e = std::make_unique<Emulator>(kiv::emu::loadRig(dir_.write("rig.json", kRig)),
                                        dir_.file("state.json"));
    emu_ = e.get();
    kiv::platform::setBackend(std::move(e));
    useProgramRegistration();
    ASSERT_EQ(initSES(0), 0);
    // Every test addresses this single enclosure as JBOD 0.
    ASSERT_EQ(getJbodCount(), 1);
  }
  // The drivers' status blocks are deleted and nulled before the base fixture clears the tables.
  void TearDown() override {
    for (int i = 0; i < g_jbod_count; ++i)
      for (JbodSim& sim : g_jbod[i]->sim) {
        delete sim.status;
        sim.status = nullptr;
      }
    CoreTest::TearDown();
  }
  // Both index fields take the SIM number, so sim(1) names SIM 1 of JBOD 0.
  static FruSpec sim(int n) { return FruSpec{0, FRU_SIM, s8(n), s8(n), nullptr}; }
  std::vector<u8> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opening at the end makes tellg the file size; a file that does not exist yields an empty
    // vector.
    std::vector<u8> bytes(in ? size_t(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
  }
  // The READ BUFFER commands the SIM received: offset and allocation.
  std::vector<std::pair<u32, u32>> readBuffers() {
    std::vector<std::pair<u32, u32>> out;
    for (const auto& e : emu_->commandLog())
      if (!e.cdb.empty() && e.cdb[0] == OP_READ_BUFFER)
        out.push_back({kiv::getBe24(&e.cdb[3]), kiv::getBe24(&e.cdb[6])});
    return out;
  }
  std::string file(const char* name) { return dir_.file(name); }

  kiv::emu::test::TempDir dir_;
  Emulator* emu_ = nullptr;
};

// A 10000-byte image: the 128-byte header, then pieces of 4096, 4096 and 1808.
TEST_F(FirmwareRigTest, BuiltInImageIsReadBackInPieces) {
  // Only the commands of the read-back below are left in the log.
  emu_->clearLog();
  FruSpec t = sim(0);
  ASSERT_EQ(saveFruFirmware(&t, file("back.bin").c_str()), CLI_OK);
  std::vector<u8> bytes = fileBytes(file("back.bin"));
  ASSERT_EQ(bytes.size(), 10000u);
  EXPECT_EQ(kiv::getLe32(&bytes[56]), 10000u);
  EXPECT_EQ(std::string(bytes.begin() + 32, bytes.begin() + 36), "0112");
  // First the 128-byte header, then the body from offset 0 in 4096-byte pieces: 10000 − 8192
  // leaves 1808 for the last one.
  EXPECT_EQ(readBuffers(), (std::vector<std::pair<u32, u32>>{{0, 128}, {0, 4096}, {4096, 4096}, {8192, 1808}}));
}

// An image of `size` bytes for these SIMs: its revision at 32, its size at 56.
std::vector<u8> simImage(size_t size, const char* revision) {
  std::vector<u8> image(size);
  // The (i >> 12) term shifts the pattern in each 4096-byte block, so a misplaced piece shows:
  // byte 4096 is 8 where byte 0 is 7.
  for (size_t i = 0; i < image.size(); ++i) image[i] = u8(i * 31 + 7 + (i >> 12));
  // The header is zeroed and then given only the revision and the size, the two fields read back.
  std::fill(image.begin(), image.begin() + 128, 0);
  std::copy_n(revision, 4, image.begin() + 32);
  kiv::putLe32(&image[56], u32(image.size()));
  return image;
}

TEST_F(FirmwareRigTest, DownloadIsReadBackByteForByteThroughBothSims) {
  std::vector<u8> image = simImage(20000, "0500");
  std::ofstream(file("new.img"), std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));

  FruSpec t = sim(0);
  ASSERT_EQ(updateFruFirmware(&t, file("new.img").c_str()), CLI_OK);
  // Both SIMs are expected to return the new image after the rescan, although the update was sent
  // through SIM 0 only.
  ASSERT_EQ(rescanSES(), 0);
  for (int s = 0; s < 2; ++s) {
    FruSpec back = sim(s);
    std::string path = file(s == 0 ? "back0.bin" : "back1.bin");
    ASSERT_EQ(saveFruFirmware(&back, path.c_str()), CLI_OK) << s;
    EXPECT_EQ(fileBytes(path), image) << "SIM " << s;
  }
}

// The largest image, sent by the console program in its own process, is
// read back here from the state it left: every byte of it, from both SIMs.
TEST_F(FirmwareRigTest, LargestImageFromTheConsoleIsReadBackInAnotherProcess) {
  std::vector<u8> image = simImage(kMaxImageTransfer, "0600");
  std::ofstream(file("big.img"), std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
  // KIV_RIG and KIV_EMU_STATE point the console program at this test's rig and state file, so its
  // download lands in the state read here; stdout and stderr both go to cli.out.
  std::string cmd = "KIV_RIG=" + file("rig.json") + " KIV_EMU_STATE=" + file("state.json") + " " + KIV_CLI_PATH +
                    " fwupdate jbod0.sim0 " + file("big.img") + " >" + file("cli.out") + " 2>&1";
  int status = std::system(cmd.c_str());
  std::ifstream out(file("cli.out"));
  std::string printed((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  // system() returns a wait status, so the exit code is decoded; the console output is shown on
  // failure.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
  EXPECT_NE(printed.find("Update jbod0.sim0 firmware is done."), std::string::npos) << printed;

  // The rescan picks up what the other process left in the state file.
  ASSERT_EQ(rescanSES(), 0);
  for (int s = 0; s < 2; ++s) {
    FruSpec back = sim(s);
    std::string path = file("back.bin");
    ASSERT_EQ(saveFruFirmware(&back, path.c_str()), CLI_OK) << s;
    EXPECT_TRUE(fileBytes(path) == image) << "SIM " << s;
  }
}

// A failed or short piece ends the read-back with 7 and none of its bytes;
// a size that READ BUFFER cannot reach, or no size at all, creates no file.
TEST_F(FirmwareRigTest, ReadBackFailures) {
  struct Case {
    const char* name;
    FaultKind kind;
    // With after 2, the header and the first 4096-byte piece pass and the second piece is hit,
    // which is why 4096 bytes are kept.
    int after;          // READ BUFFER commands that pass first
    bool fileCreated;
    size_t bytesKept;
  } cases[] = {
      {"header read fails", FaultKind::TransportFailure, 0, false, 0},
      {"second piece fails", FaultKind::TransportFailure, 2, true, 4096},
      {"second piece short", FaultKind::ShortTransfer, 2, true, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fault f = kiv::emu::makeFault("e.sim0", c.kind);
    f.opcode = OP_READ_BUFFER;
    f.after = c.after;
    // Set for every case; with ShortTransfer the hit piece delivers 100 bytes instead of 4096.
    f.bytes = 100;
    emu_->addFault(f);
    std::string path = file("fail.bin");
    // A file left by the previous case would make fileCreated meaningless.
    std::remove(path.c_str());
    FruSpec t = sim(0);
    EXPECT_EQ(saveFruFirmware(&t, path.c_str()), CLI_FILE_READ);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(in.good(), c.fileCreated);
    if (c.fileCreated) {
      EXPECT_EQ(fileBytes(path).size(), c.bytesKept);
    }
    // Faults are cleared so each case starts with only its own fault.
    emu_->clearFaults();
  }
}

TEST_F(FirmwareRigTest, SizeBeyondWhatReadBufferReachesCreatesNoFile) {
  std::vector<u8> image(300, 0);
  // 0x1000001 is one past 0xFFFFFF, the most a 24-bit offset or length field can hold.
  kiv::putLe32(&image[56], 0x1000001);
  std::ofstream(file("big.img"), std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
  FruSpec t = sim(1);
  ASSERT_EQ(updateFruFirmware(&t, file("big.img").c_str()), CLI_OK);
  EXPECT_EQ(saveFruFirmware(&t, file("big.bin").c_str()), CLI_FILE_READ);
  EXPECT_FALSE(std::ifstream(file("big.bin")).good());
}

TEST_F(FirmwareRigTest, ImageNamingSizeZeroGivesAnEmptyFile) {
  // An all-zero header names size 0 at byte 56, so the read-back succeeds with nothing to read.
  std::vector<u8> image(200, 0);
  std::ofstream(file("zero.img"), std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
  FruSpec t = sim(0);
  ASSERT_EQ(updateFruFirmware(&t, file("zero.img").c_str()), CLI_OK);
  ASSERT_EQ(saveFruFirmware(&t, file("zero.bin").c_str()), CLI_OK);
  EXPECT_TRUE(fileBytes(file("zero.bin")).empty());
}

TEST_F(FirmwareRigTest, ReadBackOfAnAbsentJbodOrSim) {
  // JBOD 5 does not exist, since the rig has one enclosure.
  FruSpec none{5, FRU_SIM, 0, 0, nullptr};
  EXPECT_EQ(saveFruFirmware(&none, file("x.bin").c_str()), CLI_NO_JBOD);
  // SIM 2 is past the two SIMs the enclosure has.
  FruSpec third = sim(2);
  EXPECT_EQ(saveFruFirmware(&third, file("x.bin").c_str()), CLI_NO_FRU);
  // Neither refusal creates the output file.
  EXPECT_FALSE(std::ifstream(file("x.bin")).good());
}

}  // namespace
