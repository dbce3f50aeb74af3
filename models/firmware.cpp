// Firmware slots of every module.
#include "firmware.h"

#include "bytes.h"
#include "core/diag/debug_log.h"
#include "core/fru/defaults.h"
#include "core/fru/fru_types.h"
#include "core/ops/element_ops.h"
#include "core/ops/interposer.h"
#include "core/send/scsi_commands.h"
#include "fru_control.h"
#include "fru_states.h"
#include "status_read.h"

namespace models {
namespace {

constexpr u8 READ_BUFFER_DATA = 2;
// Size of the zeroed stack buffer that rcvImageSize fills with headerSize bytes.
constexpr int kMaxHeader = 128;

// Unread: discovery could not read the disk's interposer pages, so whether a
// card sits in front of it (and so how its image goes) is unknown.
enum class DiskKind { Sas, Interposer, Sata, Unread };

// Checked in this order: a failed interposer read makes the disk Unread whatever its type or
// flags, and interposer type 1 wins over the SATA flag.
DiskKind diskKind(const DiskRecord& d) {
  if (interposerReadFailed(&d)) return DiskKind::Unread;
  if (d.interposer.interposerType == 1) return DiskKind::Interposer;
  return (d.flags & DISK_SATA) ? DiskKind::Sata : DiskKind::Sas;
}

DeviceHandle* simHandle(JbodRecord* jbod, int sim) { return &jbod->sim[sim].devHandle; }

// --- The restart of a plain SATA disk ------------------------------------------
// The enclosure disables the slot and enables it again; the drive starts the
// new firmware when it comes back. The first final-status call disables,
// the second (30 s later) enables. Only a disk this process disabled for an
// update is enabled again: one the operator had disabled stays disabled.

struct RestartingDisk {
  const JbodRecord* jbod;
  int index;
};
// Holds one disk at a time, with jbod null and index -1 meaning none; starting the restart of
// another disk replaces it.
RestartingDisk s_restarting{nullptr, -1};

// Rewrites only the three status bits at DISK_STATUS_SHIFT and keeps the other flag bits, such as
// DISK_SATA, which diskKind reads on the next call.
void markUninstalled(DiskRecord* d) {
  d->flags = u8((d->flags & ~(7 << DISK_STATUS_SHIFT)) | (STATUS_UNINSTALLED << DISK_STATUS_SHIFT));
}

int restartSataDisk(const ModuleTraits& m, JbodRecord* jbod, int sim, int index, DiskRecord* d) {
  // The first call for a disk finds it not ours, disables it and returns IMAGE_WAIT; the second
  // call finds it ours and enables it.
  bool ours = s_restarting.jbod == jbod && s_restarting.index == index;
  if (ours) {
    // Cleared before the enable is sent, so after a failed enable a later call takes the other
    // path and stops at the disabled check.
    s_restarting = {nullptr, -1};
    if (setDiskDisable(m, jbod, sim, index, 1) != SEND_OK) {
      debugLog(1, "Enabling disk %d after its firmware update failed\n", index);
      return IMAGE_NOT_SERVED;
    }
    return IMAGE_TAKEN;
  }
  if (enableState(m, jbod, sim, FRU_DISK, index) != 1) {
    debugLog(1, "Disk %d is disabled: it starts the new firmware when it is enabled\n", index);
    return IMAGE_NOT_SERVED;
  }
  if (setDiskDisable(m, jbod, sim, index, 0) != SEND_OK) {
    debugLog(1, "Disabling disk %d for its firmware restart failed\n", index);
    return IMAGE_NOT_SERVED;
  }
  markUninstalled(d);
  s_restarting = {jbod, index};
  return IMAGE_WAIT;
}

int sendSimPiece(const FirmwareTraits& fw, JbodRecord* jbod, int sim, const u8* buf, u32 len,
                 u32 offset, u32 total) {
  DeviceHandle* dh = simHandle(jbod, sim);
  int r = sendSimMicrocode(dh, buf, len, fw.microcodeMode, fw.bufferId, fw.singleBoardBufferId,
                           offset, total);
  debugLog(5, "buffer_offset=%d ret = %d\n", offset, r);
  // Only a CHECK CONDITION prompts the status read; any other result, success included, is
  // returned as it came.
  if (r != SEND_CHECK_CONDITION) return r;
  int status = getSimMicrocodeStatus(dh);
  debugLog(5, "buffer_offset=%d ret1 = %x\n", offset, status);
  // A refusal reported by the SIM becomes IMAGE_SIM_REFUSED; any other status keeps
  // SEND_CHECK_CONDITION.
  return status == MICROCODE_REFUSED ? IMAGE_SIM_REFUSED : r;
}

int sendDiskPiece(DiskRecord* d, const u8* buf, u32 len, u32 offset, u32 total) {
  // SAS disks take sendDiskMicrocodePiece and interposer and SATA disks take
  // sendDiskMicrocodeImage, each with the same offset and total; an Unread disk gets nothing.
  switch (diskKind(*d)) {
    case DiskKind::Sas:
      return sendDiskMicrocodePiece(d, buf, len, offset, total);
    case DiskKind::Interposer:
    case DiskKind::Sata:
      return sendDiskMicrocodeImage(d, buf, len, offset, total);
    case DiskKind::Unread:
      break;
  }
  debugLog(1, "Disk's interposer card could not be read: no image is sent\n");
  return SEND_FAILED;
}

int finishDisk(const ModuleTraits& m, JbodRecord* jbod, int sim, int index, DiskRecord* d) {
  // A SAS disk's result is checkDiskNaa's own code; a SATA disk needs two calls, as
  // restartSataDisk describes.
  switch (diskKind(*d)) {
    case DiskKind::Sas:
      return checkDiskNaa(d);
    case DiskKind::Interposer:
      // A card that did not take the reset keeps running the old firmware.
      return resetInterposer(d) == 0 ? IMAGE_TAKEN : IMAGE_NOT_SERVED;
    case DiskKind::Sata:
      return restartSataDisk(m, jbod, sim, index, d);
    case DiskKind::Unread:
      break;
  }
  return IMAGE_NOT_SERVED;
}

}  // namespace

s64 imageSizeOfHeader(const FirmwareTraits& fw, const u8* header, u32 received) {
  if (received < u32(fw.headerSize)) return -1;
  const u8* field = header + fw.sizeAt;
  // Little-endian, 3 bytes when sizeBytes is 3 and 4 otherwise: bytes 00 10 02 in a 3-byte field
  // give 0x021000, which is 135168.
  return fw.sizeBytes == 3 ? s64(kiv::getLe24(field)) : s64(kiv::getLe32(field));
}

int sendImage(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index,
              const u8* buf, int len, int offset, int total) {
  // Checked before the u32 casts, so a negative length or offset never reaches the device as a
  // huge unsigned value.
  if (len <= 0 || offset < 0 || total <= 0) return SEND_FAILED;
  if (type == FRU_SIM)
    return sendSimPiece(m.firmware, jbod, sim, buf, u32(len), u32(offset), u32(total));
  if (type != FRU_DISK) return IMAGE_NOT_SERVED;
  DiskRecord* d = diskRecord(m, jbod, sim, index);
  if (!d) return SEND_FAILED;
  return sendDiskPiece(d, buf, u32(len), u32(offset), u32(total));
}

int sendFinalImage(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index) {
  // A SIM's final result comes only from its microcode status, as mapped by simDownloadResult.
  if (type == FRU_SIM) return simDownloadResult(getSimMicrocodeStatus(simHandle(jbod, sim)));
  if (type != FRU_DISK) return IMAGE_NOT_SERVED;
  DiskRecord* d = diskRecord(m, jbod, sim, index);
  if (!d) return IMAGE_NOT_SERVED;
  return finishDisk(m, jbod, sim, index, d);
}

int rcvImage(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int, u8* buf, int size,
             int offset) {
  // Only SIMs are read back, and the index argument is unused.
  if (type != FRU_SIM || buf == nullptr || size <= 0 || offset < 0) return 0;
  // Both values are capped at kMaxDiskImage before they go into the u32 READ BUFFER fields.
  if (u32(offset) > kMaxDiskImage || u32(size) > kMaxDiskImage) return 0;
  u32 alloc = u32(size);
  int r = readBufferCommand(simHandle(jbod, sim), READ_BUFFER_DATA, m.firmware.readBackBufferId,
                            u32(offset), buf, &alloc);
  if (r != SEND_OK) return 0;
  // readBufferCommand updates alloc; returning the smaller of it and size keeps the count within
  // the caller's buffer.
  return int(alloc < u32(size) ? alloc : u32(size));
}

int rcvImageSize(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index) {
  if (type != FRU_SIM) return 0;
  u8 header[kMaxHeader] = {};
  int n = rcvImage(m, jbod, sim, type, index, header, m.firmware.headerSize, 0);
  // A failed read gives n = 0, which imageSizeOfHeader rejects as short when headerSize is
  // nonzero, so the result is -1, as for an oversize.
  s64 size = imageSizeOfHeader(m.firmware, header, u32(n));
  if (size < 0 || size > s64(kMaxImageTransfer)) {
    debugLog(1, "SIM image header names no size READ BUFFER can reach (%lld)\n",
             static_cast<long long>(size));
    return -1;
  }
  return int(size);
}

}  // namespace models
