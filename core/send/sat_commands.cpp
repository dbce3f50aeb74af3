// SAT: ATA commands carried in ATA PASS-THROUGH(12) and (16) CDBs, the SMART
// log read and the piecewise ATA firmware download.
#include <algorithm>

#include "bytes.h"
#include "core/diag/debug_log.h"
#include "core/send/scsi_commands.h"

using kiv::putBe16;

namespace {

constexpr u8 OP_ATA_PASS_THROUGH12 = 0xA1;
constexpr u8 OP_ATA_PASS_THROUGH16 = 0x85;

// Protocol field values that move data.
constexpr u8 PROTO_PIO_DATA_IN = 4;
constexpr u8 PROTO_PIO_DATA_OUT = 5;
constexpr u8 PROTO_UDMA_DATA_IN = 10;
constexpr u8 PROTO_UDMA_DATA_OUT = 11;

// Protocol and flag bytes of the two commands this module issues itself.
constexpr u8 kSmartReadLogProtocol = 0x08;  // PIO data-in
constexpr u8 kSmartReadLogFlags = 0x0A;     // T_DIR from the device, length in sector count
constexpr u8 kDownloadProtocol = 0x0A;      // PIO data-out
constexpr u8 kDownloadFlags = 0x22;         // CK_COND, T_DIR to the device, length in sector count

constexpr u8 ATA_SMART = 0xB0;
constexpr u8 SMART_READ_LOG = 0xD5;
constexpr u8 ATA_DOWNLOAD_MICROCODE = 0x92;
constexpr u8 DOWNLOAD_AND_SAVE = 0x07;

constexpr u8 ATA_STATUS_ERR = 0x01;
constexpr u8 ATA_STATUS_DF = 0x20;
constexpr u8 SCSI_STATUS_CHECK_CONDITION = 0x02;

u8 low(u16 v) { return static_cast<u8>(v); }

// ATA status of SAT sense data of a current error: the ATA Status Return
// descriptor (type 9) of descriptor-format sense, or the INFORMATION field
// of fixed-format sense with "ATA PASS-THROUGH information available"
// (00h/1Dh). Deferred sense holds an earlier command's registers: none.
int ataStatusOfSense(const u8* sense, u32 length) {
  constexpr u8 kAtaReturnDescriptor = 0x09;
  constexpr u8 kAtaReturnLength = 0x0C;
  if (length < 8) return -1;
  u8 code = senseResponseCode(sense);
  if (code == SENSE_CURRENT_DESCRIPTOR) {
    u32 end = std::min<u32>(length, 8u + sense[7]);
    for (u32 off = 8; off + 2 <= end;) {
      u32 size = 2u + sense[off + 1];
      if (size > end - off) break;
      if (sense[off] == kAtaReturnDescriptor && sense[off + 1] == kAtaReturnLength)
        return sense[off + 13];
      off += size;
    }
    return -1;
  }
  if (code == SENSE_CURRENT_FIXED && length >= 14 && sense[12] == 0x00 && sense[13] == 0x1D)
    return sense[4];
  return -1;
}

// Whether one download piece was taken: GOOD, or (as CK_COND asks for) a
// CHECK CONDITION whose returned ATA status shows neither ERR nor DF.
bool pieceTaken(const DeviceHandle* dh, int result) {
  if (result == SEND_OK) return true;
  if (result != SEND_CHECK_CONDITION || dh->handleType != HANDLE_TYPE_OS) return false;
  int status = lastAtaStatus();
  if (status < 0) {
    debugLog(1, "No ATA status in the sense data\n");
    return false;
  }
  if ((status & (ATA_STATUS_ERR | ATA_STATUS_DF)) != 0) {
    debugLog(1, "ATA status 0x%02x: the drive rejected the command\n", status);
    return false;
  }
  return true;
}

}  // namespace

int lastAtaStatus() {
  const LastSense& s = lastCommandSense();
  if (s.scsiStatus != SCSI_STATUS_CHECK_CONDITION) return -1;
  return ataStatusOfSense(s.data, s.length);
}

u32 ataProtocolDirection(u8 protocolByte) {
  switch ((protocolByte >> 1) & 15) {
    case PROTO_PIO_DATA_IN:
    case PROTO_UDMA_DATA_IN:
      return DIRECTION_IN;
    case PROTO_PIO_DATA_OUT:
    case PROTO_UDMA_DATA_OUT:
      return DIRECTION_OUT;
    default:
      return DIRECTION_NONE;
  }
}

int ataPassThrough12Command(DeviceHandle* dh, u8 protocolByte, u8 flagsByte,
                            const AtaTaskfile* tf, u8* buf, u32* alloc) {
  u32 direction = ataProtocolDirection(protocolByte);
  if (direction == DIRECTION_OUT) {
    debugLog(1, "ATA PASS-THROUGH(12) carries no data-out (protocol byte 0x%02x)\n",
             protocolByte);
    return SEND_FAILED;
  }
  u8 cdb[12] = {OP_ATA_PASS_THROUGH12, protocolByte, flagsByte,
                low(tf->features), low(tf->sectorCount), low(tf->lbaLow), low(tf->lbaMid),
                low(tf->lbaHigh), tf->device, tf->command};
  return sendScsiCdb(dh, direction, cdb, sizeof cdb, nullptr, 0, buf, alloc);
}

int ataPassThrough16Command(DeviceHandle* dh, u8 protocolByte, u8 flagsByte,
                            const AtaTaskfile* tf, u8* buf, u32* len) {
  u8 cdb[16] = {OP_ATA_PASS_THROUGH16, protocolByte, flagsByte};
  putBe16(cdb + 3, tf->features);
  putBe16(cdb + 5, tf->sectorCount);
  putBe16(cdb + 7, tf->lbaLow);
  putBe16(cdb + 9, tf->lbaMid);
  putBe16(cdb + 11, tf->lbaHigh);
  cdb[13] = tf->device;
  cdb[14] = tf->command;
  switch (ataProtocolDirection(protocolByte)) {
    case DIRECTION_IN:
      return sendScsiCdb(dh, DIRECTION_IN, cdb, sizeof cdb, nullptr, 0, buf, len);
    case DIRECTION_OUT:
      return sendScsiCdb(dh, DIRECTION_OUT, cdb, sizeof cdb, buf, len ? *len : 0, nullptr,
                         nullptr);
    default:
      return sendScsiCdb(dh, DIRECTION_NONE, cdb, sizeof cdb, nullptr, 0, nullptr, nullptr);
  }
}

void buildSmartReadLogTaskfile(u8 count, u8 logAddress, AtaTaskfile* out) {
  *out = AtaTaskfile{};
  out->features = SMART_READ_LOG;
  out->sectorCount = count;
  out->lbaLow = logAddress;
  out->lbaMid = 0x4F;
  out->lbaHigh = 0xC2;
  out->command = ATA_SMART;
}

int sendSATSMARTReadLogCommand(DeviceHandle* dh, u8 count, u8 logAddress, u8* buf, u32* alloc) {
  AtaTaskfile tf;
  buildSmartReadLogTaskfile(count, logAddress, &tf);
  return ataPassThrough12Command(dh, kSmartReadLogProtocol, kSmartReadLogFlags, &tf, buf, alloc);
}

int sendSATDownloadMicrocodeCommand2(DeviceHandle* dh, u32 /*mode*/, const u8* image, u32* total) {
  if (dh == nullptr || image == nullptr || total == nullptr || *total == 0)
    return SAT_DOWNLOAD_FAILED;
  const u32 size = *total;
  for (u32 offset = 0; offset < size; offset += kSatMicrocodePiece) {
    u32 piece = std::min(kSatMicrocodePiece, size - offset);
    AtaTaskfile tf;
    tf.features = DOWNLOAD_AND_SAVE;
    tf.sectorCount = (piece >> 9) & 0xFF;
    tf.lbaLow = (piece >> 17) & 0xFF;
    tf.command = ATA_DOWNLOAD_MICROCODE;
    u32 len = piece;
    int result = ataPassThrough16Command(dh, kDownloadProtocol, kDownloadFlags, &tf,
                                         const_cast<u8*>(image + offset), &len);
    if (pieceTaken(dh, result)) {
      debugLog(3, "send image ok at offset 0x%x\n", offset);
      continue;
    }
    debugLog(3, "send image fail at offset 0x%x\n", offset);
    bool last = offset + piece == size;
    return last && result == SEND_FAILED ? SAT_DOWNLOAD_RESTARTING : SAT_DOWNLOAD_FAILED;
  }
  return SEND_OK;
}
