// Start-up on a rig with an Adaptec adapter and a MegaRAID controller: what
// discovery records for devices behind a controller and on an OS port, the
// transport of each command, and SATA firmware pieces through both layers.
#include <cstdlib>
#include <string>

#include "core/discovery/startup.h"
#include "core/send/scsi_commands.h"
#include "emu/emulator.h"
#include "emu/rig.h"
#include "models/status_block.h"
#include "tests/core/core_fixture.h"
#include "tests/emu/emu_fixture.h"

namespace {

using namespace coretest;
using kiv::emu::Emulator;


class RaidRigTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    const char* src = std::getenv("KIV_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    rig_ = kiv::emu::loadRig(std::string(src) + "/rigs/raid.json");
    auto e = std::make_unique<Emulator>(rig_, dir_.file("state.json"));
    emu_ = e.get();
    kiv::platform::setBackend(std::move(e));
    // The program's own drivers: they keep an enclosure recorded through the
    // controller when its SIM is seen again on an OS port.
    useProgramRegistration();
  }
  void TearDown() override {
    stop();
    CoreTest::TearDown();
  }
  // Releases the controllers and the drivers' own blocks, empties the tables.
  void stop() {
    uninitLsiStoreLib();
    releaseStorLibInstance();
    for (int i = 0; i < g_jbod_count; ++i)
      for (JbodSim& sim : g_jbod[i]->sim) {
        delete sim.status;
        sim.status = nullptr;
      }
    resetCore();
  }
  // Enclosures are keyed by the midplane serial of their String In page.
  JbodRecord* enclosure(const std::string& id) {
    for (const auto& e : rig_.enclosures)
      for (int i = 0; e.id == id && i < g_jbod_count; ++i)
        if (std::string(g_jbod[i]->serialNo) == e.serial) return g_jbod[i];
    return nullptr;
  }
  // The records of a disk, found by the SAS address of its port (the one
  // port it shows both the adapter and the OS).
  std::vector<const DiskRecord*> records(const std::string& id) {
    std::vector<const DiskRecord*> out;
    for (const auto& d : rig_.disks) {
      if (d.id != id) continue;
      u8 naa[8];
      kiv::putBe64(naa, d.paths[0].sasAddress);
      for (int i = 0; i < g_diskDev_count; ++i)
        if (std::memcmp(g_diskDev[i].NAA, naa, 8) == 0) out.push_back(&g_diskDev[i]);
    }
    return out;
  }
  const DiskRecord* disk(const std::string& id) {
    auto list = records(id);
    return list.empty() ? nullptr : list[0];
  }
  // Commands of one device by the path they took.
  int commands(const std::string& device, const std::string& viaPrefix) {
    int n = 0;
    for (const auto& e : emu_->commandLog())
      n += e.operation.empty() && e.device == device && e.via.rfind(viaPrefix, 0) == 0;
    return n;
  }

  kiv::emu::test::TempDir dir_;
  kiv::emu::Rig rig_;
  Emulator* emu_ = nullptr;
};

TEST_F(RaidRigTest, EveryEnclosureOnceThroughItsController) {
  ASSERT_EQ(initSES(0), 0);
  EXPECT_EQ(gIsAdaptecRAIDCard, 1);
  EXPECT_EQ(g_lsi_loaded, 1);
  ASSERT_EQ(g_jbod_count, 2);

  JbodRecord* arc = enclosure("arcbox");
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->index, 0u);  // the Adaptec pass comes first
  for (const JbodSim& sim : arc->sim) {
    EXPECT_EQ(sim.state, SIM_PRESENT);
    EXPECT_EQ(sim.devHandle.handleType, u32(HANDLE_TYPE_ADAPTEC_SDK));
    EXPECT_EQ(sim.devHandle.onRaidCard, 1);
  }
  // The SIM seen again on the OS port is identified and left to the adapter.
  EXPECT_EQ(commands("arcbox.sim0", "scsi0"), 3);  // INQUIRY, configuration and String In pages
  JbodRecord* mr = enclosure("mrbox");
  ASSERT_NE(mr, nullptr);
  EXPECT_EQ(mr->sim[0].devHandle.handleType, u32(HANDLE_TYPE_LSI_STORELIB));
  EXPECT_EQ(mr->sim[0].devHandle.handle, 17u);
  EXPECT_EQ(mr->sim[0].devHandle.pathId, 0u);
  // Its other SIM, on the OS port, joins the same record.
  EXPECT_EQ(mr->sim[1].state, SIM_PRESENT);
  EXPECT_EQ(mr->sim[1].devHandle.handleType, u32(HANDLE_TYPE_OS));

  // The disk on the adapter and on an OS port is one record, reached through the adapter.
  EXPECT_EQ(records("d0").size(), 1u);
  ASSERT_NE(disk("d0"), nullptr);
  EXPECT_EQ(disk("d0")->devHandle.handleType, u32(HANDLE_TYPE_ADAPTEC_SDK));
  ASSERT_NE(disk("d1"), nullptr);
  EXPECT_EQ(disk("d1")->devHandle.handleType, u32(HANDLE_TYPE_LSI_STORELIB));
  EXPECT_EQ(disk("d1")->devHandle.handle, 18u);
  // The tape on the controller is never addressed.
  for (const auto& e : emu_->commandLog()) EXPECT_EQ(e.via.find("dev30"), std::string::npos);
}

TEST_F(RaidRigTest, AdapterEventAsksForARescan) {
  std::string out = captured(0, [] { initSES(0); });
  EXPECT_EQ(out, "Rescan is needed...!\nRescan adapter...Done\n");
  int rescans = 0;
  for (const auto& e : emu_->commandLog()) rescans += e.operation.rfind("syncRescan", 0) == 0;
  EXPECT_EQ(rescans, 1);
  // Handed over once: the next rescan finds nothing to do.
  out = captured(0, [] { rescanSES(); });
  EXPECT_EQ(out, "");
}

// Device faults behind a controller: BUSY is sent again (inside the Adaptec
// layer, by SendDeviceCommand for StoreLib), a transport failure loses the SIM.
TEST_F(RaidRigTest, DeviceFaultsBehindControllers) {
  struct Case {
    const char* sim;
    kiv::emu::FaultKind kind;
    int count;
    int inquiries;  // standard INQUIRY commands the SIM received
    bool found;
  } cases[] = {{"arcbox.sim1", kiv::emu::FaultKind::Busy, 2, 3, true},
               {"mrbox.sim0", kiv::emu::FaultKind::Busy, 2, 3, true},
               {"mrbox.sim0", kiv::emu::FaultKind::TransportFailure, 1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sim);
    emu_->reset();
    kiv::emu::Fault f = kiv::emu::makeFault(c.sim, c.kind);
    f.count = c.count;
    f.opcode = 0x12;
    emu_->addFault(f);
    ASSERT_EQ(initSES(0), 0);
    int inquiries = 0;
    for (const auto& e : emu_->commandLog())
      inquiries += e.device == c.sim && e.via.find("scsi") == std::string::npos && e.cdb.size() == 6 &&
                   e.cdb[0] == 0x12 && e.cdb[1] == 0;
    EXPECT_EQ(inquiries, c.inquiries);
    JbodRecord* rec = enclosure(std::string(c.sim).substr(0, std::string(c.sim).find('.')));
    ASSERT_NE(rec, nullptr);
    int simIndex = c.sim[std::string(c.sim).size() - 1] - '0';
    EXPECT_EQ(rec->sim[simIndex].state == SIM_PRESENT, c.found);
    stop();
  }
}

// Firmware pieces with CK_COND to SATA disks behind either controller: the
// register answer counts as taken.
TEST_F(RaidRigTest, SataFirmwarePiecesThroughBothControllers) {
  ASSERT_EQ(initSES(0), 0);
  std::vector<u8> image(3 * kSatMicrocodePiece, 0x5A);
  for (const char* id : {"d1", "d2"}) {
    SCOPED_TRACE(id);
    const DiskRecord* d = disk(id);
    ASSERT_NE(d, nullptr);
    DeviceHandle dh = d->devHandle;
    u32 total = u32(image.size());
    EXPECT_EQ(sendSATDownloadMicrocodeCommand2(&dh, 0, image.data(), &total), SEND_OK);
    auto state = emu_->targetState(id);
    EXPECT_EQ(state["ataMicrocode"]["pieces"], 3);
    EXPECT_EQ(state["ataMicrocode"]["received"], image.size());
  }
}

// A firmware piece the disk rejects (ERR in the returned status) fails.
TEST_F(RaidRigTest, RejectedSataPieceFails) {
  ASSERT_EQ(initSES(0), 0);
  kiv::emu::Fault f = kiv::emu::makeFault("d2", kiv::emu::FaultKind::CheckCondition);
  f.sense = {0x70, 0, 0x0B, 0x04, 0x51, 0xA0, 0, 10, 0, 0, 0, 0, 0x00, 0x1D};
  f.opcode = 0x85;
  emu_->addFault(f);
  DeviceHandle dh = disk("d2")->devHandle;
  std::vector<u8> image(kSatMicrocodePiece, 0x5A);
  u32 total = u32(image.size());
  EXPECT_NE(sendSATDownloadMicrocodeCommand2(&dh, 0, image.data(), &total), SEND_OK);
}

}  // namespace
