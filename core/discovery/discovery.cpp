/*
 * Runs one discovery pass over every reachable SCSI device and rebuilds the disk table, the
 * enclosure marks and the host-port topology. updateSES first marks each known enclosure pending.
 * It then scans LSI StoreLib handles, and after them each OS SCSI port through
 * IOCTL_SCSI_GET_INQUIRY_DATA, and afterwards settles the marks, matches disks and rebuilds
 * topology. Each listed device goes through updateListedDevice and identifyDevice, which reads
 * standard INQUIRY data and dispatches on the peripheral type. SES devices go to
 * updateEnclosureDevice, which reads configuration page 0x01 and hands it to the product model.
 * Disks go to updateDisk, which appends them to g_diskDev with capacity, serial and NAA. Devices
 * that cannot be identified are named once each in a fixed table that callers read until
 * clearUnidentifiedDevices.
 */
#include "core/discovery/discovery.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bytes.h"
#include "core/diag/debug_log.h"
#include "core/fru/fru_types.h"
#include "core/discovery/handle_scan.h"
#include "core/discovery/left_out.h"
#include "core/discovery/shared_serials.h"
#include "core/send/raid_layers.h"
#include "core/send/scsi_commands.h"
#include "win32.h"

using kiv::getBe32;
using kiv::getBe64;
using kiv::getLe32;

// Only entries below g_diskDev_count are live; updateDisk appends and resetDiskTable trims or
// clears.
DiskRecord g_diskDev[kMaxDisks];
int g_diskDev_count = kMaxDisks;  // the first pass clears the whole table
// Size of the next port inquiry-data buffer; readPortInquiryData doubles it on failure and keeps
// the grown size for later ports and passes.
int s_adapt_buffer_length = 1024;
// Emptied by updateTopology at the start of each rebuild, then filled by addHostPort.
HostPort g_host_port[kMaxHostPorts];
int g_host_port_count = 0;

namespace {

// Standard INQUIRY allocation: vendor at 8..15, product at 16..31, revision at 32..35.
constexpr u32 kInquiryLength = 36;
constexpr u32 kConfigPageBuffer = 2048;
// Shared by VPD pages 0x80 and 0x83.
constexpr u32 kVpdBuffer = 192;

// Configuration page 0x01: the enclosure logical identifier, and how much of
// the page the identification and the revision texts need.
constexpr int kLogicalIdOffset = 12;
constexpr int kLogicalIdLength = 8;
constexpr u32 kConfigPageMinimum = 58;  // through the model code at bytes 54..57
// setSimRevision takes the revision text from this offset when the product supports the extended
// control page, otherwise from kRevisionOffset.
constexpr int kRevisionExtOffset = 64;
constexpr int kRevisionOffset = 95;
constexpr int kSubenclosureIdOffset = 9;

// IOCTL_SCSI_GET_INQUIRY_DATA answer layout (offsets from the buffer start).
constexpr u32 kBusArrayOffset = offsetof(SCSI_ADAPTER_BUS_INFO, BusData);
// Offsets into the Windows SCSI_ADAPTER_BUS_INFO layout, which decodeInquiryData reads by hand.
constexpr u32 kBusDataSize = sizeof(SCSI_BUS_DATA);
constexpr u32 kBusFirstEntry = offsetof(SCSI_BUS_DATA, InquiryDataOffset);
constexpr u32 kEntryLength = offsetof(SCSI_INQUIRY_DATA, InquiryDataLength);
constexpr u32 kEntryNext = offsetof(SCSI_INQUIRY_DATA, NextInquiryDataOffset);
constexpr u32 kEntryHeader = offsetof(SCSI_INQUIRY_DATA, InquiryData);
// The inquiry data a port keeps of each unit, and the room its entry takes.
constexpr u32 kKeptInquiry = 36;
// Rounds each entry up to a multiple of 8; for example a total of 57 bytes takes 64.
constexpr u32 kEntrySize = (kEntryHeader + kKeptInquiry + 7) & ~7u;
// Ensures that doubling the buffer up to kMaxAdaptBufferLength can fit a port listing
// kMaxPortUnits units.
static_assert(kMaxAdaptBufferLength >= kBusArrayOffset + 8 * kBusDataSize + kMaxPortUnits * kEntrySize,
              "the inquiry-data buffer holds every unit one port may list on 8 buses");

// --- Devices a pass could not identify ----------------------------------------

constexpr size_t kDeviceNameSize = 48;
// Fixed table of names, each cut to 47 characters plus NUL; s_unidentified_adapter runs parallel
// by index.
char s_unidentified[kMaxUnidentifiedNamed][kDeviceNameSize];
bool s_unidentified_adapter[kMaxUnidentifiedNamed];
int s_unidentified_count = 0;
// Sticky until clearUnidentifiedDevices, even when the name itself was a duplicate or was dropped.
bool s_unidentified_may_hold_sims = false;

// OS handles are named by osDeviceAddress when it succeeds, else by hex handle; StoreLib names use
// pathId as the controller and the low 16 bits of the handle as the device.
void deviceName(const DeviceHandle& dh, char* out, size_t size) {
  switch (dh.handleType) {
    case HANDLE_TYPE_OS:
      if (!osDeviceAddress(dh, out, size)) std::snprintf(out, size, "OS handle %x", dh.handle);
      return;
    case HANDLE_TYPE_ADAPTEC_SDK:
      std::snprintf(out, size, "Adaptec device %u", dh.handle);
      return;
    case HANDLE_TYPE_LSI_STORELIB:
      std::snprintf(out, size, "StoreLib controller %u device %u", dh.pathId, dh.handle & 0xFFFF);
      return;
    default:
      std::snprintf(out, size, "handle type %u", dh.handleType);
  }
}

// Each device is named once, however many passes miss it. mayHoldSims:
// see unidentifiedMayHoldSims.
void noteUnidentified(const char* name, bool mayHoldSims, bool adapter = false) {
  debugLog(1, "Device %s could not be identified\n", name);
  // Set before the duplicate and capacity checks, so a repeated or dropped name still raises the
  // flag.
  if (mayHoldSims) s_unidentified_may_hold_sims = true;
  for (int i = 0; i < s_unidentified_count; ++i)
    if (std::strcmp(s_unidentified[i], name) == 0) return;
  // Once the table is full, further names are silently dropped.
  if (s_unidentified_count == kMaxUnidentifiedNamed) return;
  s_unidentified_adapter[s_unidentified_count] = adapter;
  std::snprintf(s_unidentified[s_unidentified_count++], kDeviceNameSize, "%s", name);
}

// Busy, a unit attention, or a request the OS transport could not complete.
bool transientFailure(const DeviceHandle& dh, int result) {
  // A SEND_FAILED counts as transient only on OS handles; on other transports it is final.
  return result == SEND_BUSY || result == SEND_UNIT_ATTENTION ||
         (result == SEND_FAILED && dh.handleType == HANDLE_TYPE_OS);
}

// Null when productIndex lies outside the product table, so callers skip records of unknown
// models.
ProductDesc* rowOf(const JbodRecord* rec) {
  if (rec->productIndex >= static_cast<u32>(productCount())) return nullptr;
  return &product[rec->productIndex];
}

// --- Enclosure marks -------------------------------------------------------

// Before the pass: every enclosure seen last time is pending, its SIMs scanning.
void markEnclosures() {
  // Only enclosures seen last pass are marked; prevState keeps each SIM's former state for
  // comparison once the pass ends.
  for (int i = 0; i < g_jbod_count; ++i) {
    JbodRecord* rec = g_jbod[i];
    if (rec->scanMark != SCAN_SEEN) continue;
    rec->scanMark = SCAN_PENDING;
    for (JbodSim& sim : rec->sim) {
      sim.prevState = sim.state;
      sim.state = SIM_SCANNING;
    }
  }
}

// After the pass: what no transport found is lost, its unseen SIMs absent.
void settleEnclosures() {
  // Runs after every transport, so a SIM any transport reported no longer reads SIM_SCANNING.
  for (int i = 0; i < g_jbod_count; ++i) {
    JbodRecord* rec = g_jbod[i];
    if (rec->scanMark == SCAN_PENDING) rec->scanMark = SCAN_LOST;
    for (JbodSim& sim : rec->sim)
      if (sim.state == SIM_SCANNING) sim.state = SIM_ABSENT;
  }
}

// --- Enclosure services devices ---------------------------------------------

// An enclosure already reached through LSI StoreLib in this pass with the same
// logical identifier.
bool seenThroughStoreLib(const u8* page) {
  // Compares the page's 8-byte logical identifier with the SES record address of each present
  // StoreLib SIM (two per enclosure) in enclosures already seen this pass.
  for (int i = 0; i < g_jbod_count; ++i) {
    JbodRecord* rec = g_jbod[i];
    ProductDesc* row = rowOf(rec);
    if (rec->scanMark != SCAN_SEEN || row == nullptr || row->getSesRecord == nullptr) continue;
    for (int s = 0; s < 2; ++s) {
      const JbodSim& sim = rec->sim[s];
      if (sim.state != SIM_PRESENT || sim.devHandle.handleType != HANDLE_TYPE_LSI_STORELIB)
        continue;
      const EnclosureRecord* enclosure = row->getSesRecord(rec, s);
      if (enclosure &&
          std::memcmp(enclosure->sasAddress, page + kLogicalIdOffset, kLogicalIdLength) == 0)
        return true;
    }
  }
  return false;
}

bool allZero(const u8* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Returns 1 when the model took the device, UPDATE_SCSI_DEV_UNIDENTIFIED when the page could not
// be read or the model could not read it, and -1 for other refusals, which updateListedDevice does
// not record as unidentified.
int updateEnclosureDevice(DeviceHandle* dh, const u8* inquiry, int flags) {
  JbodSim found{};
  found.state = SIM_SCANNING;
  std::memcpy(&found.inquiryRevision, inquiry + 32, 4);
  found.devHandle = *dh;
  debugLog(5, "SES handle=%x\n", dh->handle);

  // Zero-filled, so bytes past the returned length read as 0.
  std::unique_ptr<u8[]> page(new (std::nothrow) u8[kConfigPageBuffer]());
  if (!page) {
    debugLog(1, "Allocate memory for configuration page fail\n");
    return -1;
  }
  // In/out: the buffer size going in, the bytes returned coming out.
  u32 len = kConfigPageBuffer;
  if (sendIdentifying(rcvDiagCommand, &found.devHandle, 0x01, page.get(), &len) != SEND_OK) {
    debugLog(1, "Error :Handle %d IOCTL_SCSI_PASS_THROUGH_DIRECT failed\n", dh->handle);
    return UPDATE_SCSI_DEV_UNIDENTIFIED;
  }
  debugDump(3, page.get(), static_cast<int>(len), "Configuration page");
  // A short page is reported as unidentified, so the device gets named, rather than silently
  // dropped with -1.
  if (len < kConfigPageMinimum) {
    debugLog(1, "Configuration page too short: %u bytes\n", len);
    return UPDATE_SCSI_DEV_UNIDENTIFIED;
  }
  int row = getProductId(page.get());
  if (row < 0) {
    debugLog(1, "Product id not found 1\n");
    return -1;
  }
  const u8* logicalId = page.get() + kLogicalIdOffset;
  if (allZero(logicalId, kLogicalIdLength)) {
    debugLog(1, "enclLogicalIdentifier = 0\n");
    return -1;
  }
  // Depends on scanLsiDevices running before the port scan, as updateSES orders it; otherwise an
  // enclosure behind a RAID card would be recorded twice.
  if (dh->handleType == HANDLE_TYPE_OS && seenThroughStoreLib(page.get())) {
    debugLog(3, "Skip expander in RAID card: ");
    debugLog(3, "WWN: 0x%02X%02X%02X%02X%02X%02X%02X%02X\n", logicalId[0], logicalId[1],
             logicalId[2], logicalId[3], logicalId[4], logicalId[5], logicalId[6], logicalId[7]);
    return -1;
  }
  if (product[row].updateSesDevice == nullptr) {
    debugLog(1, "Product %d cannot read enclosures\n", row);
    return -1;
  }
  // Beyond "its String In page could not be read" the model's result is not examined.
  if (product[row].updateSesDevice(row, &found, page.get(), flags) == UPDATE_SCSI_DEV_UNIDENTIFIED)
    return UPDATE_SCSI_DEV_UNIDENTIFIED;
  return 1;
}

// --- Disks --------------------------------------------------------------------

// Copies an INQUIRY text field and cuts its trailing blanks, always keeping
// the first character.
void copyInquiryText(char* out, const u8* field, int length) {
  // out needs length + 1 bytes; "ABC" padded to 8 becomes "ABC", and 8 blanks become " ".
  std::memcpy(out, field, length);
  out[length] = '\0';
  for (int n = length; n > 1 && out[n - 1] == ' '; --n) out[n - 1] = '\0';
}

// Whether an answer whose own header names `named` bytes in all arrived
// whole: every one of them, or as many as the command asked for when it
// names more.
bool arrivedWhole(u32 arrived, u32 named, u32 asked) {
  // Example: named 100, asked 36 needs 36 bytes; named 20, asked 36 needs 20.
  return arrived >= (named < asked ? named : asked);
}

// The standard INQUIRY data hold the identity (bytes 8..35) when they
// arrived whole (byte 4 is the length after it) and their length reaches
// past the revision.
bool identityArrived(const u8* inquiry, u32 arrived) {
  // Fewer than 5 bytes carry no length byte; byte 4 = 31 gives named 36, which passes only when
  // all 36 arrived.
  if (arrived < 5) return false;
  u32 named = 5 + u32(inquiry[4]);
  return named >= kInquiryLength && arrivedWhole(arrived, named, kInquiryLength);
}

// READ CAPACITY(10) first; a last LBA of 0xFFFFFFFF means the disk is too large, so READ
// CAPACITY(16) supplies an 8-byte LBA and the block length at 8..11. On failure the zeroed fields
// stay and DISK_READ_CAPACITY stays unset.
void readCapacity(DiskRecord& d) {
  u8 buf[64] = {};
  u32 len = sizeof buf;
  if (readCapacity10Command(&d.devHandle, 0, buf, &len) != SEND_OK || len < 8) {
    debugLog(1, "Get disk capacity failed\n\n");
    return;
  }
  u64 lastLba = getBe32(buf);
  u32 blockLength = getBe32(buf + 4);
  if (lastLba == 0xFFFFFFFFu) {
    std::memset(buf, 0, sizeof buf);
    len = 32;
    if (readCapacity16Command(&d.devHandle, 0, 0, buf, &len) != SEND_OK || len < 12) {
      debugLog(1, "Get disk capacity16 failed\n\n");
      return;  // the capacity stays unknown (0)
    }
    lastLba = getBe64(buf);
    blockLength = getBe32(buf + 8);
  }
  d.lastLba = lastLba;
  d.blockLength = blockLength;
  d.readWhole |= DISK_READ_CAPACITY;
  debugLog(5, "Get disk capacity lba_num=%llu block_length=%d\n\n",
           static_cast<unsigned long long>(d.lastLba), d.blockLength);
}

// Copies the serial from VPD 0x80, capped both by the field (keeping the NUL of the zeroed record)
// and by what arrived. Example: byte 3 = 20 and 24 bytes arrived copies 20 and sets
// DISK_READ_SERIAL; 14 arrived copies 10 and leaves it unset.
void readSerial(DiskRecord& d) {
  u8 buf[kVpdBuffer] = {};
  u32 len = sizeof buf;
  if (inquiryCommand(&d.devHandle, 0x80, buf, &len) != SEND_OK) {
    debugLog(1, "Get disk inquiry 0x80 failed\n");
    return;
  }
  constexpr u32 kMaxSerial = sizeof d.serial - 1;
  u32 n = buf[3];
  if (n > kMaxSerial) {
    n = kMaxSerial;
    debugLog(5, "Disk serial no length large than %d\n", kMaxSerial);
  }
  u32 arrived = len > 4 ? len - 4 : 0;
  if (n > arrived) n = arrived;
  std::memcpy(d.serial, buf + 4, n);
  // Byte 3 is the length of the serial number that follows the header.
  if (len >= 4 && arrivedWhole(len, 4 + u32(buf[3]), sizeof buf)) d.readWhole |= DISK_READ_SERIAL;
}

// Reads the NAA of VPD page 0x83 into d; false when the page or the NAA is missing.
bool readNaa(DiskRecord& d) {
  // findNaaDesignator searches only the bytes received, within the buffer size.
  u8 buf[kVpdBuffer] = {};
  u32 len = sizeof buf;
  if (inquiryCommand(&d.devHandle, 0x83, buf, &len) != SEND_OK) {
    debugLog(1, "Get disk inquiry failed\n");
    return false;
  }
  debugDump(4, buf, static_cast<int>(len), "Inquiry mode = 0x83");
  const u8* naa = findNaaDesignator(buf, len, sizeof buf);
  if (naa == nullptr) return false;
  std::memcpy(d.NAA, naa, sizeof d.NAA);
  return true;
}

// Always returns 2 once past the capacity check, whether or not the disk is kept. Only the final
// increment commits the slot, so a disk without an NAA is overwritten by the next one.
int updateDisk(DeviceHandle* dh, const u8* inquiry, u32 inquiryLength, int flags) {
  // A full table counts the path in g_left_out.diskPaths for the end-of-pass warning.
  if (g_diskDev_count >= kMaxDisks) {
    debugLog(1, "Error :Disk Dev not enough\n");
    ++g_left_out.diskPaths;
    return -1;
  }
  DiskRecord& d = g_diskDev[g_diskDev_count];
  d = DiskRecord{};
  d.devHandle = *dh;
  // Revision bytes are copied raw; identifyDevice has zero-filled any bytes past the reply.
  std::memcpy(&d.revision, inquiry + 32, 4);
  copyInquiryText(d.vendor, inquiry + 8, 8);
  copyInquiryText(d.product, inquiry + 16, 16);
  if (identityArrived(inquiry, inquiryLength)) d.readWhole |= DISK_READ_IDENTITY;
  debugLog(5, "Disk handle=%x revision=%x\n", dh->handle, d.revision);

  readCapacity(d);
  readSerial(d);
  detectInterposer(&d);
  if (!readNaa(d)) return 2;

  // With an Adaptec card, disks the card reports are left to its own pass unless the StoreLib scan
  // is running or the caller asked for a disk explicitly.
  if (!g_storlib_scanning && gIsAdaptecRAIDCard && flags != UPDATE_SCSI_DEV_DISK) {
    if (isDiskOnRaidCard(d.NAA[0], d.NAA[1])) return 2;  // the Adaptec pass has it
    debugLog(3, "Add a disk not on RAID card: %d\n", g_diskDev_count);
  }
  d.flags |= 1;
  // Port scans pass flags 0 and so skip matching here; updateSES matches all disks once the pass
  // ends.
  if (flags != 0) matchDiskToJbods(&d);
  ++g_diskDev_count;
  return 2;
}

// --- Ports ------------------------------------------------------------------

// Reads a port's inquiry data, doubling the buffer while the port needs more.
std::unique_ptr<u8[]> readPortInquiryData(DeviceHandle* port, u32* len) {
  // Only SEND_FAILED is retried at double the size, for example 1024, 2048 and so on up to
  // kMaxAdaptBufferLength. Other errors, allocation failure or failing at the maximum return null.
  for (;;) {
    std::unique_ptr<u8[]> buf(new (std::nothrow) u8[s_adapt_buffer_length]());
    if (!buf) {
      debugLog(1, "Allocate memory for inquiry data fail\n");
      return nullptr;
    }
    *len = static_cast<u32>(s_adapt_buffer_length);
    int ret = SendDeviceCommand(port, IOCTL_SCSI_GET_INQUIRY_DATA, 0, 0, 0, DIRECTION_IN, nullptr,
                                0, nullptr, 0, buf.get(), len);
    if (ret == SEND_OK) {
      // Caps the reported length at the buffer so decoding never reads past it.
      if (*len > static_cast<u32>(s_adapt_buffer_length)) *len = s_adapt_buffer_length;
      return buf;
    }
    if (ret != SEND_FAILED || s_adapt_buffer_length >= kMaxAdaptBufferLength) {
      debugLog(1, "IOCTL_SCSI_GET_INQUIRY_DATA failed ret=%d\n", ret);
      return nullptr;
    }
    s_adapt_buffer_length *= 2;
    debugLog(5, "s_adapt_buffer_length=%d\n", s_adapt_buffer_length);
  }
}


// Builds an OS handle from the port handle plus the unit's path, target and LUN. Claimed units
// also go to findPD when physical drives are scanned.
void scanPortDevice(u32 portHandle, u32 portNumber, const InquiryEntry& e) {
  DeviceHandle dh{};
  dh.handle = portHandle;
  dh.pathId = e.pathId;
  dh.targetId = e.targetId;
  dh.lun = e.lun;
  dh.handleType = HANDLE_TYPE_OS;
  debugLog(3, "DeviceClaimed: %d\n", e.claimed);
  if (g_scan_physical_drives && e.claimed) {
    debugLog(3, "findPD for SCSI%d:%d,%d,%d\n", portNumber, dh.pathId, dh.targetId, dh.lun);
    findPD(&dh, portNumber);
  }
  // The listed type lets a failed identification mark units that looked like SES or had no type.
  updateListedDevice(&dh, 0, e.peripheralType);
}

void scanPort(int i) {
  DeviceHandle port{};
  port.handle = g_handle_table[i];
  port.handleType = HANDLE_TYPE_OS;
  u32 len = 0;
  std::unique_ptr<u8[]> buf = readPortInquiryData(&port, &len);
  // The unit list could not be read, so the port as a whole is named as possibly holding SIMs.
  if (!buf) {
    // None of the port's devices can be identified.
    char name[kDeviceNameSize];
    std::snprintf(name, sizeof name, "\\\\.\\scsi%u:", g_port_table[i]);
    noteUnidentified(name, true);
    return;
  }
  for (const InquiryEntry& e : decodeInquiryData(buf.get(), len))
    scanPortDevice(port.handle, g_port_table[i], e);
}

// The ports past the OS handle table may hold enclosures' SIMs: named from
// the first of them on, as ports whose devices could not be listed.
void notePortsLeftOut(int firstLeftOut) {
  char name[kDeviceNameSize];
  std::snprintf(name, sizeof name, "\\\\.\\scsi%d: and later ports", firstLeftOut);
  noteUnidentified(name, true, true);
}

void scanLsiDevices() {
  std::unique_ptr<DeviceHandle[]> handles(new (std::nothrow) DeviceHandle[kMaxRaidHandles]());
  if (!handles) {
    debugLog(1, "Can't malloc memory for LSI Storelib handles\n");
    return;
  }
  std::vector<u32> unreadable;
  std::vector<u8> types;
  // Fills handles and a parallel list of types, and reports controllers it could not read
  // separately.
  int count = getLsiDeviceHandles(handles.get(), kMaxRaidHandles, &unreadable, &types);
  for (u32 c : unreadable) {
    char name[kDeviceNameSize];
    std::snprintf(name, sizeof name, "StoreLib controller %u", c);
    noteUnreadableAdapter(name);
  }
  // Clamped because the returned count may exceed the handle array.
  if (count > kMaxRaidHandles) count = kMaxRaidHandles;
  debugLog(3, "Lsi StoreLib Handle Count: %d\n", count);
  for (int i = 0; i < count; ++i) updateListedDevice(&handles[i], 0, types[i]);
}

// When the RAID pass recorded disks, they stay at the front and this pass appends after them;
// otherwise the used entries are zeroed. The clamp covers the initial g_diskDev_count of
// kMaxDisks.
void resetDiskTable() {
  if (g_diskDevRAID_count < 1) {
    int used = g_diskDev_count < kMaxDisks ? g_diskDev_count : kMaxDisks;
    for (int i = 0; i < used; ++i) g_diskDev[i] = DiskRecord{};
    g_diskDev_count = 0;
  } else {
    g_diskDev_count = g_diskDevRAID_count < kMaxDisks ? g_diskDevRAID_count : kMaxDisks;
  }
}

bool simUninstalled(JbodRecord* rec, const ProductDesc& row, int sim) {
  // A product without getFruStatus counts as uninstalled, so updateTopology never asks it for host
  // ports.
  if (row.getFruStatus == nullptr) return true;
  return row.getFruStatus(rec, sim, FRU_SES, 0) == STATUS_UNINSTALLED;
}

// Identifies one device by its INQUIRY data and hands it on by its type.
int identifyDevice(DeviceHandle* dh, int flags) {
  debugLog(3, "\nupdateSCSIDev enter\n");
  u8 inquiry[kInquiryLength] = {};
  u32 len = sizeof inquiry;
  // An empty reply counts as a failure, just as a failed send does.
  if (sendIdentifying(inquiryCommand, dh, 0, inquiry, &len) != SEND_OK || len == 0) {
    debugLog(1, "Get handle %x inquiry 0x00 failed\n", dh->handle);
    return UPDATE_SCSI_DEV_UNIDENTIFIED;
  }
  // Zeroes bytes past the reply so the fixed-offset reads of 8..35 never see leftovers.
  if (len < sizeof inquiry) std::memset(inquiry + len, 0, sizeof inquiry - len);
  debugDump(5, inquiry, static_cast<int>(len), "Inquiry mode = 0x00");
  debugLog(5, "revision=%x\n", getBe32(inquiry + 32));

  // The peripheral device type is the low 5 bits of byte 0.
  u8 type = inquiry[0] & 0x1F;
  if (type == kDeviceTypeSes) return updateEnclosureDevice(dh, inquiry, flags);
  if (type == kDeviceTypeDisk) return updateDisk(dh, inquiry, len, flags);
  debugLog(5, "Scan unknown device type = %x handle=%x\n", type, dh->handle);
  // -2 is not UPDATE_SCSI_DEV_UNIDENTIFIED, so other device types are never named as unidentified.
  return -2;
}

}  // namespace

int updateListedDevice(DeviceHandle* dh, int flags, u8 listedType) {
  int result = identifyDevice(dh, flags);
  // Only scan listings (flags 0) are named; explicit calls leave reporting to their caller.
  if (result == UPDATE_SCSI_DEV_UNIDENTIFIED && flags == 0) {
    char name[kDeviceNameSize];
    deviceName(*dh, name, sizeof name);
    noteUnidentified(name, listedType == kTypeNotListed || listedType == kDeviceTypeSes);
  }
  return result;
}

// Byte 0 gives the bus count; each bus record gives the offset of its first entry, and entries
// chain through NextInquiryDataOffset until 0. Each record and entry header must lie within len,
// and the chain stops after kMaxInquiryChain steps so a looping chain ends.
std::vector<InquiryEntry> decodeInquiryData(const u8* data, u32 len) {
  std::vector<InquiryEntry> entries;
  if (len < 1) return entries;
  u32 buses = data[0];
  for (u32 bus = 0; bus < buses; ++bus) {
    u32 busPos = kBusArrayOffset + bus * kBusDataSize;
    if (busPos + kBusDataSize > len) {
      debugLog(1, "Inquiry data ends inside bus %u\n", bus);
      break;
    }
    u32 offset = getLe32(data + busPos + kBusFirstEntry);
    for (int steps = 0; offset != 0; ++steps) {
      // offset > len is tested first so that len - offset cannot wrap.
      if (steps >= kMaxInquiryChain || offset > len || len - offset < kEntryHeader) {
        debugLog(1, "Inquiry data chain of bus %u is broken at 0x%x\n", bus, offset);
        break;
      }
      const u8* entry = data + offset;
      u32 kept = getLe32(entry + kEntryLength);
      // The type is read only when the port kept inquiry data and at least one byte of it lies
      // within len; otherwise kTypeNotListed.
      u8 type = kept > 0 && len - offset > kEntryHeader ? entry[kEntryHeader] & 0x1F : kTypeNotListed;
      entries.push_back(InquiryEntry{entry[0], entry[1], entry[2], entry[3], type});
      offset = getLe32(entry + kEntryNext);
    }
  }
  return entries;
}

// The order matters: marks come before any transport, StoreLib handles before OS ports (for
// seenThroughStoreLib), and settling before disk matching and topology.
int updateSES() {
  g_left_out.sims = 0;
  g_left_out.diskPaths = 0;
  clearSharedSerials();
  // Every known enclosure is marked once, before any transport runs, and
  // settled once after all of them, whichever transport found it.
  markEnclosures();
  // The StoreLib pass runs before resetDiskTable, which keeps any disks it recorded in
  // g_diskDevRAID_count.
  if (gIsAdaptecRAIDCard == 1) storlib_updateSES();
  debugLog(3, "updateSES enter\n");
  debugLog(3, "g_jbod_count = %d\n", g_jbod_count);
  debugLog(3, "1 g_jbod_count = %d\n", g_jbod_count);

  resetDiskTable();
  scanLsiDevices();
  // When physical drives are scanned, only the first g_pd_start handles are ports.
  int ports = g_scan_physical_drives ? g_pd_start : g_handle_size;
  if (ports > g_handle_size) ports = g_handle_size;
  for (int i = 0; i < ports; ++i) scanPort(i);
  if (g_left_out.ports > 0) notePortsLeftOut(ports);

  debugLog(3, "2 g_jbod_count = %d\n", g_jbod_count);
  settleEnclosures();
  matchAllDisks();
  updateTopology();
  debugLog(3, "updateSES exit\n");
  if (g_scan_physical_drives) releasePDAddrList();
  warnDevicesLeftOut();
  warnSharedSerials();
  return 0;
}

// Sends up to kIdentifyAttempts times, pausing kIdentifyPauseMs between tries, while the failure
// is transient. *alloc is restored each time because every send overwrites it with the bytes
// returned.
int sendIdentifying(PageCommand send, DeviceHandle* dh, u8 page, u8* buf, u32* alloc) {
  const u32 size = *alloc;
  int result = send(dh, page, buf, alloc);
  for (int attempt = 1; attempt < kIdentifyAttempts && transientFailure(*dh, result); ++attempt) {
    debugLog(1, "Identifying command failed (%d), again in %u ms\n", result, kIdentifyPauseMs);
    Sleep(kIdentifyPauseMs);
    *alloc = size;
    result = send(dh, page, buf, alloc);
  }
  return result;
}

int unidentifiedDeviceCount() { return s_unidentified_count; }

const char* unidentifiedDeviceName(int i) {
  // An out-of-range index yields an empty string, never null.
  return i >= 0 && i < s_unidentified_count ? s_unidentified[i] : "";
}

void clearUnidentifiedDevices() {
  // The names stay in place, but only indices below the count are read again.
  s_unidentified_count = 0;
  s_unidentified_may_hold_sims = false;
}

bool unidentifiedMayHoldSims() { return s_unidentified_may_hold_sims; }

void noteUnreadableAdapter(const char* name) { noteUnidentified(name, true, true); }

bool unidentifiedIsAdapter(int i) { return i >= 0 && i < s_unidentified_count && s_unidentified_adapter[i]; }

int updateSCSIDev(DeviceHandle* dh, int flags) { return updateListedDevice(dh, flags, kTypeNotListed); }

// Fails with -1 once kMaxHostPorts are held; node is stored as the JbodSim it points to.
int addHostPort(void* node, const u32 sasAddress[2]) {
  if (g_host_port_count >= kMaxHostPorts) {
    debugLog(1, "Too many host ports (%d), %08x%08x not added\n", kMaxHostPorts, sasAddress[0],
             sasAddress[1]);
    return -1;
  }
  HostPort& port = g_host_port[g_host_port_count++];
  port.sasAddress[0] = sasAddress[0];
  port.sasAddress[1] = sasAddress[1];
  port.node = static_cast<JbodSim*>(node);
  return 0;
}

void clearHostPorts() {
  for (HostPort& port : g_host_port) port = HostPort{};
  g_host_port_count = 0;
}

// Rebuilt from scratch each call, for two SIMs per enclosure, skipping records of unknown
// products.
void updateTopology() {
  clearHostPorts();
  for (int i = 0; i < g_jbod_count; ++i) {
    JbodRecord* rec = g_jbod[i];
    ProductDesc* row = rowOf(rec);
    if (row == nullptr || row->findHostPort == nullptr) {
      debugLog(3, "JBOD %d does not support topology\n", i);
      continue;
    }
    for (int sim = 0; sim < 2; ++sim)
      if (!simUninstalled(rec, *row, sim)) row->findHostPort(rec, sim);
  }
}

// The page must reach past the chosen offset plus sizeof revisionText; this always returns 0.
int setSimRevision(int productIndex, JbodSim* sim, const u8* page) {
  const ProductDesc& row = product[productIndex];
  bool ext = row.isExtCtrlPageSupported && row.isExtCtrlPageSupported();
  std::memcpy(sim->revisionText, page + (ext ? kRevisionExtOffset : kRevisionOffset),
              sizeof sim->revisionText);
  sim->subenclosureId = page[kSubenclosureIdOffset];
  return 0;
}

// Copies the bytes in memory order, so a revision copied raw from INQUIRY reads back as it
// arrived. Any byte outside 32..127 gives an empty string.
void revisionToText(u32 revision, char out[5]) {
  u8 bytes[4];
  std::memcpy(bytes, &revision, 4);
  for (u8 b : bytes) {
    if (b < 32 || b > 127) {
      out[0] = '\0';
      return;
    }
  }
  std::memcpy(out, bytes, 4);
  out[4] = '\0';
}

// Returns 0 with 8 NAA bytes, -1 when the drive cannot be opened, -2 when INQUIRY 0x83 fails and
// -3 when it has no NAA. The handle is closed on each path after a successful open.
int getPhysicalDriveNaa(int n, u32 naa[2]) {
  char name[256];
  std::snprintf(name, sizeof name, "\\\\.\\PhysicalDrive%d", n);
  debugLog(3, "Open %s\n", name);
  u32 h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, 0);
  if (h == INVALID_HANDLE_VALUE) {
    debugLog(1, "Open %s failed\n", name);
    return -1;
  }
  debugLog(3, "PhyDisk handle=%x\n", h);
  DeviceHandle dh{};
  dh.handle = h;
  dh.handleType = HANDLE_TYPE_OS;
  u8 buf[kVpdBuffer] = {};
  u32 len = sizeof buf;
  int result = 0;
  if (inquiryCommand(&dh, 0x83, buf, &len) != SEND_OK) {
    debugLog(1, "Get disk inquiry 83 failed\n");
    result = -2;
  } else if (const u8* found = findNaaDesignator(buf, len, sizeof buf)) {
    std::memcpy(naa, found, 8);
  } else {
    debugLog(1, "No NAA is in Inquiry 83\n");
    result = -3;
  }
  closeDeviceHandle(h);
  return result;
}
