// Writers of FRU identity fields (serial number, part number, revision)
// through the extended control page, or String Out where a model lacks it.
#include <cstring>

#include "core/diag/debug_log.h"
#include "core/fru/defaults.h"
#include "core/ops/element_ops.h"
#include "core/send/scsi_commands.h"

namespace {

constexpr u8 kPf = 0x10;
constexpr u16 kElementA = 1;
constexpr u16 kFruFieldElement = 38;
// Both codes are 0x8001: a FRU field write and a serial number differ only by the element they
// address, 38 for a field and the caller's element for a serial number.
constexpr u16 EXT_CTRL_FRU_FIELD = 0x8001;
constexpr u16 EXT_CTRL_SERIAL_NO = 0x8001;
constexpr u16 EXT_CTRL_PART_NO = 0x9000;
constexpr u16 EXT_CTRL_REVISION = 0x9001;
constexpr u8 STRING_OUT_FRU_FIELD = 4;
constexpr u32 kFruFieldText = 32;

// False when the model has no product row or no support callback. writeFruField then falls back to
// String Out, and sendExtCtrl sends nothing.
bool extCtrlSupported(const JbodRecord* jbod) {
  const ProductDesc* row = productRow(jbod);
  return row != nullptr && row->isExtCtrlPageSupported != nullptr && row->isExtCtrlPageSupported();
}

// Only SIMs 0 and 1 have a handle; any other index gives null, and every writer then returns 0
// without sending.
DeviceHandle* simHandle(JbodRecord* jbod, int sim) {
  return sim == 0 || sim == 1 ? &jbod->sim[sim].devHandle : nullptr;
}

// A null buffer or a negative length counts as 0 bytes, so a length of -3 becomes an empty payload
// rather than a huge u32.
u32 dataLength(const void* data, int len) { return data == nullptr || len < 0 ? 0 : static_cast<u32>(len); }

using ExtCtrlSend = int (*)(DeviceHandle*, u8, u16, u16, u16, const u8*, u32);

// One extended control command to the given element; 1 when sent with result 0.
int sendExtCtrl(ExtCtrlSend send, JbodRecord* jbod, int sim, u16 element, u16 code,
                const u8* data, u32 len) {
  DeviceHandle* dh = simHandle(jbod, sim);
  if (dh == nullptr || !extCtrlSupported(jbod)) return 0;
  // Any send result other than SEND_OK, including a transport failure, becomes 0.
  return send(dh, kPf, kElementA, element, code, data, len) == SEND_OK ? 1 : 0;
}

}  // namespace

int writeFruField(JbodRecord* jbod, int sim, u8 fieldId, const char* text, int len) {
  DeviceHandle* dh = simHandle(jbod, sim);
  if (dh == nullptr) return 0;
  // Byte 0 is the field id and the rest starts zeroed, so a short text is followed by zeros.
  u8 field[1 + kFruFieldText] = {fieldId};
  u32 n = dataLength(text, len);
  // A 40-byte text is cut to 32, and 33 bytes go out with the id.
  if (n > kFruFieldText) n = kFruFieldText;
  if (n != 0) std::memcpy(field + 1, text, n);
  int result;
  if (extCtrlSupported(jbod)) {
    result = sendExtCtrlPage(dh, kPf, kElementA, kFruFieldElement, EXT_CTRL_FRU_FIELD, field, 1 + n);
  } else {
    // String Out carries 20 data bytes: the field id and 19 text bytes.
    u32 m = 1 + n < kStringOutDataMax ? 1 + n : kStringOutDataMax;
    result = sendStringOutCommand(dh, kPf, STRING_OUT_FRU_FIELD, field, m);
  }
  return result == SEND_OK ? 1 : 0;
}

int sendFruSerialNo(JbodRecord* jbod, int sim, u16 element, const u8* data, int len) {
  // Unlike writeFruField, the data is not capped here; its full length goes to the page.
  return sendExtCtrl(sendExtCtrlPage, jbod, sim, element, EXT_CTRL_SERIAL_NO, data, dataLength(data, len));
}

int sendFruSerialNo110(JbodRecord* jbod, int sim, u16 element, const u8* data, int len) {
  return sendExtCtrl(sendExtCtrlPage110, jbod, sim, element, EXT_CTRL_SERIAL_NO, data,
                     dataLength(data, len));
}

int sendFruPartNo(JbodRecord* jbod, int sim, u16 element, const u8* data, int len) {
  return sendExtCtrl(sendExtCtrlPage, jbod, sim, element, EXT_CTRL_PART_NO, data, dataLength(data, len));
}

int sendFruPartNo110(JbodRecord* jbod, int sim, u16 element, const u8* data, int len) {
  return sendExtCtrl(sendExtCtrlPage110, jbod, sim, element, EXT_CTRL_PART_NO, data,
                     dataLength(data, len));
}

int sendFruRevision(JbodRecord* jbod, int sim, u16 element, u8 value) {
  // The revision goes out as the single byte of a local copy.
  return sendExtCtrl(sendExtCtrlPage, jbod, sim, element, EXT_CTRL_REVISION, &value, 1);
}

int sendFruRevision110(JbodRecord* jbod, int sim, u16 element, u8 value) {
  return sendExtCtrl(sendExtCtrlPage110, jbod, sim, element, EXT_CTRL_REVISION, &value, 1);
}
