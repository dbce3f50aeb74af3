// FRU field getters through the rows' data item slots, on fixture blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/fru/fru_fields.h"
#include "model_fixture.h"

namespace {

using namespace mt;

// Rows of the kiv_cli list.
constexpr int kPlv = 0, kIsim = 1, kMarlo = 3;

class Getters : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    initProducts();
  }
  // A present enclosure of `row` whose SIM `sim` holds a fresh block.
  SesStatusBlock& fixture(int row, int sim = 0) {
    char key[kSerialLength] = "FIXTURE";
    int j = getOrNewJBodId(static_cast<u32>(row), key);
    rec = g_jbod[j];
    rec->scanMark = SCAN_SEEN;
    JbodSim& s = rec->sim[sim];
    s.state = SIM_PRESENT;
    s.status = new SesStatusBlock();
    return *s.status;
  }
  std::string text(int sim, int type, int index, int item) {
    char out[kFruTextSize] = {};
    product[rec->productIndex].getFruDataValueKey(rec, sim, type, index, item, out);
    return out;
  }
  s64 value(int sim, int type, int index, int item) {
    return product[rec->productIndex].getLongFruDataValue(rec, sim, type, index, item);
  }
  // The item of the row's list for a type that carries name id `id` (the n-th such).
  int itemOf(int type, int id, int n = 0) {
    const ProductDesc& row = product[rec->productIndex];
    for (int i = 0; i < row.getFruDataCount(type); ++i)
      if (row.getFruDataNameId(type, i) == id && n-- == 0) return i;
    ADD_FAILURE() << "no item " << id;
    return -1;
  }
  // A slot with that status holding a disk the pass read (bound to a path,
  // each of its values read whole).
  void setDisk(DiskRecord& d, int status, u64 lastLba, u32 block) {
    d.flags = static_cast<u8>(status << 1) | DISK_BOUND;
    d.lastLba = lastLba;
    d.blockLength = block;
    d.readWhole = DISK_READ_ALL;
  }
  static constexpr u8 kEveryText = TEXT_READ_SERIAL | TEXT_READ_PART;
  JbodRecord* rec = nullptr;
};

TEST_F(Getters, Capacities) {
  SesStatusBlock& b = fixture(kPlv);
  struct Case {
    u64 lastLba;
    u32 block;
    const char* text;
    s64 value;
  };
  constexpr u64 kAllOnes = ~u64(0);
  const Case cases[] = {
      {9998, 1, "9999B", 9999},
      {9999, 1, "10KB", 10000},
      {1172123567, 512, "600GB", 600127266816},
      {3907029167ull, 512, "2000GB", 2000398934016},
      {0, 0, "0B", 0},
      // Sizes past 64 bits: 2^64 - 512 bytes, 2^76 and 2^64 x (2^32 - 1).
      {(u64(1) << 55) - 2, 512, "18EB", INT64_MAX},
      {kAllOnes, 4096, "75ZB", INT64_MAX},
      {kAllOnes, 0xFFFFFFFF, "79228YB", INT64_MAX},
  };
  int capacity = itemOf(FRU_DISK, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    setDisk(b.disks[5], STATUS_NORMAL, c.lastLba, c.block);
    EXPECT_EQ(text(0, FRU_DISK, 5, capacity), c.text);
    EXPECT_EQ(value(0, FRU_DISK, 5, capacity), c.value);
  }
  setDisk(b.disks[5], STATUS_FAILED, 9998, 1);
  EXPECT_EQ(text(0, FRU_DISK, 5, capacity), " ");
}

TEST_F(Getters, TemperaturesOfTheEnclosureAndSims) {
  SesStatusBlock& b = fixture(kPlv);
  // plv: enclosure group 2 is array entries 3, 4, 5, 9, 10, 11; SIM 1 group 1 is 6, 7, 8.
  b.temperatures[3] = {0, 45};
  b.temperatures[4] = {0, 0};
  b.temperatures[9] = {2, 80};  // SENSOR_OVER_WARN
  b.temperatures[7] = {0, 50};
  int first = itemOf(FRU_SES, 65);
  EXPECT_EQ(text(0, FRU_SES, 0, first), "25 (C)");
  EXPECT_EQ(value(0, FRU_SES, 0, first), 25);
  EXPECT_EQ(text(0, FRU_SES, 0, first + 1), "0 (C)");
  EXPECT_EQ(value(0, FRU_SES, 0, first + 1), 0);
  EXPECT_EQ(text(0, FRU_SES, 0, first + 3), "60 (C) (Over Temperature Warnning)");
  // The second of the SIM's three temperature items reads sensor position 1.
  int simTemp = itemOf(FRU_SIM, 72);
  EXPECT_EQ(text(0, FRU_SIM, 1, simTemp), "30 (C)");
  // An item that is not a temperature has no sensor.
  int serial = itemOf(FRU_SES, 59);
  EXPECT_EQ(valueTemperature(rec, 0, FRU_SES, 0, serial), kNoSensorValue);
  char out[kFruTextSize];
  fieldTemperature(rec, 0, FRU_SES, 0, serial, out);
  EXPECT_STREQ(out, "Invalid String");
}

TEST_F(Getters, Voltages) {
  SesStatusBlock& b = fixture(kMarlo);
  b.voltages[5] = {0, 0, 1200};   // SIM 1 group starts at entry 5
  b.voltages[6] = {4, 0, 330};    // under-voltage warning
  int first = itemOf(FRU_SIM, 82);
  EXPECT_EQ(text(0, FRU_SIM, 1, first), "12000 mV");
  EXPECT_EQ(value(0, FRU_SIM, 1, first), 12000);
  EXPECT_EQ(text(0, FRU_SIM, 1, first + 1), "3300 mV (Under Voltage Warnning)");
  // marlo has no enclosure voltages: the SES type lists none, group 2 is empty.
  EXPECT_EQ(product[kMarlo].getVoltageRecord(rec, 0, 0, 2), nullptr);
}

TEST_F(Getters, FanSpeedAndPosition) {
  SesStatusBlock& b = fixture(kMarlo);
  b.fans[1].statusAndSpeed = (123u << 21) | STATUS_NORMAL;
  b.fans[2].statusAndSpeed = (50u << 21) | STATUS_UNINSTALLED;
  EXPECT_EQ(text(0, FRU_FAN, 1, 3), "1230 RPM");
  EXPECT_EQ(value(0, FRU_FAN, 1, 3), 1230);
  EXPECT_EQ(text(0, FRU_FAN, 2, 3), " ");
  EXPECT_EQ(value(0, FRU_FAN, 2, 3), 0);
  EXPECT_EQ(text(0, FRU_FAN, 1, 4), "Power Supply 0");
  EXPECT_EQ(text(0, FRU_FAN, 2, 4), "Power Supply 1");
  EXPECT_EQ(text(0, FRU_FAN, 1, 0), "Power supply Fan 1");
  EXPECT_EQ(text(0, FRU_FAN, 1, 1), "Fan");
}

TEST_F(Getters, SimRevisions) {
  SesStatusBlock& b = fixture(kPlv);
  JbodSim& s = rec->sim[0];
  std::memcpy(&s.inquiryRevision, "0103", 4);
  std::memcpy(s.revisionText, "0102", 4);
  b.sims[0].flags = 0x08;  // SIM 0 reports
  int fw = itemOf(FRU_SIM, 48);
  EXPECT_EQ(text(0, FRU_SIM, 0, fw), "0103 (SIM 1: 0102)");
  EXPECT_EQ(text(0, FRU_SIM, 1, fw), "0102 (SIM 0: 0103)");
  EXPECT_EQ(text(0, FRU_SES, 0, itemOf(FRU_SES, 48)), "0103 (SIM 1: 0102)");
  std::memcpy(s.revisionText, "0103", 4);
  EXPECT_EQ(text(0, FRU_SIM, 0, fw), "0103");
  s.revisionText[0] = 1;  // unprintable: the configuration revision is empty
  EXPECT_EQ(text(0, FRU_SIM, 0, fw), "0103");
}

TEST_F(Getters, IsimRowShowsTheConfigurationRevision) {
  fixture(kIsim);
  std::memcpy(&rec->sim[0].inquiryRevision, "0103", 4);
  std::memcpy(rec->sim[0].revisionText, "0102", 4);
  rec->isimNumber = '2';
  EXPECT_EQ(text(0, FRU_SIM, 0, 1), "0102");
  EXPECT_EQ(text(0, FRU_SIM, 0, 0), "ISIM 2");
  EXPECT_EQ(value(0, FRU_SIM, 0, 4), 0);  // Serial No has no number
  EXPECT_EQ(value(0, FRU_SIM, 0, 5), 0);
}

TEST_F(Getters, FailedDiskShowsDisableAndBlanks) {
  SesStatusBlock& b = fixture(kPlv);
  setDisk(b.disks[2], STATUS_FAILED, 100, 512);
  std::strcpy(b.disks[2].vendor, "SEAGATE");
  std::strcpy(b.disks[2].product, "ST4000");
  std::strcpy(b.disks[2].serial, "Z1Z0");
  EXPECT_EQ(text(0, FRU_DISK, 2, 1), "Disable");
  for (int item : {2, 3, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(text(0, FRU_DISK, 2, item), " ") << item;
  setDisk(b.disks[2], STATUS_NORMAL, 100, 512);
  b.disks[2].flags |= DISK_SATA | (2 << 6);
  std::memcpy(&b.disks[2].revision, "E004", 4);
  EXPECT_EQ(text(0, FRU_DISK, 2, 8), "SEAGATE ST4000");
  EXPECT_EQ(text(0, FRU_DISK, 2, 6), "SATA");
  EXPECT_EQ(text(0, FRU_DISK, 2, 9), "3G");
  EXPECT_EQ(text(0, FRU_DISK, 2, 2), "E004");
  EXPECT_EQ(text(0, FRU_DISK, 2, 7), "Z1Z0");
  setDisk(b.disks[3], STATUS_UNINSTALLED, 0, 0);
  EXPECT_EQ(text(0, FRU_DISK, 3, 1), "Uninstalled");
}

// A disk its SIMs report that no pass recorded on a path of a present SIM:
// its own data reads NA and its capacity has no numeric value; what the
// SIM reports (status, type, SAS address) stays. An empty slot stays blank.
TEST_F(Getters, DiskRecordedOnNoPathShowsItsDataAsNotRead) {
  SesStatusBlock& b = fixture(kPlv);
  SesStatusBlock& other = fixture(kPlv, 1);
  const ProductDesc& row = product[rec->productIndex];
  setDisk(b.disks[4], STATUS_NORMAL, 0, 0);
  b.disks[4].flags &= static_cast<u8>(~DISK_BOUND);
  b.disks[4].NAA[1] = 0x41000000;  // SIM 0 has a path to it
  setDisk(other.disks[4], STATUS_NORMAL, 1999999, 512);  // bound through SIM 1 ...
  rec->sim[1].state = SIM_ABSENT;                          // ... which is gone
  for (int id : {47, 48, 4, 59, 80}) EXPECT_EQ(text(0, FRU_DISK, 4, itemOf(FRU_DISK, id)), "NA") << id;
  EXPECT_EQ(text(0, FRU_DISK, 4, itemOf(FRU_DISK, 64)), "Normal");
  EXPECT_EQ(text(0, FRU_DISK, 4, itemOf(FRU_DISK, 78)), "SAS");
  EXPECT_EQ(text(0, FRU_DISK, 4, itemOf(FRU_DISK, 53)), "00:00:00:00:00:00:00:41");
  int capacity = itemOf(FRU_DISK, 4);
  EXPECT_FALSE(row.isLongFruDataValue(rec, 0, FRU_DISK, 4, capacity));

  // Recorded on SIM 1's path: SIM 0 shows what that path gave, never an
  // empty disk of its own.
  rec->sim[1].state = SIM_PRESENT;
  other.disks[4].NAA[1] = 0x42000000;
  EXPECT_NE(text(0, FRU_DISK, 4, itemOf(FRU_DISK, 59)), "NA");
  EXPECT_TRUE(row.isLongFruDataValue(rec, 0, FRU_DISK, 4, capacity));
  EXPECT_EQ(value(0, FRU_DISK, 4, capacity), (1999999 + 1) * 512);

  setDisk(b.disks[5], STATUS_UNINSTALLED, 0, 0);
  b.disks[5].flags &= static_cast<u8>(~DISK_BOUND);
  EXPECT_EQ(text(0, FRU_DISK, 5, capacity), " ");
  EXPECT_EQ(text(0, FRU_DISK, 5, itemOf(FRU_DISK, 59)), "");
}

// A single-path SATA disk seen through the SIM that has no path to it: the
// SIM reports the slot occupied but gives no SAS address. The disk's own
// data is what SIM 0's path gave and its SAS address reads NA, but only
// while SIM 0 is present, reports the slot occupied and binds it by a SAS
// address; else every item of the disk reads NA. Never an empty SAS disk.
TEST_F(Getters, DiskThroughTheSimWithoutAPathToIt) {
  struct Case {
    const char* what;
    void (*change)(JbodRecord& jbod, DiskRecord& sim0Slot);
    bool shown;  // the disk's data through SIM 1, else NA
    // A SAS address SIM 1 gives for the slot, which the pass did not bind on
    // its path: none, SIM 0's (two SIMs behind one controller), or another
    // (its own port of the disk, recorded on no path).
    enum { None, Same, Other } address = None;
  };
  const Case cases[] = {
      {"SIM 0 binds the slot", [](JbodRecord&, DiskRecord&) {}, true},
      {"SIM 1 gives SIM 0's address, unbound", [](JbodRecord&, DiskRecord&) {}, true, Case::Same},
      {"SIM 1 gives another address, unbound", [](JbodRecord&, DiskRecord&) {}, true, Case::Other},
      {"SIM 1 gives an address, unbound; SIM 0 absent", [](JbodRecord& j, DiskRecord&) { j.sim[0].state = SIM_ABSENT; },
       false, Case::Other},
      {"SIM 0 absent", [](JbodRecord& j, DiskRecord&) { j.sim[0].state = SIM_ABSENT; }, false},
      {"SIM 0 not yet seen by this pass", [](JbodRecord& j, DiskRecord&) { j.sim[0].state = SIM_SCANNING; }, false},
      {"SIM 0 slot not bound", [](JbodRecord&, DiskRecord& d) { d.flags &= static_cast<u8>(~DISK_BOUND); }, false},
      {"SIM 0 slot without SAS address", [](JbodRecord&, DiskRecord& d) { d.NAA[0] = d.NAA[1] = 0; }, false},
      {"SIM 0 reports the slot empty",
       [](JbodRecord&, DiskRecord& d) { d.flags = static_cast<u8>(STATUS_UNINSTALLED << 1) | DISK_BOUND; }, false},
  };
  const std::pair<int, const char*> shown[] = {
      {53, "NA"}, {64, "Normal"}, {47, "ATA KV4TB-SATA"}, {48, "A003"}, {4, "4000GB"},
      {80, "ATA"}, {78, "SATA"}, {59, "PLVD030000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SesStatusBlock& withPath = fixture(kPlv, 0);
    SesStatusBlock& withoutPath = fixture(kPlv, 1);
    DiskRecord& d = withPath.disks[3];
    setDisk(d, STATUS_NORMAL, 7814100671ull, 512);
    d.flags |= DISK_SATA;
    d.NAA[0] = 0x00C50050;
    d.NAA[1] = 0x31000100;
    std::strcpy(d.vendor, "ATA");
    std::strcpy(d.product, "KV4TB-SATA");
    std::strcpy(d.serial, "PLVD030000");
    std::memcpy(&d.revision, "A003", 4);
    withoutPath.disks[3].flags = static_cast<u8>(STATUS_NORMAL << 1);
    if (c.address != Case::None) {
      withoutPath.disks[3].flags |= DISK_SATA;
      withoutPath.disks[3].NAA[0] = d.NAA[0];
      withoutPath.disks[3].NAA[1] = d.NAA[1] + (c.address == Case::Other ? 1 : 0);
    }
    c.change(*rec, d);
    const ProductDesc& row = product[rec->productIndex];
    int capacity = itemOf(FRU_DISK, 4);
    for (const auto& [id, word] : shown) {
      std::string expected = id == 64 ? word : c.shown ? word : "NA";
      // The address and kind SIM 1 gives are its own.
      if (c.address == Case::Same && id == 53) expected = text(0, FRU_DISK, 3, itemOf(FRU_DISK, id));
      if (c.address == Case::Other && id == 53) expected = "50:00:C5:00:01:01:00:31";
      if (c.address != Case::None && id == 78) expected = "SATA";
      EXPECT_EQ(text(1, FRU_DISK, 3, itemOf(FRU_DISK, id)), expected) << id;
    }
    EXPECT_EQ(row.isLongFruDataValue(rec, 1, FRU_DISK, 3, capacity), c.shown);
    EXPECT_EQ(value(1, FRU_DISK, 3, capacity), c.shown ? 4000819544064 : 0);
    for (JbodSim& s : rec->sim) {
      delete s.status;
      s.status = nullptr;
    }
  }
}

TEST_F(Getters, PowerSupplyFailures) {
  SesStatusBlock& b = fixture(kPlv);
  struct Case {
    u8 flags;
    const char* text;
  };
  const Case cases[] = {
      {(STATUS_FAILED << 2) | 0x02, "DC Power Fail"},
      {(STATUS_FAILED << 2) | 0x01, "AC Power Fail"},
      {(STATUS_FAILED << 2) | 0x03, "AC DC Fail"},
      {STATUS_WARNING << 2, "Warning"},
      {STATUS_ACCESS_DENIED << 2, "Access Denied"},
  };
  for (const Case& c : cases) {
    b.psus[1].flags = c.flags;
    EXPECT_EQ(text(0, FRU_PS, 1, 2), c.text);
  }
}

// plv SIMs show four connectors each: SIM 1's first item reads record 4.
TEST_F(Getters, SimConnectorsOfBothSims) {
  SesStatusBlock& b = fixture(kPlv);
  b.connectors[3].identAndType = 0x20 << 1;
  b.connectors[4].identAndType = 0x01 << 1;
  b.connectors[0].identAndType = (0x02 << 1) | 1;
  int first = itemOf(FRU_SIM, 97);
  EXPECT_EQ(text(0, FRU_SIM, 0, first), "Mini SAS 4x receptacle");
  EXPECT_EQ(text(0, FRU_SIM, 0, first + 3), "SAS Drive receptacle");
  EXPECT_EQ(text(0, FRU_SIM, 1, first), "SAS 4x receptacle");
  EXPECT_EQ(text(0, FRU_SIM, 1, first + 1), "Unkown type");
}

TEST_F(Getters, MarloConnectorsOfSimOneFollowThree) {
  SesStatusBlock& b = fixture(kMarlo);
  b.connectors[3].identAndType = 0x02 << 1;
  EXPECT_EQ(text(0, FRU_SIM, 1, itemOf(FRU_SIM, 97)), "Mini SAS 4x receptacle");
}

TEST_F(Getters, IsimModuleItemsOfPlv) {
  SesStatusBlock& b = fixture(kPlv);
  std::strcpy(b.psus[0].serialNo, "MODULE0-SERIAL-A0104");
  std::strcpy(b.psus[0].partNo, "PSUPART-0");
  std::strcpy(b.psus[1].serialNo, "MODULE1-SERIAL-A0105");
  b.psus[0].textsRead = b.psus[1].textsRead = kEveryText;
  EXPECT_EQ(text(0, FRU_SIM, 0, itemOf(FRU_SIM, 106)), "MODULE0-SERIAL-A0104");
  EXPECT_EQ(text(0, FRU_SIM, 0, itemOf(FRU_SIM, 107)), "PSUPART-0");
  EXPECT_EQ(text(0, FRU_SIM, 0, itemOf(FRU_SIM, 108)), "0104");
  EXPECT_EQ(text(0, FRU_SIM, 0, itemOf(FRU_SIM, 111)), "0105");
  // The ISIM-1 part number of SIM 1 is blank while SIM 1 sees no enclosure.
  EXPECT_EQ(text(0, FRU_SIM, 1, itemOf(FRU_SIM, 107)), " ");
}

TEST_F(Getters, EnclosureItems) {
  SesStatusBlock& b = fixture(kPlv);
  rec->enclosureNumber = 12;
  const u8 address[8] = {0x50, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  std::memcpy(b.enclosure.sasAddress, address, 8);
  std::strcpy(b.enclosure.partNo, "MIDPART");
  b.enclosure.textsRead = TEXT_READ_PART | TEXT_READ_ENCLOSURE_NUMBER;
  EXPECT_EQ(text(0, FRU_SES, 0, 0), "50:01:22:33:44:55:66:77");
  EXPECT_EQ(text(0, FRU_SES, 0, 1), "12");
  EXPECT_EQ(text(0, FRU_SES, 0, 2), "NORVIK");
  EXPECT_EQ(text(0, FRU_SES, 0, 3), "PLV SIM");
  EXPECT_EQ(text(0, FRU_SES, 0, 20), "FIXTURE");
  EXPECT_EQ(text(0, FRU_SES, 0, 21), "MIDPART");
  EXPECT_EQ(text(0, FRU_SIM, 0, 3), "SES");
  // Through SIM 1, which has no block, the enclosure is uninstalled: every
  // item is the blank word, its serial too.
  for (int item : {0, 1, 2, 3, 20, 21}) EXPECT_EQ(text(1, FRU_SES, 0, item), " ") << item;
}

// Each value a pass did not read whole (its bit clear) reads NA, and a
// capacity not read has no number; the items beside it keep their values.
TEST_F(Getters, ValuesNotReadWholeReadNa) {
  SesStatusBlock& b = fixture(kPlv);
  const ProductDesc& row = product[rec->productIndex];
  DiskRecord& d = b.disks[1];
  setDisk(d, STATUS_NORMAL, 3907029167ull, 512);
  std::strcpy(d.vendor, "SEAGATE");
  std::strcpy(d.product, "KV2TB-SAS");
  std::strcpy(d.serial, "PLVD010000");
  std::memcpy(&d.revision, "A001", 4);
  const std::pair<int, const char*> read[] = {
      {47, "SEAGATE KV2TB-SAS"}, {48, "A001"}, {80, "SEAGATE"}, {4, "2000GB"}, {59, "PLVD010000"}, {64, "Normal"}};
  const struct {
    u8 missing;
    std::vector<int> notRead;  // the name ids that read NA
  } cases[] = {
      {0, {}},
      {DISK_READ_CAPACITY, {4}},
      {DISK_READ_IDENTITY, {47, 48, 80}},
      {DISK_READ_SERIAL, {59}},
  };
  int capacity = itemOf(FRU_DISK, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.missing));
    d.readWhole = DISK_READ_ALL & static_cast<u8>(~c.missing);
    for (const auto& [id, value] : read) {
      bool na = std::find(c.notRead.begin(), c.notRead.end(), id) != c.notRead.end();
      std::string shown = text(0, FRU_DISK, 1, itemOf(FRU_DISK, id));
      EXPECT_EQ(shown, na ? "NA" : value) << id;
      EXPECT_EQ(readFailedShown(rec, 0, FRU_DISK, 1, shown.c_str()), na) << id;
    }
    bool number = c.missing != DISK_READ_CAPACITY;
    EXPECT_EQ(row.isLongFruDataValue(rec, 0, FRU_DISK, 1, capacity), number);
    EXPECT_EQ(value(0, FRU_DISK, 1, capacity), number ? 2000398934016 : 0);
  }

  // The texts of String In: the SIM's, the midplane's, the ISIM items.
  std::strcpy(b.sims[0].serialNo, "PLVSIM000007");
  std::strcpy(b.sims[0].partNo, "PLV-SIM-A");
  std::strcpy(b.psus[0].serialNo, "PLVPSU0000000000A010");
  std::strcpy(b.enclosure.partNo, "MIDPART");
  rec->enclosureNumber = 12;
  b.sims[0].textsRead = TEXT_READ_PART;
  b.psus[0].textsRead = TEXT_READ_PART;
  b.enclosure.textsRead = TEXT_READ_ENCLOSURE_NUMBER;
  const struct {
    int type, id;
    const char* text;
  } texts[] = {{FRU_SIM, 59, "NA"},  {FRU_SIM, 40, "PLV-SIM-A"}, {FRU_SIM, 106, "NA"}, {FRU_SIM, 108, "NA"},
               {FRU_SES, 40, "NA"},  {FRU_SES, 16, "12"}};
  for (const auto& t : texts) {
    std::string shown = text(0, t.type, 0, itemOf(t.type, t.id));
    EXPECT_EQ(shown, t.text) << t.id;
    EXPECT_EQ(readFailedShown(rec, 0, t.type, 0, shown.c_str()), std::string(t.text) == "NA") << t.id;
  }
  b.sims[0].textsRead = b.psus[0].textsRead = kEveryText;
  b.enclosure.textsRead = TEXT_READ_PART;
  EXPECT_EQ(text(0, FRU_SIM, 0, itemOf(FRU_SIM, 59)), "PLVSIM000007");
  EXPECT_EQ(text(0, FRU_SIM, 0, itemOf(FRU_SIM, 108)), "A010");
  EXPECT_EQ(text(0, FRU_SES, 0, itemOf(FRU_SES, 40)), "MIDPART");
  EXPECT_EQ(text(0, FRU_SES, 0, itemOf(FRU_SES, 16)), "NA");
}

// A SIM the pass did not read (pulled out) keeps the block an earlier pass
// read: every FRU seen through it is uninstalled, every item but its name,
// status and kind the blank word, and a disk's capacity no number. A slot a
// SIM read reports empty keeps the (empty) texts of its record.
TEST_F(Getters, FrusThroughASimThePassDidNotReadShowNothing) {
  SesStatusBlock& b = fixture(kPlv);
  const ProductDesc& row = product[rec->productIndex];
  setDisk(b.disks[3], STATUS_NORMAL, 7814100671ull, 512);
  std::strcpy(b.disks[3].serial, "PLVD030000");
  std::strcpy(b.disks[3].vendor, "ATA");
  std::strcpy(b.sims[0].serialNo, "PLVSIM000007");
  b.sims[0].textsRead = kEveryText;
  int capacity = itemOf(FRU_DISK, 4);
  EXPECT_EQ(text(0, FRU_DISK, 3, itemOf(FRU_DISK, 59)), "PLVD030000");
  rec->sim[0].state = SIM_ABSENT;
  for (int d = 0; d < row.getFruDataCount(FRU_DISK); ++d) {
    int id = row.getFruDataNameId(FRU_DISK, d);
    std::string expected = id == 34 ? "Disk 3" : id == 64 ? "Uninstalled" : " ";
    EXPECT_EQ(text(0, FRU_DISK, 3, d), expected) << id;
  }
  EXPECT_FALSE(row.isLongFruDataValue(rec, 0, FRU_DISK, 3, capacity));
  EXPECT_EQ(value(0, FRU_DISK, 3, capacity), 0);
  for (int id : {59, 40, 106, 107, 108}) EXPECT_EQ(text(0, FRU_SIM, 0, itemOf(FRU_SIM, id)), " ") << id;

  rec->sim[0].state = SIM_PRESENT;
  setDisk(b.disks[5], STATUS_UNINSTALLED, 0, 0);
  b.disks[5].flags &= static_cast<u8>(~DISK_BOUND);
  b.disks[5].readWhole = 0;
  EXPECT_EQ(text(0, FRU_DISK, 5, itemOf(FRU_DISK, 59)), "");
  EXPECT_EQ(text(0, FRU_DISK, 5, itemOf(FRU_DISK, 47)), " ");
  EXPECT_FALSE(row.isLongFruDataValue(rec, 0, FRU_DISK, 5, capacity));
}

TEST_F(Getters, FruStatesFromTheBlock) {
  SesStatusBlock& b = fixture(kMarlo);
  const ProductDesc& row = product[kMarlo];
  b.enclosure.flags = 0x08;
  b.sims[1].flags = 0x10;
  b.disks[4].flags = 0x20 | DISK_BOUND;
  b.disks[5].slotBytes[1] = 0x01;
  b.disks[6].flags = STATUS_FAILED << 1;
  b.disks[7].flags = STATUS_UNINSTALLED << 1;
  b.psus[1].flags = 0x20;
  EXPECT_EQ(row.getIndicatorState(rec, 0, FRU_SES, 0), 1);
  EXPECT_EQ(row.getIndicatorState(rec, 0, FRU_SIM, 1), 1);
  EXPECT_EQ(row.getIndicatorState(rec, 0, FRU_SIM, 0), 0);
  EXPECT_EQ(row.getIndicatorState(rec, 0, FRU_DISK, 4), 1);
  EXPECT_EQ(row.getIndicatorState(rec, 0, FRU_PS, 1), 1);
  EXPECT_EQ(row.getIndicatorState(rec, 0, FRU_FAN, 1), 0);
  EXPECT_EQ(row.getIndicatorState(rec, 0, FRU_DISK, 24), 0);
  EXPECT_EQ(row.getIndicatorState(rec, 1, FRU_SES, 0), 0);  // SIM 1 has no block
  EXPECT_EQ(row.getRemoveState(rec, 0, FRU_DISK, 5), 1);
  EXPECT_EQ(row.getRemoveState(rec, 0, FRU_DISK, 4), 0);
  EXPECT_EQ(row.getRemoveState(rec, 0, FRU_SIM, 0), 0);
  EXPECT_EQ(row.getEnableState(rec, 0, FRU_SIM, 0), 1);
  EXPECT_EQ(row.getEnableState(rec, 0, FRU_DISK, 4), 1);
  EXPECT_EQ(row.getEnableState(rec, 0, FRU_DISK, 6), 0);
  EXPECT_EQ(row.getEnableState(rec, 0, FRU_DISK, 7), 0);
  EXPECT_EQ(row.getEnableState(rec, 0, FRU_DISK, -1), 0);
  EXPECT_TRUE(row.hasDiskHandle(rec, 0, 4));
  EXPECT_FALSE(row.hasDiskHandle(rec, 0, 5));
  EXPECT_FALSE(row.hasDiskHandle(rec, 0, 24));
  EXPECT_FALSE(row.hasDiskHandle(rec, 1, 4));
  // The button labels follow the states.
  EXPECT_STREQ(row.getFruCmdButtonNameKey(rec, 0, FRU_DISK, 4, 0), "Locator LED Off");
  EXPECT_STREQ(row.getFruCmdButtonNameKey(rec, 0, FRU_SES, 0, 0), "JBOD LED Off");
  EXPECT_EQ(row.getFruCmdButtonStatus(rec, 0, FRU_DISK, 4, 1), 0);  // firmware: bound
  EXPECT_EQ(row.getFruCmdButtonStatus(rec, 0, FRU_DISK, 5, 1), 2);  // not bound
}

TEST_F(Getters, IsimPowerSupplyIndicatorIsZero) {
  fixture(kIsim);
  EXPECT_EQ(product[kIsim].getIndicatorState(rec, 0, FRU_PS, 0), 0);
}

TEST(Capacity, Prefixes) {
  char out[16];
  formatCapacity("18446744073709551615", out, sizeof out);
  EXPECT_STREQ(out, "18EB");
  formatCapacity("10000000", out, sizeof out);
  EXPECT_STREQ(out, "10MB");
}

}  // namespace
