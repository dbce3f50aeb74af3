// Vendor SES pages the system writes: String Out 0x04, extended control 0x1B
// in both header forms, subenclosure nickname 0x0F and Download Microcode
// Control 0x0E. Each page lives on the heap for the one send.
#include <cstring>
#include <memory>
#include <new>

#include "bytes.h"
#include "core/diag/debug_log.h"
#include "core/send/scsi_commands.h"

using kiv::putBe16;
using kiv::putBe32;

namespace {

// Header of the pre-110 extended control page: a is a BE16 at bytes 4..5, b is cut to one byte at
// 6, code is a BE16 at 7..8, and the data length is one byte at 9.
constexpr u32 kExtCtrlHeader = 10;
// In the revision-110 form, a, b, code and the data length are each a BE16, at bytes 4, 6, 8 and
// 10.
constexpr u32 kExtCtrl110Header = 12;
// The microcode page header puts mode at byte 8 and the buffer id at 11, then offset, total and
// the piece length as BE32 at 12, 16 and 20.
constexpr u32 kMicrocodeHeader = 24;
// SEND DIAGNOSTIC announces the page in 16 bits.
constexpr u32 kMaxPage = 0xFFFF;

using Page = std::unique_ptr<u8[]>;

// A zeroed page of header + len bytes, or null (logged) when it would not
// fit SEND DIAGNOSTIC's length field or memory runs out.
Page newPage(u32 header, u32 len, const char* what) {
  // The check subtracts from the limit instead of adding to len, so a huge len cannot wrap around;
  // for example, a 24-byte header admits at most 65511 data bytes.
  if (len > kMaxPage - header) {
    debugLog(1, "%s: %u data bytes do not fit the page\n", what, len);
    return nullptr;
  }
  // The trailing () zero-fills every header, padding and unused data byte; nothrow turns an
  // allocation failure into a null page instead of an exception.
  Page page(new (std::nothrow) u8[header + len]());
  if (!page) debugLog(1, "Allocate memory for %s\n", what);
  return page;
}

void copyData(u8* dst, const void* data, u32 len) {
  // Callers can pass null data or zero length without calling memcpy on a null pointer.
  if (data != nullptr && len != 0) std::memcpy(dst, data, len);
}

}  // namespace

int sendStringOutCommand(DeviceHandle* dh, u8 byte1, u8 code, const u8* data, u32 len) {
  // With null data the page carries the code alone, and the 20 data bytes stay zero.
  if (data == nullptr) len = 0;
  if (len > kStringOutDataMax) {
    debugLog(1, "String Out data of %u bytes exceeds %u\n", len, kStringOutDataMax);
    return -1;
  }
  // The page is always 25 bytes whatever len is: the code sits at byte 4, data at 5..24, and the
  // page length field reads 21.
  Page page = newPage(kStringOutPageLength, 0, "SES_STRING_OUT_PAGE");
  if (!page) return -1;
  u8* p = page.get();
  p[0] = PAGE_STRING_OUT;
  putBe16(p + 2, kStringOutPageLength - 4);
  p[4] = code;
  copyData(p + 5, data, len);
  return sendDiagCommand(dh, byte1, p, kStringOutPageLength);
}

int sendExtCtrlPage(DeviceHandle* dh, u8 byte1, u16 a, u16 b, u16 code, const u8* data, u32 len) {
  int revision = getMIRQRevision(dh);
  debugLog(3, "MIRQ rev: %d\n", revision);
  // A negative revision means the standard INQUIRY could not be read or lacked the MIRQ mark, so
  // no header form can be chosen.
  if (revision < 0) return -1;
  if (revision >= kExtCtrlPage110Revision)
    return sendExtCtrlPage110(dh, byte1, a, b, code, data, len);

  if (data == nullptr) len = 0;
  // This form stores the data length in the single byte 9, so 256 or more bytes are refused here,
  // although newPage alone would accept them.
  if (len > 0xFF) {
    debugLog(1, "SES_EXT_CONTROL_PAGE: %u data bytes do not fit the page\n", len);
    return -1;
  }
  Page page = newPage(kExtCtrlHeader, len, "SES_EXT_CONTROL_PAGE");
  if (!page) return -1;
  u8* p = page.get();
  p[0] = PAGE_EXT_CONTROL;
  // The page length counts the bytes after the 4-byte page header; for example, 3 data bytes give
  // 3 + 10 - 4 = 9.
  putBe16(p + 2, len + kExtCtrlHeader - 4);
  putBe16(p + 4, a);
  p[6] = static_cast<u8>(b);
  putBe16(p + 7, code);
  p[9] = static_cast<u8>(len);
  copyData(p + kExtCtrlHeader, data, len);
  return sendDiagCommand(dh, byte1, p, kExtCtrlHeader + len);
}

int sendExtCtrlPage110(DeviceHandle* dh, u8 byte1, u16 a, u16 b, u16 code, const u8* data,
                       u32 len) {
  if (data == nullptr) len = 0;
  Page page = newPage(kExtCtrl110Header, len, "SES_EXT_CONTROL_PAGE_110");
  if (!page) return -1;
  u8* p = page.get();
  p[0] = PAGE_EXT_CONTROL;
  putBe16(p + 2, len + kExtCtrl110Header - 4);
  putBe16(p + 4, a);
  putBe16(p + 6, b);
  putBe16(p + 8, code);
  // len fits 16 bits here because newPage has already refused anything above 0xFFFF - 12.
  putBe16(p + 10, len);
  copyData(p + kExtCtrl110Header, data, len);
  return sendDiagCommand(dh, byte1, p, kExtCtrl110Header + len);
}

int sendNicknamePage(DeviceHandle* dh, u8 byte1, const char* text, int len, u8 subenclosureId) {
  // Null text sends an all-zero nickname.
  if (text == nullptr) len = 0;
  if (len < 0) {
    debugLog(1, "Nickname length %d is negative\n", len);
    return -1;
  }
  // Longer text is cut silently rather than refused; a len of 40 copies 32 bytes into bytes 8..39.
  u32 copied = static_cast<u32>(len) > kNicknameMax ? kNicknameMax : static_cast<u32>(len);
  Page page = newPage(kNicknamePageLength, 0, "SES_NICKNAME_PAGE");
  if (!page) return -1;
  u8* p = page.get();
  p[0] = PAGE_NICKNAME;
  p[1] = subenclosureId;
  // The length field is only byte 3, holding 36; byte 2 stays zero from newPage.
  p[3] = kNicknamePageLength - 4;
  copyData(p + 8, text, copied);
  return sendDiagCommand(dh, byte1, p, kNicknamePageLength);
}

int sendDownloadMicrocodePage(DeviceHandle* dh, u8 byte1, u8 mode, u8 bufferId,
                              const void* data, u32 len, u32 offset, u32 total) {
  if (data == nullptr) len = 0;
  Page page = newPage(kMicrocodeHeader, len, "SES_DOWNLOAD_MICROCODE_PAGE");
  if (!page) return -1;
  u8* p = page.get();
  p[0] = PAGE_DOWNLOAD_MICROCODE;
  putBe16(p + 2, len + kMicrocodeHeader - 4);
  p[8] = mode;
  p[11] = bufferId;
  putBe32(p + 12, offset);
  putBe32(p + 16, total);
  putBe32(p + 20, len);
  copyData(p + kMicrocodeHeader, data, len);
  return sendDiagCommand(dh, byte1, p, kMicrocodeHeader + len);
}
