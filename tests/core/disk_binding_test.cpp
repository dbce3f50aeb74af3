// Binding of found disks to enclosure slots by NAA, and the single-FRU and
// whole-JBOD refresh that must keep those bindings.
#include <string>

#include "core/fru/defaults.h"
#include "core_fixture.h"

namespace {

using namespace coretest;

// Three distinct 8-byte NAA identifiers. Each one fills an enclosure slot entry and also a disk's
// identification page, so a disk binds only to a slot that lists the same bytes.
constexpr u8 kNaaA[8] = {0x50, 0x00, 0xc5, 0x00, 0x0a, 0x0a, 0x0a, 0x0a};
constexpr u8 kNaaB[8] = {0x50, 0x00, 0xc5, 0x00, 0x0b, 0x0b, 0x0b, 0x0b};
constexpr u8 kNaaC[8] = {0x50, 0x00, 0xc5, 0x00, 0x0c, 0x0c, 0x0c, 0x0c};

// Copies the 8 identifier bytes into the std::array form that EnclosureScript::slots holds.
std::array<u8, 8> slot(const u8 (&bytes)[8]) {
  std::array<u8, 8> a;
  std::memcpy(a.data(), bytes, 8);
  return a;
}

// Builds the scripted answers of one disk: an identification page with a single NAA designator,
// and a serial page. A bound slot's record later reports that serial.
DiskScript disk(const u8 (&id)[8], const char* serial) {
  DiskScript d;
  d.identification = vpd83(0, {naaDescriptor(id)});
  d.serial = vpd80(serial);
  return d;
}

// A slot counts as bound only while its DISK_BOUND flag is set. Binding does not hinge on a
// non-zero handle.
bool bound(const DiskRecord& r) { return (r.flags & DISK_BOUND) != 0; }

class DiskBindingTest : public CoreTest {
 protected:
  // g_storlib_scanning is a global that one test sets to 1. It is cleared here so it cannot change
  // how later tests match disks.
  void TearDown() override {
    g_storlib_scanning = 0;
    CoreTest::TearDown();
  }
  // Port n lists an enclosure services device at target 1 and disks from target 5 on.
  std::shared_ptr<ScriptedDevice> shelfPort(int n, const EnclosureScript& e,
                                            const std::vector<DiskScript>& disks) {
    // The enclosure is listed with the 0x0D flag and its answers are queued first. Disk i then
    // takes target 5 + i, so two disks sit at targets 5 and 6.
    auto p = port(n);
    p->portDevices.push_back(portDevice(0, 1, false, 0x0D));
    queueEnclosure(*p, e);
    for (size_t i = 0; i < disks.size(); ++i) {
      p->portDevices.push_back(portDevice(0, static_cast<u8>(5 + i)));
      queueDisk(*p, disks[i]);
    }
    return p;
  }
  // One discovery pass: open every handle, then read the enclosures. After it, the slot of each
  // disk that was found is bound.
  void pass() {
    scanAllHandles();
    updateSES();
  }
  // One enclosure on port 0 whose slots 0 and 1 hold disks A and B.
  std::shared_ptr<ScriptedDevice> oneShelf() {
    // Slot index follows the list order, so slot 0 expects disk A and slot 1 expects disk B.
    EnclosureScript e;
    e.slots = {slot(kNaaA), slot(kNaaB)};
    auto p = shelfPort(0, e, {disk(kNaaA, "DISK-A"), disk(kNaaB, "DISK-B")});
    pass();
    return p;
  }
  // Returns a reference, not a copy, so tests can change the flags of the stored slot record
  // directly.
  DiskRecord& slotOf(int jbod, int sim, int d) { return blockOf(g_jbod[jbod], sim)->disks[d]; }
};

TEST_F(DiskBindingTest, DiskSeenThroughTwoPathsBindsTheSlotOfEachSim) {
  // Both enclosures keep the default logical id and differ only in sim. They therefore merge into
  // one JBOD with two SIM blocks, and the disk is recorded once per path (count 2).
  EnclosureScript e0, e1;
  e0.slots = e1.slots = {slot(kNaaA)};
  e1.sim = 1;
  shelfPort(0, e0, {disk(kNaaA, "DISK-A")});
  shelfPort(1, e1, {disk(kNaaA, "DISK-A")});
  pass();
  ASSERT_EQ(g_jbod_count, 1);
  ASSERT_EQ(g_diskDev_count, 2);
  const DiskRecord& viaSim0 = slotOf(0, 0, 0);
  const DiskRecord& viaSim1 = slotOf(0, 1, 0);
  ASSERT_TRUE(bound(viaSim0));
  ASSERT_TRUE(bound(viaSim1));
  // Each SIM's slot holds the handle of the disk record found through its own port, not one shared
  // handle.
  EXPECT_EQ(viaSim0.devHandle.handle, g_diskDev[0].devHandle.handle);
  EXPECT_EQ(viaSim1.devHandle.handle, g_diskDev[1].devHandle.handle);
  EXPECT_NE(viaSim0.devHandle.handle, viaSim1.devHandle.handle) << "one path each";
  EXPECT_STREQ(viaSim1.serial, "DISK-A");
}

TEST_F(DiskBindingTest, NaaListedByTwoEnclosuresBindsTheFirst) {
  EnclosureScript first, second;
  // A different logical id makes the second enclosure a separate JBOD. Both list B in slot 0 and A
  // in slot 1.
  second.logicalId[7] = 2;
  first.slots = second.slots = {slot(kNaaB), slot(kNaaA)};
  auto p = shelfPort(0, first, {});
  p->portDevices.push_back(portDevice(0, 2, false, 0x0D));
  queueEnclosure(*p, second);
  p->portDevices.push_back(portDevice(0, 5));
  queueDisk(*p, disk(kNaaA, "DISK-A"));
  pass();
  ASSERT_EQ(g_jbod_count, 2);
  // Only JBOD 0, the enclosure met first, binds disk A in slot 1. The same NAA in JBOD 1 stays
  // unbound.
  EXPECT_TRUE(bound(slotOf(0, 0, 1)));
  EXPECT_FALSE(bound(slotOf(1, 0, 1)));
  EXPECT_FALSE(bound(slotOf(0, 0, 0))) << "disk B was never found";
}

TEST_F(DiskBindingTest, EnclosuresBehindTheRaidCardAreLeftToTheAdaptecPass) {
  oneShelf();
  DiskRecord& s = slotOf(0, 0, 0);
  ASSERT_TRUE(bound(s));
  // As a new pass would find it: the slot unbound, the disk pending.
  s.flags &= static_cast<u8>(~DISK_BOUND);
  // Bit 1 of the disk table's flags marks the disk as still waiting for a slot. It must stay set
  // while matching is skipped.
  g_diskDev[0].flags |= 1;
  g_jbod[0]->sim[0].devHandle.onRaidCard = 1;
  // While the SIM is on the RAID card and the Adaptec pass is off, matchAllDisks only prints the
  // JBOD index at level 3 and leaves both the slot and the disk untouched.
  std::string out = captured(3, [] { matchAllDisks(); });
  EXPECT_NE(out.find("Pass devices on RAID: jbod_i:0\n"), std::string::npos);
  EXPECT_FALSE(bound(s));
  EXPECT_EQ(g_diskDev[0].flags & 1, 1);

  g_storlib_scanning = 1;  // the Adaptec pass matches its own enclosures
  matchAllDisks();
  EXPECT_TRUE(bound(s));
}

TEST_F(DiskBindingTest, RefreshedSimKeepsTheBindingsOfSlotsWhoseNaaStayed) {
  auto p = oneShelf();
  const DeviceHandle before = slotOf(0, 0, 0).devHandle;
  ASSERT_TRUE(bound(slotOf(0, 0, 1)));
  EnclosureScript changed;
  // Slot 0 keeps NAA A. Slot 1 now lists C, and no disk with C was found.
  changed.slots = {slot(kNaaA), slot(kNaaC)};  // slot 1 now holds another disk
  queueEnclosure(*p, changed);
  // A SIM refresh returns 1 on success. testUpdateCalls counts enclosure reads: one from the pass,
  // one from this refresh.
  EXPECT_EQ(refreshFru(g_jbod[0], 0, FRU_SIM, 0), 1);
  EXPECT_EQ(testUpdateCalls, 2) << "the SIM's pages were read again";
  const DiskRecord& kept = slotOf(0, 0, 0);
  EXPECT_TRUE(bound(kept));
  EXPECT_EQ(kept.devHandle.handle, before.handle);
  EXPECT_EQ(kept.devHandle.targetId, before.targetId);
  EXPECT_STREQ(kept.serial, "DISK-A");
  EXPECT_FALSE(bound(slotOf(0, 0, 1))) << "a slot with another NAA starts unbound";
}

TEST_F(DiskBindingTest, RefreshedDiskRebindsWithoutGrowingTheDiskTable) {
  auto p = oneShelf();
  ASSERT_EQ(g_diskDev_count, 2);
  // Fresh disk answers are queued for every refresh, because each refresh reads the disk again.
  for (int i = 0; i < 3; ++i) {
    queueDisk(*p, disk(kNaaB, "DISK-B"));
    EXPECT_EQ(refreshFru(g_jbod[0], 0, FRU_DISK, 1), 1);
    // The count stays 1 after every one of the three refreshes, so repeated refreshes do not
    // append records.
    EXPECT_EQ(g_diskDev_count, 1) << "refresh " << i;
    EXPECT_TRUE(bound(slotOf(0, 0, 1)));
  }
  EXPECT_EQ(p->log.back().cdb[0], 0x12) << "the disk's NAA was asked last";
}

TEST_F(DiskBindingTest, RefreshNeverSendsThroughAZeroHandle) {
  auto p = oneShelf();
  size_t before = p->log.size();
  // Slot 2 does not exist in a two-slot shelf, SIM 1 was never found, FRU_FAN is not refreshable,
  // and a null JBOD is refused. Each of these returns 0. SIM 1's disk 0 has no record, so it
  // returns 1 with nothing sent.
  EXPECT_EQ(refreshFru(g_jbod[0], 0, FRU_DISK, 2), 0) << "an unbound slot";
  EXPECT_EQ(refreshFru(g_jbod[0], 1, FRU_SIM, 1), 0) << "a SIM never found";
  EXPECT_EQ(refreshFru(g_jbod[0], 1, FRU_DISK, 0), 1) << "no record: nothing to do";
  EXPECT_EQ(refreshFru(g_jbod[0], 0, FRU_FAN, 0), 0);
  EXPECT_EQ(refreshFru(nullptr, 0, FRU_SIM, 0), 0);
  // An unchanged log proves none of these calls sent a command through a zero handle.
  EXPECT_EQ(p->log.size(), before);
  EXPECT_EQ(g_diskDev_count, 2) << "the disk table is left alone";
}

TEST_F(DiskBindingTest, JbodRefreshReadsTheSimAndItsBoundDisksOnly) {
  auto p = oneShelf();
  EnclosureScript e;
  e.slots = {slot(kNaaA), slot(kNaaB)};
  queueEnclosure(*p, e);
  queueDisk(*p, disk(kNaaA, "DISK-A"));
  queueDisk(*p, disk(kNaaB, "DISK-B"));
  size_t before = p->log.size();
  // The JBOD refresh reads the SIM once, then each bound disk: 2 + 2 × 5 = 12 commands. It
  // consumes exactly the queued answers and returns 0.
  EXPECT_EQ(refreshJbod(g_jbod[0]), 0);
  EXPECT_EQ(testUpdateCalls, 2);
  EXPECT_EQ(p->log.size() - before, 2u + 2 * 5u) << "enclosure: 2 commands, each disk 5";
  EXPECT_TRUE(p->answers.empty());
  EXPECT_TRUE(bound(slotOf(0, 0, 0)));
  EXPECT_TRUE(bound(slotOf(0, 0, 1)));
  EXPECT_EQ(g_diskDev_count, 1);
  // A null JBOD is accepted and returns 0.
  EXPECT_EQ(refreshJbod(nullptr), 0);
}

}  // namespace
