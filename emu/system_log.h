// Each SIM's system log: a ring of 8-byte entries (event code, parameter,
// then the enclosure clock's date and time in BCD) in the SIM's memory. The
// logs live in the enclosure state, one per SIM, so that events of the
// enclosure reach both SIMs and a clear reaches only the SIM that carries it:
//   "systemLogs"/<sim>: {"capacity": bytes, "next": the slot written next,
//     "wrapped": the ring has come round, "ring": every slot in hex,
//     "quirk": see LogSpec}
// A SIM reads its log out through the vendor system-log page (0x13: a
// request with SEND DIAGNOSTIC, whose length field counts the whole
// request, then the answer with RECEIVE DIAGNOSTIC RESULTS) and through
// READ BUFFER (mode 1 with buffer 9 for the first block or buffer 8 at an
// offset, mode 3 with buffer 8 for the capacity). Offsets are byte offsets
// of ring slots; the first block begins at the oldest entry. The request
// stays with the process that sent it (CommandContext::processState), so a
// log is read without changing the saved state.
#pragma once
#include <nlohmann/json.hpp>
#include <vector>

#include "enclosure_clock.h"
#include "kiv_types.h"
#include "rig.h"
#include "target.h"

namespace kiv::emu {

constexpr u8 PAGE_SYSTEM_LOG = 0x13;

// Event codes the emulator writes.
constexpr u8 EVENT_SIM_FAILED = 3;          // SIM 0; SIM 1 is 4
constexpr u8 EVENT_DISK_REMOVED = 9;        // parameter: the slot
constexpr u8 EVENT_FAN_FAILED = 41;         // parameter: the fan
constexpr u8 EVENT_SUPPLY_FAILED = 70;      // supply 0; supply 1 is 71
constexpr u8 TRACE_SES_DIAGNOSTIC = 0xE1;   // parameter: the page a host sent

// The log a SIM starts with: the rig's events, then the generated ones,
// stamped one second apart up to the rig's clock.
nlohmann::json initialSystemLog(const LogSpec& spec, const DateTime& clock);

// Appends an entry stamped with the enclosure clock to SIM sim's log.
void appendLogEntry(SesPageContext& s, int sim, u8 code, u8 param);
// An event of the enclosure: every SIM logs it.
void appendEnclosureEvent(SesPageContext& s, u8 code, u8 param);
// Empties SIM sim's log; its capacity stays.
void clearLog(SesPageContext& s, int sim);

// The slots of a log's ring: its capacity in entries.
u32 logSlots(const nlohmann::json& log);
// The entries of a log, oldest first (8 bytes each).
std::vector<u8> logEntriesInOrder(const nlohmann::json& log);

// Registers page 0x13 and the SIMs' READ BUFFER; registerModelPages calls it.
void registerSystemLog();

}  // namespace kiv::emu
