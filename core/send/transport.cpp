/*
 * Delivers one SCSI CDB, or another device control request, to a device through the OS
 * pass-through ioctl or one of the controller libraries, chosen by the handle's type.
 * SendDeviceCommand is the entry point: it clears the thread's recorded sense, dispatches, and
 * repeats BUSY and UNIT ATTENTION results up to kSendAttempts times in all. The OS path builds a
 * SCSI_PASS_THROUGH_DIRECT block, sends it with DeviceIoControl, and maps the returned SCSI status
 * onto SEND_* codes while saving status and sense in t_lastSense. The controller libraries store
 * their sense through setLastCommandSense, and lastCommandIllegalRequest and
 * checkConditionDelivered then read it. The rest of the file parses "\\.\scsiN:P:T:L" names and
 * opens OS devices.
 */
#include "core/send/transport.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/diag/debug_log.h"
#include "core/send/raid_layers.h"
#include "core/send/scsi_commands.h"

namespace {

// Because this is thread_local, each thread sees only the sense of its own last command, so
// concurrent senders cannot overwrite each other's answer.
thread_local LastSense t_lastSense;

bool isUnitAttention(const u8* sense) {
  // Only current fixed-format sense with sense key 6 counts; descriptor-format sense falls through
  // to SEND_CHECK_CONDITION.
  return senseResponseCode(sense) == SENSE_CURRENT_FIXED && (sense[2] & 0x0F) == 6;
}

int passThrough(u32 osHandle, u32 ioctl, u32 pathId, u32 targetId, u32 lun, u32 direction,
                const u8* cdb, u32 cdbLen, void* outData, u32 outLen, void* inData, u32* inLen) {
  // The size of the Cdb array bounds cdbLen, which therefore also fits the u8 CdbLength field.
  if (cdbLen == 0 || cdbLen > sizeof(SCSI_PASS_THROUGH_DIRECT::Cdb) || cdb == nullptr) {
    debugLog(1, "CDB length %u is not supported\n", cdbLen);
    return SEND_FAILED;
  }
  // This check relies on the DataIn codes OUT 0, IN 1 and UNSPECIFIED 2, with NONE the largest.
  if (direction > DIRECTION_NONE) {
    debugLog(1, "Unsupported transfer direction %u\n", direction);
    return SEND_FAILED;
  }

  PassThroughDirectRequest req;
  // Zeroing the whole block leaves filler and sense at zero, so no stale bytes can be read as
  // sense.
  std::memset(&req, 0, sizeof req);
  req.spt.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  req.spt.PathId = static_cast<u8>(pathId);
  req.spt.TargetId = static_cast<u8>(targetId);
  req.spt.Lun = static_cast<u8>(lun);
  req.spt.CdbLength = static_cast<u8>(cdbLen);
  req.spt.SenseInfoLength = kSenseLength;
  req.spt.DataIn = static_cast<u8>(direction);
  req.spt.TimeOutValue = kPassThroughTimeoutSeconds;
  // The offset is measured from the start of the block, so the driver writes sense into req.sense
  // inside the same buffer.
  req.spt.SenseInfoOffset = offsetof(PassThroughDirectRequest, sense);
  std::memcpy(req.spt.Cdb, cdb, cdbLen);
  // Any direction other than OUT uses the in buffer when inLen is given; that buffer is zeroed
  // first, so bytes the device does not fill read as zero.
  if (direction == DIRECTION_OUT) {
    req.spt.DataTransferLength = outLen;
    req.spt.DataBuffer = outData;
  } else if (inLen != nullptr) {
    req.spt.DataTransferLength = *inLen;
    req.spt.DataBuffer = inData;
    if (inData != nullptr && *inLen != 0) std::memset(inData, 0, *inLen);
  }

  debugDump(2, cdb, static_cast<int>(cdbLen), "cdb");
  debugLog(2, "SendCommand path %d target %d lun %d\n", pathId, targetId, lun);
  debugLog(2, "Send data out IOCTL_SCSI_PASS_THROUGH olen=%d ilen=%d DataTransferLength=%d\n",
           static_cast<int>(sizeof req), static_cast<int>(sizeof req), req.spt.DataTransferLength);

  DWORD returned = 0;
  // The block serves as both input and output because the driver returns the status, the sense
  // length and the moved length in it.
  BOOL ok = DeviceIoControl(osHandle, ioctl, &req, sizeof req, &req, sizeof req, &returned, nullptr);
  debugLog(2, "2 scsi status %d\n", req.spt.ScsiStatus);
  if (!ok) {
    debugLog(1, "Status is %d error = %d\n", ok, GetLastError());
    return SEND_FAILED;
  }

  if (req.spt.ScsiStatus != 0) {
    t_lastSense.scsiStatus = req.spt.ScsiStatus;
    // After the call SenseInfoLength holds the sense bytes the driver returned, capped to the 24
    // the record keeps.
    t_lastSense.length = req.spt.SenseInfoLength < kSenseLength ? req.spt.SenseInfoLength : kSenseLength;
    std::memcpy(t_lastSense.data, req.sense, kSenseLength);
    debugLog(1, "SCSI STATUS: 0x%x\n", req.spt.ScsiStatus);
    // BUSY is checked before unit attention, and both make SendDeviceCommand retry.
    if (req.spt.ScsiStatus == 0x08) {
      debugLog(1, "BUSY SCSI status.\n");
      return SEND_BUSY;
    }
    debugDump(1, req.sense, kSenseLength, "Sense data");
    if (isUnitAttention(req.sense)) {
      debugLog(1, "UNIT ATTENTION CHECK CONDITION\n");
      return SEND_UNIT_ATTENTION;
    }
    return SEND_CHECK_CONDITION;
  }

  if (inLen != nullptr) {
    debugLog(2, "retlen = %lu\n", static_cast<unsigned long>(returned));
    *inLen = req.spt.DataTransferLength;
    if (direction == DIRECTION_IN && inData != nullptr) {
      // At most the first 64 received bytes are dumped.
      u32 shown = *inLen < 64 ? *inLen : 64;
      debugDump(4, static_cast<const u8*>(inData), static_cast<int>(shown), "data in");
    }
  }
  return SEND_OK;
}

// Requests other than pass-through send no input; inData is only the output buffer, and *inLen
// becomes the bytes returned, or 0 is used when inLen is null.
int otherControl(u32 osHandle, u32 ioctl, void* inData, u32* inLen) {
  u32 outputLength = inLen ? *inLen : 0;
  debugLog(2, "Send IOCTL %x handle=%x olen=%d ilen=%d\n", ioctl, osHandle, 0, outputLength);
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(osHandle, ioctl, nullptr, 0, inData, outputLength, &returned, nullptr);
  if (!ok) {
    debugLog(1, "Status is %d error = %d\n", ok, GetLastError());
    return SEND_FAILED;
  }
  if (inLen) *inLen = returned;
  return SEND_OK;
}

}  // namespace

const LastSense& lastCommandSense() { return t_lastSense; }

// The function returns true only for CHECK CONDITION with current sense whose key is 5; deferred
// or unknown response codes leave key at -1.
bool lastCommandIllegalRequest() {
  constexpr u8 kCheckCondition = 0x02;
  constexpr int kIllegalRequest = 0x05;
  const LastSense& s = t_lastSense;
  if (s.scsiStatus != kCheckCondition) return false;
  u8 code = senseResponseCode(s.data);
  int key = -1;
  // The length checks make sure the key byte was actually received: fixed format needs 3 bytes,
  // descriptor format needs 2.
  if (code == SENSE_CURRENT_FIXED && s.length >= 3) key = s.data[2] & 0x0F;
  if (code == SENSE_CURRENT_DESCRIPTOR && s.length >= 2) key = s.data[1] & 0x0F;
  return key == kIllegalRequest;
}

void setLastCommandSense(u8 scsiStatus, const u8* sense, u32 length) {
  // Resetting first keeps the bytes past length at zero; a length of 32 is stored as 24.
  t_lastSense = LastSense{};
  t_lastSense.scsiStatus = scsiStatus;
  t_lastSense.length = static_cast<u8>(length < kSenseLength ? length : kSenseLength);
  if (sense != nullptr) std::memcpy(t_lastSense.data, sense, t_lastSense.length);
}

// This reads t_lastSense, so the controller transport must call setLastCommandSense before asking.
bool checkConditionDelivered(const u8* cdb, u32 cdbLen) {
  constexpr u8 OP_READ_DEFECT_DATA10 = 0x37, OP_READ_DEFECT_DATA12 = 0xB7;
  constexpr u8 OP_ATA_PASS_THROUGH12 = 0xA1, OP_ATA_PASS_THROUGH16 = 0x85;
  constexpr u8 SENSE_RECOVERED_ERROR = 0x1;
  constexpr u8 ATA_STATUS_ERR = 0x01, ATA_STATUS_DF = 0x20;
  if (cdb == nullptr || cdbLen == 0) return false;
  const LastSense& s = t_lastSense;
  // The condition requires sense key RECOVERED ERROR with ASC 0x1C and ASCQ 0x00 at bytes 12..13,
  // which needs at least 14 sense bytes.
  if (cdb[0] == OP_READ_DEFECT_DATA10 || cdb[0] == OP_READ_DEFECT_DATA12)
    return senseResponseCode(s.data) == SENSE_CURRENT_FIXED && s.length >= 14 && (s.data[2] & 0x0F) == SENSE_RECOVERED_ERROR &&
           s.data[12] == 0x1C && s.data[13] == 0x00;
  if (cdb[0] == OP_ATA_PASS_THROUGH12 || cdb[0] == OP_ATA_PASS_THROUGH16) {
    int status = lastAtaStatus();
    return status >= 0 && (status & (ATA_STATUS_ERR | ATA_STATUS_DF)) == 0;
  }
  return false;
}

int SendCommand(u32 osHandle, u32 ioctl, u32 pathId, u32 targetId, u32 lun, u32 direction,
                const u8* cdb, u32 cdbLen, void* outData, u32 outLen, void* inData, u32* inLen) {
  // The sense is cleared here as well because SendCommand can be called directly, not only through
  // SendDeviceCommand.
  t_lastSense = LastSense{};
  if (ioctl == IOCTL_SCSI_PASS_THROUGH_DIRECT)
    return passThrough(osHandle, ioctl, pathId, targetId, lun, direction, cdb, cdbLen, outData,
                       outLen, inData, inLen);
  return otherControl(osHandle, ioctl, inData, inLen);
}

int SendDeviceCommand(DeviceHandle* dh, u32 ioctl, u32 pathId, u32 targetId, u32 lun,
                      u32 direction, const u8* cdb, u32 cdbLen, void* outData, u32 outLen,
                      void* inData, u32* inLen) {
  // A command that fails before a transport takes it has no sense of its
  // own either: none of an earlier command may stay behind as its answer.
  t_lastSense = LastSense{};
  // A null handle fails with the sense already cleared.
  if (dh == nullptr) return SEND_FAILED;
  int result = SEND_FAILED;
  // Retries follow each other with no delay; with kSendAttempts at 3, three BUSY answers in a row
  // return the third BUSY.
  for (u32 attempt = 1;; ++attempt) {
    switch (dh->handleType) {
      case HANDLE_TYPE_OS:
        debugLog(3, "\nSend command via OS handle\n");
        result = SendCommand(dh->handle, ioctl, pathId, targetId, lun, direction, cdb, cdbLen,
                             outData, outLen, inData, inLen);
        break;
      case HANDLE_TYPE_ADAPTEC_SDK:
        debugLog(3, "\nSend command via AdaptecSDK handle\n");
        // The Adaptec handle is checked again on every attempt, and a stale handle fails without
        // sending.
        if (!storlib_handleCurrent(*dh)) return SEND_FAILED;
        result = storlib_SendCommand(dh->handle, ioctl, pathId, targetId, lun, direction, cdb,
                                     cdbLen, outData, outLen, inData, inLen);
        break;
      case HANDLE_TYPE_LSI_STORELIB:
        debugLog(3, "\nSend command via LSI StoreLib handle\n");
        result = lsi_SendCommand(dh, ioctl, pathId, targetId, lun, direction, cdb, cdbLen,
                                 outData, outLen, inData, inLen);
        break;
      default:
        // An unknown handle type is reported on stdout rather than through debugLog.
        std::printf("\nUnknow Device Handle Type! (%d)\n", dh->handleType);
        std::fflush(stdout);
        return SEND_FAILED;
    }
    if ((result != SEND_BUSY && result != SEND_UNIT_ATTENTION) || attempt >= kSendAttempts)
      return result;
  }
}

namespace {
// Reads a decimal number below `limit` at *p and moves past it.
bool readNumber(const char*& p, unsigned long limit, unsigned long* value) {
  // At least one digit is required. Stopping as soon as v reaches limit prevents overflow; for
  // example, "256" with a limit of 256 fails on its last digit.
  if (*p < '0' || *p > '9') return false;
  unsigned long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<unsigned long>(*p++ - '0');
    if (v >= limit) return false;
  }
  *value = v;
  return true;
}
}  // namespace

bool parseUnitAddress(const char* text, char* portName, size_t portNameSize, u8* pathId,
                      u8* targetId, u8* lun) {
  static const char kPrefix[] = "\\\\.\\scsi";
  if (text == nullptr || std::strncmp(text, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const char* p = text + sizeof kPrefix - 1;
  unsigned long port = 0, unit[3] = {0, 0, 0};
  if (!readNumber(p, 1000000, &port) || *p++ != ':') return false;
  // A name ending right after the colon keeps the unit at 0:0:0.
  if (*p != '\0') {
    for (int i = 0; i < 3; ++i) {
      if (!readNumber(p, 256, &unit[i])) return false;
      // The first two numbers must be followed by ':' and the third by the end of the text, so any
      // trailing characters are refused.
      if (*p++ != (i < 2 ? ':' : '\0')) return false;
    }
  }
  int n = std::snprintf(portName, portNameSize, "%s%lu:", kPrefix, port);
  // The function refuses when portName is too small for the prefix, the port digits and the colon.
  if (n < 0 || static_cast<size_t>(n) >= portNameSize) return false;
  *pathId = static_cast<u8>(unit[0]);
  *targetId = static_cast<u8>(unit[1]);
  *lun = static_cast<u8>(unit[2]);
  return true;
}

u32 openDevice(const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
  if (h == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  u8 caps[24] = {};
  DWORD returned = 0;
  // The device must answer the SCSI capabilities query, or the handle is closed and refused.
  if (!DeviceIoControl(h, IOCTL_SCSI_GET_CAPABILITIES, nullptr, 0, caps, sizeof caps, &returned,
                       nullptr)) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  debugLog(2, "open handle %x\n", h);
  return h;
}
