/*
 * Implements the per-enclosure front-end calls. Most of them look up the JBOD record in g_jbod and
 * its model row in the product table, then call the row's operation slot with the record in place
 * of the number. Optional slots are tested before the call. Without one, a call returns a fixed
 * result, the blank word, or a page command sent straight through the SIM's device handle. A few
 * calls (SIM mask, disk path, PHY counters, SAS address) combine several slot queries or parse a
 * diagnostic page themselves. JBOD, SIM and FRU numbers are used without range checks; disk
 * numbers are the only ones tested.
 */
#include "core/api/api.h"

#include <cstdio>
#include <cstring>

#include "bytes.h"
#include "core/api/cli_result.h"
#include "core/diag/debug_log.h"
#include "core/fru/defaults.h"
#include "core/ops/element_ops.h"
#include "core/fru/fru_types.h"
#include "core/tables/name_table.h"
#include "core/send/scsi_commands.h"
#include "core/ops/ssh_config.h"
#include "core/discovery/startup.h"

namespace {

// Indexes g_jbod with no range check, so the caller must keep jbod below g_jbod_count.
JbodRecord* rec(int jbod) { return g_jbod[jbod]; }
// The row is found through the record's productIndex, so enclosures of the same model share one
// row of slots.
const ProductDesc& row(int jbod) { return product[g_jbod[jbod]->productIndex]; }
DeviceHandle* simHandle(int jbod, int sim) { return &g_jbod[jbod]->sim[sim].devHandle; }

const char* blankWord() { return g_name_table[NAME_ID_BLANK]; }
// Turns a null word from a slot into the blank name-table word, so every result can be printed
// without a null test.
const char* wordOrBlank(const char* word) { return word ? word : blankWord(); }

// Bounds a disk against the model's FRU_DISK count; with 24 slots, disks 0 to 23 pass and -1 or 24
// fail.
bool diskInRange(int jbod, int disk) {
  return disk >= 0 && disk < cli_getFruCount(jbod, FRU_DISK);
}

constexpr u8 kPageFormat = 0x10;  // CDB byte 1 of the core's own pages
// setSasAddress adds the SIM number to this base, so SIM 1 addresses element 39, while the
// clear-log and clear-counter fallbacks always use the base itself.
constexpr u16 kSimElementBase = 38;
// Each operation has a pair of codes: one for the extended control page and one for String Out,
// and pageFallback picks between them.
constexpr u16 kCodeSasAddress = 0x8000, kCodeClrPhyErrCnt = 0x8004, kCodeClrSysLog = 0x8005;
constexpr u8 kStringOutSasAddress = 1, kStringOutClrPhyErrCnt = 3, kStringOutClrSysLog = 40;

// A page command for models without the slot: the extended control page
// when the model uses it, else String Out.
int pageFallback(int jbod, int sim, u16 element, u16 extCode, u8 stringOutCode, const u8* data,
                 u32 len) {
  DeviceHandle* dh = simHandle(jbod, sim);
  // The choice is made per model, asked from the row on every call, and not per SIM.
  if (cli_isExtCtrlPageSupported(jbod))
    return sendExtCtrlPage(dh, kPageFormat, 1, element, extCode, data, len);
  return sendStringOutCommand(dh, kPageFormat, stringOutCode, data, len);
}

constexpr u8 kPageStringIn = 0x1C, kPageStringStandard = 0x04;
// The page lands in a zeroed stack buffer of this size; the received count is in/out, holding the
// capacity on entry and the byte count on return.
constexpr u32 kStringInBufferSize = 2048;
constexpr u32 kStringInSasAddress = 240;  // the answering SIM's own address

// Used when the model has no getErrCntPageId slot.
constexpr u8 kDefaultErrCntPage = 0x14;
constexpr u32 kPhyPageBufferSize = 2048;
// Bytes 4 and 5 of the header hold the PHY count and the counters per PHY, and the table starts
// right after the header.
constexpr u32 kPhyPageHeader = 8;

}  // namespace

// --- Registries ------------------------------------------------------------------

int getJbodCount() { return g_jbod_count; }
int getJbodProductId(int jbod) { return static_cast<int>(rec(jbod)->productIndex); }
int getFruTypeCount(int jbod) { return static_cast<int>(row(jbod).fru_type_count); }

// Normal SIMs come first. Only when neither SIM is normal does the mask fall back to any SIM that
// was read at all. If SIM 0 is normal and SIM 1 is read but not normal, the mask is 1. If both are
// read but neither is normal, it is 3. If both are uninstalled, it is 0.
int getSimMask(int jbod) {
  if (jbod < 0 || jbod >= g_jbod_count) return 0;
  int mask = 0;
  for (int s = 0; s < 2; ++s)
    if (cli_getFruStatus(jbod, s, FRU_SES, 0) == STATUS_NORMAL) mask |= 1 << s;
  if (mask == 0)
    for (int s = 0; s < 2; ++s)
      if (simRead(jbod, s)) mask |= 1 << s;
  return mask;
}

// SIM 0 is tried first, so with mask 3 and both SIMs holding a handle for the slot, the result is
// 0.
int diskPathSim(int jbod, int mask, int disk) {
  for (int s = 0; s < 2; ++s)
    if ((mask & (1 << s)) && cli_hasDiskHandle(jbod, s, disk)) return s;
  return -1;
}

bool simRead(int jbod, int sim) { return cli_getFruStatus(jbod, sim, FRU_SES, 0) != STATUS_UNINSTALLED; }

// The reporting SIM is workingSim(mask). The other SIM is returned only if it was not read itself,
// and the reporting SIM sees both that SIM and the disk slot as installed. For example, with mask
// 1 and SIM 1 unread, SIM 1 is returned when SIM 0 reports it and the disk as installed.
int unreadPathSim(int jbod, int mask, int disk) {
  // With no SIM in the mask, there is no report to judge from.
  if (mask == 0) return -1;
  int reporting = workingSim(mask), other = 1 - reporting;
  if (simRead(jbod, other) || cli_getFruStatus(jbod, reporting, FRU_SIM, other) == STATUS_UNINSTALLED ||
      cli_getFruStatus(jbod, reporting, FRU_DISK, disk) == STATUS_UNINSTALLED)
    return -1;
  return other;
}

int noSuchJbod(int jbod) {
  std::printf("No such JBOD - JBOD%d\n", jbod);
  return CLI_NO_JBOD;
}

int noUsableSim(int jbod) {
  // The range check sits here because callers reach this path with numbers that may lie past the
  // list.
  if (jbod < 0 || jbod >= g_jbod_count) return noSuchJbod(jbod);
  std::printf("The status of JBOD%d could not be read.\n", jbod);
  return CLI_READ_FAILED;
}

// Both refresh calls pass the record and return the refresh routine's own result.
int updateSingleJBod(int jbod) { return refreshJbod(rec(jbod)); }
int updateFruStatus(int jbod, int sim, int type, int index) {
  return refreshFru(rec(jbod), sim, type, index);
}

// --- Enclosure ----------------------------------------------------------------------

int cli_getJbodStatus(int jbod) { return row(jbod).getJbodStatus(rec(jbod)); }
void cli_getJbodNameKey(int jbod, char* out) { row(jbod).getJbodNameKey(rec(jbod), out); }
// Without the slot, out becomes an empty string, so it must hold at least one byte.
void cli_getJbodNickName(int jbod, char* out) {
  if (row(jbod).getJbodNickName)
    row(jbod).getJbodNickName(rec(jbod), out);
  else
    out[0] = '\0';
}
const char* cli_getJbodImageIconFilename(int jbod) {
  return wordOrBlank(row(jbod).getJbodImageIconFilename(rec(jbod)));
}

// --- FRU types, FRUs and data items -------------------------------------------------

const char* cli_getFruTypeNameKey(int jbod, int type) {
  return wordOrBlank(row(jbod).getFruTypeNameKey(type));
}
int cli_getFruCount(int jbod, int type) { return row(jbod).getFruCount(type); }
void cli_getFruNameKey(int jbod, int type, int index, char* out) {
  row(jbod).getFruNameKey(rec(jbod), type, index, out);
}
int cli_getFruStatus(int jbod, int sim, int type, int index) {
  return row(jbod).getFruStatus(rec(jbod), sim, type, index);
}
int cli_getFruDataCount(int jbod, int type) { return row(jbod).getFruDataCount(type); }
const char* cli_getFruDataNameKey(int jbod, int type, int item) {
  return wordOrBlank(row(jbod).getFruDataNameKey(type, item));
}
int cli_getFruDataIdByDisplayId(int jbod, int type, int displayId) {
  // Without the slot, display ids map one to one onto data ids.
  if (!row(jbod).getFruDataIdByDisplayId) return displayId;
  return row(jbod).getFruDataIdByDisplayId(rec(jbod), type, displayId);
}
bool cli_isFruDataSupported(int jbod, int type, int index, int item) {
  // Without the slot, support depends only on the item and the type's data count, not on the FRU
  // index.
  if (!row(jbod).isFruDataSupported) return item < cli_getFruDataCount(jbod, type);
  return row(jbod).isFruDataSupported(rec(jbod), type, index, item);
}
void cli_getFruDataValueKey(int jbod, int sim, int type, int index, int item, char* out) {
  row(jbod).getFruDataValueKey(rec(jbod), sim, type, index, item, out);
}
const char* cli_getFruImageIconFileName(int jbod, int sim, int type, int index) {
  return wordOrBlank(row(jbod).getFruImageIconFileName(rec(jbod), sim, type, index));
}
const char* cli_getFruTypeImageIconFileName(int jbod, int sim, int type) {
  return wordOrBlank(row(jbod).getFruTypeImageIconFileName(rec(jbod), sim, type));
}

// --- Buttons -------------------------------------------------------------------------

int cli_getFruCmdButtonCnt(int jbod, int type) { return row(jbod).getFruCmdButtonCnt(type); }
const char* cli_getFruCmdButtonNameKey(int jbod, int sim, int type, int index, int button) {
  return wordOrBlank(row(jbod).getFruCmdButtonNameKey(rec(jbod), sim, type, index, button));
}
int cli_getFruCmdButtonStatus(int jbod, int sim, int type, int index, int button) {
  return row(jbod).getFruCmdButtonStatus(rec(jbod), sim, type, index, button);
}
int cli_doButtonCommand(int jbod, int sim, int type, int index, int button) {
  return row(jbod).doButtonCommand(rec(jbod), sim, type, index, button);
}
int cli_getFruCmdButtonKind(int jbod, int type, int button) {
  // A model without the slot reports kind 0 for every button.
  return row(jbod).getFruCmdButtonKind ? row(jbod).getFruCmdButtonKind(type, button) : 0;
}

// --- Firmware --------------------------------------------------------------------------

int cli_getFWPacketSize(int jbod) {
  // -1 tells the caller the model gives no packet size, and likewise no peer update time below.
  return row(jbod).getFWPacketSize ? row(jbod).getFWPacketSize() : -1;
}
int cli_getUpdatePeerTime(int jbod) {
  return row(jbod).getUpdatePeerTime ? row(jbod).getUpdatePeerTime() : -1;
}
int cli_sendImage(int jbod, int sim, int type, int index, const u8* buf, int len, int offset,
                  int total) {
  // Only the first chunk (offset 0) triggers a device rescan, so later chunks of the same image go
  // out without it.
  if (offset == 0) rescanDevices();
  int result = row(jbod).sendImage(rec(jbod), sim, type, index, buf, len, offset, total);
  // Any negative slot result collapses to 1, while 0 and positive values pass through unchanged.
  return result < 0 ? 1 : result;
}
int cli_sendFinalImage(int jbod, int sim, int type, int index) {
  return row(jbod).sendFinalImage(rec(jbod), sim, type, index);
}
int cli_rcvImage(int jbod, int sim, int type, int index, u8* buf, int size, int offset) {
  if (!row(jbod).rcvImage) return 0;
  return row(jbod).rcvImage(rec(jbod), sim, type, index, buf, size, offset);
}
int cli_rcvImageSize(int jbod, int sim, int type, int index) {
  // The rescan happens even when the model has no rcvImageSize slot.
  rescanDevices();
  if (!row(jbod).rcvImageSize) return 0;
  return row(jbod).rcvImageSize(rec(jbod), sim, type, index);
}

// --- System log ------------------------------------------------------------------------

int cli_updateMessage(int jbod, int sim) {
  return row(jbod).updateMessage ? row(jbod).updateMessage(rec(jbod), sim) : 1;
}
int cli_updateMessageWithOffset(int jbod, int sim, int entry) {
  if (!row(jbod).updateMessageWithOffset) return 1;
  return row(jbod).updateMessageWithOffset(rec(jbod), sim, entry);
}
int cli_getMessageCnt(int jbod, int sim) {
  // A count is given only when entries can also be fetched. A model with a count slot but no key
  // slot reports 0, so callers never loop over entries they cannot read.
  if (!row(jbod).getMessageCnt || !row(jbod).getMessageKeyAt) return 0;
  return row(jbod).getMessageCnt(rec(jbod), sim);
}
int cli_getMessageKeyAt(int jbod, int sim, int idx, char* out) {
  if (!row(jbod).getMessageKeyAt) return 0;
  return row(jbod).getMessageKeyAt(rec(jbod), sim, idx, out);
}
int cli_getMessageSourceKeyAt(int jbod, int sim, int idx, char* out) {
  if (!row(jbod).getMessageSourceKeyAt) {
    // The empty text keeps out printable when the model gives no source.
    out[0] = '\0';
    return 0;
  }
  return row(jbod).getMessageSourceKeyAt(rec(jbod), sim, idx, out);
}
const char* cli_getMessageActionKeyAt(int jbod, int sim, int idx) {
  if (!row(jbod).getMessageActionKeyAt) return blankWord();
  return wordOrBlank(row(jbod).getMessageActionKeyAt(rec(jbod), sim, idx));
}
int cli_getMessageStartOffset(int jbod, int sim) {
  return row(jbod).getMessageStartOffset ? row(jbod).getMessageStartOffset(rec(jbod), sim) : 0;
}
int cli_getMessageCapacity(int jbod, int sim) {
  return row(jbod).getMessageCapacity ? row(jbod).getMessageCapacity(rec(jbod), sim) : 0;
}
int cli_hasMoreMessage(int jbod, int sim) {
  return row(jbod).hasMoreMessage ? row(jbod).hasMoreMessage(rec(jbod), sim) : 0;
}
int cli_clrSysLog(int jbod, int sim) {
  if (row(jbod).clrSysLog) return row(jbod).clrSysLog(rec(jbod), sim);
  // Without a clrSysLog slot, the fallback sends no payload to the base element, whichever SIM is
  // addressed.
  return pageFallback(jbod, sim, kSimElementBase, kCodeClrSysLog, kStringOutClrSysLog, nullptr,
                      0);
}

// --- PHY error counters ---------------------------------------------------------------

int cli_getPhyCount(int jbod) { return row(jbod).getPhyCount ? row(jbod).getPhyCount() : 0; }
int cli_getErrCntPerPhy(int jbod) {
  return row(jbod).getErrCntPerPhy ? row(jbod).getErrCntPerPhy() : 0;
}
const char* cli_getErrCntName(int jbod, int i) {
  if (!row(jbod).getErrCntName) return blankWord();
  return wordOrBlank(row(jbod).getErrCntName(i));
}
int cli_clrPhyErrCnt(int jbod, int sim) {
  if (row(jbod).clrPhyErrCnt) return row(jbod).clrPhyErrCnt(rec(jbod), sim);
  return pageFallback(jbod, sim, kSimElementBase, kCodeClrPhyErrCnt, kStringOutClrPhyErrCnt,
                      nullptr, 0);
}

int getPhyErrCnt(int jbod, int sim, u8* out, int size) {
  // The page id comes from the model when it has the slot, else the default.
  int page = row(jbod).getErrCntPageId ? row(jbod).getErrCntPageId() : kDefaultErrCntPage;
  debugLog(3, "errCntPageId = 0x%x\n", page);
  u8 buf[kPhyPageBufferSize];
  u32 got = sizeof buf;
  // On entry, got holds the buffer size and on return the bytes received. Fewer bytes than the
  // header cannot hold the two counts.
  if (rcvDiagCommand(simHandle(jbod, sim), static_cast<u8>(page), buf, &got) != SEND_OK ||
      got < kPhyPageHeader)
    return PHY_ERR_CNT_READ;
  // Both header counts must match the model exactly before anything is copied.
  if (buf[4] != cli_getPhyCount(jbod)) return PHY_ERR_CNT_PHYS;
  if (buf[5] != cli_getErrCntPerPhy(jbod)) return PHY_ERR_CNT_COUNTERS;
  // Each counter takes 4 bytes, so 12 PHYs with 5 counters give a 240-byte table and need 248
  // bytes received. Both factors are single bytes, so the product cannot overflow u32.
  u32 n = static_cast<u32>(buf[4]) * buf[5] * 4;
  // The table must have arrived whole; a short answer copies nothing.
  if (kPhyPageHeader + n > got) return PHY_ERR_CNT_READ;
  int result = PHY_ERR_CNT_OK;
  // A negative size counts as zero. Nothing is copied, and a non-empty table then reports
  // PHY_ERR_CNT_CUT.
  if (size < 0) size = 0;
  if (n > static_cast<u32>(size)) {
    n = static_cast<u32>(size);
    result = PHY_ERR_CNT_CUT;
  }
  // Only the table is copied; the header is dropped.
  std::memcpy(out, buf + kPhyPageHeader, n);
  return result;
}

// --- Disks -----------------------------------------------------------------------------

DiskRecord* cli_getDiskRecord(int jbod, int sim, int disk) {
  if (!diskInRange(jbod, disk)) return nullptr;
  return row(jbod).getDiskRecord(rec(jbod), sim, disk);
}
bool cli_hasDiskHandle(int jbod, int sim, int disk) {
  // An empty enclosure entry gives false here instead of reaching the row lookup.
  if (rec(jbod) == nullptr || !diskInRange(jbod, disk)) return false;
  return row(jbod).hasDiskHandle(rec(jbod), sim, disk);
}
bool hasInterposer(int jbod, int sim, int disk) {
  const DiskRecord* r = cli_getDiskRecord(jbod, sim, disk);
  // A disk outside the slots has no record and so no interposer; otherwise a non-zero
  // interposerType marks one.
  return r != nullptr && r->interposer.interposerType != 0;
}

// --- Time, identity and FRU control ------------------------------------------------------

int cli_getTime(int jbod, int sim, u8 out[6]) {
  // Without the slot, getTime gives 1 and leaves out untouched, while setTime below gives 0.
  return row(jbod).getTime ? row(jbod).getTime(rec(jbod), sim, out) : 1;
}
int cli_setTime(int jbod, int sim, int year, int month, int day, int hour, int minute,
                int second) {
  if (!row(jbod).setTime) return 0;
  return row(jbod).setTime(rec(jbod), sim, year, month, day, hour, minute, second);
}
int cli_getFruSerialNo(int jbod, int sim, int type, int index, char* out) {
  // -1 marks a missing slot for each of the identity and control calls that follow.
  if (!row(jbod).getFruSerialNo) return -1;
  return row(jbod).getFruSerialNo(rec(jbod), sim, type, index, out);
}
int cli_setFruSerialNo(int jbod, int sim, int type, int index, const char* buf, int len) {
  if (!row(jbod).setFruSerialNo) return -1;
  return row(jbod).setFruSerialNo(rec(jbod), sim, type, index, buf, len);
}
int cli_getFruPartNo(int jbod, int sim, int type, int index, char* out) {
  if (!row(jbod).getFruPartNo) return -1;
  return row(jbod).getFruPartNo(rec(jbod), sim, type, index, out);
}
int cli_setFruPartNo(int jbod, int sim, int type, int index, const char* buf, int len) {
  if (!row(jbod).setFruPartNo) return -1;
  return row(jbod).setFruPartNo(rec(jbod), sim, type, index, buf, len);
}
int cli_setFruRevision(int jbod, int sim, int type, int index, u8 revision) {
  if (!row(jbod).setFruRevision) return -1;
  return row(jbod).setFruRevision(rec(jbod), sim, type, index, revision);
}
int cli_getIndicatorState(int jbod, int sim, int type, int index) {
  if (!row(jbod).getIndicatorState) return -1;
  return row(jbod).getIndicatorState(rec(jbod), sim, type, index);
}
int cli_getRemoveState(int jbod, int sim, int type, int index) {
  if (!row(jbod).getRemoveState) return -1;
  return row(jbod).getRemoveState(rec(jbod), sim, type, index);
}
int cli_getEnableState(int jbod, int sim, int type, int index) {
  if (!row(jbod).getEnableState) return -1;
  return row(jbod).getEnableState(rec(jbod), sim, type, index);
}
int cli_toggleIndicator(int jbod, int sim, int type, int index) {
  if (!row(jbod).toggleIndicator) return -1;
  return row(jbod).toggleIndicator(rec(jbod), sim, type, index);
}
int cli_toggleRemove(int jbod, int sim, int type, int index) {
  if (!row(jbod).toggleRemove) return -1;
  return row(jbod).toggleRemove(rec(jbod), sim, type, index);
}
int cli_toggleEnable(int jbod, int sim, int type, int index) {
  if (!row(jbod).toggleEnable) return -1;
  return row(jbod).toggleEnable(rec(jbod), sim, type, index);
}
DeviceHandle* cli_getSimDeviceHandle(int jbod, int sim) { return simHandle(jbod, sim); }

bool cli_isExtCtrlPageSupported(int jbod) {
  // The short-circuit keeps an empty slot from being called; such models count as not using the
  // extended page.
  return row(jbod).isExtCtrlPageSupported && row(jbod).isExtCtrlPageSupported();
}
int cli_setSasAddress(int jbod, int sim, const u8 address[8]) {
  if (row(jbod).setSasAddress) return row(jbod).setSasAddress(rec(jbod), sim, address);
  // The fallback writes the 8-byte address to element base plus SIM, so each SIM sets its own
  // element.
  return pageFallback(jbod, sim, static_cast<u16>(kSimElementBase + sim), kCodeSasAddress,
                      kStringOutSasAddress, address, 8);
}
int getSimSasAddress(int jbod, int sim, u8 address[8]) {
  // Zeroing the buffer means bytes past a short answer read as 0, not as stack contents.
  u8 page[kStringInBufferSize] = {};
  for (u8 code : {kPageStringIn, kPageStringStandard}) {
    // The String In page is asked only of models that use the extended control page; all others go
    // straight to the standard page.
    if (code == kPageStringIn && !cli_isExtCtrlPageSupported(jbod)) continue;
    u32 received = sizeof page;
    // A failed read moves on to the next page code. A page that answers too short ends the search
    // at once with -1, and no further code is tried.
    if (rcvDiagCommand(simHandle(jbod, sim), code, page, &received) != SEND_OK) continue;
    // The address is 8 bytes at offset 240, so at least 248 bytes must have arrived.
    if (received < kStringInSasAddress + 8) return -1;
    std::memcpy(address, page + kStringInSasAddress, 8);
    return 0;
  }
  return -1;
}
int setSimNickName(int jbod, int sim, const char* text, int len) {
  return writeSimNickName(rec(jbod), sim, text, len);
}
int getSimNickName(int jbod, int sim, u16* id, char* name, size_t nameSize) {
  // Calls the overload of the same name that takes the record, not this one.
  return getSimNickName(rec(jbod), sim, id, name, nameSize);
}

// --- SSH configuration ----------------------------------------------------------------------

int sendSSHServerConfig(int jbod, int sim, int port, const char* user, int value, const u8* key,
                        int keyLen) {
  // A negative key length is refused before the cast, which would otherwise turn it into a very
  // large u32.
  if (keyLen < 0) return -1;
  return sendSshConfig(simHandle(jbod, sim), static_cast<u32>(port), user,
                       static_cast<u8>(value), key, static_cast<u32>(keyLen));
}
int clearSSHServerConfig(int jbod, int sim) { return clearSshConfig(simHandle(jbod, sim)); }

// --- Topology and decorations -------------------------------------------------------------

int cli_getChildCount(int jbod) { return getChildCountDefault(rec(jbod), 0); }

void getRootNameKey(int root, char* out) {
  u8 address[8];
  // The host port's 8-byte address is copied into a local array before formatting.
  std::memcpy(address, g_host_port[root].sasAddress, sizeof address);
  char text[24];
  formatSasAddress(address, text);
  // The caller's out must hold the name word, an underscore and the formatted address text.
  std::sprintf(out, "%s_%s", g_name_table[24], text);
}
const char* getWhiteLogoName() { return g_status_decoration[0]; }
const char* getBlueLogoName() { return g_status_decoration[3]; }
const char* getFrameMiniIconName() { return g_status_decoration[6]; }
const char* getRootImageIconFilename() { return g_status_decoration[76]; }
