// Enclosure control requests to one element, built from its status.
#include "core/ops/element_control.h"

#include <vector>

#include "bytes.h"
#include "core/diag/debug_log.h"
#include "core/send/scsi_commands.h"

namespace {

constexpr u8 PAGE_ENCLOSURE_CONTROL = 0x02;
constexpr u8 kPf = 0x10;
constexpr u8 SELECT = 0x80;
constexpr u8 DISABLE = 0x20;  // byte 0 of every element
constexpr u32 kHeader = 8;
constexpr u8 kDisableHeader = 0x08;  // page byte 1 of every DISABLE request

// The bits of each element type whose status and control meanings share a
// place and that report a request: status RMV, IDENT, FAULT REQSTD and DEVICE
// OFF of a slot are control RQST REMOVE, RQST IDENT, RQST FAULT and DEVICE
// OFF; IDENT is RQST IDENT elsewhere, a power supply's RQSTED ON is RQST ON
// (a request without it would switch the supply off) and the enclosure's
// FAILURE and WARNING REQUESTED are RQST FAILURE and RQST WARNING. A FAIL
// indicator is not carried over: it may be sensed, not requested.
struct KeptBits {
  u8 type;
  u8 mask[4];
};
constexpr KeptBits kKept[] = {
    {CONTROL_DEVICE_SLOT, {DISABLE, 0x00, 0x06, 0x30}},
    {CONTROL_POWER_SUPPLY, {DISABLE, 0x80, 0x00, 0x20}},
    {CONTROL_ESC_ELECTRONICS, {DISABLE, 0x80, 0x00, 0x00}},
    {CONTROL_ENCLOSURE, {DISABLE, 0x80, 0x00, 0x03}},
};

const u8* keptMask(u8 type) {
  static const u8 commonOnly[4] = {DISABLE, 0, 0, 0};
  for (const KeptBits& k : kKept)
    if (k.type == type) return k.mask;
  return commonOnly;
}

ElementChange oneBit(int byte, u8 bit, bool on) {
  ElementChange c{};
  (on ? c.set : c.clear)[byte] = bit;
  return c;
}

}  // namespace

ElementChange identChange(u8 elementType, bool on) {
  if (elementType == CONTROL_DEVICE_SLOT) return oneBit(2, 0x02, on);
  return oneBit(1, 0x80, on);
}

ElementChange removeChange(bool on) { return oneBit(2, 0x04, on); }

ElementChange enableChange(u8 elementType, bool enable) {
  ElementChange c = oneBit(0, DISABLE, !enable);
  // A disabled slot reads DEVICE OFF, which the request carries over: enabling switches it on.
  if (elementType == CONTROL_DEVICE_SLOT && enable) c.clear[3] |= 0x10;
  return c;
}

void controlFromStatus(u8 elementType, const u8 status[4], u8 control[4]) {
  const u8* mask = keptMask(elementType);
  for (int i = 0; i < 4; ++i) control[i] = status[i] & mask[i];
}

int sendElementControl(DeviceHandle* dh, u8 elementType, u32 pageLength, int position,
                       u8 headerByte1, const ElementChange& change) {
  u32 at = 4 * static_cast<u32>(position);
  if (position < 2 || at + 4 > pageLength) return SEND_FAILED;
  std::vector<u8> status(pageLength, 0);
  u32 received = pageLength;
  int result = rcvDiagCommand(dh, PAGE_ENCLOSURE_CONTROL, status.data(), &received);
  if (result != SEND_OK) {
    debugLog(1, "Handle %d read enclosure status page failed\n", dh->handle);
    return result;
  }
  if (received > pageLength) received = pageLength;
  if (received < at + 4 || status[0] != PAGE_ENCLOSURE_CONTROL) {
    debugLog(1, "Enclosure status page of %u bytes holds no element %d\n", received, position);
    return SEND_FAILED;
  }
  std::vector<u8> page(pageLength, 0);
  page[0] = PAGE_ENCLOSURE_CONTROL;
  page[1] = headerByte1;
  kiv::putBe16(page.data() + 2, pageLength - 4);
  std::copy(status.begin() + 4, status.begin() + kHeader, page.begin() + 4);  // generation code
  u8* e = page.data() + at;
  controlFromStatus(elementType, status.data() + at, e);
  for (int i = 0; i < 4; ++i) e[i] = static_cast<u8>((e[i] & ~change.clear[i]) | change.set[i]);
  e[0] |= SELECT;
  return sendDiagCommand(dh, kPf, page.data(), pageLength);
}

int sendDisableRequest(DeviceHandle* dh, u8 elementType, u32 pageLength, int position, int enable) {
  return sendElementControl(dh, elementType, pageLength, position, kDisableHeader,
                            enableChange(elementType, enable != 0));
}
