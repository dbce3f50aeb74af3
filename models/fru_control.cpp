/*
 * Turns FRU toggles and identity writes into requests sent through the device handle of one SIM.
 * controlElement maps a FRU type and index to a position in the model's control-page layout. The
 * locator and remove toggles read the current state, flip it and send a page-2 element change.
 * Enable goes either as a page-2 DISABLE or as an extended control request, depending on the
 * module's ExtCtrlHeader. The clock, serial, part-number and revision writers pick the 110 or
 * plain sender from the same trait, and a successful midplane serial write rewrites the record's
 * serialNo key.
 */
#include "fru_control.h"

#include <cstring>

#include "core/diag/debug_log.h"
#include "core/fru/defaults.h"
#include "core/fru/fru_types.h"
#include "core/ops/element_control.h"
#include "core/ops/element_ops.h"
#include "core/send/scsi_commands.h"
#include "fru_states.h"
#include "status_read.h"

namespace models {
namespace {

constexpr u8 kPf = 0x10;
constexpr u16 kElementA = 1;
constexpr u16 kSimElement = 38;  // SIM i is 38 + i
constexpr u16 kMidplaneElement = 40;
constexpr u16 kPowerSupplyElement = 24;  // power supply i is 24 + i
constexpr u16 EXT_SET_TIME = 0x8002;
constexpr u16 EXT_ENABLE = 0x8003;
// Length of the BCD buffer that timeToBcd fills and setTime sends.
constexpr int kTimeBytes = 6;
constexpr int kMidplaneSerialLength = 10;
constexpr int kModuleSerialLength = 17;
constexpr int kPartNoLimit = 20;

// Null for a null jbod or for a sim other than 0 or 1; the senders turn that null into
// SEND_FAILED.
DeviceHandle* handleOf(JbodRecord* jbod, int sim) {
  return jbod != nullptr && (sim == 0 || sim == 1) ? &jbod->sim[sim].devHandle : nullptr;
}

// The element of a FRU in the control page: its position and SES type, or
// position -1 when the model has no element for it.
struct ControlElement {
  int position;
  u8 type;
};

// The enclosure element has a single instance, so its index is forced to 0. A disk index 5 with
// the first slot at position 10 gives position 15. An index at or past elementCount, or a layout
// without the element (first < 0), gives position -1 with the type kept.
ControlElement controlElement(const ModuleTraits& m, int type, int index) {
  u8 element;
  switch (type) {
    case FRU_DISK: element = CONTROL_DEVICE_SLOT; break;
    case FRU_PS: element = CONTROL_POWER_SUPPLY; break;
    case FRU_SIM: element = CONTROL_ESC_ELECTRONICS; break;
    case FRU_SES: element = CONTROL_ENCLOSURE; index = 0; break;
    default: return {-1, 0};
  }
  int first = m.layout->firstPosition(element);
  if (first < 0 || index < 0 || index >= m.layout->elementCount(element)) return {-1, element};
  return {first + index, element};
}

// One page-2 locator or remove request to the FRU's element through `sim`.
int sendControl(const ModuleTraits& m, JbodRecord* jbod, int sim, ControlElement e,
                const ElementChange& change) {
  DeviceHandle* dh = handleOf(jbod, sim);
  if (dh == nullptr) return SEND_FAILED;
  return sendElementControl(dh, e.type, static_cast<u32>(m.layout->pageLength), e.position, 0, change);
}

// The page-2 DISABLE request to the FRU's element through `sim`.
int sendDisable(const ModuleTraits& m, JbodRecord* jbod, int sim, ControlElement e, int enable) {
  DeviceHandle* dh = handleOf(jbod, sim);
  // The position is checked here because setDiskDisable passes controlElement's result on without
  // checking it.
  if (e.position < 0 || dh == nullptr) return SEND_FAILED;
  return sendDisableRequest(dh, e.type, static_cast<u32>(m.layout->pageLength), e.position, enable);
}

// SEND_OK becomes TOGGLE_DONE, negative send codes pass through unchanged, and any other code
// becomes SEND_FAILED.
int toggleResult(int sent) { return sent == SEND_OK ? TOGGLE_DONE : (sent < 0 ? sent : SEND_FAILED); }

// One extended control request in the header the module uses.
int sendExtCtrl(ExtCtrlHeader header, DeviceHandle* dh, u16 element, u16 code, const u8* data,
                u32 len) {
  if (dh == nullptr) return SEND_FAILED;
  // Long uses the page-110 sender and ByRevision the other one; None sends nothing.
  switch (header) {
    case ExtCtrlHeader::Long: return sendExtCtrlPage110(dh, kPf, kElementA, element, code, data, len);
    case ExtCtrlHeader::ByRevision: return sendExtCtrlPage(dh, kPf, kElementA, element, code, data, len);
    case ExtCtrlHeader::None: break;
  }
  return SEND_FAILED;
}

// On models with more than 38 slots the enable request's element numbers of
// slots 38 and 39 are those of the SIMs: those slots take the page-2 DISABLE.
bool slotCollidesWithSim(int index) { return index == kSimElement || index == kSimElement + 1; }

int setSimEnable(const ModuleTraits& m, JbodRecord* jbod, int sim, int index, int enable) {
  // index is the SIM being toggled, while sim is the SIM the request goes through.
  ControlElement e = controlElement(m, FRU_SIM, index);
  if (e.position < 0) return TOGGLE_NO_REQUEST;
  // A shutdown needs the other SIM to reach the enclosure afterwards.
  if (!enable && jbod->sim[1 - index].state != SIM_PRESENT) return TOGGLE_LAST_SIM;
  // Modules without extended control use the page-2 DISABLE; the others send EXT_ENABLE to element
  // kSimElement + index, so SIM 1 is element 39.
  if (m.extCtrlHeader == ExtCtrlHeader::None)
    return toggleResult(sendDisable(m, jbod, sim, e, enable));
  u8 data = static_cast<u8>(enable ? 1 : 0);
  // The enable request picks its header by the SIM's revision on every module.
  return toggleResult(sendExtCtrl(ExtCtrlHeader::ByRevision, handleOf(jbod, sim),
                                  static_cast<u16>(kSimElement + index), EXT_ENABLE, &data, 1));
}

int setDiskEnable(const ModuleTraits& m, JbodRecord* jbod, int sim, int index, int enable) {
  if (controlElement(m, FRU_DISK, index).position < 0) return TOGGLE_NO_REQUEST;
  // Slots 38 and 39 take the page-2 DISABLE even on modules with extended control; every other
  // slot uses its index as the element number.
  if (m.extCtrlHeader == ExtCtrlHeader::None || slotCollidesWithSim(index))
    return toggleResult(setDiskDisable(m, jbod, sim, index, enable));
  u8 data = static_cast<u8>(enable ? 1 : 0);
  return toggleResult(sendExtCtrl(ExtCtrlHeader::ByRevision, handleOf(jbod, sim),
                                  static_cast<u16>(index), EXT_ENABLE, &data, 1));
}

// Serial, part number and revision writers of the module: 1 written, else 0.
int writeSerial(const ModuleTraits& m, JbodRecord* jbod, int sim, u16 element, const char* text,
                int len) {
  const u8* data = reinterpret_cast<const u8*>(text);
  // Only the Long header selects the 110 writer; ByRevision and None both use sendFruSerialNo.
  return m.extCtrlHeader == ExtCtrlHeader::Long ? sendFruSerialNo110(jbod, sim, element, data, len)
                                                : sendFruSerialNo(jbod, sim, element, data, len);
}

// After the midplane serial changed, the record goes by the new key, so the
// next discovery pass finds the enclosure under its number.
void rekeyRecord(const ModuleTraits& m, JbodRecord* jbod, const char* text, int len) {
  // Only models keyed by the midplane serial field are rekeyed.
  if (m.keyOffset != string_in::kMidplane.serial) return;
  // The text goes into a zeroed field of kSerialField bytes and is cut if longer, so identityKey
  // always gets kSerialField bytes with any tail zeroed.
  u8 field[string_in::kSerialField] = {};
  std::memcpy(field, text, static_cast<size_t>(len) < sizeof field ? static_cast<size_t>(len) : sizeof field);
  char key[kSerialLength];
  identityKey(field, key);
  std::memcpy(jbod->serialNo, key, kSerialLength);
  jbod->serialNo[kSerialLength] = '\0';
}

// The writers report 1 on success; any other value becomes -2.
int writerResult(int written) { return written == 1 ? 0 : -2; }

}  // namespace

int toggleIndicator(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index) {
  ControlElement e = controlElement(m, type, index);
  if (e.position < 0) return TOGGLE_NO_REQUEST;
  // An indicatorState of 0 turns the indicator on; any other value turns it off.
  bool on = indicatorState(m, jbod, sim, type, index) == 0;
  return toggleResult(sendControl(m, jbod, sim, e, identChange(e.type, on)));
}

int toggleRemove(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index) {
  if (type != FRU_DISK) return TOGGLE_NO_REQUEST;
  ControlElement e = controlElement(m, type, index);
  if (e.position < 0) return TOGGLE_NO_REQUEST;
  // A removeState of 0 requests the remove state on; any other value requests it off.
  bool on = removeState(m, jbod, sim, type, index) == 0;
  return toggleResult(sendControl(m, jbod, sim, e, removeChange(on)));
}

int toggleEnable(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index) {
  // An enableState of 1 gives enable 0, and 0 gives 1.
  int enable = 1 - enableState(m, jbod, sim, type, index);
  if (type == FRU_SIM) return setSimEnable(m, jbod, sim, index, enable);
  if (type == FRU_DISK) return setDiskEnable(m, jbod, sim, index, enable);
  return TOGGLE_NO_REQUEST;
}

int setDiskDisable(const ModuleTraits& m, JbodRecord* jbod, int sim, int index, int enable) {
  return sendDisable(m, jbod, sim, controlElement(m, FRU_DISK, index), enable);
}

int getTime(const ModuleTraits& m, JbodRecord* jbod, int sim, u8 out[6]) {
  if (jbod == nullptr) return SEND_FAILED;
  // m.timeOffset places the six clock bytes within the page that readClock reads.
  return readClock(jbod, sim, static_cast<u32>(m.timeOffset), out);
}

int setTime(const ModuleTraits& m, JbodRecord* jbod, int sim, int year, int month, int day,
            int hour, int minute, int second) {
  u8 bcd[kTimeBytes];
  // A field that timeToBcd rejects gives 0 with nothing sent; a module without extended control
  // also gives 0, because sendExtCtrl refuses the None header.
  if (!timeToBcd(year, month, day, hour, minute, second, bcd)) return 0;
  return sendExtCtrl(m.extCtrlHeader, handleOf(jbod, sim), kSimElement, EXT_SET_TIME, bcd,
                     kTimeBytes) == SEND_OK
             ? 1
             : 0;
}

int setFruSerialNo(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index,
                   const char* text, int len) {
  if (text == nullptr || len < 0) return -1;
  if (m.extCtrlHeader == ExtCtrlHeader::None) {
    // The module's FRU fields: 0 the midplane, index - 1 fan modules 2 and 3.
    if (type == FRU_SES) {
      // A length mismatch returns the needed length before any write is made.
      if (len != kMidplaneSerialLength) return kMidplaneSerialLength;
      int r = writerResult(writeFruField(jbod, sim, 0, text, len));
      // Rekeying follows only a successful write, so a failed write leaves the record under the
      // key discovery gave it.
      if (r == 0) rekeyRecord(m, jbod, text, len);
      return r;
    }
    if (type == FRU_FAN && (index == 2 || index == 3)) {
      if (len != kModuleSerialLength) return kModuleSerialLength;
      return writerResult(writeFruField(jbod, sim, static_cast<u8>(index - 1), text, len));
    }
    return -1;
  }
  // With extended control, the midplane and power supplies go through writeSerial, which picks its
  // sender by header.
  if (type == FRU_SES) {
    if (len != kMidplaneSerialLength) return kMidplaneSerialLength;
    int r = writerResult(writeSerial(m, jbod, sim, kMidplaneElement, text, len));
    if (r == 0) rekeyRecord(m, jbod, text, len);
    return r;
  }
  // Only indexes 0 to psus - 1 are written; any other index returns -1.
  if (type == FRU_PS && index >= 0 && index < m.psus) {
    if (len != kModuleSerialLength) return kModuleSerialLength;
    return writerResult(
        writeSerial(m, jbod, sim, static_cast<u16>(kPowerSupplyElement + index), text, len));
  }
  return -1;
}

int setFruPartNo(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int,
                 const char* text, int len) {
  if (type != FRU_SES || text == nullptr || len < 0) return -1;
  // A 19-character text is sent, while one of 20 or more returns 20 unsent. The index argument is
  // unused.
  if (len >= kPartNoLimit) return kPartNoLimit;
  const u8* data = reinterpret_cast<const u8*>(text);
  return writerResult(m.extCtrlHeader == ExtCtrlHeader::Long
                          ? sendFruPartNo110(jbod, sim, kMidplaneElement, data, len)
                          : sendFruPartNo(jbod, sim, kMidplaneElement, data, len));
}

int setFruRevision(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int,
                   u8 revision) {
  if (type != FRU_SES) return -1;
  // Midplane only; the Long header picks the 110 sender, as it does for the part number.
  return writerResult(m.extCtrlHeader == ExtCtrlHeader::Long
                          ? sendFruRevision110(jbod, sim, kMidplaneElement, revision)
                          : sendFruRevision(jbod, sim, kMidplaneElement, revision));
}

}  // namespace models
