// The emulator's RAID controllers: the rig keys, what the controllers list,
// their faults, and the ATA register answer of a SATA firmware piece.
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "emu_fixture.h"
#include "emulator.h"

namespace kiv::emu::test {
namespace {

using nlohmann::json;

std::string raidRigText() {
  // Without KIV_SOURCE_DIR the path is relative to the working directory. A missing file yields an
  // empty string.
  const char* src = std::getenv("KIV_SOURCE_DIR");
  std::ifstream in(std::string(src ? src : ".") + "/rigs/raid.json");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds an Emulator straight from the RAID rig, with no platform install, and keeps its RAID
// view; the state goes to state.json in the temporary directory.
class RaidViewTest : public testing::Test {
 protected:
  void SetUp() override {
    emu_ = std::make_unique<Emulator>(parseRig(raidRigText(), "raid.json"), dir_.file("state.json"));
    view_ = emu_->raidView();
    ASSERT_NE(view_, nullptr);
  }
  TempDir dir_;
  std::unique_ptr<Emulator> emu_;
  platform::RaidView* view_ = nullptr;
};

TEST_F(RaidViewTest, ControllersListWhatStandsBehindThem) {
  auto adaptec = view_->adaptecDevices();
  // The SIMs come first (enclosure set, device 5) and then the disks (device 10 onward).
  ASSERT_EQ(adaptec.size(), 4u);  // two SIMs, two disks
  EXPECT_TRUE(adaptec[0].enclosure);
  EXPECT_EQ(adaptec[0].address.device, 5u);
  EXPECT_FALSE(adaptec[2].enclosure);
  EXPECT_EQ(adaptec[2].address.device, 10u);
  u32 count = 0;
  // Zero means success; the count is returned through the reference argument.
  EXPECT_EQ(view_->adaptecControllerCount(count), 0);
  EXPECT_EQ(count, 1u);

  std::vector<KivMrDevice> pds;
  u32 claimed = 0;
  // Controller 0 lists three devices and claims three. Controller 1 does not exist, so its call
  // returns non-zero.
  ASSERT_EQ(view_->mrDeviceList(0, pds, claimed), 0);
  ASSERT_EQ(pds.size(), 3u);
  EXPECT_EQ(claimed, 3u);
  EXPECT_EQ(pds[0].deviceId, 17);
  EXPECT_EQ(pds[0].type, 0x0D);
  EXPECT_EQ(pds[1].deviceId, 18);
  EXPECT_EQ(pds[1].type, 0x00);
  EXPECT_EQ(pds[2].deviceId, 30);
  EXPECT_EQ(pds[2].type, 0x01);
  EXPECT_NE(view_->mrDeviceList(1, pds, claimed), 0);
}

TEST_F(RaidViewTest, EventsAreHandedOverOnce) {
  std::vector<platform::RaidEvent> events;
  int api = 0;
  ASSERT_EQ(view_->adaptecEvents(0, events, api), 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 0x2000u);
  EXPECT_EQ(events[0].subtype, 0x18u);
  // The first call drained the one event, so the second returns an empty list.
  ASSERT_EQ(view_->adaptecEvents(0, events, api), 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(RaidViewTest, ControllerFaultsLastTheirCount) {
  Fault f = makeFault("arc0", FaultKind::SdkRescanBusy);
  // A count of 2 makes exactly two rescans busy; the third one succeeds.
  f.count = 2;
  emu_->addFault(f);
  EXPECT_EQ(view_->adaptecRescan(0), platform::kAdaptecBusy);
  EXPECT_EQ(view_->adaptecRescan(0), platform::kAdaptecBusy);
  EXPECT_EQ(view_->adaptecRescan(0), 0);
  emu_->addFault(makeFault("mr0", FaultKind::SlPdlistOvercount));
  std::vector<KivMrDevice> pds;
  u32 claimed = 0;
  ASSERT_EQ(view_->mrDeviceList(0, pds, claimed), 0);
  // The overcount fault inflates only the claimed count to 300; the list itself still has 3
  // entries.
  EXPECT_EQ(claimed, 300u);
  EXPECT_EQ(pds.size(), 3u);
  int rescans = 0;
  // rfind(..., 0) == 0 tests for the "syncRescan" prefix. All 3 rescans are logged, the two busy
  // ones included.
  for (const auto& e : emu_->commandLog()) rescans += e.device == "arc0" && e.operation.rfind("syncRescan", 0) == 0;
  EXPECT_EQ(rescans, 3);
}

// A SATA disk's count of pieces at its top stays there: the state saved
// with it is taken by the next process, without a warning.
TEST_F(RaidViewTest, APieceCountAtItsTopStaysThere) {
  // Byte 6 gives the piece length in 512-byte units; here 1 unit matches the 512-byte piece.
  u8 cdb[16] = {0x85, 0x0B, 0x02, 0, 0x07, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0x92, 0};
  std::vector<u8> piece(512, 0x5A);
  auto send = [&](Emulator& emu) {
    return emu.execute(*emu.findTarget("d2"), 0, cdb, 16, SCSI_IOCTL_DATA_OUT, piece.data(), 512).status;
  };
  ASSERT_EQ(send(*emu_), 0);
  // Destroying the emulator writes its state file, which the next lines edit before new emulators
  // load it.
  emu_.reset();
  json file = json::parse(std::ifstream(dir_.file("state.json")));
  file["state"]["targets"]["d2"]["ataMicrocode"]["pieces"] = UINT64_MAX;
  std::ofstream(dir_.file("state.json")) << file.dump();
  testing::internal::CaptureStderr();
  // Two fresh emulators stand for two processes. Each loads the saturated count, takes a piece,
  // and leaves the count at UINT64_MAX without writing to stderr.
  for (int process = 0; process < 2; ++process) {
    Emulator emu(parseRig(raidRigText(), "raid.json"), dir_.file("state.json"));
    EXPECT_EQ(send(emu), 0);
    EXPECT_EQ(emu.targetState("d2")["ataMicrocode"]["pieces"], UINT64_MAX);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// DOWNLOAD MICROCODE with CK_COND: RECOVERED ERROR, 00/1D, the registers in
// fixed-format sense; a piece shorter than its count is aborted.
TEST_F(RaidViewTest, SataFirmwarePieceAnswersWithItsRegisters) {
  const Target* d2 = emu_->findTarget("d2");
  ASSERT_NE(d2, nullptr);
  u8 cdb[16] = {0x85, 0x0B, 0x22, 0, 0x07, 0, 8, 0, 0, 0, 0, 0, 0, 0xA0, 0x92, 0};
  std::vector<u8> piece(8 * 512, 0x5A);
  // Count 8 with 8 * 512 = 4096 bytes is a complete piece, so every byte is recorded as received.
  Outcome taken = emu_->execute(*d2, 0, cdb, 16, SCSI_IOCTL_DATA_OUT, piece.data(), u32(piece.size()));
  EXPECT_EQ(taken.status, 0x02);
  std::vector<u8> expect = {0x70, 0, 0x01, 0x00, 0x50, 0xA0, 8, 10, 0, 0, 0, 0, 0x00, 0x1D, 0, 0, 0, 0};
  EXPECT_EQ(taken.sense, expect);
  EXPECT_EQ(emu_->targetState("d2")["ataMicrocode"]["received"], piece.size());

  // The same count of 8 with only 512 bytes is shorter than the count, so the ATA command is
  // aborted.
  Outcome aborted = emu_->execute(*d2, 0, cdb, 16, SCSI_IOCTL_DATA_OUT, piece.data(), 512);
  ASSERT_GE(aborted.sense.size(), 14u);
  EXPECT_EQ(aborted.sense[2], 0x0B);
  EXPECT_EQ(aborted.sense[3], 0x04);  // ABRT
  EXPECT_EQ(aborted.sense[4], 0x51);  // ERR
}

TEST_F(RaidViewTest, BadControllerPlacesNameTheKey) {
  // Each case applies a JSON Patch to the RAID rig, and parseRig must throw a RigError whose
  // message contains the given text. In the last case the new controller's id clashes with a disk
  // id, and the error names the disk's key.
  struct Case {
    const char* change;
    const char* message;
  } cases[] = {
      {R"([{"op":"replace","path":"/enclosures/0/sims/1/controller","value":"nope"}])",
       "enclosures[0].sims[1].controller: no controller nope"},
      {R"([{"op":"replace","path":"/disks/0/paths/0/device","value":5}])",
       "disks[0].paths[0]: place behind arc0 already used by arcbox.sim0"},
      {R"([{"op":"add","path":"/disks/1/paths/0/channel","value":1}])", "disks[1].paths[0].channel: does not apply here"},
      {R"([{"op":"replace","path":"/controllers/0/kind","value":"hba"}])", "controllers[0].kind: must be one of"},
      {R"([{"op":"add","path":"/controllers/-","value":{"id":"d0","kind":"megaraid"}}])",
       "disks[0].id: duplicate id d0"},
  };
  for (const auto& c : cases) {
    // The patched rig is turned back into text so parseRig sees it as it would see a file.
    std::string text = json::parse(raidRigText()).patch(json::parse(c.change)).dump();
    try {
      parseRig(text, "rig.json");
      ADD_FAILURE() << "accepted: " << c.change;
    } catch (const RigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kiv::emu::test
