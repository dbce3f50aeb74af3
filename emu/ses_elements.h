// The elements of an emulated enclosure as SES status and control elements
// (SES-2 layouts): each element's state lives in the enclosure state under
// "elements"/<kind>/<index>; the disks of the rig fill the device slots and
// the SIMs the enclosure services controller elements.
//
// Element state values beyond the rig's (elementKinds() in rig.cpp): control
// elements set "disabled" (DISABLE), "failRequested" (RQST FAIL, or RQST
// FAILURE of the enclosure) and, for slots, "faultRequested" (RQST FAULT);
// other pages that switch elements (the extended control page's enable
// request) set "disabled" and "deviceOff" the same way.
//
// A disabled slot is switched off: it reads "not available" with DEVICE OFF
// (DISABLED clear), as a powered-off device does, and stays disabled while
// the control requests to it keep DEVICE OFF. A disabled SIM (its
// controller element) is shut down: it stops answering, and its peer reads
// its element as "not available".
#pragma once
#include <array>
#include <nlohmann/json.hpp>

#include "kiv_types.h"
#include "target.h"

namespace kiv::emu {

using Element = std::array<u8, 4>;

// Element status codes.
enum ElementStatusCode : u8 {
  CODE_UNSUPPORTED = 0,
  CODE_OK = 1,
  CODE_CRITICAL = 2,
  CODE_NONCRITICAL = 3,
  CODE_UNRECOVERABLE = 4,
  CODE_NOT_INSTALLED = 5,
  CODE_UNKNOWN = 6,
  CODE_NOT_AVAILABLE = 7,
  CODE_NO_ACCESS = 8,
  CODE_RESERVED = 15,  // the last of the reserved codes 9..15
};

// The status element of element `index` of `type`.
Element elementStatus(SesPageContext& s, u8 type, int index);
// The overall status element of a type: the worst status among its elements.
Element overallStatus(SesPageContext& s, u8 type, int count);
// Applies one control element that has SELECT set.
void applyElementControl(SesPageContext& s, u8 type, int index, const u8* control);
// The extended control page's enable request: a disabled element reads
// DISABLED, a disabled slot's device is off too and a disabled SIM shuts
// down. The same state that DISABLE and DEVICE OFF of the control page set.
void setElementEnabled(SesPageContext& s, u8 type, int index, bool enabled);

// Whether SIM `sim` of the enclosure whose state this is has been shut down.
bool simShutDown(const nlohmann::json& enclosureState, int sim);

// The state of one element of a kind ("slots", "fans", ...); an empty object
// when the state has none.
const nlohmann::json& elementState(const SesPageContext& s, const char* kind, int index);

// The disk in a slot of the enclosure while it is present, else null.
const DiskSpec* diskInSlot(SesPageContext& s, int slot);
// The disk's path through this SIM's expander (the one on the SIM's host
// port); null when the rig gives the disk none there.
const DiskPath* diskPathOf(const SesPageContext& s, const DiskSpec& d);

}  // namespace kiv::emu
