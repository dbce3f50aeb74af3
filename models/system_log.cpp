/*
 * Reads a SIM's system log into the cache inside its status block and answers queries about the
 * cached entries. Entries arrive one block at a time. A SIM listing the log page gets a SEND
 * DIAGNOSTIC request followed by RECEIVE DIAGNOSTIC RESULTS; any other SIM is read with READ
 * BUFFER, and capacity is asked the same two ways. The cache keeps the count, start offset and
 * more flag of the last block read, and the entry accessors reach only within that count. Clearing
 * the log or PHY counters and setting the SAS address go through the extended control page.
 */
#include "system_log.h"

#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "core/diag/debug_log.h"
#include "core/diag/page_dump.h"
#include "core/fru/defaults.h"
#include "core/send/scsi_commands.h"
#include "status_block.h"

namespace models {
namespace {

using kiv::getBe24;
using kiv::putBe16;
using kiv::putBe24;

constexpr u8 kRequestFormat = 0x13;  // CDB byte 1: PF, DevOffL and UnitOffL
constexpr u8 kPageFormat = 0x10;     // CDB byte 1 of the extended control page
constexpr u32 kRequestLength = 8;
// Mode byte of the log request: capacity only, or one block of entries.
constexpr u8 MODE_CAPACITY = 0, MODE_ENTRIES = 1;

// A log block: offset at 5..7, more at byte 8 bit 7, count at 9..11, entries from 12.
constexpr u32 kBlockAlloc = 524;
// With a full cache of entries after this header, kBlockAlloc is exactly filled, as the
// static_assert checks.
constexpr u32 kBlockHeader = 12;
// Reads of one block, the first included, while it keeps arriving cut short.
constexpr int kBlockReadAttempts = 3;
constexpr u32 kEntriesBytes = kSyslogCacheEntries * sizeof(SyslogRecord);
static_assert(kBlockHeader + kEntriesBytes == kBlockAlloc);
// The capacity answer: capacity at 12..14.
constexpr u32 kCapacityAlloc = 2048;
// An answer needs 15 bytes to hold the 3-byte capacity at 12..14.
constexpr u32 kCapacityEnd = 15;

// The READ BUFFER form.
constexpr u8 RB_DATA = 1, RB_DESCRIPTOR = 3;
// Buffer 9 serves the first block and 8 the later ones; buffer 8 also gives the capacity
// descriptor.
constexpr u8 kFirstBlockBuffer = 9, kBlockBuffer = 8;
constexpr u32 kDescriptorAlloc = 4;

// An entry index is accepted only while its byte offset fits in 24 bits.
constexpr u32 kMaxOffset = 0xFFFFFF;  // offsets are 24-bit byte counts
constexpr u16 kSimElement = 38;       // SIM 0; SIM 1 is 39
constexpr u16 EXT_SET_SAS_ADDRESS = 0x8000, EXT_CLEAR_PHY_COUNTERS = 0x8004,
              EXT_CLEAR_LOG = 0x8005;

SyslogCache* cacheOf(JbodRecord* j, int sim) {
  // Null for a missing record, a SIM other than 0 or 1, or a SIM without a status block. The log
  // lives in the block, so a block replaced by a new status read takes its cache with it.
  if (j == nullptr || sim < 0 || sim > 1 || j->sim[sim].status == nullptr) return nullptr;
  return &j->sim[sim].status->syslog;
}
// No checks here; each caller has validated j and sim through cacheOf or extControl first.
DeviceHandle* handleOf(JbodRecord* j, int sim) { return &j->sim[sim].devHandle; }
bool hasLogPage(JbodRecord* j, int sim) { return isPageSupported(j, sim, PAGE_SYSTEM_LOG) != 0; }

const SyslogRecord* entryAt(JbodRecord* j, int sim, int idx) {
  SyslogCache* c = cacheOf(j, sim);
  // The bound is the cached count, so entries past the last block read are never exposed.
  if (c == nullptr || idx < 0 || idx >= logEntryCount(j, sim)) return nullptr;
  return &c->entries[idx];
}

int sendLogRequest(DeviceHandle* dh, u8 mode, u32 offset, bool dump) {
  // Request layout: page code at byte 0, length 8 at 2..3, mode at 4 and the 24-bit byte offset at
  // 5..7.
  u8 request[kRequestLength] = {PAGE_SYSTEM_LOG};
  putBe16(request + 2, kRequestLength);  // the SIM counts the whole request
  request[4] = mode;
  putBe24(request + 5, offset);
  if (dump) debugDump(3, request, sizeof request, "send diag data");
  int r = sendDiagCommand(dh, kRequestFormat, request, sizeof request);
  if (r != SEND_OK) debugLog(1, "Handle %d send diag page 0x13 mode 0 failed\n", dh->handle);
  return r;
}

// Whether a block arrived whole: its header and every entry it counts, as
// far as the cache holds entries.
bool blockWhole(const u8* block, u32 received) {
  // A count beyond the cache is capped first, so a whole block never needs more than kBlockAlloc
  // bytes. For example, a block counting 40 entry bytes is whole at 52 received bytes.
  return received >= kBlockHeader + std::min(getBe24(block + 9), kEntriesBytes);
}

// Takes a whole block into the cache: the count the SIM reports, as far as
// the cache holds entries.
void storeBlock(SyslogCache& c, const u8* block) {
  u32 count = std::min(getBe24(block + 9), kEntriesBytes);
  // The count is rounded down to whole records, so logEntryCount never includes a partial entry.
  c.count = count - count % sizeof(SyslogRecord);
  c.start = getBe24(block + 5);
  c.more = (block[8] & 0x80) != 0;
  // All kEntriesBytes are copied, but entryAt never reads past the stored count.
  std::memcpy(c.entries, block + kBlockHeader, kEntriesBytes);
}

int readBlockOverPage(JbodRecord* j, int sim, u32 offset, bool dump, u8* block, u32* got) {
  DeviceHandle* dh = handleOf(j, sim);
  int r = sendLogRequest(dh, MODE_ENTRIES, offset, dump);
  if (r != SEND_OK) return r;
  // The count is cleared before the receive, so after a failed read no entries are readable; start
  // and more still hold the earlier block's values.
  cacheOf(j, sim)->count = 0;
  r = rcvDiagCommand(dh, PAGE_SYSTEM_LOG, block, got);
  if (r != SEND_OK) debugLog(1, "Handle %d rcv diag page 0x13 mode 0 failed\n", dh->handle);
  return r;
}

int readBlockOverBuffer(JbodRecord* j, int sim, u32 offset, bool first, u8* block, u32* got) {
  DeviceHandle* dh = handleOf(j, sim);
  // As on the page path, the count is cleared before the read, so a failure leaves no entries
  // readable.
  cacheOf(j, sim)->count = 0;
  u8 buffer = first ? kFirstBlockBuffer : kBlockBuffer;
  int r = readBufferCommand(dh, RB_DATA, buffer, offset, block, got);
  if (r != SEND_OK) {
    debugLog(1, "Error :Handle %d Read Buffer mode 0x01 buffer id 0x%02x failed\n", dh->handle,
             buffer);
    return r;
  }
  dumpReadBufferLogData(5, block, static_cast<int>(std::min(*got, kBlockAlloc)));
  return r;
}

// One read of the block at `offset` into block (kBlockAlloc bytes); *got
// the bytes that arrived.
int readBlockOnce(JbodRecord* j, int sim, u32 offset, bool first, u8* block, u32* got) {
  *got = kBlockAlloc;
  // The page path dumps its request only for blocks after the first; the buffer path uses `first`
  // to pick buffer 9 or 8.
  int r = hasLogPage(j, sim) ? readBlockOverPage(j, sim, offset, !first, block, got)
                             : readBlockOverBuffer(j, sim, offset, first, block, got);
  *got = std::min(*got, kBlockAlloc);
  return r;
}

int capacityOverPage(JbodRecord* j, int sim, SyslogCache& c) {
  DeviceHandle* dh = handleOf(j, sim);
  int r = sendLogRequest(dh, MODE_CAPACITY, 0, false);
  if (r != SEND_OK) return r;
  // A capacity query over the page also empties the cache's count and more flag.
  c.count = 0;
  c.more = 0;
  u8 answer[kCapacityAlloc] = {};
  u32 got = sizeof answer;
  if (rcvDiagCommand(dh, PAGE_SYSTEM_LOG, answer, &got) != SEND_OK) {
    debugLog(1, "Error :Handle %d IOCTL_SCSI_PASS_THROUGH_DIRECT failed\n", dh->handle);
    // This path returns -3, not the send result.
    return -3;
  }
  if (got < kCapacityEnd) {
    debugLog(1, "Handle %d log capacity arrived cut short (%u bytes)\n", dh->handle, got);
    return SEND_SHORT_TRANSFER;
  }
  debugLog(3, "cap_len: %d, cap: %d\n", getBe24(answer + 9), getBe24(answer + 12));
  c.capacity = getBe24(answer + 12);
  return SEND_OK;
}

int capacityOverBuffer(JbodRecord* j, int sim, SyslogCache& c) {
  DeviceHandle* dh = handleOf(j, sim);
  u8 descriptor[kDescriptorAlloc] = {};
  u32 got = sizeof descriptor;
  int r = readBufferCommand(dh, RB_DESCRIPTOR, kBlockBuffer, 0, descriptor, &got);
  if (r != SEND_OK) {
    debugLog(1, "Error :Handle %d Read Buffer mode 0x03 buffer id 0x08 failed\n", dh->handle);
    return r;
  }
  if (got < kDescriptorAlloc) {
    debugLog(1, "Handle %d log capacity arrived cut short (%u bytes)\n", dh->handle, got);
    return SEND_SHORT_TRANSFER;
  }
  // Capacity is the 24-bit value at descriptor bytes 1..3.
  c.capacity = getBe24(descriptor + 1);
  return SEND_OK;
}

int extControl(JbodRecord* j, int sim, u16 element, u16 code, const u8* data, u32 len) {
  if (j == nullptr || sim < 0 || sim > 1) return SEND_FAILED;
  return sendExtCtrlPage110(handleOf(j, sim), kPageFormat, 1, element, code, data, len);
}

}  // namespace

int readLogBlock(JbodRecord* j, int sim, int entry, bool first) {
  SyslogCache* c = cacheOf(j, sim);
  // The entry index must be non-negative and keep its byte offset within 24 bits.
  if (c == nullptr || entry < 0 || static_cast<u32>(entry) > kMaxOffset / sizeof(SyslogRecord))
    return SEND_FAILED;
  u32 offset = static_cast<u32>(entry) * sizeof(SyslogRecord);
  u8 block[kBlockAlloc] = {};
  u32 got = 0;
  // At most three reads while the block arrives cut short. A send failure returns at once, and a
  // third short block gives SEND_SHORT_TRANSFER with the cache count left at zero.
  for (int attempt = 1;; ++attempt) {
    if (int r = readBlockOnce(j, sim, offset, first, block, &got); r != SEND_OK) return r;
    if (blockWhole(block, got)) break;
    debugLog(1, "Handle %d log block at 0x%x arrived cut short (%u bytes)\n", handleOf(j, sim)->handle,
             offset, got);
    if (attempt == kBlockReadAttempts) return SEND_SHORT_TRANSFER;
  }
  storeBlock(*c, block);
  if (hasLogPage(j, sim))
    debugLog(3, "count: %d, start: 0x%x, more: %d\n", getBe24(block + 9), c->start, c->more);
  return SEND_OK;
}

int logEntryCount(JbodRecord* j, int sim) {
  SyslogCache* c = cacheOf(j, sim);
  return c ? static_cast<int>(c->count / sizeof(SyslogRecord)) : 0;
}

int logStartEntry(JbodRecord* j, int sim) {
  SyslogCache* c = cacheOf(j, sim);
  return c ? static_cast<int>(c->start / sizeof(SyslogRecord)) : 0;
}

int logCapacity(JbodRecord* j, int sim) {
  SyslogCache* c = cacheOf(j, sim);
  if (c == nullptr) return SEND_FAILED;
  // Capacity is asked only while the cache holds zero, so a zero answer is asked again on the next
  // call.
  if (c->capacity == 0) {
    int r = hasLogPage(j, sim) ? capacityOverPage(j, sim, *c) : capacityOverBuffer(j, sim, *c);
    if (r != SEND_OK) return r;
  }
  // The answer is in entries, not bytes.
  return static_cast<int>(c->capacity / sizeof(SyslogRecord));
}

bool logHasMore(JbodRecord* j, int sim) {
  SyslogCache* c = cacheOf(j, sim);
  return c != nullptr && c->more;
}

int logEntryText(JbodRecord* j, int sim, int idx, char* out) {
  const SyslogRecord* e = entryAt(j, sim, idx);
  return e ? formatSyslogRecord(e, out, kMessageKeySize) : 0;
}

int logEntryBytes(JbodRecord* j, int sim, int idx, u8 out[9]) {
  const SyslogRecord* e = entryAt(j, sim, idx);
  return e ? getSyslogRecordBytes(e, sim, out, sizeof(SyslogRecordEx)) : 0;
}

int logEntrySource(JbodRecord* j, int sim, int idx, char* out) {
  const SyslogRecord* e = entryAt(j, sim, idx);
  if (e == nullptr) {
    if (out) out[0] = '\0';
    return 0;
  }
  // Only the low 7 bits of TID are passed on.
  return formatSyslogSource(sim, e->EID, e->TID & 0x7F, out, kMessageSourceSize);
}

const char* logEntryAdvice(JbodRecord* j, int sim, int idx) {
  const SyslogRecord* e = entryAt(j, sim, idx);
  // A missing entry passes EID -1 to getSyslogAdvice.
  return getSyslogAdvice(e ? e->EID : -1);
}

int logEntryType(JbodRecord* j, int sim, int idx) {
  const SyslogRecord* e = entryAt(j, sim, idx);
  return e ? getSyslogType(e->EID) : 0;
}

int clearPhyCounters(JbodRecord* j, int sim) {
  return extControl(j, sim, kSimElement, EXT_CLEAR_PHY_COUNTERS, nullptr, 0);
}

int clearSystemLog(JbodRecord* j, int sim) {
  return extControl(j, sim, kSimElement, EXT_CLEAR_LOG, nullptr, 0);
}

int writeSasAddress(JbodRecord* j, int sim, const u8 address[8]) {
  // The SAS address goes to the SIM's own element, 38 or 39, while both clears always address
  // element 38.
  return extControl(j, sim, static_cast<u16>(kSimElement + sim), EXT_SET_SAS_ADDRESS, address, 8);
}

}  // namespace models
