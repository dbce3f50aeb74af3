// The grown-defect figure of a disk: non-zero entries of SMART log 0xA8 for
// a SATA disk, the grown defect list length for any other.
#include <climits>

#include "bytes.h"
#include "core/diag/debug_log.h"
#include "core/fru/defaults.h"
#include "core/ops/element_ops.h"
#include "core/send/scsi_commands.h"

namespace {

constexpr u8 kSmartLogAddress = 0xA8;
constexpr u8 kSmartLogSectors = 2;
// Two 512-byte sectors of log 0xA8.
constexpr u32 kSmartLogBytes = 1024;
constexpr u32 kSmartEntry = 16;
// Entries start at byte 16 in 16-byte steps. A full 1024-byte read gives 63 entries, at 16 through
// 1008.
constexpr u32 kSmartFirstEntry = 16;
constexpr u8 kGrownList = 1;
constexpr u8 kFormatBytesFromIndex = 3;
constexpr u32 kDefectAlloc = 1032;

int sataDefects(DeviceHandle* dh) {
  u8 log[kSmartLogBytes] = {};
  u32 len = sizeof log;
  if (sendSATSMARTReadLogCommand(dh, kSmartLogSectors, kSmartLogAddress, log, &len) != SEND_OK) {
    debugLog(1, "sendSATSMARTReadLogCommand failed\n");
    return GLIST_SMART_FAILED;
  }
  if (len > sizeof log) len = sizeof log;
  int count = 0;
  for (u32 at = kSmartFirstEntry; at + kSmartEntry <= len; at += kSmartEntry) {
    bool used = false;
    // An entry counts once if any of its 16 bytes is non-zero.
    for (u32 i = 0; i < kSmartEntry && !used; ++i) used = log[at + i] != 0;
    if (used) ++count;
  }
  return count;
}

int sasDefects(DeviceHandle* dh) {
  u8 buf[kDefectAlloc] = {};
  u32 len = sizeof buf;
  // The 10-byte read's list length field (bytes 2..3) is returned as it stands. If that command
  // fails or gives under 4 bytes, the 12-byte read follows, with its 32-bit field capped at
  // INT_MAX.
  if (readDefectData10Command(dh, kGrownList, kFormatBytesFromIndex, buf, &len) == SEND_OK && len >= 4)
    return kiv::getBe16(buf + 2);
  // The first call changed len, so it is reset to the buffer size.
  len = sizeof buf;
  if (readDefectData12Command(dh, kGrownList, kFormatBytesFromIndex, buf, &len) == SEND_OK && len >= 8) {
    u32 length = kiv::getBe32(buf + 4);
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
  }
  return GLIST_DEFECTS_FAILED;
}

}  // namespace

int getGlistCount(JbodRecord* jbod, int sim, int index) {
  if (jbod == nullptr) return GLIST_NO_JBOD;
  ProductDesc* row = productRow(jbod);
  // A missing product row or record getter counts as a missing disk.
  DiskRecord* disk = row && row->getDiskRecord ? row->getDiskRecord(jbod, sim, index) : nullptr;
  if (disk == nullptr) return GLIST_NO_DISK;
  return (disk->flags & DISK_SATA) ? sataDefects(&disk->devHandle) : sasDefects(&disk->devHandle);
}
