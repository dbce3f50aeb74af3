// Default slot implementations: statuses, summaries, names, decorations,
// command buttons, nickname, system-log lookups, supported pages and time.
#include <cstdio>
#include <cstring>

#include "bytes.h"
#include "core/diag/debug_log.h"
#include "core/fru/defaults.h"
#include "core/discovery/discovery.h"
#include "core/ops/element_ops.h"
#include "core/tables/name_table.h"
#include "core/send/scsi_commands.h"
#include "core/tables/syslog.h"

namespace {

// Name ids of the words the defaults hand out.
constexpr int NAME_DATE = 7;
constexpr int NAME_DISABLE = 9;
constexpr int NAME_ENABLE = 15;
constexpr int NAME_JBOD_LED_OFF = 27;
constexpr int NAME_JBOD_LED_ON = 28;
constexpr int NAME_JBOD = 30;
constexpr int NAME_SHUTDOWN = 60;
constexpr int NAME_SSHD_CONFIG = 101;

// The word of each FruType: SES, SIM, Disk, Fan, Ps.
constexpr int kFruTypeWord[] = {58, 61, 10, 19, 49};
constexpr int kFruTypes = 5;

// Decoration entries: the JBOD at 71 + status; one FRU at 47 + 6 x row +
// status; a type summary at 7 (unselected) or 11 (selected) + 8 x status +
// column. Rows and columns: SES and SIM 0, disks 1, fans 2, power supplies 3.
constexpr int kJbodDecoration = 71;
// Example: a disk (column 1) with status value 3 reads entry 47 + 6 x 1 + 3 = 56; a selected fan
// summary (column 2) with status 1 reads 11 + 8 + 2 = 21.
constexpr int kFruDecoration = 47;
constexpr int kFruDecorationRow = 6;
constexpr int kTypeDecoration = 7;
constexpr int kTypeSelectedDecoration = 11;
constexpr int kTypeDecorationStatus = 8;
constexpr int kLastFruStatus = STATUS_ACCESS_DENIED;
constexpr int kLastSummaryStatus = STATUS_CRITICAL;

// Summary word: 3 bits per column.
constexpr int kSummaryBits = 3;
// Column c sits at bits 3c to 3c+2 of the summary word, e.g. fans (column 2) read (word >> 6) & 7.
constexpr u32 kStatusMask = 7;

// Each name is ten characters wide, padded with a trailing space.
constexpr const char* kErrCntNames[] = {"INV DWORD ", "DISPARITY ", "LOSS SYNC ", "RESET FAIL"};

// The ISIM model's row: its enclosure and SIMs are named after the ISIM.
constexpr u32 kIsimRow = 1;

constexpr u8 kStringOutSetTime = 0x27;
constexpr u8 kPf = 0x10;
// Room for the 4-byte header and up to 20 page codes.
constexpr u32 kSupportedPagesAlloc = 24;
constexpr u32 kConfigPageAlloc = 2048;
// The clock's six bytes start at byte 48 of the configuration page.
constexpr u32 kTimeOffset = 48;
constexpr u32 kTimeBytes = 6;

// The values of a clock's fields: year, month, day, hour, minute, second.
struct TimeRange {
  int low, high;
};
// Entries follow the order of the BCD bytes, so field i checks byte i; the year entry is checked
// after 2000 is added back.
constexpr TimeRange kTimeRanges[kTimeBytes] = {{2000, 2099}, {1, 12}, {1, 31}, {0, 23}, {0, 59}, {0, 59}};
bool inTimeRange(u32 field, int value) {
  return value >= kTimeRanges[field].low && value <= kTimeRanges[field].high;
}

const char* word(int id) { return g_name_table[id]; }
const char* blankWord() { return word(NAME_ID_BLANK); }

bool validType(int type) { return type >= 0 && type < kFruTypes; }
// Only SIMs 0 and 1 exist; any other index reads as absent.
bool validSim(int sim) { return sim == 0 || sim == 1; }

// SES and SIM share column 0, and types above FRU_SIM map to type - 1: disks 1, fans 2, power
// supplies 3.
int decorationColumn(int type) { return type <= FRU_SIM ? 0 : type - 1; }

// A status outside the table's range is shown as uninstalled.
int boundedStatus(int status, int last) {
  // A negative status, or one above last, reads as uninstalled.
  return status >= 0 && status <= last ? status : static_cast<int>(STATUS_UNINSTALLED);
}

// Summaries and JBODs have no entry of their own for access denied: it
// takes the failed one, whose picture single FRUs use for it too.
int summaryDecorationStatus(int status) {
  if (status == STATUS_ACCESS_DENIED) return STATUS_FAILED;
  return boundedStatus(status, kLastSummaryStatus);
}

const char* decoration(int entry) {
  // An entry outside the table gives an empty string, never null.
  return entry >= 0 && entry < STATUS_DECORATION_SIZE ? g_status_decoration[entry] : "";
}

// The FRU status through the row's slot (the default when it has none).
int fruStatus(JbodRecord* jbod, int sim, int type, int index) {
  ProductDesc* row = productRow(jbod);
  if (row != nullptr && row->getFruStatus != nullptr)
    return row->getFruStatus(jbod, sim, type, index);
  return getFruStatusDefault(jbod, sim, type, index);
}

bool simUnreadable(const JbodSim& s) {
  // A SIM is unreadable with no status block, when absent, or while scanning after it had been
  // absent.
  return s.status == nullptr || s.state == SIM_ABSENT ||
         (s.state == SIM_SCANNING && s.prevState == SIM_ABSENT);
}

int buttonCount(const ProductDesc* row, int type) {
  // No slot means no buttons, so every button index is out of range.
  return row != nullptr && row->getFruCmdButtonCnt != nullptr ? row->getFruCmdButtonCnt(type) : 0;
}

int buttonKind(const ProductDesc* row, int type, int button) {
  // row is non-null here, because callers return first when buttonCount is 0, which it is for a
  // null row; kind 0 matches no case below.
  return row->getFruCmdButtonKind != nullptr ? row->getFruCmdButtonKind(type, button) : 0;
}

// A type summary decoration: base + 8 x summary status + column.
const char* typeDecoration(JbodRecord* jbod, int sim, int type, int base) {
  // An invalid type falls back to column 0.
  int column = validType(type) ? decorationColumn(type) : 0;
  ProductDesc* row = productRow(jbod);
  int summary = row && row->getFruTypeStatus ? row->getFruTypeStatus(jbod, sim, type)
                                             : getFruTypeStatusDefault(jbod, sim, type);
  return decoration(base + kTypeDecorationStatus * summaryDecorationStatus(summary) + column);
}

// Packs two decimal digits, e.g. 59 gives 0x59; meant for values 0 to 99.
u8 toBcd(int v) { return static_cast<u8>(((v / 10) << 4) | (v % 10)); }

}  // namespace

// --- Statuses --------------------------------------------------------------------

int getJbodStatusDefault(JbodRecord* jbod) {
  // A lost record reads as uninstalled, whatever status it last held.
  return jbod->scanMark == SCAN_LOST ? static_cast<int>(STATUS_UNINSTALLED) : jbod->status;
}

bool simStatusRead(const JbodRecord* jbod, int sim) {
  return validSim(sim) && !simUnreadable(jbod->sim[sim]);
}

int getFruStatusDefault(JbodRecord* jbod, int sim, int type, int index) {
  // The status block check comes first, so a stale block from an earlier pass is never decoded.
  if (!simStatusRead(jbod, sim)) return STATUS_UNINSTALLED;
  ProductDesc* row = productRow(jbod);
  if (row == nullptr) return STATUS_UNINSTALLED;
  switch (type) {
    case FRU_SES:
      if (row->getSesRecord)
        if (const EnclosureRecord* r = row->getSesRecord(jbod, sim)) return r->flags & kStatusMask;
      break;
    case FRU_SIM:
      if (row->getSimRecord)
        if (const SimRecord* r = row->getSimRecord(jbod, sim, index)) return r->flags & kStatusMask;
      break;
    case FRU_DISK:
      if (row->getDiskRecord)
        if (const DiskRecord* r = row->getDiskRecord(jbod, sim, index))
          return (r->flags >> DISK_STATUS_SHIFT) & kStatusMask;
      break;
    case FRU_FAN:
      if (row->getFanRecord)
        if (const FanRecord* r = row->getFanRecord(jbod, sim, index))
          return r->statusAndSpeed & kStatusMask;
      break;
    case FRU_PS:
      if (row->getPsRecord)
        if (const PsRecord* r = row->getPsRecord(jbod, sim, index)) return (r->flags >> 2) & kStatusMask;
      break;
    default:
      break;
  }
  return STATUS_UNINSTALLED;
}

int getFruTypeStatusDefault(JbodRecord* jbod, int sim, int type) {
  // A type summary reads as uninstalled whenever this SIM's SES reads uninstalled; the SES status
  // goes through the model's slot.
  if (!validType(type) || fruStatus(jbod, sim, FRU_SES, 0) == STATUS_UNINSTALLED)
    return STATUS_UNINSTALLED;
  ProductDesc* row = productRow(jbod);
  const u32* summary = row && row->getStatusSummary ? row->getStatusSummary(jbod, sim) : nullptr;
  if (summary == nullptr) return STATUS_UNINSTALLED;
  // Example: power supplies (column 3) read (summary >> 9) & 7.
  return (*summary >> (kSummaryBits * decorationColumn(type))) & kStatusMask;
}

// --- Names and decorations ---------------------------------------------------------

void getJbodNameKeyDefault(JbodRecord* jbod, char* out) {
  // Prints the NAME_JBOD word, an underscore and at most kSerialLength bytes of the serial,
  // stopping at a NUL, all cut to kNameKeySize.
  std::snprintf(out, kNameKeySize, "%s_%.*s", word(NAME_JBOD), kSerialLength, jbod->serialNo);
}

const char* getFruTypeNameKeyDefault(int type) {
  return validType(type) ? word(kFruTypeWord[type]) : blankWord();
}

void formatFruName(JbodRecord* jbod, int type, int index, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  if (jbod->productIndex == kIsimRow && (type == FRU_SES || type == FRU_SIM))
    std::snprintf(out, outSize, "%s %c", "ISIM", static_cast<char>(jbod->isimNumber));
  else
    std::snprintf(out, outSize, "%s %d", getFruTypeNameKeyDefault(type), index);
}

const char* getJbodImageIconFilenameDefault(JbodRecord* jbod) {
  // JBOD pictures go through the summary mapping, so access denied shows the failed picture.
  return decoration(kJbodDecoration + summaryDecorationStatus(getJbodStatusDefault(jbod)));
}

const char* getFruImageIconFileNameDefault(JbodRecord* jbod, int sim, int type, int index) {
  // An invalid type gets the uninstalled picture of row 0.
  if (!validType(type)) return decoration(kFruDecoration + STATUS_UNINSTALLED);
  int status = boundedStatus(fruStatus(jbod, sim, type, index), kLastFruStatus);
  return decoration(kFruDecoration + kFruDecorationRow * decorationColumn(type) + status);
}

const char* getFruSelectedImageIconFileNameDefault(JbodRecord* jbod, int sim, int type) {
  return typeDecoration(jbod, sim, type, kTypeSelectedDecoration);
}

const char* getFruUnSelectedImageIconFileNameDefault(JbodRecord* jbod, int sim, int type) {
  return typeDecoration(jbod, sim, type, kTypeDecoration);
}

const char* getFruTypeImageIconFileNameDefault(JbodRecord* jbod, int sim, int type) {
  // The type picture is the same entry as the unselected one.
  return typeDecoration(jbod, sim, type, kTypeDecoration);
}

// --- Buttons -------------------------------------------------------------------------

int getFruCmdButtonStatusDefault(JbodRecord* jbod, int sim, int type, int index, int button) {
  ProductDesc* row = productRow(jbod);
  // An index outside the model's list is not applicable before any status is read.
  if (button < 0 || button >= buttonCount(row, type)) return BUTTON_NOT_APPLICABLE;
  int status = fruStatus(jbod, sim, type, index);
  int kind = buttonKind(row, type, button);
  // An uninstalled FRU disables every listed button, even a kind that would otherwise be not
  // applicable.
  if (status == STATUS_UNINSTALLED) return BUTTON_DISABLED;
  bool failed = status == STATUS_FAILED;
  switch (type) {
    case FRU_SIM:
      // Ident and shutdown stay enabled for a failed SIM too.
      if (kind == BUTTON_IDENT || kind == BUTTON_ENABLE) return BUTTON_ENABLED;
      if (kind == BUTTON_FW_DOWNLOAD || kind == BUTTON_FW_UPLOAD || kind == BUTTON_DATE_TIME ||
          kind == BUTTON_SSHD_CONFIG) {
        // Firmware, clock and SSH buttons need the model's isSimReporting slot to answer true;
        // with no slot they are disabled.
        bool reporting = row->isSimReporting != nullptr && row->isSimReporting(jbod, sim, index);
        return reporting ? BUTTON_ENABLED : BUTTON_DISABLED;
      }
      return BUTTON_NOT_APPLICABLE;
    case FRU_DISK:
      // A failed disk loses ident and remove, but enable stays available.
      if (kind == BUTTON_IDENT || kind == BUTTON_REMOVE) return failed ? BUTTON_DISABLED : BUTTON_ENABLED;
      if (kind == BUTTON_ENABLE) return BUTTON_ENABLED;
      if (kind == BUTTON_FW_DOWNLOAD) {
        if (failed) return BUTTON_DISABLED;
        // With no host handle for the disk there is no path for an image, so the button is not
        // applicable rather than disabled.
        bool reachable = row->hasDiskHandle != nullptr && row->hasDiskHandle(jbod, sim, index);
        return reachable ? BUTTON_ENABLED : BUTTON_NOT_APPLICABLE;
      }
      return BUTTON_NOT_APPLICABLE;
    case FRU_SES:
      return kind == BUTTON_IDENT ? BUTTON_ENABLED : BUTTON_NOT_APPLICABLE;
    default:
      return BUTTON_NOT_APPLICABLE;
  }
}

const char* getFruCmdButtonNameKeyDefault(JbodRecord* jbod, int sim, int type, int index,
                                          int button) {
  ProductDesc* row = productRow(jbod);
  if (button < 0 || button >= buttonCount(row, type)) return blankWord();
  switch (buttonKind(row, type, button)) {
    case BUTTON_IDENT: {
      // The label names the action a press would take: an indicator that is on shows the off word;
      // with no slot it counts as off.
      bool on = row->getIndicatorState != nullptr && row->getIndicatorState(jbod, sim, type, index);
      if (type == FRU_SES) return word(on ? NAME_JBOD_LED_OFF : NAME_JBOD_LED_ON);
      return word(on ? NAME_ID_LOCATOR_OFF : NAME_ID_LOCATOR_ON);
    }
    case BUTTON_ENABLE: {
      // A SIM's enable button is always labelled shutdown, whatever its state.
      if (type == FRU_SIM) return word(NAME_SHUTDOWN);
      bool enabled = row->getEnableState != nullptr && row->getEnableState(jbod, sim, type, index);
      return word(enabled ? NAME_DISABLE : NAME_ENABLE);
    }
    case BUTTON_FW_DOWNLOAD: return word(NAME_ID_FW_UPDATE);
    case BUTTON_FW_UPLOAD: return word(NAME_ID_FW_DOWNLOAD);
    case BUTTON_DATE_TIME: return word(NAME_DATE);
    case BUTTON_REMOVE: return word(NAME_ID_REMOVE);
    case BUTTON_SSHD_CONFIG: return word(NAME_SSHD_CONFIG);
    default: return blankWord();
  }
}

int doButtonCommandDefault(JbodRecord* jbod, int sim, int type, int index, int button) {
  ProductDesc* row = productRow(jbod);
  // An invalid button index gives NONE, not REFUSED.
  if (button < 0 || button >= buttonCount(row, type)) return BUTTON_ACTION_NONE;
  // A request the enclosure did not take (or the model cannot send) is told
  // apart from one that ran; it opens nothing either way.
  using Toggle = int (*)(JbodRecord*, int, int, int);
  auto run = [&](Toggle toggle) {
    // A model without the toggle slot counts as refused.
    bool done = toggle != nullptr && toggle(jbod, sim, type, index) == TOGGLE_DONE;
    return done ? BUTTON_ACTION_NONE : BUTTON_ACTION_REFUSED;
  };
  switch (buttonKind(row, type, button)) {
    case BUTTON_IDENT: return run(row->toggleIndicator);
    case BUTTON_ENABLE: return run(row->toggleEnable);
    case BUTTON_REMOVE: return run(row->toggleRemove);
    case BUTTON_FW_DOWNLOAD: {
      // SIM firmware opens its dialog with no further check.
      if (type == FRU_SIM) return BUTTON_ACTION_SIM_FW_UPDATE;
      if (type != FRU_DISK || row->getDiskRecord == nullptr) return BUTTON_ACTION_NONE;
      const DiskRecord* disk = row->getDiskRecord(jbod, sim, index);
      // A disk whose card could not be read takes no image: its kind is unknown.
      if (disk == nullptr || interposerReadFailed(disk)) return BUTTON_ACTION_NONE;
      // A disk counts as SATA when its flag is set or its interposer has any nonzero type.
      bool sata = (disk->flags & DISK_SATA) || disk->interposer.interposerType != 0;
      return sata ? BUTTON_ACTION_SATA_FW_UPDATE : BUTTON_ACTION_DISK_FW_UPDATE;
    }
    case BUTTON_FW_UPLOAD: return BUTTON_ACTION_FW_UPLOAD;
    case BUTTON_DATE_TIME: return BUTTON_ACTION_DATE_TIME;
    case BUTTON_SSHD_CONFIG: return BUTTON_ACTION_SSHD_CONFIG;
    default: return BUTTON_ACTION_NONE;
  }
}

// --- Nickname ------------------------------------------------------------------------

void getJbodNickNameDefault(JbodRecord* jbod, char* out) {
  // Copies 32 bytes and puts the terminator at byte 32, so out needs 33 bytes even when the
  // nickname fills all 32.
  std::memcpy(out, jbod->nickname, kNicknameBufferSize - 1);
  out[kNicknameBufferSize - 1] = '\0';
}

int setJbodNickNameDefault(JbodRecord* jbod, const char* name, int len) {
  int result = -1;  // no SIM installed to take it
  // Tries SIM 0 and then SIM 1, skipping one whose SES reads uninstalled, and stops at the first
  // that takes the name.
  for (int sim = 0; sim < 2; ++sim) {
    if (fruStatus(jbod, sim, FRU_SES, 0) == STATUS_UNINSTALLED) continue;
    result = writeSimNickName(jbod, sim, name, len);
    if (result == 0) return 0;
  }
  return result;
}

// --- System log, counters, topology -----------------------------------------------------

const char* getMessageKeyDefault(JbodRecord*, int code) { return getSyslogText(code); }

const char* getMessageActionKeyDefault(JbodRecord*, int code) { return getSyslogAdvice(code); }

void getMessageSourceDefault(JbodRecord*, int sim, int code, int param, char* out) {
  // The SIM index is narrowed to s16 for the formatter.
  formatSyslogSource(static_cast<s16>(sim), code, param, out, kMessageSourceSize);
}

int getMessageTypeDefault(JbodRecord*, int code) { return getSyslogType(code); }

const char* getErrCntNameDefault(int i) {
  constexpr int n = sizeof kErrCntNames / sizeof kErrCntNames[0];
  // Four names; any other index gets the blank word.
  return i >= 0 && i < n ? kErrCntNames[i] : blankWord();
}

// Always two children, one for each SIM place.
int getChildCountDefault(JbodRecord*, int) { return 2; }

// --- Supported pages ------------------------------------------------------------------

namespace {
u16* pageWord(JbodRecord* jbod, int sim, int page) {
  if (!validSim(sim)) return nullptr;
  // The high nibble of the page code picks the word and the low nibble the bit: page 0x82 is bit 2
  // of word 8.
  return &jbod->sim[sim].supportedPages[(page & 0xF0) >> 4];
}
u16 pageBit(int page) { return static_cast<u16>(1u << (page & 15)); }
}  // namespace

int isPageSupported(JbodRecord* jbod, int sim, int page) {
  const u16* w = pageWord(jbod, sim, page);
  return w != nullptr && (*w & pageBit(page)) ? 1 : 0;
}

int setPageSupported(JbodRecord* jbod, int sim, int page) {
  if (u16* w = pageWord(jbod, sim, page)) *w = static_cast<u16>(*w | pageBit(page));
  // Returns 1 even when the SIM index is invalid and nothing was set.
  return 1;
}

int clearPageSupported(JbodRecord* jbod, int sim, int page) {
  if (u16* w = pageWord(jbod, sim, page)) *w = static_cast<u16>(*w & ~pageBit(page));
  return 1;
}

int updateSupportedPagesDefault(JbodRecord* jbod, int sim) {
  // An invalid SIM gives -3, the same as a failed command.
  if (!validSim(sim)) return -3;
  DeviceHandle* dh = &jbod->sim[sim].devHandle;
  u8 page[kSupportedPagesAlloc] = {};
  u32 len = sizeof page;
  // Page 0x00 of Receive Diagnostic Results lists the pages the SIM supports.
  if (rcvDiagCommand(dh, 0x00, page, &len) != SEND_OK) {
    debugLog(1, "Error :Handle %d IOCTL_SCSI_PASS_THROUGH_DIRECT failed\n", dh->handle);
    return -3;
  }
  // Bytes after the 4-byte header, with len capped at the buffer: len 10 gives 6, len 30 gives 20,
  // len 3 gives 0.
  u32 arrived = len < 4 ? 0 : (len > sizeof page ? sizeof page : len) - 4;
  // The big-endian length at bytes 2 and 3 is capped by what arrived, e.g. a header claiming 8
  // when 6 arrived sets 6 pages.
  u32 n = kiv::getBe16(page + 2);
  if (n > arrived) n = arrived;
  // Bits are only set here, never cleared, so pages marked earlier stay marked.
  for (u32 i = 0; i < n; ++i) setPageSupported(jbod, sim, page[4 + i]);
  return 0;
}

// --- Time -----------------------------------------------------------------------------

int readClock(JbodRecord* jbod, int sim, u32 offset, u8 out[6]) {
  if (!validSim(sim)) return SEND_FAILED;
  DeviceHandle* dh = &jbod->sim[sim].devHandle;
  u8 page[kConfigPageAlloc] = {};
  u32 len = sizeof page;
  int result = rcvDiagCommand(dh, 0x01, page, &len);
  if (result != SEND_OK) {
    debugLog(5, "handle %d IOCTL_SCSI_PASS_THROUGH_DIRECT failed\n", dh->handle);
    return result;
  }
  // The first test keeps the offset inside the buffer; the second checks that the page that
  // arrived reaches the clock.
  if (offset + kTimeBytes > sizeof page || len < offset + kTimeBytes) {
    debugLog(1, "Configuration page of %u bytes holds no time\n", len);
    return SEND_FAILED;
  }
  // out stays untouched when the bytes are no date and time.
  if (!isBcdTime(page + offset)) {
    debugLog(1, "Configuration page holds no date and time at offset %u\n", offset);
    return TIME_NOT_A_DATE;
  }
  std::memcpy(out, page + offset, kTimeBytes);
  return 0;
}

int getTimeDefault(JbodRecord* jbod, int sim, u8 out[6]) { return readClock(jbod, sim, kTimeOffset, out); }

bool timeToBcd(int year, int month, int day, int hour, int minute, int second, u8 out[6]) {
  const int values[kTimeBytes] = {year, month, day, hour, minute, second};
  // Each value is compared before any arithmetic, so no int overflows.
  for (u32 i = 0; i < kTimeBytes; ++i)
    if (!inTimeRange(i, values[i])) return false;
  // The year is stored minus 2000; other fields as they are, e.g. minute 59 becomes 0x59.
  for (u32 i = 0; i < kTimeBytes; ++i) out[i] = toBcd(values[i] - (i == 0 ? 2000 : 0));
  return true;
}

bool isBcdTime(const u8 bcd[6]) {
  for (u32 i = 0; i < kTimeBytes; ++i) {
    int high = bcd[i] >> 4, low = bcd[i] & 0x0F;
    // Nibbles are checked before the range, e.g. 0x3A fails on its low nibble, and 0x13 as a month
    // fails as 13.
    if (high > 9 || low > 9 || !inTimeRange(i, high * 10 + low + (i == 0 ? 2000 : 0))) return false;
  }
  return true;
}

int setTimeDefault(JbodRecord* jbod, int sim, int year, int month, int day, int hour, int minute,
                   int second) {
  u8 bcd[kTimeBytes];
  // A field out of range and an invalid SIM both give 0, with nothing sent.
  if (!timeToBcd(year, month, day, hour, minute, second, bcd) || !validSim(sim)) return 0;
  // Sends a String Out command with the PF bit, the set-time byte 0x27 and the six BCD bytes.
  return sendStringOutCommand(&jbod->sim[sim].devHandle, kPf, kStringOutSetTime, bcd, kTimeBytes) ==
                 SEND_OK
             ? 1
             : 0;
}
