/*
 * Starts, rescans and closes the core. initSES sets the debug level, empties the enclosure list,
 * registers products, sets the OS, Adaptec and LSI flags, and then runs scanAllHandles before
 * updateSES, whose result it returns. rescanSES refreshes the Adaptec configuration and repeats
 * those two steps without emptying the list. The rest wraps Plug and Play re-enumeration and Win32
 * file calls, passing handles as u32 and reporting failure as -1.
 */
#include "core/discovery/startup.h"

#include <cstdio>

#include "core/diag/debug_log.h"
#include "core/discovery/discovery.h"
#include "core/discovery/handle_scan.h"
#include "core/send/raid_layers.h"
#include "core/discovery/registry.h"
#include "win32.h"

namespace {

// How a note names the Adaptec adapters, whose configuration is read whole.
constexpr const char* kAdaptecAdapters = "the Adaptec adapters";

// Polls the Adaptec adapter events and rescans the adapters when one asks for it.
void rescanAdaptersOnEvent() {
  // Nothing is printed or rescanned unless an adapter event asks for it.
  if (!pollStorLibEvents()) return;
  std::printf("Rescan is needed...!\n");
  std::printf("Rescan adapter...");
  std::fflush(stdout);
  rescanAdapters();
  std::printf("Done\n");
  std::fflush(stdout);
}

}  // namespace

int initSES(int level) {
  if (level != -1) g_debug_level = level;
  // Emptied before any scan so the first pass starts from no enclosures.
  clearJbodList();
  initProducts();
  g_scan_physical_drives = checkOsVersion() ? 1 : 0;
  bool unreadable = false;
  gIsAdaptecRAIDCard = detectAdaptecRaidCard(&unreadable) ? 1 : 0;
  // Detection can report a card and still flag that an adapter could not be read; the note is made
  // either way.
  if (unreadable) noteUnreadableAdapter(kAdaptecAdapters);
  debugLog(3, "gIsAdaptecRAIDCard: %d\n", gIsAdaptecRAIDCard);
  if (gIsAdaptecRAIDCard) {
    // The StorLib instance is set up only when an Adaptec card was detected.
    initStorLibInstance();
    rescanAdaptersOnEvent();
  }
  // initLsiStoreLib signals success with 0.
  g_lsi_loaded = initLsiStoreLib() == 0 ? 1 : 0;
  // Handles are scanned before updateSES so that the pass works on the current devices.
  scanAllHandles();
  return updateSES();
}

int rescanSES() {
  if (gIsAdaptecRAIDCard) {
    // A failed refresh is noted, but the event poll and the scan still run.
    if (!refreshStorLibConfig()) noteUnreadableAdapter(kAdaptecAdapters);
    rescanAdaptersOnEvent();
  }
  scanAllHandles();
  return updateSES();
}

void closeSES() { CloseAllDevices(); }

bool checkOsVersion() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) {
    debugLog(1, "get os version fail\n");
    return false;
  }
  debugLog(3, "dwMajorVersion: %d\n", info.dwMajorVersion);
  return info.dwMajorVersion >= 5;
}

int rescanDevices() {
  DEVINST root = 0;
  // Locates the root device node (null device id) so the re-enumeration below covers the whole
  // tree.
  CONFIGRET cr = CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL);
  if (cr != CR_SUCCESS) {
    debugLog(5, "CM_Locate_DevNode failed: %x\n", cr);
    return 0;
  }
  cr = CM_Reenumerate_DevNode(root, 0);
  if (cr != CR_SUCCESS) {
    debugLog(5, "CM_Reenumerate_DevNode failed: %x\n", cr);
    return 0;
  }
  return 1;
}

u32 fileOpen(const char* path) {
  // Share mode 0 gives the handle exclusive access; OPEN_EXISTING fails when the file is missing.
  return CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
}

u32 fileCreate(const char* path) {
  // CREATE_ALWAYS creates the file, or truncates it when it exists.
  return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
}

int fileRead(u32 handle, void* buf, u32 n) {
  DWORD done = 0;
  // Returns the bytes actually read, which can be fewer than n; 0 at end of file.
  if (!ReadFile(handle, buf, n, &done, nullptr)) return -1;
  return static_cast<int>(done);
}

int fileWrite(u32 handle, const void* buf, u32 n) {
  DWORD done = 0;
  if (!WriteFile(handle, buf, n, &done, nullptr)) return -1;
  return static_cast<int>(done);
}

// Only the low 32 bits of the size are used; fileSize64 gives the whole size.
int fileSize(u32 handle) { return static_cast<int>(GetFileSize(handle, nullptr)); }

s64 regularFileSize(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
  // Only an attribute set of exactly FILE_ATTRIBUTE_NORMAL counts as regular; any other set gives
  // -1.
  if (data.dwFileAttributes != FILE_ATTRIBUTE_NORMAL) return -1;
  // Joins the two halves, e.g. high 1 and low 0 give 4294967296.
  return static_cast<s64>((static_cast<u64>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

PathKind pathKind(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return PathKind::Missing;
  return data.dwFileAttributes == FILE_ATTRIBUTE_NORMAL ? PathKind::Regular : PathKind::Other;
}

s64 fileSize64(u32 handle) {
  DWORD high = 0;
  // 0xFFFFFFFF is also a valid low half of a size, so the last error is cleared first and a
  // failure counts only when an error was set by the call.
  SetLastError(ERROR_SUCCESS);
  DWORD low = GetFileSize(handle, &high);
  if (low == 0xFFFFFFFFu && GetLastError() != ERROR_SUCCESS) return -1;
  return static_cast<s64>((static_cast<u64>(high) << 32) | low);
}
