// Start-up and rescan of the core on the demo rig: every enclosure services
// device and disk the rig declares is found with its identity.
#include <cstdlib>
#include <string>

#include "core/discovery/startup.h"
#include "emu/emulator.h"
#include "emu/faults.h"
#include "emu/rig.h"
#include "tests/core/core_fixture.h"
#include "tests/discovery/rig_test_models.h"
#include "tests/emu/emu_fixture.h"

namespace {

using namespace coretest;
using kiv::emu::Emulator;

// Prints the value as 16 upper-case hex digits with leading zeros, e.g. 0x500a0b8c44a01000 gives
// "500A0B8C44A01000"; the buffer holds those 16 digits and the terminator.
std::string hex16(u64 v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(v));
  return text;
}

// Stores the 64-bit identifier most significant byte first, the byte order in which the tests
// compare SAS addresses and NAA fields with memcmp.
void naaBytes(u64 naa, u8 out[8]) { kiv::putBe64(out, naa); }

class DemoRigTest : public CoreTest {
 protected:
  // Each test starts from the demo rig file under KIV_SOURCE_DIR, with a fresh emulator state file
  // in the test's own directory.
  void SetUp() override {
    CoreTest::SetUp();
    const char* src = std::getenv("KIV_SOURCE_DIR");
    // Without KIV_SOURCE_DIR the rig path cannot be built, so SetUp stops here.
    ASSERT_NE(src, nullptr);
    rig_ = kiv::emu::loadRig(std::string(src) + "/rigs/demo.json");
    auto e = std::make_unique<Emulator>(rig_, dir_.file("state.json"));
    // The raw pointer is taken before the unique_ptr is moved into setBackend, because e is empty
    // after the move.
    emu_ = e.get();
    kiv::platform::setBackend(std::move(e));
    // Only two registration rows are installed, and the count is set to match them, so enclosures
    // are matched against the plv and yol test rows alone.
    g_product_init[0] = plvTestInit;
    g_product_init[1] = yolTestInit;
    g_product_init_count = 2;
  }
  JbodRecord* enclosure(const kiv::emu::EnclosureSpec& spec) {
    // Enclosures are keyed by their logical id in hex, so a negative id from the lookup becomes
    // nullptr.
    int id = getJbodIdBySerialNo(paddedKey(spec.logicalId).data());
    return id < 0 ? nullptr : g_jbod[id];
  }
  static std::string paddedKey(u64 logicalId) {
    // The 16 hex digits are padded with NULs (or cut) to kSerialLength, so the key has the same
    // fixed width as the serial field it is compared against.
    std::string key = hex16(logicalId);
    key.resize(kSerialLength, '\0');
    return key;
  }

  kiv::emu::test::TempDir dir_;  // the emulator's state, private to this test
  kiv::emu::Rig rig_;
  Emulator* emu_ = nullptr;
};

TEST_F(DemoRigTest, StartFindsEveryEnclosureAndDiskOfTheRig) {
  ASSERT_EQ(initSES(0), 0);

  // One JBOD per declared enclosure: neither a missing enclosure nor a duplicate is allowed.
  ASSERT_EQ(g_jbod_count, static_cast<int>(rig_.enclosures.size()));
  for (const auto& spec : rig_.enclosures) {
    JbodRecord* rec = enclosure(spec);
    ASSERT_NE(rec, nullptr) << spec.id;
    EXPECT_EQ(rec->scanMark, SCAN_SEEN) << spec.id;
    for (size_t s = 0; s < spec.sims.size(); ++s) {
      const JbodSim& sim = rec->sim[s];
      EXPECT_EQ(sim.state, SIM_PRESENT) << spec.sims[s].id;
      EXPECT_EQ(sim.devHandle.targetId, spec.sims[s].address.target) << spec.sims[s].id;
      // revisionText is read as exactly four characters, so it needs no terminator.
      EXPECT_EQ(std::string(sim.revisionText, 4), spec.sims[s].revision) << spec.sims[s].id;
      // Four revision characters plus a terminator.
      char rev[5];
      revisionToText(sim.inquiryRevision, rev);
      EXPECT_EQ(rev, spec.sims[s].revision) << spec.sims[s].id;
      u8 logicalId[8];
      naaBytes(spec.logicalId, logicalId);
      // Every SIM's block must report the enclosure's logical id, not the SIM's own SAS address,
      // as the enclosure address.
      EXPECT_EQ(std::memcmp(blockOf(rec, static_cast<int>(s))->enclosure.sasAddress, logicalId, 8), 0);
    }
  }

  // One g_diskDev entry per path of each disk, named by the NAA of its target port.
  size_t paths = 0;
  for (const auto& spec : rig_.disks) {
    for (const auto& path : spec.paths) {
      ++paths;
      u8 naa[8];
      naaBytes(path.sasAddress, naa);
      const DiskRecord* d = nullptr;
      // A linear search by NAA; if several entries matched, the last one would be checked.
      for (int i = 0; i < g_diskDev_count; ++i)
        if (std::memcmp(g_diskDev[i].NAA, naa, 8) == 0) d = &g_diskDev[i];
      ASSERT_NE(d, nullptr) << spec.id << " at " << hex16(path.sasAddress);
      EXPECT_EQ(d->serial, spec.serial) << spec.id;
      // lastLba is the highest block number, so a disk of 1000 blocks reports 999.
      EXPECT_EQ(d->lastLba, spec.blocks - 1) << spec.id;
      EXPECT_EQ(d->blockLength, spec.blockLength) << spec.id;
      // A disk declared without a vendor is not checked for one.
      if (!spec.vendor.empty()) {
        EXPECT_EQ(d->vendor, spec.vendor) << spec.id;
      }
      // Only the first 16 characters of the rig's product name are expected, the length the record
      // holds.
      EXPECT_EQ(std::string(d->product), spec.product.substr(0, 16)) << spec.id;
      // A path with a physical drive number is reached through a disk object, so its handle
      // carries target 0 instead of the path's target.
      if (path.physicalDrive >= 0) {
        EXPECT_EQ(d->devHandle.targetId, 0u) << spec.id << " is reached through its disk object";
      } else {
        EXPECT_EQ(d->devHandle.targetId, path.address.target) << spec.id;
      }
    }
  }
  // Together with the per-path search, this rules out any entry that matches no path.
  EXPECT_EQ(g_diskDev_count, static_cast<int>(paths));
}

TEST_F(DemoRigTest, RescanMarksAVanishedEnclosureLostUntilItComesBack) {
  ASSERT_EQ(initSES(0), 0);
  // Relies on the demo rig listing plv first and yol second.
  const auto& yol = rig_.enclosures[1];
  const auto& plv = rig_.enclosures[0];
  int yolIndex = getJbodIdBySerialNo(paddedKey(yol.logicalId).data());
  ASSERT_GE(yolIndex, 0);
  // Every SIM of yol vanishing removes the whole enclosure from the bus, not just one path.
  for (const auto& sim : yol.sims) emu_->addFault(kiv::emu::makeFault(sim.id, kiv::emu::FaultKind::Vanish));
  EXPECT_EQ(rescanDevices(), 1);

  ASSERT_EQ(rescanSES(), 0);
  // A lost enclosure keeps its table entry, so the count does not drop.
  EXPECT_EQ(g_jbod_count, 2);
  JbodRecord* gone = g_jbod[yolIndex];
  EXPECT_EQ(gone->scanMark, SCAN_LOST);
  EXPECT_EQ(gone->sim[0].state, SIM_ABSENT);
  EXPECT_EQ(gone->sim[1].state, SIM_ABSENT);
  // prevState keeps the state from before the rescan, so a change from present to absent can be
  // seen.
  EXPECT_EQ(gone->sim[0].prevState, SIM_PRESENT);
  JbodRecord* kept = enclosure(plv);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->scanMark, SCAN_SEEN);
  EXPECT_EQ(kept->sim[0].state, SIM_PRESENT);
  EXPECT_EQ(kept->sim[1].state, SIM_PRESENT);

  // Closing and scanning again must not drop or reset the lost record.
  closeSES();
  ASSERT_EQ(rescanSES(), 0);
  EXPECT_EQ(g_jbod[yolIndex]->scanMark, SCAN_LOST);

  // Back again: found under its old number.
  for (const auto& sim : yol.sims) emu_->addFault(kiv::emu::makeFault(sim.id, kiv::emu::FaultKind::Appear));
  EXPECT_EQ(rescanDevices(), 1);
  ASSERT_EQ(rescanSES(), 0);
  EXPECT_EQ(g_jbod_count, 2);
  // The returning enclosure is matched to its old entry by its key, not given a new number.
  EXPECT_EQ(getJbodIdBySerialNo(paddedKey(yol.logicalId).data()), yolIndex) << "numbers stay";
  EXPECT_EQ(g_jbod[yolIndex]->scanMark, SCAN_SEEN);
  EXPECT_EQ(g_jbod[yolIndex]->sim[0].state, SIM_PRESENT);
  EXPECT_EQ(g_jbod[yolIndex]->sim[1].state, SIM_PRESENT);
}

}  // namespace
