// Detection of an LSI SS2530 SATA interposer in front of a disk, by its
// version log page 0x35.
#include "interposer.h"

#include <cstring>

#include "debug_log.h"
#include "bytes.h"
#include "discovery.h"
#include "scsi_commands.h"

namespace {

constexpr u8 kLogCumulative = 1;
constexpr u8 kSupportedPagesPage = 0x00;
constexpr u8 kVersionPage = 0x35;
// The largest total length in kVersionLayouts, so the buffer holds every known layout.
constexpr u32 kVersionPageLength = 162;

// Where the version texts lie for each total length L of the version page.
struct VersionLayout {
  u32 totalLength;
  int firmware;    // 12 characters
  int bootloader;  // 12 characters, -1 when absent
  int configData;  // 8 characters, -1 when absent
};
// Looked up by the header's length field plus 4. Example: a field of 154 gives 158, with firmware
// at 126, bootloader at 138 and config data at 150. Totals 118 and 142 carry firmware only, so the
// other two texts stay empty.
constexpr VersionLayout kVersionLayouts[] = {
    {118, 106, -1, -1},
    {142, 118, -1, -1},
    {158, 126, 138, 150},
    {162, 126, 138, 150},
};

const VersionLayout* layoutFor(u32 totalLength) {
  for (const VersionLayout& l : kVersionLayouts)
    if (l.totalLength == totalLength) return &l;
  return nullptr;
}

// out must have room for length plus the terminating zero; the arrays of InterposerInfo hold 16 or
// 32.
void copyText(char* out, const u8* field, int length) {
  std::memcpy(out, field, static_cast<size_t>(length));
  out[length] = '\0';
}

void parseVersionPage(InterposerInfo& info, const u8* page, const VersionLayout& l) {
  info.interposerType = 1;
  copyText(info.ChipIdentifier, page + 8, 4);
  copySanitized(reinterpret_cast<u8*>(info.ChipRevision), page + 12, 4);
  info.ChipRevision[4] = '\0';
  copyText(info.FirmwareRevision, page + l.firmware, 12);
  if (l.bootloader >= 0) copyText(info.BootloaderVersion, page + l.bootloader, 12);
  if (l.configData >= 0) copyText(info.ConfigDataVersion, page + l.configData, 8);
}

bool listsVersionPage(DeviceHandle* dh) {
  u8 buf[32] = {};
  u32 len = sizeof buf;
  if (logSenseCommand(dh, 0, 0, kLogCumulative, kSupportedPagesPage, 0, 0, buf, &len) != SEND_OK) {
    debugLog(1, "Can't get LOG SENSE supported page\n");
    return false;
  }
  // Byte 3 holds the number of page codes. Testing len < 4 first keeps len - 4 from wrapping.
  // Example: 32 bytes received allow at most 28 codes.
  u32 n = buf[3];
  if (len < 4 || n == 0 || n > len - 4) return false;
  debugDump(3, buf, static_cast<int>(len), "supported pages");
  for (u32 i = 0; i < n; ++i)
    if (buf[4 + i] == kVersionPage) return true;
  debugLog(3, "Can't found page to get interposer info\n");
  return false;
}

}  // namespace

int detectInterposer(DiskRecord* rec) {
  if (!listsVersionPage(&rec->devHandle)) return 0;
  // Reset before the version read, so any failure below leaves interposerType 0 and empty texts.
  rec->interposer = InterposerInfo{};
  u8 page[kVersionPageLength] = {};
  u32 len = sizeof page;
  if (logSenseCommand(&rec->devHandle, 0, 0, kLogCumulative, kVersionPage, 0, 0, page, &len) !=
      SEND_OK) {
    debugLog(3, "Send LOG SENSE to handle %d fail\n", rec->devHandle.handle);
    return 0;
  }
  debugDump(3, page, static_cast<int>(len), "version page of Alta");
  int result = 0;
  // Only a chip identifier of "2520" at bytes 8..11 is parsed; any other identifier returns 0.
  if (len >= 12 && std::memcmp(page + 8, "2520", 4) == 0) {
    u32 total = kiv::getBe16(page + 2) + 4u;
    const VersionLayout* layout = layoutFor(total);
    // A known total is still rejected when fewer bytes arrived than it declares.
    if (layout == nullptr || total > len) {
      debugLog(3, "Unsupported page length for LSI SS2530: %d\n", total);
    } else {
      parseVersionPage(rec->interposer, page, *layout);
      printInterposerInfo(rec->interposer);
      result = 1;
    }
  }
  // Logged for every disk that lists page 0x35, including those that return 0.
  debugLog(3, "Interposer Type of handle %d: %d\n", rec->devHandle.handle, result);
  return result;
}

void printInterposerInfo(const InterposerInfo& info) {
  debugLog(3, "Information of LSI SS2530 interposer card:\n");
  debugLog(3, "ChipIdentifier: %s\n", info.ChipIdentifier);
  debugLog(3, "ChipRevision: %s\n", info.ChipRevision);
  debugLog(3, "BootloaderVersion: %s\n", info.BootloaderVersion);
  debugLog(3, "FirmwareRevision: %s\n", info.FirmwareRevision);
  debugLog(3, "ConfigDataVersion: %s\n", info.ConfigDataVersion);
}
