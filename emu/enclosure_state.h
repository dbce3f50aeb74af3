// The enclosure facts that more than one page writes, each kept in one place
// of the enclosure state. String Out (0x04) and the extended control page
// (0x1B) change them; String In (0x04 or 0x1C), additional element status
// (0x0A) and the PHY status page (0x14 or 0x1D) read them.
//   "fruIds": the five String In records (FruRecord), each {"serial",
//     "partNumber"} and, once written, "revision"
//   "simSasAddress"/<sim>: 16 hex digits; the rig's address until a written
//     one takes effect, which is when the SIM restarts (it was shut down and
//     enabled again): until then it waits in "simSasAddressPending"/<sim>
//   "simPhyCounters"/<sim>: the error counters of that SIM's expander, per
//     PHY from 0 its four
//   "systemLogs"/<sim>: that SIM's system log (system_log.h)
// The clock is enclosure_clock.h's, the nickname the 0x0F page's
// ("nickname"), and the enable state of SIMs and disks the element state
// (setElementEnabled in ses_elements.h).
#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>

#include "kiv_types.h"
#include "target.h"

namespace kiv::emu {

enum FruRecord : size_t { FRU_SIM0, FRU_SIM1, FRU_MIDPLANE, FRU_MODULE0, FRU_MODULE1, FRU_RECORDS };
constexpr size_t FRU_SERIAL_LEN = 20, FRU_PART_LEN = 15;

// A String In record; an empty object when the state has none.
const nlohmann::json& fruRecord(const SesPageContext& s, size_t record);
// Sets one value of a record ("serial", "partNumber", "revision").
void setFruValue(SesPageContext& s, size_t record, const char* key, nlohmann::json value);
// A FRU field write: a field id (0 the midplane's serial, 1 and 2 those of
// modules 0 and 1), then the text up to a zero byte. Other ids are refused.
void setFruField(SesPageContext& s, const u8* data, size_t n);

// A written SAS address; it takes effect at the SIM's next restart.
void setSimSasAddress(SesPageContext& s, int sim, const u8* data, size_t n);
// The address SIM `sim` answers with (String In, page 0x0A, its VPD pages,
// its parent's wide port).
u64 simSasAddress(const SesPageContext& s, int sim);
u64 simSasAddress(const nlohmann::json& enclosureState, const EnclosureSpec& e, int sim);
// The SIM restarts: a written SAS address takes effect.
void restartSim(nlohmann::json& enclosureState, int sim);

// The counters of SIM sim's expander; an empty array when the state has none.
const nlohmann::json& simPhyCounters(const SesPageContext& s, int sim);
// Clear the counters or the log of the SIM that carries the request; the
// other SIM keeps its own.
void clearPhyCounters(SesPageContext& s);
void clearSystemLog(SesPageContext& s);
// Sets the enclosure clock from six BCD bytes; refuses a short or bad time.
void setClockFromBcd(SesPageContext& s, const u8* bcd, size_t n);

}  // namespace kiv::emu
