// FRU control: the locator, remove and enable toggles, the SIM clock and the
// writers of the FRU identity fields. Requests go through the SIM `sim` as
// enclosure control pages built from the element's current status (see
// core/ops/element_control.h), or as extended control requests (0x1B).
#pragma once
#include "model_traits.h"
#include "core/discovery/registry.h"

namespace models {

// ToggleResult of each toggle.
int toggleIndicator(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index);
int toggleRemove(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index);
int toggleEnable(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index);

// The page-2 DISABLE request to disk slot `index` through `sim`: 1 enables
// the disk, 0 disables it. The send result; SEND_FAILED for a slot the model
// lacks.
int setDiskDisable(const ModuleTraits& m, JbodRecord* jbod, int sim, int index, int enable);

// The six BCD clock bytes of the configuration page; the transport result,
// SEND_FAILED when the page arrived too short to hold them, or
// TIME_NOT_A_DATE when they are no date and time (readClock).
int getTime(const ModuleTraits& m, JbodRecord* jbod, int sim, u8 out[6]);
// 1 when the SIM took the time; 0 when it did not or a field is out of range.
int setTime(const ModuleTraits& m, JbodRecord* jbod, int sim, int year, int month, int day,
            int hour, int minute, int second);

// 0 written, -2 the write failed, -1 the FRU has no such field; the serial
// writer gives the length it needs (10 or 17) for a text of another length,
// the part-number writer 20 for a text of 20 characters or more.
int setFruSerialNo(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index,
                   const char* text, int len);
int setFruPartNo(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index,
                 const char* text, int len);
int setFruRevision(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index,
                   u8 revision);

}  // namespace models
