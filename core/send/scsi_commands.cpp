// SCSI and SES CDB builders, the platform revision query and the NAA pick
// out of VPD page 0x83.
#include "core/send/scsi_commands.h"

#include <cstring>

#include "bytes.h"
#include "core/diag/debug_log.h"

using kiv::getBe16;
using kiv::putBe16;
using kiv::putBe24;
using kiv::putBe32;
using kiv::putBe64;

namespace {

// Opcodes of the CDBs built below; READ CAPACITY(16) is sent as a service action of 0x9E.
constexpr u8 OP_TEST_UNIT_READY = 0x00;
constexpr u8 OP_INQUIRY = 0x12;
constexpr u8 OP_MODE_SELECT6 = 0x15;
constexpr u8 OP_MODE_SENSE6 = 0x1A;
constexpr u8 OP_RECEIVE_DIAGNOSTIC = 0x1C;
constexpr u8 OP_SEND_DIAGNOSTIC = 0x1D;
constexpr u8 OP_READ_CAPACITY10 = 0x25;
constexpr u8 OP_READ_DEFECT_DATA10 = 0x37;
constexpr u8 OP_WRITE_BUFFER = 0x3B;
constexpr u8 OP_READ_BUFFER = 0x3C;
constexpr u8 OP_LOG_SENSE = 0x4D;
constexpr u8 OP_MODE_SELECT10 = 0x55;
constexpr u8 OP_MODE_SENSE10 = 0x5A;
constexpr u8 OP_SERVICE_ACTION_IN16 = 0x9E;
constexpr u8 OP_READ_DEFECT_DATA12 = 0xB7;
constexpr u8 SA_READ_CAPACITY16 = 0x10;

// A data-out length must fit the CDB field that announces it, or the device
// would be told a different length than the transport moves.
bool fitsField(u32 value, u32 max, const char* what) {
  // For example, a 300-byte MODE SELECT(6) list fails against 0xFF, and the command is never sent.
  if (value <= max) return true;
  debugLog(1, "%s 0x%x does not fit its field (max 0x%x)\n", what, value, max);
  return false;
}

// Each helper masks its inputs to their bit widths, so no value spills into a neighbouring field.
// For example, pageControlByte(1, 0x3F) gives 0x7F.
u8 selectByte1(u8 pf, u8 sp) { return static_cast<u8>(((pf & 1) << 4) | (sp & 1)); }
u8 pageControlByte(u8 pc, u8 page) { return static_cast<u8>(((pc & 3) << 6) | (page & 0x3F)); }
u8 defectByte(u8 req, u8 format) { return static_cast<u8>(((req & 3) << 3) | (format & 7)); }

// A data-out list reaches the device only when every byte of it moved: the
// OS transport counts the bytes moved, the controller transports leave the
// count as it was.
int sendDataOut(DeviceHandle* dh, const u8* cdb, u32 cdbLen, const void* out, u32 outLen) {
  // moved starts at outLen, so a transport that leaves the count alone reads as a full transfer.
  u32 moved = outLen;
  int r = SendDeviceCommand(dh, IOCTL_SCSI_PASS_THROUGH_DIRECT, dh->pathId, dh->targetId, dh->lun,
                            DIRECTION_OUT, cdb, cdbLen, const_cast<void*>(out), outLen, nullptr,
                            &moved);
  // For example, outLen 512 with moved 256 turns a success into SEND_SHORT_TRANSFER. A failed send
  // keeps its own result.
  if (r != SEND_OK || moved >= outLen) return r;
  debugLog(1, "Command 0x%02x moved %u of its %u data bytes\n", cdb[0], moved, outLen);
  return SEND_SHORT_TRANSFER;
}

}  // namespace

int sendScsiCdb(DeviceHandle* dh, u32 direction, const u8* cdb, u32 cdbLen, const void* out,
                u32 outLen, u8* in, u32* inLen) {
  if (dh == nullptr) return SEND_FAILED;
  // Data-out goes through sendDataOut for the short-transfer check. For data-in, the caller's
  // buffer is zeroed up to *inLen, so bytes the device does not return read as zero.
  if (direction == DIRECTION_OUT) return sendDataOut(dh, cdb, cdbLen, out, outLen);
  if (direction == DIRECTION_IN && in != nullptr && inLen != nullptr) std::memset(in, 0, *inLen);
  return SendDeviceCommand(dh, IOCTL_SCSI_PASS_THROUGH_DIRECT, dh->pathId, dh->targetId, dh->lun,
                           direction, cdb, cdbLen, const_cast<void*>(out), outLen, in, inLen);
}

int rcvDiagCommand(DeviceHandle* dh, u8 page, u8* buf, u32* alloc) {
  // Byte 1 is 0x01, so the page code in byte 2 is honoured. *alloc goes into bytes 3-4 and is
  // passed on as the in-length the transport may update.
  u8 cdb[6] = {OP_RECEIVE_DIAGNOSTIC, 0x01, page};
  putBe16(cdb + 3, *alloc);
  return sendScsiCdb(dh, DIRECTION_IN, cdb, sizeof cdb, nullptr, 0, buf, alloc);
}

int sendDiagCommand(DeviceHandle* dh, u8 byte1, const void* data, u32 len) {
  // SEND DIAGNOSTIC carries a 16-bit parameter list length in bytes 3-4.
  if (!fitsField(len, 0xFFFF, "SEND DIAGNOSTIC length")) return SEND_FAILED;
  u8 cdb[6] = {OP_SEND_DIAGNOSTIC, byte1};
  putBe16(cdb + 3, len);
  return sendScsiCdb(dh, DIRECTION_OUT, cdb, sizeof cdb, data, len, nullptr, nullptr);
}

int writeBufferCommand(DeviceHandle* dh, u8 mode, u8 bufferId, u32 offset, const void* data,
                       u32 len) {
  // Offset and length each fill a 24-bit field, so both are checked against 0xFFFFFF. The mode is
  // masked to its 5 bits.
  if (!fitsField(offset, 0xFFFFFF, "WRITE BUFFER offset") ||
      !fitsField(len, 0xFFFFFF, "WRITE BUFFER length"))
    return SEND_FAILED;
  u8 cdb[10] = {OP_WRITE_BUFFER, static_cast<u8>(mode & 0x1F), bufferId};
  putBe24(cdb + 3, offset);
  putBe24(cdb + 6, len);
  return sendScsiCdb(dh, DIRECTION_OUT, cdb, sizeof cdb, data, len, nullptr, nullptr);
}

int inquiryCommand(DeviceHandle* dh, u8 page, u8* buf, u32* alloc) {
  // EVPD is set for any nonzero page, so page 0 always requests standard INQUIRY data.
  u8 cdb[6] = {OP_INQUIRY, static_cast<u8>(page != 0 ? 1 : 0), page};
  putBe16(cdb + 3, *alloc);
  return sendScsiCdb(dh, DIRECTION_IN, cdb, sizeof cdb, nullptr, 0, buf, alloc);
}

int readBufferCommand(DeviceHandle* dh, u8 mode, u8 bufferId, u32 offset, u8* buf, u32* alloc) {
  // The allocation length is checked as well, since it shares the 24-bit width of the offset.
  if (!fitsField(offset, 0xFFFFFF, "READ BUFFER offset") ||
      !fitsField(*alloc, 0xFFFFFF, "READ BUFFER length"))
    return SEND_FAILED;
  u8 cdb[10] = {OP_READ_BUFFER, static_cast<u8>(mode & 0x1F), bufferId};
  putBe24(cdb + 3, offset);
  putBe24(cdb + 6, *alloc);
  return sendScsiCdb(dh, DIRECTION_IN, cdb, sizeof cdb, nullptr, 0, buf, alloc);
}

int modeSelect6Command(DeviceHandle* dh, u8 pf, u8 sp, const void* data, u32 len) {
  if (!fitsField(len, 0xFF, "MODE SELECT(6) length")) return SEND_FAILED;
  // MODE SELECT(6) holds its parameter list length in the single byte 4.
  u8 cdb[6] = {OP_MODE_SELECT6, selectByte1(pf, sp), 0, 0, static_cast<u8>(len)};
  return sendScsiCdb(dh, DIRECTION_OUT, cdb, sizeof cdb, data, len, nullptr, nullptr);
}

int modeSelect10Command(DeviceHandle* dh, u8 pf, u8 sp, const void* data, u32 len) {
  if (!fitsField(len, 0xFFFF, "MODE SELECT(10) length")) return SEND_FAILED;
  u8 cdb[10] = {OP_MODE_SELECT10, selectByte1(pf, sp)};
  putBe16(cdb + 7, len);
  return sendScsiCdb(dh, DIRECTION_OUT, cdb, sizeof cdb, data, len, nullptr, nullptr);
}

int modeSense6Command(DeviceHandle* dh, u8 dbd, u8 pc, u8 page, u8 subpage, u8* buf, u32* alloc) {
  // DBD goes to bit 3 of byte 1. Page control and page share byte 2, and the subpage sits in byte
  // 3.
  u8 cdb[6] = {OP_MODE_SENSE6, static_cast<u8>((dbd & 1) << 3), pageControlByte(pc, page),
               subpage, static_cast<u8>(*alloc)};
  return sendScsiCdb(dh, DIRECTION_IN, cdb, sizeof cdb, nullptr, 0, buf, alloc);
}

int modeSense10Command(DeviceHandle* dh, u8 llbaa, u8 dbd, u8 pc, u8 page, u8 subpage, u8* buf,
                       u32* alloc) {
  // LLBAA goes to bit 4 and DBD to bit 3. The allocation length fills bytes 7-8.
  u8 cdb[10] = {OP_MODE_SENSE10, static_cast<u8>(((llbaa & 1) << 4) | ((dbd & 1) << 3)),
                pageControlByte(pc, page), subpage};
  putBe16(cdb + 7, *alloc);
  return sendScsiCdb(dh, DIRECTION_IN, cdb, sizeof cdb, nullptr, 0, buf, alloc);
}

int logSenseCommand(DeviceHandle* dh, u8 ppc, u8 sp, u8 pc, u8 page, u8 subpage,
                    u16 paramPointer, u8* buf, u32* alloc) {
  // PPC goes to bit 1 and SP to bit 0. The parameter pointer fills bytes 5-6 and the allocation
  // length bytes 7-8.
  u8 cdb[10] = {OP_LOG_SENSE, static_cast<u8>(((ppc & 1) << 1) | (sp & 1)),
                pageControlByte(pc, page), subpage};
  putBe16(cdb + 5, paramPointer);
  putBe16(cdb + 7, *alloc);
  return sendScsiCdb(dh, DIRECTION_IN, cdb, sizeof cdb, nullptr, 0, buf, alloc);
}

int testUnitReadyCommand(DeviceHandle* dh) {
  u8 cdb[6] = {OP_TEST_UNIT_READY};
  return sendScsiCdb(dh, DIRECTION_NONE, cdb, sizeof cdb, nullptr, 0, nullptr, nullptr);
}

int readDefectData10Command(DeviceHandle* dh, u8 req, u8 format, u8* buf, u32* alloc) {
  // The request bits and list format go in byte 2, and the 16-bit allocation length in bytes 7-8.
  u8 cdb[10] = {OP_READ_DEFECT_DATA10, 0, defectByte(req, format)};
  putBe16(cdb + 7, *alloc);
  return sendScsiCdb(dh, DIRECTION_IN, cdb, sizeof cdb, nullptr, 0, buf, alloc);
}

int readDefectData12Command(DeviceHandle* dh, u8 req, u8 format, u8* buf, u32* alloc) {
  // The 12-byte form moves the request and format bits to byte 1 and widens the allocation length
  // to 32 bits in bytes 6-9.
  u8 cdb[12] = {OP_READ_DEFECT_DATA12, defectByte(req, format)};
  putBe32(cdb + 6, *alloc);
  return sendScsiCdb(dh, DIRECTION_IN, cdb, sizeof cdb, nullptr, 0, buf, alloc);
}

int readCapacity10Command(DeviceHandle* dh, u32 lba, u8* buf, u32* alloc) {
  u8 cdb[10] = {OP_READ_CAPACITY10};
  putBe32(cdb + 2, lba);
  // PMI is set exactly when an LBA is given. With lba 0 it stays clear, and the device reports its
  // last LBA.
  cdb[8] = lba != 0 ? 1 : 0;
  return sendScsiCdb(dh, DIRECTION_IN, cdb, sizeof cdb, nullptr, 0, buf, alloc);
}

int readCapacity16Command(DeviceHandle* dh, u32 lbaHigh, u32 lbaLow, u8* buf, u32* alloc) {
  // For example, lbaHigh 1 and lbaLow 0 give 0x100000000. The allocation length is 32 bits in
  // bytes 10-13, and PMI is byte 14.
  u64 lba = (u64(lbaHigh) << 32) | lbaLow;
  u8 cdb[16] = {OP_SERVICE_ACTION_IN16, SA_READ_CAPACITY16};
  putBe64(cdb + 2, lba);
  putBe32(cdb + 10, *alloc);
  cdb[14] = lba != 0 ? 1 : 0;
  return sendScsiCdb(dh, DIRECTION_IN, cdb, sizeof cdb, nullptr, 0, buf, alloc);
}

// --- Identification ----------------------------------------------------------

int getMIRQRevision(DeviceHandle* dh) {
  constexpr u32 kInquirySize = 64;
  constexpr u32 kMirqEnd = 44;  // "MIRQ" at 36..39, revision at 42..43
  u8 buf[kInquirySize];
  u32 alloc = sizeof buf;
  // Standard INQUIRY, with alloc returning the received length checked below.
  if (inquiryCommand(dh, 0, buf, &alloc) != SEND_OK) {
    debugLog(1, "Get inquiry data fail.\n");
    return -1;
  }
  // The revision ends at byte 44, so a shorter answer is rejected before any of those bytes is
  // read.
  if (alloc < kMirqEnd) {
    debugLog(1, "Inquiry response too small.\n");
    return -1;
  }
  if (std::memcmp(buf + 36, "MIRQ", 4) != 0) {
    debugLog(1, "Can't find MIRQ information\n");
    return -1;
  }
  // The four bytes at 36 matched, so the big-endian value at 42..43 is taken as the revision.
  return getBe16(buf + 42);
}

const u8* findNaaDesignator(const u8* vpd83, u32 received, u32 bufferSize) {
  constexpr u32 kHeader = 4;
  constexpr u32 kNaaLength = 8;
  constexpr u8 kTypeVendor = 0, kTypeNaa = 3;
  constexpr u8 kAssocTargetPort = 1;
  constexpr u8 kEnclosureServices = 0x0D;

  const u8* fallback = nullptr;
  // end becomes the smallest of the received length, the buffer size and the page length plus its
  // 4-byte header. For example, received 200, buffer 256 and page length 60 give 64.
  u32 end = received < bufferSize ? received : bufferSize;
  if (vpd83 != nullptr && end >= kHeader) {
    u32 pageEnd = getBe16(vpd83 + 2) + kHeader;
    if (pageEnd < end) end = pageEnd;
    // For an enclosure services device, a target-port NAA is accepted even when PIV is clear.
    bool enclosure = (vpd83[0] & 0x1F) == kEnclosureServices;
    for (u32 off = kHeader; off < end;) {
      // Stops when a descriptor's header or declared body would run past end. The subtractions are
      // ordered so they cannot wrap.
      if (end - off < kHeader || end - off - kHeader < vpd83[off + 3]) {
        debugLog(5, "Designation descriptor at %u runs past the page\n", off);
        break;
      }
      const u8* desc = vpd83 + off;
      u32 length = desc[3];
      bool piv = (desc[1] & 0x80) != 0;
      u8 assoc = (desc[1] >> 4) & 3;
      u8 type = desc[1] & 0x0F;
      debugDump(5, desc, static_cast<int>(kHeader + length), "VPD_IdentDesc");
      bool targetPortNaa = assoc == kAssocTargetPort && type == kTypeNaa && length == kNaaLength;
      if (targetPortNaa && (piv || enclosure)) {
        debugDump(5, desc + kHeader, kNaaLength, "Get NAA");
        return desc + kHeader;
      }
      debugLog(5, "piv=%x ass=%x idtype=%x identifierLength=%d\n", piv ? 1 : 0, assoc, type,
               static_cast<int>(length));
      // An 8-byte vendor-specific target-port designator with PIV is kept as a fallback. A later
      // one replaces an earlier one, and any qualifying NAA still wins.
      if (piv && assoc == kAssocTargetPort && type == kTypeVendor && length == kNaaLength)
        fallback = desc + kHeader;
      off += kHeader + length;
    }
  }
  // The fallback is used only when no NAA qualified. A null pointer, or fewer than 4 bytes, ends
  // with nullptr.
  if (fallback != nullptr) {
    debugDump(5, fallback, kNaaLength, "Get VD NAA");
    return fallback;
  }
  debugLog(1, "NAA not found!!\n");
  return nullptr;
}
