/*
 * Tests of device discovery: scanning OS handles, the enclosure pass in updateSES, and the
 * enclosure, disk and host-port tables these fill, the note of unidentified devices, the warning
 * for full tables, the inquiry-data decoder and revision text. DiscoveryTest builds on CoreTest.
 * Each test scripts ports and PhysicalDrives with queued answers, which are served in the order
 * the code under test sends its commands. It then runs a pass, or calls updateSCSIDev directly,
 * and checks the global tables. Tests that loop over cases call freshRig first, so records from
 * one case never reach the next.
 */
#include <string>

#include "core_fixture.h"

namespace {

using namespace coretest;

// Two NAA identifiers that differ only in their last four bytes, used both as disk designators and
// as the NAA entries of enclosure slots.
constexpr u8 kNaaA[8] = {0x50, 0x00, 0xc5, 0x00, 0x11, 0x22, 0x33, 0x44};
constexpr u8 kNaaB[8] = {0x50, 0x00, 0xc5, 0x00, 0x55, 0x66, 0x77, 0x88};

// Copies the eight bytes into the std::array form that EnclosureScript slots take.
std::array<u8, 8> naa(const u8 (&bytes)[8]) {
  std::array<u8, 8> a;
  std::memcpy(a.data(), bytes, 8);
  return a;
}

// A disk script whose VPD 0x83 page holds a single NAA descriptor for id; every other answer keeps
// the DiskScript defaults.
DiskScript diskWith(const u8 (&id)[8]) {
  DiskScript d;
  d.identification = vpd83(0, {naaDescriptor(id)});
  return d;
}

class DiscoveryTest : public CoreTest {
 protected:
  // A full discovery pass: handles are scanned first so g_handle_table is filled before updateSES
  // examines what they reach.
  void pass() {
    scanAllHandles();
    updateSES();
  }
  // A port listing the given devices.
  std::shared_ptr<ScriptedDevice> portWith(int n, std::vector<PortDevice> devices) {
    auto p = port(n);
    p->portDevices = std::move(devices);
    return p;
  }
  // Builds the enclosure's expected serial: each logical-id byte becomes two uppercase hex digits,
  // e.g. 0x50 0x00 0xC5 gives "5000C5…", 16 characters in all. Each snprintf of size 3 writes a
  // NUL that the next iteration overwrites.
  std::string keyOf(const EnclosureScript& e) {
    char key[17] = {};
    for (int i = 0; i < 8; ++i) std::snprintf(key + 2 * i, 3, "%02X", e.logicalId[i]);
    return key;
  }
};

TEST_F(DiscoveryTest, EnclosureServicesDeviceGoesToItsModelRow) {
  EnclosureScript e;
  // Device type 0x0D is an enclosure services device; target 2 on path 0.
  auto p = portWith(0, {portDevice(0, 2, false, 0x0D)});
  queueEnclosure(*p, e);
  pass();
  ASSERT_EQ(g_jbod_count, 1);
  const JbodRecord* rec = g_jbod[0];
  EXPECT_EQ(rec->serialNo, keyOf(e));
  EXPECT_EQ(rec->scanMark, SCAN_SEEN);
  EXPECT_EQ(rec->sim[0].state, SIM_PRESENT);
  EXPECT_EQ(rec->sim[1].state, SIM_ABSENT);
  EXPECT_EQ(rec->sim[0].devHandle.handle, g_handle_table[0]);
  EXPECT_EQ(rec->sim[0].devHandle.targetId, 2u);
  char rev[5];
  revisionToText(rec->sim[0].inquiryRevision, rev);
  EXPECT_STREQ(rev, "0102");
  // Two commands in all: INQUIRY, then RECEIVE DIAGNOSTIC RESULTS (0x1C) with PCV set for page
  // 0x01, the configuration page, allocation length 0x0800 = 2048 bytes.
  ASSERT_EQ(p->log.size(), 2u);
  EXPECT_EQ(p->log[1].cdb, (std::vector<u8>{0x1C, 0x01, 0x01, 0x08, 0x00, 0x00}));
  // The host-port table is rebuilt from the SIM found present, so its only entry points at that
  // SIM.
  EXPECT_EQ(g_host_port_count, 1) << "the topology roots of the present SIM";
  EXPECT_EQ(g_host_port[0].node, &g_jbod[0]->sim[0]);
}

// Records are matched by logical identifier, not by bus position: the enclosure lost in the second
// pass regains slot 0 in the third, although it now answers second.
TEST_F(DiscoveryTest, EnclosureThatVanishesIsLostAndComesBackUnderItsNumber) {
  EnclosureScript first, second;
  second.logicalId[7] = 2;
  auto p = portWith(0, {portDevice(0, 1, false, 0x0D), portDevice(0, 2, false, 0x0D)});
  queueEnclosure(*p, first);
  queueEnclosure(*p, second);
  pass();
  ASSERT_EQ(g_jbod_count, 2);

  // Second pass: only target 2 answers, so the enclosure at target 1 (the first record) must be
  // marked lost, with its previous SIM state kept.
  p->portDevices = {portDevice(0, 2, false, 0x0D)};
  queueEnclosure(*p, second);
  pass();
  ASSERT_EQ(g_jbod_count, 2);
  EXPECT_EQ(g_jbod[0]->scanMark, SCAN_LOST);
  EXPECT_EQ(g_jbod[0]->sim[0].state, SIM_ABSENT);
  EXPECT_EQ(g_jbod[0]->sim[0].prevState, SIM_PRESENT);
  EXPECT_EQ(g_jbod[0]->sim[1].state, SIM_ABSENT);
  EXPECT_EQ(g_jbod[1]->scanMark, SCAN_SEEN);
  EXPECT_EQ(g_jbod[1]->sim[0].state, SIM_PRESENT);

  p->portDevices = {portDevice(0, 1, false, 0x0D), portDevice(0, 2, false, 0x0D)};
  queueEnclosure(*p, second);  // the order on the bus changed
  queueEnclosure(*p, first);
  pass();
  ASSERT_EQ(g_jbod_count, 2);
  EXPECT_EQ(g_jbod[0]->serialNo, keyOf(first));
  EXPECT_EQ(g_jbod[0]->scanMark, SCAN_SEEN);
  EXPECT_EQ(g_jbod[0]->sim[0].state, SIM_PRESENT);
}

TEST_F(DiscoveryTest, VanishedEnclosureIsLostAlsoWithARaidControllerPresent) {
  EnclosureScript e;
  auto p = portWith(0, {portDevice(0, 1, false, 0x0D)});
  queueEnclosure(*p, e);
  // With the RAID-controller flag set, the pass must still mark the enclosure lost once it no
  // longer answers.
  gIsAdaptecRAIDCard = 1;
  pass();
  ASSERT_EQ(g_jbod_count, 1);
  // The controller's pass ends by covering every enclosure known so far.
  g_jbod_count_storlib = g_jbod_count;
  p->portDevices.clear();
  pass();
  EXPECT_EQ(g_jbod[0]->scanMark, SCAN_LOST);
  EXPECT_EQ(g_jbod[0]->sim[0].state, SIM_ABSENT);
}

TEST_F(DiscoveryTest, UnusableEnclosureDevicesAreSkipped) {
  const struct {
    const char* name;
    EnclosureScript e;
    // A nonzero value truncates the page to that many bytes before it is queued.
    size_t pageBytes;  // 0: the whole page
    int result;
  } cases[] = {
      {"zero logical identifier", [] { EnclosureScript e; std::memset(e.logicalId, 0, 8); return e; }(), 0, -1},
      {"no model row", [] { EnclosureScript e; e.modelCode = "NONE"; return e; }(), 0, -1},
      // A page cut short leaves the enclosure unknown rather than unsupported.
      {"page too short for the model code", EnclosureScript{}, 40, UPDATE_SCSI_DEV_UNIDENTIFIED},
  };
  for (const auto& c : cases) {
    freshRig();
    auto p = portWith(0, {portDevice(0, 1, false, 0x0D)});
    // Answers are queued by hand: INQUIRY as an enclosure, then the configuration page, cut short
    // where the case asks.
    p->answers.push_back(data(standardInquiry(0x0D)));
    std::vector<u8> page = configPage(c.e);
    if (c.pageBytes) page.resize(c.pageBytes);
    p->answers.push_back(data(page));
    scanAllHandles();
    // A handle built by hand for target 1 of the port, so updateSCSIDev can be called on one
    // device outside a pass.
    DeviceHandle dh{g_handle_table[0], 0, 1, 0, 0, HANDLE_TYPE_OS};
    EXPECT_EQ(updateSCSIDev(&dh, 0), c.result) << c.name;
    // The model's update callback must not run for any refused enclosure.
    EXPECT_EQ(testUpdateCalls, 0) << c.name;
    EXPECT_EQ(g_jbod_count, 0) << c.name;
  }
}

// Answers that fail one whole send of a command: busy or a unit attention on
// every try of the send path, a failed request, a check condition.
std::vector<ScriptedAnswer> failedSend(const std::string& how) {
  ScriptedAnswer a;
  if (how == "busy") a.status = 0x08;
  if (how == "unit attention") {
    a.status = 0x02;
    a.sense = {0x70, 0, 6, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x29, 0};
  }
  if (how == "transport") a.ioctlOk = false;
  // A plain check condition is a single answer, and such a failure is never retried after a pause.
  if (how == "check condition") return {checkCondition()};
  return std::vector<ScriptedAnswer>(how == "transport" ? 1 : kSendAttempts, a);
}

// INQUIRY and the configuration page are sent again after a pause while
// they fail in a way that passes; what still fails leaves the device
// unidentified and named.
TEST_F(DiscoveryTest, IdentifyingCommandsAreSentAgainAfterAPause) {
  const struct {
    const char* how;
    // Which identifying command fails, and for how many whole sends, before the good answers
    // follow.
    int failedCommand;  // 0 INQUIRY, 1 the configuration page
    int failedSends;
    bool identified;
    // Total sleep expected: one pause per failed send that is retried. E.g. two transport failures
    // on the configuration page give 2 × kIdentifyPauseMs. When every attempt fails, only the gaps
    // between kIdentifyAttempts sends are paused, (kIdentifyAttempts − 1) pauses.
    u64 pausedMs;
  } cases[] = {
      {"transport", 0, 1, true, kIdentifyPauseMs},
      {"transport", 1, 2, true, 2 * kIdentifyPauseMs},
      {"busy", 0, 2, true, 2 * kIdentifyPauseMs},
      {"unit attention", 1, 1, true, kIdentifyPauseMs},
      {"transport", 0, kIdentifyAttempts, false, (kIdentifyAttempts - 1) * kIdentifyPauseMs},
      {"busy", 1, kIdentifyAttempts, false, (kIdentifyAttempts - 1) * kIdentifyPauseMs},
      {"check condition", 0, 1, false, 0},
      {"check condition", 1, 1, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " on command " + std::to_string(c.failedCommand) + " x" +
                 std::to_string(c.failedSends));
    freshRig();
    EnclosureScript e;
    auto p = portWith(0, {portDevice(0, 5, false, 0x0D)});
    // When the configuration page is the failing command, the INQUIRY answer has to come before
    // its failures; otherwise the failures come first.
    if (c.failedCommand == 1) p->answers.push_back(data(standardInquiry(0x0D)));
    for (int n = 0; n < c.failedSends; ++n)
      for (const ScriptedAnswer& a : failedSend(c.how)) p->answers.push_back(a);
    if (c.failedCommand == 0) p->answers.push_back(data(standardInquiry(0x0D)));
    p->answers.push_back(data(configPage(e)));
    pass();
    EXPECT_EQ(g_jbod_count, c.identified ? 1 : 0);
    EXPECT_EQ(backend_->fakeClock().slept, c.pausedMs);
    if (c.identified) {
      EXPECT_EQ(unidentifiedDeviceCount(), 0);
    } else {
      ASSERT_EQ(unidentifiedDeviceCount(), 1);
      // The note names the device by port 0, path 0, target 5 and LUN 0.
      EXPECT_STREQ(unidentifiedDeviceName(0), "\\\\.\\scsi0:0:5:0");
    }
  }
}

// The note lasts as long as the numbering it concerns: later passes keep it
// (the enclosures keep the numbers the first pass gave), a cleared
// enclosure list forgets it. A port whose device list cannot be read is
// noted too, by its name; each device is named once.
TEST_F(DiscoveryTest, UnidentifiedDevicesAreNotedUntilTheListIsCleared) {
  auto p0 = portWith(0, {portDevice(0, 5, false, 0x0D)});
  std::vector<PortDevice> many;
  // Twice kMaxPortUnits devices, spread over paths by t / 256 with target t % 256, so port 1's
  // list cannot be read whole. That port is noted by its name alone.
  for (int t = 0; t < 2 * kMaxPortUnits; ++t) many.push_back(portDevice(u8(t / 256), u8(t % 256), false, 0x01));
  portWith(1, many);  // its list needs more than the largest buffer
  // A check condition on INQUIRY leaves the enclosure at port 0 target 5 unidentified.
  p0->answers.push_back(checkCondition());
  pass();
  ASSERT_EQ(unidentifiedDeviceCount(), 2);
  EXPECT_STREQ(unidentifiedDeviceName(0), "\\\\.\\scsi0:0:5:0");
  EXPECT_STREQ(unidentifiedDeviceName(1), "\\\\.\\scsi1:");
  // The same failure in a second pass must not add a second entry for the same device.
  p0->answers.push_back(checkCondition());
  pass();
  EXPECT_EQ(unidentifiedDeviceCount(), 2) << "each device is named once";
  queueEnclosure(*p0, EnclosureScript{});
  pass();
  EXPECT_EQ(g_jbod_count, 1);
  EXPECT_EQ(unidentifiedDeviceCount(), 2) << "a later pass keeps the note";
  resetCore();  // frees the records and clears the list
  EXPECT_EQ(unidentifiedDeviceCount(), 0);
}

// Outside a pass (the refresh of one SIM) nothing is noted: no numbers are given.
TEST_F(DiscoveryTest, RefreshOfOneDeviceNotesNothing) {
  // The port lists no devices; target 5 is reached only through the hand-built handle, whose
  // INQUIRY fails.
  auto p = portWith(0, {});
  p->answers.push_back(checkCondition());
  scanAllHandles();
  DeviceHandle dh{g_handle_table[0], 0, 5, 0, 0, HANDLE_TYPE_OS};
  // The FRU callback flag marks a single-device refresh, so the device is reported unidentified
  // but not noted.
  EXPECT_EQ(updateSCSIDev(&dh, UPDATE_SCSI_DEV_FRU_CB_UPDATE), UPDATE_SCSI_DEV_UNIDENTIFIED);
  EXPECT_EQ(unidentifiedDeviceCount(), 0);
}

// A model row that sets only its name and identifier, leaving its update slot empty.
void bareInit(ProductDesc* row) {
  std::strcpy(row->product_name, "BARE");
  row->product_name_length = 4;
  std::memcpy(row->product_identifier, "BARE", 4);
}

TEST_F(DiscoveryTest, RowWithoutAnUpdateSlotIsNeverCalled) {
  // Installs the bare row as row 1, and initProducts builds the rows from the initializers.
  g_product_init[1] = bareInit;
  g_product_init_count = 2;
  initProducts();
  EnclosureScript e;
  e.modelCode = "BARE";
  auto p = portWith(0, {portDevice(0, 1, false, 0x0D)});
  queueEnclosure(*p, e);
  scanAllHandles();
  DeviceHandle dh{g_handle_table[0], 0, 1, 0, 0, HANDLE_TYPE_OS};
  // The enclosure matches the bare row, yet it is refused with -1 and no record is made.
  EXPECT_EQ(updateSCSIDev(&dh, 0), -1);
  EXPECT_EQ(g_jbod_count, 0);
}

TEST_F(DiscoveryTest, EnclosureAlreadyReachedThroughStoreLibIsSkipped) {
  EnclosureScript e;
  // Found through StoreLib earlier in this pass.
  char key[kSerialLength] = {};
  // Copies the 16 hex digits of the key; the rest of the array stays zero.
  std::memcpy(key, keyOf(e).data(), 16);
  ASSERT_EQ(newJbodRecord(0, key), 0);
  JbodRecord* rec = g_jbod[0];
  rec->scanMark = SCAN_SEEN;
  rec->sim[0].state = SIM_PRESENT;
  rec->sim[0].devHandle.handleType = HANDLE_TYPE_LSI_STORELIB;
  auto* block = new TestBlock{};
  std::memcpy(block->enclosure.sasAddress, e.logicalId, 8);
  // The StoreLib record's status block carries the same logical identifier in its SAS address,
  // which is what the OS path compares against.
  rec->sim[0].status = reinterpret_cast<SesStatusBlock*>(block);

  auto p = portWith(0, {});
  // Two enclosures queued back to back: the first updateSCSIDev call consumes e's answers, the
  // second consumes other's.
  queueEnclosure(*p, e);
  EnclosureScript other;
  other.logicalId[0] = 0x51;
  queueEnclosure(*p, other);
  scanAllHandles();
  DeviceHandle dh{g_handle_table[0], 0, 1, 0, 0, HANDLE_TYPE_OS};
  EXPECT_EQ(updateSCSIDev(&dh, 0), -1);
  EXPECT_EQ(testUpdateCalls, 0);
  // Logical identifier 0x51… matches no StoreLib record, so the model's update runs once and 1 is
  // returned.
  EXPECT_EQ(updateSCSIDev(&dh, 0), 1) << "another logical identifier is served";
  EXPECT_EQ(testUpdateCalls, 1);
}

// One disk scenario with its expected record; recorded false means no table entry at all.
struct DiskCase {
  const char* name;
  DiskScript script;
  bool recorded;
  u64 lastLba;
  u32 blockLength;
  std::string serial;
};

TEST_F(DiscoveryTest, DisksAreRecordedWithIdentityCapacitySerialAndNaa) {
  // Each case starts from the default disk with kNaaA and applies its own edit.
  auto make = [](auto edit) {
    DiskScript d = diskWith(kNaaA);
    edit(d);
    return d;
  };
  const DiskCase cases[] = {
      {"READ CAPACITY(10)", make([](DiskScript&) {}), true, 0x3A3812AB, 512, "Z1Z0ABCD"},
      {"all-ones LBA asks READ CAPACITY(16)",
       make([](DiskScript& d) {
         // A last LBA of all ones from READ CAPACITY(10) means the capacity does not fit, so READ
         // CAPACITY(16) is sent; here it reports 0x2BA7FFFFF blocks of 4096 bytes.
         d.capacity10 = capacity10(0xFFFFFFFF, 512);
         d.capacity16 = capacity16(0x2BA7FFFFFull, 4096);
       }),
       true, 0x2BA7FFFFFull, 4096, "Z1Z0ABCD"},
      {"READ CAPACITY(16) fails: capacity unknown",
       make([](DiskScript& d) { d.capacity10 = capacity10(0xFFFFFFFF, 512); }), true, 0, 0,
       "Z1Z0ABCD"},
      {"READ CAPACITY(10) fails: capacity unknown",
       make([](DiskScript& d) { d.capacity10.reset(); }), true, 0, 0, "Z1Z0ABCD"},
      {"serial longer than 32 is cut",
       make([](DiskScript& d) { d.serial = vpd80(std::string(40, 'S')); }), true, 0x3A3812AB, 512,
       std::string(32, 'S')},
      {"serial length beyond the bytes that arrived",
       make([](DiskScript& d) { d.serial = std::vector<u8>{0, 0x80, 0, 20, 'A', 'B'}; }), true,
       0x3A3812AB, 512, "AB"},
      {"no serial page", make([](DiskScript& d) { d.serial.reset(); }), true, 0x3A3812AB, 512, ""},
      {"no NAA designator", make([](DiskScript& d) { d.identification = vpd83(0, {}); }), false, 0,
       0, ""},
      {"no VPD 0x83", make([](DiskScript& d) { d.identification.reset(); }), false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    freshRig();
    auto p = portWith(0, {portDevice(0, 5)});
    queueDisk(*p, c.script);
    pass();
    if (!c.recorded) {
      EXPECT_EQ(g_diskDev_count, 0) << c.name;
      continue;
    }
    ASSERT_EQ(g_diskDev_count, 1) << c.name;
    const DiskRecord& d = g_diskDev[0];
    // Bit 0 of flags marks a recorded disk that is not yet bound to an enclosure slot.
    EXPECT_EQ(d.flags & 1, 1) << c.name;
    EXPECT_STREQ(d.vendor, "SEAGATE") << c.name;
    EXPECT_STREQ(d.product, "ST4000NM") << c.name;
    EXPECT_EQ(d.lastLba, c.lastLba) << c.name;
    EXPECT_EQ(d.blockLength, c.blockLength) << c.name;
    EXPECT_EQ(d.serial, c.serial) << c.name;
    EXPECT_EQ(std::memcmp(d.NAA, kNaaA, 8), 0) << c.name;
    EXPECT_EQ(d.devHandle.targetId, 5u) << c.name;
    EXPECT_EQ(d.interposer.interposerType, 0u) << c.name;
  }
}

TEST_F(DiscoveryTest, ReusedDiskEntryKeepsNothingOfThePreviousDisk) {
  auto p = portWith(0, {portDevice(0, 5)});
  queueDisk(*p, diskWith(kNaaA));
  pass();
  ASSERT_EQ(g_diskDev_count, 1);
  ASSERT_NE(g_diskDev[0].lastLba, 0u);

  // The second disk has no capacity and no serial; the reused entry must not keep the first disk's
  // values.
  DiskScript poor = diskWith(kNaaB);
  poor.capacity10.reset();
  poor.serial.reset();
  // Vendor and product are space-padded to 8 and 16 bytes; the record keeps them without the
  // trailing spaces, so "X" is expected.
  poor.inquiry = standardInquiry(0x00, "X       ", "Y               ");
  queueDisk(*p, poor);
  pass();
  ASSERT_EQ(g_diskDev_count, 1);
  const DiskRecord& d = g_diskDev[0];
  EXPECT_EQ(d.lastLba, 0u);
  EXPECT_EQ(d.blockLength, 0u);
  EXPECT_STREQ(d.serial, "");
  EXPECT_STREQ(d.vendor, "X");
  EXPECT_EQ(std::memcmp(d.NAA, kNaaB, 8), 0);
}

TEST_F(DiscoveryTest, ClaimedDiskIsReachedThroughItsPhysicalDrive) {
  // With PhysicalDrives scanned, a claimed port device (third argument true) is reached through
  // the PhysicalDrive whose address matches it: port 0, target 3.
  g_scan_physical_drives = 1;
  auto p = portWith(0, {portDevice(0, 3, true), portDevice(0, 4, false)});
  auto pd = physicalDrive(0);
  pd->address.PortNumber = 0;
  pd->address.TargetId = 3;
  queueDisk(*pd, diskWith(kNaaA));
  queueDisk(*p, diskWith(kNaaB));
  pass();
  ASSERT_EQ(g_diskDev_count, 2);
  const DiskRecord& claimed = g_diskDev[0];
  EXPECT_EQ(claimed.devHandle.handle, g_handle_table[1]);
  // A disk reached through its PhysicalDrive handle has path, target and LUN all zero.
  EXPECT_EQ(claimed.devHandle.pathId + claimed.devHandle.targetId + claimed.devHandle.lun, 0u);
  EXPECT_EQ(std::memcmp(claimed.NAA, kNaaA, 8), 0);
  const DiskRecord& unclaimed = g_diskDev[1];
  EXPECT_EQ(unclaimed.devHandle.handle, g_handle_table[0]);
  EXPECT_EQ(unclaimed.devHandle.targetId, 4u);
  EXPECT_FALSE(pd->log.empty());
  // Five commands went through the port, all for the unclaimed disk at target 4; the claimed disk
  // was asked only through its PhysicalDrive.
  EXPECT_EQ(p->log.size(), 5u) << "only the unclaimed disk was asked through the port";
  EXPECT_EQ(g_PD_addr_list, nullptr) << "the pass releases the disk address list";
  EXPECT_EQ(g_pd_count, 0);
}

TEST_F(DiscoveryTest, FoundDisksAreBoundToTheSlotsThatListTheirNaa) {
  EnclosureScript e;
  // Slot 0 lists kNaaB and slot 1 kNaaA, the reverse of the bus order of the disks at targets 5
  // and 6.
  e.slots = {naa(kNaaB), naa(kNaaA)};
  auto p = portWith(0, {portDevice(0, 1, false, 0x0D), portDevice(0, 5), portDevice(0, 6)});
  queueEnclosure(*p, e);
  queueDisk(*p, diskWith(kNaaA));
  DiskScript other = diskWith(kNaaB);
  other.identification = vpd83(0, {naaDescriptor(kNaaB)});
  other.serial = vpd80("OTHER");
  queueDisk(*p, other);
  pass();
  ASSERT_EQ(g_diskDev_count, 2);
  TestBlock* block = blockOf(g_jbod[0], 0);
  EXPECT_EQ(block->disks[0].flags & 1, 1);
  EXPECT_STREQ(block->disks[0].serial, "OTHER");
  EXPECT_EQ(block->disks[0].devHandle.targetId, 6u);
  EXPECT_EQ(block->disks[1].flags & 1, 1);
  EXPECT_STREQ(block->disks[1].serial, "Z1Z0ABCD");
  EXPECT_EQ(block->disks[1].lastLba, 0x3A3812ABu);
  EXPECT_EQ(block->disks[2].flags & 1, 0) << "an empty slot stays unbound";
  EXPECT_EQ(g_diskDev[0].flags & 1, 0) << "bound disks are no longer pending";
  EXPECT_EQ(g_diskDev[1].flags & 1, 0);
}

TEST_F(DiscoveryTest, OtherDeviceTypesChangeNothing) {
  auto p = portWith(0, {});
  // Type 0x01 is a sequential-access device: only INQUIRY is sent, the result is -2, and no table
  // changes.
  p->answers.push_back(data(standardInquiry(0x01)));
  scanAllHandles();
  g_diskDev_count = 0;
  DeviceHandle dh{g_handle_table[0], 0, 7, 0, 0, HANDLE_TYPE_OS};
  EXPECT_EQ(updateSCSIDev(&dh, 0), -2);
  EXPECT_EQ(p->log.size(), 1u);
  EXPECT_EQ(g_diskDev_count, 0);
  EXPECT_EQ(g_jbod_count, 0);
}

TEST_F(DiscoveryTest, FullDiskTableRefusesTheDiskWithAnError) {
  auto p = portWith(0, {});
  p->answers.push_back(data(standardInquiry(0x00)));
  scanAllHandles();
  // The disk table is made full before the disk is examined.
  g_diskDev_count = kMaxDisks;
  DeviceHandle dh{g_handle_table[0], 0, 7, 0, 0, HANDLE_TYPE_OS};
  int result = 0;
  // The error line is captured; the disk is refused with -1 before any command after INQUIRY.
  std::string out = captured(1, [&] { result = updateSCSIDev(&dh, 0); });
  EXPECT_EQ(result, -1);
  EXPECT_NE(out.find("Error : Error :Disk Dev not enough"), std::string::npos) << out;
  EXPECT_EQ(p->log.size(), 1u) << "nothing but the INQUIRY was sent";
  EXPECT_EQ(g_diskDev_count, kMaxDisks);
}

// The warning at the end of a pass: one line per kind of device left out,
// naming the count, the table and its size; nothing when none was.
TEST_F(DiscoveryTest, WarningNamesWhatEachFullTableLeftOut) {
  const struct {
    // Field order is ports, PhysicalDrives, SIMs, disk paths, as the sum at the end of the loop
    // and the expected texts show.
    LeftOutDevices leftOut;
    std::string warning;
  } cases[] = {
      {{0, 0, 0, 0}, ""},
      {{0, 0, 0, 1},
       "Warning: 1 disk path was left out: the disk table holds 2048 disk paths. A disk none of "
       "whose paths was recorded shows its data as NA (not read).\n"},
      {{3, 0, 0, 0},
       "Warning: 3 SCSI ports were left out: the OS handle table holds 2112 ports and disks. The "
       "enclosures behind them are not listed.\n"},
      {{0, 20, 2, 0},
       "Warning: 20 PhysicalDrives were left out: the OS handle table holds 2112 ports and disks. "
       "Their disks are not reached.\n"
       "Warning: 2 enclosure SIMs were left out: the enclosure list holds 64 enclosures. Their "
       "enclosures are not listed.\n"},
  };
  for (const auto& c : cases) {
    g_left_out = c.leftOut;
    testing::internal::CaptureStderr();
    warnDevicesLeftOut();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    // devicesLeftOut is the sum of all four counts.
    EXPECT_EQ(devicesLeftOut(), c.leftOut.ports + c.leftOut.physicalDrives + c.leftOut.sims +
                                    c.leftOut.diskPaths);
  }
}

// A full disk table: the pass counts each disk path it leaves out and warns
// once; the next pass counts afresh.
TEST_F(DiscoveryTest, PassCountsTheDiskPathsTheFullTableLeavesOut) {
  // Two disks at targets 1 and 2; the fallback answer serves every INQUIRY, so both present as
  // disks.
  portWith(0, {portDevice(0, 1, false, 0x00), portDevice(0, 2, false, 0x00)});
  port(0)->fallback = data(standardInquiry(0x00));
  scanAllHandles();
  g_diskDev_count = kMaxDisks;
  g_diskDevRAID_count = kMaxDisks;  // the pass keeps a full table as an Adaptec pass left it
  testing::internal::CaptureStderr();
  updateSES();
  std::string err = testing::internal::GetCapturedStderr();
  // Each of the two disk paths refused by the full table is counted, and a single warning line
  // names both.
  EXPECT_EQ(g_left_out.diskPaths, 2);
  EXPECT_EQ(err, "Warning: 2 disk paths were left out: the disk table holds 2048 disk paths. A disk "
                 "none of whose paths was recorded shows its data as NA (not read).\n");
  // With the RAID count cleared, the next pass counts from zero and prints no warning.
  g_diskDevRAID_count = 0;
  testing::internal::CaptureStderr();
  pass();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(devicesLeftOut(), 0);
}

// One port may list every SIM and disk path of the largest host, all on one
// path: its list is read whole and every unit asked.
TEST_F(DiscoveryTest, PortListingEveryUnitOfTheLargestHostIsReadWhole) {
  std::vector<PortDevice> units;
  for (int u = 0; u < kMaxPortUnits; ++u) {
    // Targets cycle 0–254, and the LUN carries u / 255, so each unit has a distinct address on
    // path 0.
    PortDevice d = portDevice(0, u8(u % 255), false, 0x01);
    d.lun = u8(u / 255);
    units.push_back(d);
  }
  auto p = portWith(0, units);
  p->fallback = data(standardInquiry(0x01));
  pass();
  EXPECT_EQ(unidentifiedDeviceCount(), 0);
  // One INQUIRY per unit proves the whole list was decoded.
  EXPECT_EQ(p->log.size(), size_t(kMaxPortUnits)) << "one INQUIRY to every unit";
}

TEST_F(DiscoveryTest, InquiryDataBufferDoublesAsThePortNeedsAndStaysLarge) {
  std::vector<PortDevice> tapes;
  // 62 tape devices make a list too large for the first 2048-byte buffer.
  for (u8 t = 0; t < 62; ++t) tapes.push_back(portDevice(0, t, false, 0x01));  // ~3000 bytes
  auto p = portWith(0, tapes);
  p->fallback = data(standardInquiry(0x01));
  scanAllHandles();
  std::string out = captured(5, [] { updateSES(); });
  // The buffer was doubled once to 4096; both lengths are logged at level 5.
  EXPECT_EQ(s_adapt_buffer_length, 4096);
  EXPECT_NE(out.find("s_adapt_buffer_length=2048"), std::string::npos);
  EXPECT_NE(out.find("s_adapt_buffer_length=4096"), std::string::npos);
  EXPECT_EQ(p->log.size(), tapes.size()) << "every device of the port was examined";
  p->log.clear();
  scanAllHandles();
  out = captured(5, [] { updateSES(); });
  // The buffer keeps its larger size, so a later pass needs no doubling and logs no length.
  EXPECT_EQ(out.find("s_adapt_buffer_length="), std::string::npos) << "later passes start at 4096";
  EXPECT_EQ(p->log.size(), tapes.size());
}

// An inquiry-data answer: the bus array then entries at the given offsets.
struct RawEntry {
  // Offset of the entry, its target id, and the offset of the next entry (0 ends the chain).
  u32 at;
  u8 target;
  u32 next;
};
// Byte 0 holds the bus count. Bus b's 8-byte record starts at 4 + 8b, with its first-entry offset
// at byte 4 of that record. Each entry puts its target at +1 and its next offset at +8,
// little-endian. An entry whose 12-byte header would pass size is not written.
std::vector<u8> rawInquiryData(u32 size, u8 buses, std::vector<u32> firsts, std::vector<RawEntry> entries) {
  std::vector<u8> d(size, 0);
  d[0] = buses;
  for (size_t b = 0; b < firsts.size(); ++b) kiv::putLe32(&d[4 + 8 * b + 4], firsts[b]);
  for (const RawEntry& e : entries) {
    if (e.at + 12 > size) continue;
    d[e.at + 1] = e.target;
    kiv::putLe32(&d[e.at + 8], e.next);
  }
  return d;
}

TEST(InquiryDataDecoder, WalksOnlyInsideTheAnswer) {
  const struct {
    const char* name;
    std::vector<u8> data;
    u32 len;
    std::vector<u8> targets;
  } cases[] = {
      {"two entries on one bus", rawInquiryData(64, 1, {16}, {{16, 1, 32}, {32, 2, 0}}), 64, {1, 2}},
      {"two buses", rawInquiryData(80, 2, {24, 40}, {{24, 1, 0}, {40, 9, 0}}), 80, {1, 9}},
      {"bus without devices", rawInquiryData(64, 2, {0, 24}, {{24, 3, 0}}), 64, {3}},
      {"next offset beyond the answer", rawInquiryData(64, 1, {16}, {{16, 1, 500}}), 64, {1}},
      {"entry header cut by the length", rawInquiryData(64, 1, {16}, {{16, 1, 56}}), 64, {1}},
      {"first offset beyond the answer", rawInquiryData(64, 1, {4000}, {}), 64, {}},
      {"chain that loops", rawInquiryData(64, 1, {16}, {{16, 1, 32}, {32, 2, 16}}), 64, {}},
      {"more buses than the answer holds", rawInquiryData(32, 200, {20}, {{20, 4, 0}}), 32, {4}},
      {"empty answer", {}, 0, {}},
  };
  for (const auto& c : cases) {
    std::vector<InquiryEntry> got = decodeInquiryData(c.data.data(), c.len);
    if (std::string(c.name) == "chain that loops") {
      EXPECT_EQ(got.size(), size_t(kMaxInquiryChain)) << c.name;
      continue;
    }
    std::vector<u8> targets;
    for (const auto& e : got) targets.push_back(e.targetId);
    EXPECT_EQ(targets, c.targets) << c.name;
  }
}

TEST_F(DiscoveryTest, HostPortTableRefusesAPortPastItsSize) {
  // Each added port gets a distinct second word, i.
  u32 address[2] = {1, 0};
  for (int i = 0; i < kMaxHostPorts; ++i) {
    address[1] = static_cast<u32>(i);
    EXPECT_EQ(addHostPort(nullptr, address), 0);
  }
  int result = 0;
  // The port past kMaxHostPorts is refused with -1 and an error line, and the count stays at the
  // limit.
  std::string out = captured(1, [&] { result = addHostPort(nullptr, address); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(g_host_port_count, kMaxHostPorts);
  EXPECT_NE(out.find("Error : Too many host ports"), std::string::npos);
  // Clearing resets the count and the node pointers.
  clearHostPorts();
  EXPECT_EQ(g_host_port_count, 0);
  EXPECT_EQ(g_host_port[0].node, nullptr);
}

TEST_F(DiscoveryTest, PhysicalDriveNaaQuery) {
  auto pd = physicalDrive(3);
  u32 words[2] = {};
  // -1 for a drive number with no PhysicalDrive, -2 when the command fails, -3 when the page has
  // no NAA, and 0 with the eight bytes copied.
  EXPECT_EQ(getPhysicalDriveNaa(4, words), -1) << "no such disk";
  pd->answers.push_back(checkCondition());
  EXPECT_EQ(getPhysicalDriveNaa(3, words), -2);
  pd->answers.push_back(data(vpd83(0, {})));
  EXPECT_EQ(getPhysicalDriveNaa(3, words), -3);
  pd->answers.push_back(data(vpd83(0, {naaDescriptor(kNaaA)})));
  EXPECT_EQ(getPhysicalDriveNaa(3, words), 0);
  EXPECT_EQ(std::memcmp(words, kNaaA, 8), 0);
  // Three opens for the three queries to drive 3; the query for drive 4 opens nothing.
  EXPECT_EQ(pd->opens, 3) << "each query opens the disk for itself";
  // INQUIRY with EVPD set for page 0x83, allocation length 0xC0 = 192 bytes.
  EXPECT_EQ(pd->log.back().cdb, (std::vector<u8>{0x12, 0x01, 0x83, 0x00, 0xC0, 0x00}));
}

bool extPages() { return true; }
// The test model with extended control pages reported as supported.
void extInit(ProductDesc* row) {
  testModelInit(row);
  row->isExtCtrlPageSupported = extPages;
}

TEST_F(DiscoveryTest, SimRevisionComesFromTheModelsPagePosition) {
  g_product_init[1] = extInit;
  g_product_init_count = 2;
  initProducts();
  std::vector<u8> page(128, 0);
  // Distinct text at offsets 64 and 95 shows which position each model row reads, and byte 9 holds
  // the subenclosure id.
  std::memcpy(&page[64], "R064", 4);
  std::memcpy(&page[95], "R095", 4);
  page[9] = 3;
  JbodSim sim{};
  // Row 0 reads the revision at offset 95. Row 1, installed with extended pages, reads it at 64.
  setSimRevision(0, &sim, page.data());
  EXPECT_EQ(std::string(sim.revisionText, 4), "R095");
  EXPECT_EQ(sim.subenclosureId, 3);
  setSimRevision(1, &sim, page.data());
  EXPECT_EQ(std::string(sim.revisionText, 4), "R064");
}

TEST(RevisionToText, PrintableWordsOnly) {
  const struct {
    const char bytes[4];
    const char* text;
  } cases[] = {{{'0', '1', '0', '2'}, "0102"}, {{'A', ' ', 'z', '~'}, "A z~"},
               {{'0', '1', '0', '\0'}, ""}, {{'0', '\x1f', '0', '2'}, ""}};
  for (const auto& c : cases) {
    u32 word;
    std::memcpy(&word, c.bytes, 4);
    // Prefilled with "XXXX" so that an empty result proves revisionToText wrote the output.
    char out[5] = "XXXX";
    revisionToText(word, out);
    EXPECT_STREQ(out, c.text);
  }
}

}  // namespace
