/*
 * Opens the OS device handles a discovery pass sends through and keeps them in one table.
 * scanAllHandles closes the previous table, opens numbered SCSI ports until the first that fails,
 * and, when g_scan_physical_drives is set, appends PhysicalDrive handles after them and records
 * each disk's SCSI address in g_PD_addr_list. Entries below g_pd_start are ports and the rest are
 * disks, with g_handle_size counting both. findPD and osDeviceAddress then use the address list to
 * go between a port address and a disk handle. Devices opened past the table are closed and
 * counted in g_left_out.
 */
#include "core/discovery/handle_scan.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/diag/debug_log.h"
#include "core/discovery/left_out.h"
#include "core/send/raid_layers.h"

u32 g_handle_table[kMaxOsHandles];
u32 g_port_table[kMaxOsHandles];
int g_handle_size = 0;
int g_pd_start = 0;
int g_pd_count = 0;
PdAddress* g_PD_addr_list = nullptr;
u8 g_scan_physical_drives = 0;

namespace {

constexpr int kNameLength = 256;

// Fills the RAID handle array from scanStorLibHandles, capped at kMaxRaidHandles, and logs the
// count.
void scanRaidCardHandles() {
  debugLog(3, "=========Scanning RAID card handles==========\n\n");
  g_storlib_handle_count = scanStorLibHandles(g_storlib_handle_array, kMaxRaidHandles);
  if (g_storlib_handle_count > 0)
    debugLog(3, "%d devices conntect to RAID card\n", g_storlib_handle_count);
  else
    debugLog(3, "No devices connect to RAID card\n");
  debugLog(3, "\n======End of scanning RAID card handles======\n\n");
}

// Opens "\\.\scsi0:", "\\.\scsi1:", ... until the first that fails; returns
// the count kept. A port past the table is opened only to be counted.
int openPorts() {
  char name[kNameLength];
  int n = 0;
  // n counts every port that opens, including ports past the table, so the left-out count covers
  // all of them.
  for (;; ++n) {
    std::snprintf(name, sizeof name, "\\\\.\\scsi%d:", n);
    u32 h = openDevice(name);
    if (h == INVALID_HANDLE_VALUE) break;
    if (n >= kMaxOsHandles) {
      // Only the first port left out is logged, but every one is counted.
      if (g_left_out.ports++ == 0) debugLog(1, "Too many SCSI ports, %s and later are left out\n", name);
      closeDeviceHandle(h);
      continue;
    }
    debugLog(2, "open file %s ok. handle = %d\n", name, h);
    g_handle_table[n] = h;
    g_port_table[n] = static_cast<u32>(n);
  }
  // The count is clamped to the table, so ports opened only to be counted never become entries.
  return n < kMaxOsHandles ? n : kMaxOsHandles;
}

// Appends every "\\.\PhysicalDrive%d" that opens, crossing gaps of up to the
// miss budget. One past the table is opened only to be counted.
void openPhysicalDrives() {
  char name[kNameLength];
  // The budget resets on each drive that opens, so a gap of up to 128 missing numbers is crossed.
  // After drive 0, drives 1 to 128 missing bring it to 0, and a miss at 129 ends the scan.
  int budget = kPhysicalDriveMissBudget;
  for (int m = 0;; ++m) {
    std::snprintf(name, sizeof name, "\\\\.\\PhysicalDrive%d", m);
    u32 h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
    if (h == INVALID_HANDLE_VALUE) {
      debugLog(2, "open %s fail\n", name);
      if (budget == 0) return;
      --budget;
      continue;
    }
    budget = kPhysicalDriveMissBudget;
    // Disks share the table with the ports, so room is checked from g_pd_start, not from 0.
    if (g_pd_start + g_pd_count >= kMaxOsHandles) {
      if (g_left_out.physicalDrives++ == 0)
        debugLog(1, "OS handle table full (%d), %s and later are left out\n", kMaxOsHandles, name);
      closeDeviceHandle(h);
      continue;
    }
    g_handle_table[g_pd_start + g_pd_count++] = h;
    debugLog(2, "open %s ok. handle = %d\n", name, h);
  }
}

}  // namespace

void closeDeviceHandle(u32 handle) {
  CloseHandle(handle);
  debugLog(2, "Close handle %x\n", handle);
}

void CloseAllDevices() {
  debugLog(2, "CloseAllDevices g_handle_size=%d\n", g_handle_size);
  for (int i = 0; i < g_handle_size; ++i) closeDeviceHandle(g_handle_table[i]);
  // Only the size is reset; the closed handles stay in the table until the next scan overwrites
  // them.
  g_handle_size = 0;
}

void scanAllHandles() {
  // The RAID handles are scanned before the OS tables are closed and reopened.
  if (gIsAdaptecRAIDCard) scanRaidCardHandles();
  CloseAllDevices();
  // A scan without a discovery pass in between starts the disk list afresh too.
  releasePDAddrList();
  // The port and PhysicalDrive counters restart with each scan, so they describe only this scan.
  g_left_out.ports = 0;
  g_left_out.physicalDrives = 0;

  int ports = openPorts();
  // Without the disk scan, g_pd_start and g_pd_count stay 0 from releasePDAddrList, so every entry
  // is a port.
  if (!g_scan_physical_drives) {
    g_handle_size = ports;
    debugLog(2, "Scan handle size = %d\n", g_handle_size);
    return;
  }
  g_pd_start = ports;
  openPhysicalDrives();
  buildPDAddrList();
  g_handle_size = ports + g_pd_count;
  debugLog(2, "PD start at %d\n", g_pd_start);
  debugLog(2, "Number of PD: %d\n", g_pd_count);
  debugLog(2, "Scan handle size = %d\n", g_handle_size);
}

void buildPDAddrList() {
  delete[] g_PD_addr_list;
  // At least one entry is allocated, so zero disks still give a non-null list. Every entry is
  // zeroed, so a disk whose address query fails keeps valid 0. If allocation fails, the list stays
  // null and g_pd_count keeps its value.
  g_PD_addr_list = new (std::nothrow) PdAddress[g_pd_count > 0 ? g_pd_count : 1]{};
  if (g_PD_addr_list == nullptr) {
    debugLog(1, "Malloc PD Address List Fail.\n");
    return;
  }
  for (int i = 0; i < g_pd_count; ++i) {
    u32 h = g_handle_table[g_pd_start + i];
    u8 answer[192] = {};
    DWORD returned = 0;
    // A disk whose query fails, or answers with fewer bytes than a SCSI_ADDRESS, is logged and
    // skipped.
    if (!DeviceIoControl(h, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, answer, sizeof answer, &returned,
                         nullptr) ||
        returned < sizeof(SCSI_ADDRESS)) {
      debugLog(1, "IOCTL_SCSI_GET_ADDRESS fail at handle %d,", h);
      debugLog(1, "GetLastError() = %d\n", GetLastError());
      continue;
    }
    SCSI_ADDRESS addr;
    std::memcpy(&addr, answer, sizeof addr);
    // Entry i describes the handle at table offset g_pd_start + i.
    g_PD_addr_list[i] = PdAddress{h, addr.PortNumber, addr.PathId, addr.TargetId, addr.Lun, 1};
  }
  for (int i = 0; i < g_pd_count; ++i) {
    const PdAddress& a = g_PD_addr_list[i];
    debugLog(3, "g_PD_addr_list[%d], ", i);
    if (a.valid)
      debugLog(3, "handle: %d, PortNumber: %d, pathid: %d, targetid: %d, lun: %d\n", a.handle,
               a.PortNumber, a.pathId, a.targetId, a.lun);
    else
      debugLog(3, "invalid due to IOCTL_SCSI_GET_ADDRESS fail\n");
  }
}

void releasePDAddrList() {
  delete[] g_PD_addr_list;
  g_PD_addr_list = nullptr;
  g_pd_count = 0;
  g_pd_start = 0;
}

// The first valid entry whose port, path, target and LUN all match wins. Its disk handle replaces
// dh->handle, and the unit address is zeroed.
void findPD(DeviceHandle* dh, u32 port) {
  if (g_PD_addr_list != nullptr) {
    for (int i = 0; i < g_pd_count; ++i) {
      const PdAddress& a = g_PD_addr_list[i];
      if (!a.valid || a.PortNumber != port || a.pathId != dh->pathId ||
          a.targetId != dh->targetId || a.lun != dh->lun)
        continue;
      debugLog(3, "findPD: find handle at offset %d\n", i);
      dh->handle = a.handle;
      dh->pathId = 0;
      dh->targetId = 0;
      dh->lun = 0;
      return;
    }
  }
  // Also reached when no address list exists, such as after releasePDAddrList or a failed
  // allocation.
  debugLog(3, "findPD: no handle was found\n");
}

namespace {
void printUnitAddress(char* out, size_t size, u32 port, u32 path, u32 target, u32 lun) {
  std::snprintf(out, size, "\\\\.\\scsi%u:%u:%u:%u", port, path, target, lun);
}
}  // namespace

bool osDeviceAddress(const DeviceHandle& dh, char* out, size_t size) {
  // A disk handle is named by the address its disk entry recorded, not by the fields of dh.
  for (int i = 0; g_PD_addr_list != nullptr && i < g_pd_count; ++i) {
    const PdAddress& a = g_PD_addr_list[i];
    if (!a.valid || a.handle != dh.handle) continue;
    printUnitAddress(out, size, a.PortNumber, a.pathId, a.targetId, a.lun);
    return true;
  }
  // When disks were scanned, only entries below g_pd_start are ports.
  int ports = g_scan_physical_drives ? g_pd_start : g_handle_size;
  for (int i = 0; i < ports && i < kMaxOsHandles; ++i) {
    if (g_handle_table[i] != dh.handle) continue;
    // The port number comes from g_port_table and the path, target and LUN from dh.
    printUnitAddress(out, size, g_port_table[i], dh.pathId, dh.targetId, dh.lun);
    return true;
  }
  return false;
}
