// A SIM's system log and its maintenance requests: the log is read block by
// block into the status block's cache (over the vendor system-log page, or
// READ BUFFER where the SIM does not list that page) and each cached entry
// is handed to the core's log decoding; clearing the PHY counters and the
// log and writing the SIM's SAS address go out as extended control pages.
// Every function works on the status block and handle of SIM `sim`.
#pragma once
#include "kiv_types.h"

struct JbodRecord;

namespace models {

// The vendor diagnostic page of the system log.
constexpr u8 PAGE_SYSTEM_LOG = 0x13;

// Reads the block that begins at entry `entry` (0: the first block, which
// the READ BUFFER form reads from its own buffer). 0, or the failing
// transport result. A block that arrives shorter than the entries it counts
// is read again; one that still does gives SEND_SHORT_TRANSFER and leaves
// no entry cached.
int readLogBlock(JbodRecord* j, int sim, int entry, bool first);
int logEntryCount(JbodRecord* j, int sim);
int logStartEntry(JbodRecord* j, int sim);
// The capacity in entries, read from the SIM while unknown; a failing
// transport result, -3 when the page's answer did not arrive, or
// SEND_SHORT_TRANSFER when the answer arrived too short to hold it.
int logCapacity(JbodRecord* j, int sim);
bool logHasMore(JbodRecord* j, int sim);

// Readers of cached entry `idx` (0 .. logEntryCount - 1); an index outside
// the block gives 0, the blank word or nothing written.
int logEntryText(JbodRecord* j, int sim, int idx, char* out);  // kMessageKeySize bytes
// 1 when the entry's 9 bytes were written, 0 when nothing was.
int logEntryBytes(JbodRecord* j, int sim, int idx, u8 out[9]);
int logEntrySource(JbodRecord* j, int sim, int idx, char* out);  // kMessageSourceSize bytes
const char* logEntryAdvice(JbodRecord* j, int sim, int idx);
int logEntryType(JbodRecord* j, int sim, int idx);

// Extended control requests through SIM `sim`, in the 12-byte header form;
// the transport result.
int clearPhyCounters(JbodRecord* j, int sim);
int clearSystemLog(JbodRecord* j, int sim);
int writeSasAddress(JbodRecord* j, int sim, const u8 address[8]);

}  // namespace models
