// LSI SS2530 SATA interposer: detection by its version log page 0x35, its
// error counter pages 0x18 and 0x30, the reset flag of mode page 0x32, the
// PHY settings of mode page 0x39, and its firmware and bootloader downloads.
#include "core/ops/interposer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bytes.h"
#include "core/diag/debug_log.h"
#include "core/discovery/discovery.h"
#include "core/send/scsi_commands.h"

using kiv::getBe16;
using kiv::getBe32;

namespace {

constexpr u8 kLogCumulative = 1;
constexpr u8 kModeCurrent = 0;
constexpr u8 kSupportedPagesPage = 0x00;
constexpr u8 kSasPortPage = 0x18;
constexpr u8 kSataLinkPage = 0x30;
constexpr u8 kVersionPage = 0x35;
constexpr u8 kFirmwareControlPage = 0x32;
constexpr u8 kPhyControlPage = 0x39;

constexpr u32 kSupportedPagesAlloc = 32;
constexpr u32 kMaxLogAllocation = 0xFFFF;  // the CDB's 16-bit allocation length
constexpr u32 kLogPageHeader = 4;
constexpr u32 kVersionPageAlloc = 162;
constexpr u32 kSasPortPageAlloc = 512;
constexpr u32 kSataLinkPageAlloc = 256;
constexpr u32 kModePageAlloc = 128;

// --- Version page 0x35 -------------------------------------------------------

constexpr char kChipIdentifier[] = "2520";
constexpr u32 kChipIdOffset = 8;
constexpr u32 kChipRevisionOffset = 12;
constexpr u32 kChipFieldLength = 4;
constexpr u32 kFirmwareTextLength = 12;
constexpr u32 kBootloaderTextLength = 12;
constexpr u32 kConfigDataTextLength = 8;

// Where the version texts lie for each total length L of the version page.
struct VersionLayout {
  u32 totalLength;
  u32 firmware;
  u32 bootloader;  // 0 when absent
  u32 configData;  // 0 when absent
};
constexpr VersionLayout kVersionLayouts[] = {
    {118, 106, 0, 0},
    {142, 118, 0, 0},
    {158, 126, 138, 150},
    {162, 126, 138, 150},
};

const VersionLayout* layoutFor(u32 totalLength) {
  for (const VersionLayout& l : kVersionLayouts)
    if (l.totalLength == totalLength) return &l;
  return nullptr;
}

u32 totalPageLength(const u8* page) { return getBe16(page + 2) + kLogPageHeader; }

void copyText(char* out, const u8* field, u32 length) {
  std::memcpy(out, field, length);
  out[length] = '\0';
}

// A LOG SENSE of detection: the page arrived, the disk answered that it has
// no such page (ILLEGAL REQUEST to this very command: no LOG SENSE, or not
// that page), or the read failed (a deferred error among the rest): 1, 0
// and INTERPOSER_READ_FAILED as detection reports them.
constexpr int kPageArrived = 1, kPageNotThere = 0;
int readDetectionPage(DeviceHandle* dh, u8 page, u8* buf, u32* len) {
  if (logSenseCommand(dh, 0, 0, kLogCumulative, page, 0, 0, buf, len) == SEND_OK) return kPageArrived;
  return lastCommandIllegalRequest() ? kPageNotThere : INTERPOSER_READ_FAILED;
}

// The supported pages, whole: a list longer than the first allocation is
// asked for again with the length its header gives, so that no code hides
// past the allocation. kPageArrived, kPageNotThere or INTERPOSER_READ_FAILED,
// which is also the result for a list that arrived shorter than both its
// header and the allocation (the transport cut it).
int readSupportedPages(DeviceHandle* dh, std::vector<u8>& list) {
  list.assign(kSupportedPagesAlloc, 0);
  for (int ask = 1;; ++ask) {
    u32 len = static_cast<u32>(list.size());
    if (int r = readDetectionPage(dh, kSupportedPagesPage, list.data(), &len); r != kPageArrived) {
      debugLog(1, "Can't get LOG SENSE supported page\n");
      return r;
    }
    if (len < kLogPageHeader) {
      debugLog(1, "Supported pages cut short: %u bytes\n", len);
      return INTERPOSER_READ_FAILED;
    }
    const u32 total = totalPageLength(list.data());
    if (total <= len) {
      list.resize(total);
      return kPageArrived;
    }
    // Cut by the transport, or still longer than the allocation it asked for.
    if (len < list.size() || ask == 2) {
      debugLog(1, "Supported pages cut short: %u of %u bytes\n", len, total);
      return INTERPOSER_READ_FAILED;
    }
    list.assign(std::min(total, kMaxLogAllocation), 0);
  }
}

// 1 when the supported pages list the version page, 0 when they do not, or
// INTERPOSER_READ_FAILED.
int listsVersionPage(DeviceHandle* dh) {
  std::vector<u8> list;
  if (int r = readSupportedPages(dh, list); r != kPageArrived) return r;
  if (list.size() == kLogPageHeader) return 0;
  debugDump(3, list.data(), static_cast<int>(list.size()), "supported pages");
  if (std::find(list.begin() + kLogPageHeader, list.end(), kVersionPage) != list.end()) return 1;
  debugLog(3, "Can't found page to get interposer info\n");
  return 0;
}

// What the version page tells: 1 an SS2530 (its info filled), 0 no such
// card, or INTERPOSER_READ_FAILED for a page cut short before the card could
// be told (a page that shows another chip or form is no card, cut or not).
int judgeVersionPage(DiskRecord* rec, const u8* page, u32 received) {
  const u32 total = totalPageLength(page);
  const bool cut = total > received;
  if (received < kChipRevisionOffset + kChipFieldLength) return cut ? INTERPOSER_READ_FAILED : 0;
  if (std::memcmp(page + kChipIdOffset, kChipIdentifier, kChipFieldLength) != 0) return 0;
  if (layoutFor(total) == nullptr) {
    debugLog(3, "Unsupported page length for LSI SS2530: %d\n", total);
    return 0;
  }
  if (cut) {
    debugLog(1, "Version page of LSI SS2530 cut short: %u of %u bytes\n", received, total);
    return INTERPOSER_READ_FAILED;
  }
  parseInterposerVersionPage(page, received, &rec->interposer);
  printInterposerInfo(rec->interposer);
  return 1;
}

// Detection without its record of a failed read: 1, 0 or INTERPOSER_READ_FAILED.
int readCard(DiskRecord* rec) {
  if (int listed = listsVersionPage(&rec->devHandle); listed != 1) return listed;
  rec->interposer = InterposerInfo{};
  u8 page[kVersionPageAlloc] = {};
  u32 received = sizeof page;
  if (int r = readDetectionPage(&rec->devHandle, kVersionPage, page, &received); r != kPageArrived) {
    debugLog(3, "Send LOG SENSE to handle %d fail\n", rec->devHandle.handle);
    return r;
  }
  debugDump(3, page, static_cast<int>(received), "version page of Alta");
  int result = judgeVersionPage(rec, page, received);
  debugLog(3, "Interposer Type of handle %d: %d\n", rec->devHandle.handle, result);
  return result;
}

// --- Downloads ----------------------------------------------------------------

constexpr u8 kWriteBufferDownloadSave = 7;  // download microcode with offsets and save
constexpr u8 kFirmwareBufferId = 1;
constexpr u8 kBootloaderBufferId = 0xEF;
constexpr u32 kFirmwarePiece = 4096;

bool hasCard(const DiskRecord* rec) { return rec != nullptr && rec->interposer.interposerType == 1; }

constexpr u32 kMaxWriteBufferOffset = 0xFFFFFF;  // the 24-bit offset and length fields

// An empty image has nothing to download and no progress to show; one whose
// offsets do not fit the command would stop half-way, after the card took
// its first pieces.
bool imageUsable(const u8* image, u32 len) {
  if (image == nullptr || len == 0) {
    debugLog(1, "Interposer image is empty\n");
    return false;
  }
  if (len > kMaxWriteBufferOffset) {
    debugLog(1, "Interposer image of %u bytes is too large\n", len);
    return false;
  }
  return true;
}

// --- Reset flag, mode page 0x32 (behind the 4-byte header and one 8-byte
// block descriptor) ------------------------------------------------------------

constexpr u32 kResetFlagByte = 17;    // page byte 5
constexpr u8 kResetFlagBit = 0x08;
constexpr u32 kRebootOptionByte = 19;  // page byte 7, bits 1-2

int setResetFlag(DiskRecord* rec) {
  if (!hasCard(rec)) return -1;
  u8 data[kModePageAlloc] = {};
  u32 received = sizeof data;
  if (modeSense6Command(&rec->devHandle, 0, kModeCurrent, kFirmwareControlPage, 0, data,
                        &received) != SEND_OK) {
    debugLog(1, "Get alta Firmware Parameter Control page fail\n");
    return -1;
  }
  if (received > kRebootOptionByte)
    debugLog(3, "Default Reboot Option: %d\n", (data[kRebootOptionByte] >> 1) & 3);
  // The parameter list is the mode data length + 1, but never more than
  // arrived, and it must carry the flag.
  u32 length = std::min<u32>(data[0] + 1u, received);
  if (length <= kResetFlagByte) {
    debugLog(1, "Firmware Parameter Control page too short: %u bytes\n", length);
    return -1;
  }
  data[kResetFlagByte] |= kResetFlagBit;
  if (modeSelect6Command(&rec->devHandle, 1, 0, data, length) != SEND_OK) {
    debugLog(1, "Send alta Firmware Parameter Control page fail\n");
    return -1;
  }
  return 0;
}

// The counter reads tell their failures on standard output.
__attribute__((format(printf, 1, 2))) void printFailure(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

// Cumulative values of a counter log page; a failure is told on standard output.
bool readCounterPage(DeviceHandle* dh, u8 pageCode, u8* page, u32* received, const char* failure) {
  if (logSenseCommand(dh, 0, 0, kLogCumulative, pageCode, 0, 0, page, received) == SEND_OK)
    return true;
  printFailure("%s", failure);
  return false;
}

// --- SAS port page 0x18 -----------------------------------------------------------

// Offsets inside one port parameter (one phy descriptor from byte 8).
constexpr u32 kParamHeader = 4;
constexpr u32 kFirstDescriptorLength = 11;
constexpr u32 kDescriptorStart = 12;  // parameter length = descriptor length + 12
constexpr u32 kPortCounterOffsets[kSasPortCounters] = {40, 44, 48, 52};
constexpr u32 kPortParamMinimum = 56;  // through the phy reset problem count
constexpr u32 kSasPortCapacityMinimum = 8;  // room for two ports

int readSasPortCounters(DeviceHandle* dh, u32* out, u32 capacity) {
  u8 page[kSasPortPageAlloc] = {};
  u32 received = sizeof page;
  if (!readCounterPage(dh, kSasPortPage, page, &received,
                       "Get Protocol Specific Port Log Page fail.\n"))
    return -1;
  if (capacity < kSasPortCapacityMinimum) return -1;
  if (received < kParamHeader) return 0;
  const u32 end = std::min(totalPageLength(page), received);
  u32 count = 0;
  for (u32 offset = kParamHeader; offset < end;) {
    const u8* param = page + offset;
    if (end - offset < kParamHeader || end - offset < param[3] + kParamHeader) {
      debugLog(1, "SAS port parameter at %u runs past the page\n", offset);
      break;
    }
    const u32 length = param[3] + kParamHeader;
    if (length < kPortParamMinimum) {
      printFailure("sas port parameter too short for its counters. 0x%x!!\n", length);
      return -1;
    }
    if (length != param[kFirstDescriptorLength] + kDescriptorStart) {
      printFailure("sas port phy descriptor length error. 0x%x, 0x%x!!\n", length,
                   param[kFirstDescriptorLength] + kDescriptorStart);
      return -1;
    }
    if (capacity - count < kSasPortCounters) break;
    for (u32 at : kPortCounterOffsets) out[count++] = getBe32(param + at);
    offset += length;
  }
  return static_cast<int>(count);
}

// --- SATA link page 0x30 -----------------------------------------------------------

constexpr u32 kSataLinkPageLength = 36;
struct Counter {
  u32 offset;
  u32 width;  // 2 or 4 bytes
};
constexpr Counter kSataLinkCounterFields[kSataLinkCounters] = {
    {10, 2},  // receive errors
    {14, 2},  // transmit errors
    {16, 4},  // link down count
    {22, 2},  // disparity errors
    {26, 2},  // invalid dwords
    {30, 2},  // loss of dword synchronization
    {34, 2},  // speed negotiation errors
};

int readSataLinkCounters(DeviceHandle* dh, u32* out, u32 capacity) {
  u8 page[kSataLinkPageAlloc] = {};
  u32 received = sizeof page;
  if (!readCounterPage(dh, kSataLinkPage, page, &received, "Get SATA LINK ERRORS Log Page fail.\n"))
    return -1;
  if (received < kSataLinkPageLength || totalPageLength(page) != kSataLinkPageLength)
    return INTERPOSER_BAD_PAGE;
  if (capacity < kSataLinkCounters) return -1;
  for (u32 i = 0; i < kSataLinkCounters; ++i) {
    const Counter& c = kSataLinkCounterFields[i];
    out[i] = c.width == 4 ? getBe32(page + c.offset) : getBe16(page + c.offset);
  }
  return static_cast<int>(kSataLinkCounters);
}

// --- PHY control mode page 0x39 (behind the 8-byte MODE SENSE(10) header) ----------

constexpr u32 kModeHeader10 = 8;

// One setting: bits (value & mask) << shift of page byte `byte`.
struct PhyField {
  u32 byte;
  u8 shift;
  u8 mask;
};
constexpr PhyField kPhyControlFields[kInterposerPhyControlValues] = {
    {5, 0, 0x0F},   // phy 0 TxAmplitudeAllSpeeds
    {7, 0, 0x07},   // phy 0 TxPost-EmphasisAllSpeeds
    {8, 4, 0x03},   // phy 0 TxPre-Emphasis
    {21, 0, 0x0F},  // phy 1 TxAmplitudeAllSpeeds
    {23, 0, 0x07},  // phy 1 TxPost-EmphasisAllSpeeds
    {24, 4, 0x03},  // phy 1 TxPre-Emphasis
};
constexpr PhyField kPhyControlSp1Fields[kInterposerPhyControlSp1Values] = {
    {7, 0, 0x0F},   // TxAmplitude 1.5G
    {7, 4, 0x0F},   // TxAmplitude 3G
    {6, 0, 0x0F},   // TxAmplitude 6G
    {9, 0, 0x07},   // TxPostEmphasis 1.5G
    {9, 4, 0x07},   // TxPostEmphasis 3G
    {8, 0, 0x07},   // TxPostEmphasis 6G
    {10, 4, 0x03},  // TxPreEmphasis
};

struct PhyPageKind {
  u32 pageLength;  // page length + header as the card reports it
  const PhyField* fields;
  u32 count;
  const char* readFailure;
  const char* readFailureBeforeWrite;
};
const PhyPageKind kPhyPageKinds[] = {
    {36, kPhyControlFields, kInterposerPhyControlValues,
     "Get alta LSI_SS2530_MODE_PAGE_PHY_CONTROL_PAGE page fail\n",
     "Get alta LSI_SS2530_MODE_PAGE_PHY_CONTROL_PAGE page fail\n"},
    {22, kPhyControlSp1Fields, kInterposerPhyControlSp1Values,
     "Get alta LSI_SS2530_MODE_PAGE_PHY_CONTROL_PAGE page fail. (subpage 0x01)\n",
     "Get alta LSI_SS2530_MODE_PAGE_PHY_CONTROL_PAGE_SP1 page fail\n"},
};

const PhyPageKind* phyPageKind(int kind) {
  if (kind == INTERPOSER_PHY_CONTROL || kind == INTERPOSER_PHY_CONTROL_SP1)
    return &kPhyPageKinds[kind];
  debugLog(1, "Unknown Interposer Phy setting type %d!\n", kind);
  return nullptr;
}

// Subpage 0 gives its length in page byte 1, subpage 1 in page bytes 2..3.
u32 reportedPhyPageLength(const u8* page, int kind) {
  return kind == INTERPOSER_PHY_CONTROL ? page[1] + 2u : getBe16(page + 2) + 4u;
}

// Reads the subpage into data (kModePageAlloc bytes): 0, -1 or -2.
int readPhyPage(DiskRecord* rec, int kind, const PhyPageKind& k, u32 capacity,
                const char* failure, u8* data) {
  u32 received = kModePageAlloc;
  if (modeSense10Command(&rec->devHandle, 0, 1, kModeCurrent, kPhyControlPage,
                         static_cast<u8>(kind), data, &received) != SEND_OK) {
    debugLog(1, "%s", failure);
    return -1;
  }
  if (received < kModeHeader10 + k.pageLength ||
      reportedPhyPageLength(data + kModeHeader10, kind) != k.pageLength)
    return INTERPOSER_BAD_PAGE;
  if (capacity < k.count) return -1;
  return 0;
}

}  // namespace

// --- Detection and version texts --------------------------------------------------

int parseInterposerVersionPage(const u8* page, u32 received, InterposerInfo* info) {
  if (received < kChipRevisionOffset + kChipFieldLength) return 0;
  *info = InterposerInfo{};
  info->interposerType = 1;
  copyText(info->ChipIdentifier, page + kChipIdOffset, kChipFieldLength);
  copySanitized(reinterpret_cast<u8*>(info->ChipRevision), page + kChipRevisionOffset,
                kChipFieldLength);
  info->ChipRevision[kChipFieldLength] = '\0';
  const u32 total = totalPageLength(page);
  const VersionLayout* l = layoutFor(total);
  if (l == nullptr || total > received) {
    std::strcpy(info->FirmwareRevision, "UNKNOWN");
    return 1;
  }
  copyText(info->FirmwareRevision, page + l->firmware, kFirmwareTextLength);
  if (l->bootloader != 0) copyText(info->BootloaderVersion, page + l->bootloader, kBootloaderTextLength);
  if (l->configData != 0) copyText(info->ConfigDataVersion, page + l->configData, kConfigDataTextLength);
  return 1;
}

int detectInterposer(DiskRecord* rec) {
  int result = readCard(rec);
  const bool failed = result == INTERPOSER_READ_FAILED;
  if (failed) rec->interposer = InterposerInfo{};
  rec->interposer.readFailed = failed;
  return result;
}

bool interposerReadFailed(const DiskRecord* rec) {
  return rec != nullptr && rec->interposer.readFailed;
}

void printInterposerInfo(const InterposerInfo& info) {
  debugLog(3, "Information of LSI SS2530 interposer card:\n");
  debugLog(3, "ChipIdentifier: %s\n", info.ChipIdentifier);
  debugLog(3, "ChipRevision: %s\n", info.ChipRevision);
  debugLog(3, "BootloaderVersion: %s\n", info.BootloaderVersion);
  debugLog(3, "FirmwareRevision: %s\n", info.FirmwareRevision);
  debugLog(3, "ConfigDataVersion: %s\n", info.ConfigDataVersion);
}

// --- Downloads -----------------------------------------------------------------------

int interposerDownloadFirmware(DiskRecord* rec, const u8* image, u32 len) {
  if (!hasCard(rec) || !imageUsable(image, len)) return -1;
  std::printf("00%c", '%');
  std::fflush(stdout);
  // The loop runs while offset <= len: an image of whole pieces ends with
  // an empty command at offset len, which the card takes as the end.
  for (u32 offset = 0; offset <= len; offset += kFirmwarePiece) {
    const u32 piece = std::min(kFirmwarePiece, len - offset);
    if (writeBufferCommand(&rec->devHandle, kWriteBufferDownloadSave, kFirmwareBufferId, offset,
                           image + offset, piece) != SEND_OK) {
      debugLog(1, "Send Write Buffer command error at offset 0x%08d", static_cast<int>(offset));
      return -1;
    }
    std::printf("\b\b\b%02d%c", static_cast<int>((u64{offset} + piece) * 100 / len), '%');
    std::fflush(stdout);
    if (len - offset < kFirmwarePiece) break;  // the last (or empty) piece is sent
  }
  return 0;
}

int interposerDownloadBootloader(DiskRecord* rec, const u8* image, u32 len) {
  if (!hasCard(rec) || !imageUsable(image, len)) return -1;
  if (writeBufferCommand(&rec->devHandle, kWriteBufferDownloadSave, kBootloaderBufferId, 0, image,
                         len) != SEND_OK) {
    debugLog(1, "Send Write Buffer command to upgrade bootloader fail\n");
    return -1;
  }
  return 0;
}

// --- Reset flag -----------------------------------------------------------------------

int resetInterposer(DiskRecord* rec) { return setResetFlag(rec); }

// The card clears its SATA error counters when it restarts.
int clearInterposerSataErrorCount(DiskRecord* rec) { return setResetFlag(rec); }

// --- Error counters ---------------------------------------------------------------------

int getSasPortErrorCounters(DiskRecord* rec, u32* out, u32 capacity) {
  if (rec == nullptr) return -1;
  return readSasPortCounters(&rec->devHandle, out, capacity);
}

int getInterposerErrorCounters(DiskRecord* rec, u32* out, u32 capacity, int side) {
  if (!hasCard(rec)) return -1;
  switch (side) {
    case INTERPOSER_SIDE_SAS:
      return readSasPortCounters(&rec->devHandle, out, capacity);
    case INTERPOSER_SIDE_SATA:
      return readSataLinkCounters(&rec->devHandle, out, capacity);
    default:
      return -1;
  }
}

// --- PHY settings --------------------------------------------------------------------------

int getInterposerPhySetting(DiskRecord* rec, u32* out, u32 capacity, int kind) {
  if (!hasCard(rec)) return -1;
  const PhyPageKind* k = phyPageKind(kind);
  if (k == nullptr) return -1;
  u8 data[kModePageAlloc] = {};
  if (int r = readPhyPage(rec, kind, *k, capacity, k->readFailure, data); r != 0) return r;
  const u8* page = data + kModeHeader10;
  for (u32 i = 0; i < k->count; ++i) {
    const PhyField& f = k->fields[i];
    out[i] = (page[f.byte] >> f.shift) & f.mask;
  }
  return static_cast<int>(k->count);
}

bool interposerPhyValuesFit(const u32* in, u32 count, int kind) {
  const PhyPageKind* k = phyPageKind(kind);
  if (k == nullptr || in == nullptr || count < k->count) return false;
  for (u32 i = 0; i < k->count; ++i)
    if (in[i] > k->fields[i].mask) return false;
  return true;
}

int setInterposerPhySetting(DiskRecord* rec, const u32* in, u32 capacity, int kind) {
  if (!hasCard(rec)) return -1;
  const PhyPageKind* k = phyPageKind(kind);
  if (k == nullptr) return -1;
  u8 data[kModePageAlloc] = {};
  if (int r = readPhyPage(rec, kind, *k, capacity, k->readFailureBeforeWrite, data); r != 0)
    return r;
  u8* page = data + kModeHeader10;
  for (u32 i = 0; i < k->count; ++i) {
    const PhyField& f = k->fields[i];
    const u8 bits = static_cast<u8>(f.mask << f.shift);
    page[f.byte] = static_cast<u8>((page[f.byte] & ~bits) | ((in[i] & f.mask) << f.shift));
  }
  std::memset(data, 0, kModeHeader10);
  return modeSelect10Command(&rec->devHandle, 1, 1, data, kModeHeader10 + k->pageLength);
}
