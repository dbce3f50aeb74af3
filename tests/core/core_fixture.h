// Test support for the registries, the handle scan and discovery: a fresh
// scripted backend and core state per test, answers for scripted SCSI
// devices, and a small test model row.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "capture_stdout.h"
#include "core/diag/debug_log.h"
#include "core/discovery/discovery.h"
#include "core/fru/fru_types.h"
#include "core/discovery/handle_scan.h"
#include "core/discovery/left_out.h"
#include "core/send/raid_layers.h"
#include "core/discovery/registry.h"
#include "platform/bytes.h"
#include "platform/scripted_backend.h"

namespace coretest {

using kiv::platform::PortDevice;
using kiv::platform::ScriptedAnswer;
using kiv::platform::ScriptedBackend;
using kiv::platform::ScriptedDevice;

// --- SCSI answers -------------------------------------------------------------

inline std::vector<u8> standardInquiry(u8 type, const char* vendor = "NORVIK  ",
                                       const char* productId = "TESTDEVICE      ",
                                       const char* revision = "0102") {
  // A 36-byte standard INQUIRY: the device type in byte 0 and additional length 31 (36 minus the
  // first five bytes). Vendor, product and revision are copied at fixed lengths 8, 16 and 4, so
  // callers pass strings at least that long, space-padded like the defaults.
  std::vector<u8> d(36, 0);
  d[0] = type;
  d[4] = 31;
  std::memcpy(&d[8], vendor, 8);
  std::memcpy(&d[16], productId, 16);
  std::memcpy(&d[32], revision, 4);
  return d;
}

inline std::vector<u8> naaDescriptor(const u8 naa[8], bool piv = true, u8 association = 1,
                                     u8 type = 3) {
  // Byte 1 packs the PIV flag (0x80), the association shifted into bits 4-5 and the designator
  // type in the low bits. Byte 3 is the length 8 of the NAA that follows.
  std::vector<u8> d = {0x61, static_cast<u8>((piv ? 0x80 : 0) | (association << 4) | type), 0, 8};
  d.insert(d.end(), naa, naa + 8);
  return d;
}

inline std::vector<u8> vpd83(u8 deviceType, const std::vector<std::vector<u8>>& descriptors) {
  std::vector<u8> page = {deviceType, 0x83, 0, 0};
  for (const auto& d : descriptors) page.insert(page.end(), d.begin(), d.end());
  // The big-endian page length counts only what follows the four-byte header; two 12-byte
  // descriptors give 24, so bytes 2 and 3 are 0x00 and 0x18.
  page[2] = static_cast<u8>((page.size() - 4) >> 8);
  page[3] = static_cast<u8>(page.size() - 4);
  return page;
}

inline std::vector<u8> vpd80(const std::string& serial) {
  // The serial's length sits in one byte, so a serial of up to 255 characters fits.
  std::vector<u8> page = {0, 0x80, 0, static_cast<u8>(serial.size())};
  page.insert(page.end(), serial.begin(), serial.end());
  return page;
}

inline ScriptedAnswer data(std::vector<u8> bytes) {
  ScriptedAnswer a;
  a.data = std::move(bytes);
  return a;
}

// The failure answer scripts use for any command: CHECK CONDITION with fixed sense, key 5 and ASC
// 0x20.
inline ScriptedAnswer checkCondition() {
  ScriptedAnswer a;
  a.status = 2;
  a.sense = {0x70, 0, 5, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0};
  return a;
}

// READ CAPACITY(10) data: the last LBA, then the block length, both big-endian.
inline std::vector<u8> capacity10(u32 lastLba, u32 blockLength) {
  std::vector<u8> d(8);
  kiv::putBe32(&d[0], lastLba);
  kiv::putBe32(&d[4], blockLength);
  return d;
}

inline std::vector<u8> capacity16(u64 lastLba, u32 blockLength) {
  // 32 bytes: an 8-byte last LBA, then a 4-byte block length; the rest stays zero.
  std::vector<u8> d(32, 0);
  kiv::putBe64(&d[0], lastLba);
  kiv::putBe32(&d[8], blockLength);
  return d;
}

// What one scripted disk answers, in the order discovery asks.
struct DiskScript {
  std::vector<u8> inquiry = standardInquiry(0x00, "SEAGATE ", "ST4000NM        ", "E004");
  std::optional<std::vector<u8>> capacity10 = coretest::capacity10(0x3A3812AB, 512);
  std::optional<std::vector<u8>> capacity16;  // asked only when capacity10 is all ones
  std::optional<std::vector<u8>> serial = vpd80("Z1Z0ABCD");
  std::optional<std::vector<u8>> identification;  // VPD 0x83; none: the command fails
};

inline void queueDisk(ScriptedDevice& dev, const DiskScript& s) {
  // The answers are queued in the order discovery sends its commands, so a change to that order
  // needs a matching change here. A missing optional answer becomes a CHECK CONDITION.
  dev.answers.push_back(data(s.inquiry));
  dev.answers.push_back(s.capacity10 ? data(*s.capacity10) : checkCondition());
  // The 16-byte answer is queued only when the 10-byte last LBA is all ones. The size check keeps
  // getBe32 from reading past short data.
  if (s.capacity10 && s.capacity10->size() >= 4 && kiv::getBe32(s.capacity10->data()) == 0xFFFFFFFFu)
    dev.answers.push_back(s.capacity16 ? data(*s.capacity16) : checkCondition());
  dev.answers.push_back(s.serial ? data(*s.serial) : checkCondition());
  dev.answers.push_back(checkCondition());  // LOG SENSE: no interposer pages
  dev.answers.push_back(s.identification ? data(*s.identification) : checkCondition());
}

// A configuration page 0x01 with one enclosure descriptor.
struct EnclosureScript {
  u8 logicalId[8] = {0x50, 0x0a, 0x0b, 0x0c, 0, 0, 0, 1};
  const char* vendor = "NORVIK  ";
  const char* productId = "TESTBOX         ";
  const char* modelCode = "TBX1";
  u8 sim = 0;                           // the SIM that answers
  std::vector<std::array<u8, 8>> slots;  // NAA of each disk slot the enclosure reports
};

constexpr int kTestSlotsOffset = 64;
constexpr int kTestDiskSlots = 4;

inline std::vector<u8> configPage(const EnclosureScript& e) {
  // 128 bytes with page code 1 in byte 0 and the length of the rest (124) in bytes 2-3. The
  // enclosure descriptor starts at byte 8: its length 36 at byte 11, the logical identifier at 12,
  // vendor at 20, product at 28 and model code at 54. Disk slot NAAs follow at 64 + 8 per slot.
  std::vector<u8> page(128, 0);
  page[0] = 0x01;
  kiv::putBe16(&page[2], static_cast<u32>(page.size() - 4));
  // SIM 0 gives 0x12 and SIM 1 gives 0x22; testUpdateSesDevice takes a 2 in bits 4-6 to mean SIM
  // 1.
  page[8] = static_cast<u8>((e.sim + 1) << 4 | 2);  // its process identifier, two processes
  page[11] = 36;
  std::memcpy(&page[12], e.logicalId, 8);
  std::memcpy(&page[20], e.vendor, 8);
  std::memcpy(&page[28], e.productId, 16);
  std::memcpy(&page[54], e.modelCode, 4);
  // At most four slots are written; the last ends at byte 96, inside the page.
  for (size_t i = 0; i < e.slots.size() && i < kTestDiskSlots; ++i)
    std::memcpy(&page[kTestSlotsOffset + 8 * i], e.slots[i].data(), 8);
  return page;
}

inline void queueEnclosure(ScriptedDevice& dev, const EnclosureScript& e) {
  dev.answers.push_back(data(standardInquiry(0x0D, e.vendor, e.productId)));
  dev.answers.push_back(data(configPage(e)));
}

inline PortDevice portDevice(u8 path, u8 target, bool claimed = false, u8 type = 0) {
  PortDevice d;
  d.pathId = path;
  d.targetId = target;
  d.claimed = claimed;
  d.inquiry = standardInquiry(type);
  return d;
}

// --- The test model -------------------------------------------------------------
// Its enclosure key is the logical identifier in hex, the answering SIM is
// the one the enclosure descriptor names; its status block holds
// the enclosure record and the disk slots whose NAAs the configuration page lists.

struct TestBlock {
  EnclosureRecord enclosure;
  DiskRecord disks[kTestDiskSlots];
};

inline TestBlock* blockOf(JbodRecord* rec, int sim) {
  // A SIM's status pointer holds the TestBlock that testUpdateSesDevice stored there, so it is
  // cast back.
  return reinterpret_cast<TestBlock*>(rec->sim[sim].status);
}

// Counts updateSesDevice calls; resetCore zeroes it for each test.
inline int testUpdateCalls = 0;

inline int testUpdateSesDevice(int productIndex, JbodSim* found, const u8* page, int) {
  ++testUpdateCalls;
  // The logical identifier's eight bytes become 16 hex characters plus a terminator, so
  // kSerialLength must be at least 17. That serial, with the product index, finds or makes the
  // JBOD record.
  char serial[kSerialLength] = {};
  for (int i = 0; i < 8; ++i) std::snprintf(serial + 2 * i, 3, "%02X", page[12 + i]);
  int id = getOrNewJBodId(static_cast<u32>(productIndex), serial);
  if (id < 0) return -1;
  JbodRecord* rec = g_jbod[id];
  int s = ((page[8] >> 4) & 7) == 2 ? 1 : 0;  // the answering SIM's process identifier
  // Any earlier block of this SIM is deleted before the new one replaces it, so a rescan holds
  // only one block per SIM.
  delete blockOf(rec, s);
  auto* block = new TestBlock{};
  std::memcpy(block->enclosure.sasAddress, page + 12, 8);
  for (int i = 0; i < kTestDiskSlots; ++i) std::memcpy(block->disks[i].NAA, page + kTestSlotsOffset + 8 * i, 8);
  JbodSim& sim = rec->sim[s];
  // Assigning *found would also overwrite prevState, so it is saved and put back and the earlier
  // state survives the update.
  u16 prev = sim.prevState;
  sim = *found;
  sim.prevState = prev;
  sim.state = SIM_PRESENT;
  sim.jbodIndex = static_cast<u16>(id);
  sim.simIndex = static_cast<u16>(s);
  sim.status = reinterpret_cast<SesStatusBlock*>(block);
  setSimRevision(productIndex, &sim, page);
  rec->scanMark = SCAN_SEEN;
  return 0;
}

inline int testGetFruCount(int type) { return type == FRU_DISK ? kTestDiskSlots : 1; }

inline int testGetFruStatus(JbodRecord* rec, int sim, int type, int index) {
  const JbodSim& s = rec->sim[sim];
  // No block or an absent SIM reads as uninstalled. A disk slot counts as installed when either of
  // its first two NAA bytes is nonzero, so an all-zero slot is empty.
  if (s.status == nullptr || s.state == SIM_ABSENT) return STATUS_UNINSTALLED;
  if (type == FRU_DISK) {
    const DiskRecord& d = blockOf(rec, sim)->disks[index];
    return (d.NAA[0] | d.NAA[1]) ? STATUS_NORMAL : STATUS_UNINSTALLED;
  }
  return STATUS_NORMAL;
}

inline EnclosureRecord* testGetSesRecord(JbodRecord* rec, int sim) {
  TestBlock* b = blockOf(rec, sim);
  return b ? &b->enclosure : nullptr;
}

inline DiskRecord* testGetDiskRecord(JbodRecord* rec, int sim, int i) {
  TestBlock* b = blockOf(rec, sim);
  // Null for a missing block or a slot outside 0 to 3.
  return b && i >= 0 && i < kTestDiskSlots ? &b->disks[i] : nullptr;
}

inline void testFindHostPort(JbodRecord* rec, int sim) {
  // Each record's two SIMs get distinct low words; record 1, SIM 1 gives 0x10000000 + 2 + 1 =
  // 0x10000003.
  u32 address[2] = {0x5000c500u, 0x10000000u + rec->index * 2 + static_cast<u32>(sim)};
  addHostPort(&rec->sim[sim], address);
}

inline void testModelInit(ProductDesc* row) {
  // The name length 7 matches "TESTBOX". "TBX1" is the same model code EnclosureScript writes at
  // byte 54 of the page.
  std::strcpy(row->product_name, "TESTBOX");
  row->product_name_length = 7;
  std::strcpy(row->vendor, "NORVIK");
  row->fru_type_count = 3;
  std::memcpy(row->product_identifier, "TBX1", 4);
  row->getFruCount = testGetFruCount;
  row->getFruStatus = testGetFruStatus;
  row->updateSesDevice = testUpdateSesDevice;
  row->matchDiskHandles = matchDiskHandlesDefault;
  row->findHostPort = testFindHostPort;
  row->getSesRecord = testGetSesRecord;
  row->getDiskRecord = testGetDiskRecord;
}

// --- Fixture -------------------------------------------------------------------

// Gives every test a fresh scripted backend, empty core tables and a
// registration list of one test model row; puts everything back afterwards.
class CoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // The program's registration list and debug level are saved before freshRig overwrites them;
    // TearDown restores both.
    std::memcpy(savedInit_, g_product_init, sizeof savedInit_);
    savedInitCount_ = g_product_init_count;
    savedLevel_ = g_debug_level;
    freshRig();
  }

  // A new empty scripted backend, empty core tables and the test model row.
  void freshRig() {
    // Old tables are freed first. backend_ stays a plain pointer into the backend handed to
    // setBackend, and it is valid only until the backend is replaced.
    resetCore();
    auto b = std::make_unique<ScriptedBackend>();
    backend_ = b.get();
    kiv::platform::setBackend(std::move(b));
    // Every row is cleared, the test model goes in row 0 with a count of 1, and initProducts
    // builds the rows from that list.
    for (ProductInit& init : g_product_init) init = nullptr;
    g_product_init[0] = testModelInit;
    g_product_init_count = 1;
    initProducts();
  }

  void TearDown() override {
    resetCore();
    std::memcpy(g_product_init, savedInit_, sizeof savedInit_);
    g_product_init_count = savedInitCount_;
    g_debug_level = savedLevel_;
    // Drops the scripted backend; backend_ must not be used after this.
    kiv::platform::setBackend(nullptr);
  }

  // Puts the program's own registration list back in place of the test row.
  void useProgramRegistration() {
    // Only the list is restored; the rows are rebuilt from it only by a later initProducts call.
    std::memcpy(g_product_init, savedInit_, sizeof savedInit_);
    g_product_init_count = savedInitCount_;
  }

  static void resetCore() {
    for (int i = 0; i < g_jbod_count; ++i) {
      // Both SIM status blocks of every record are deleted as TestBlocks, the type
      // testUpdateSesDevice stores, before the records and the list go.
      for (int s = 0; s < 2; ++s) delete blockOf(g_jbod[i], s);
      delete g_jbod[i];
    }
    clearJbodList();
    CloseAllDevices();
    releasePDAddrList();
    // Puts the remaining globals back to their start values, including the Adaptec flags and
    // counts the SDK tests change, and empties the left-out record.
    g_diskDev_count = kMaxDisks;
    s_adapt_buffer_length = 1024;
    g_scan_physical_drives = 0;
    gIsAdaptecRAIDCard = 0;
    g_jbod_count_storlib = 0;
    g_diskDevRAID_count = 0;
    g_left_out = {};
    testUpdateCalls = 0;
  }

  std::shared_ptr<ScriptedDevice> port(int n) {
    // Port devices are named \\.\scsiN: and flagged as ports; physical drives are named
    // \\.\PhysicalDriveN, as on Windows.
    auto dev = backend_->add("\\\\.\\scsi" + std::to_string(n) + ":");
    dev->isPort = true;
    return dev;
  }
  std::shared_ptr<ScriptedDevice> physicalDrive(int n) {
    return backend_->add("\\\\.\\PhysicalDrive" + std::to_string(n));
  }

  ScriptedBackend* backend_ = nullptr;

 private:
  // The program's registration list and count, and the debug level, as they were before SetUp.
  ProductInit savedInit_[kMaxProducts];
  int savedInitCount_ = 0;
  int savedLevel_ = 0;
};

}  // namespace coretest
