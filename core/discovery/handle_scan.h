// The OS device tables: every "\\.\scsi%d:" port and, when enabled, every
// "\\.\PhysicalDrive%d" disk, opened afresh before each discovery pass, and
// the SCSI address of each disk so that a claimed device can be moved from
// its port address to its disk handle.
#pragma once
#include <cstddef>

#include "core/discovery/jbod_limits.h"
#include "kiv_types.h"
#include "core/send/transport.h"

// A disk number may be missing this many times in a row before the disk scan ends.
constexpr int kPhysicalDriveMissBudget = 128;

struct PdAddress {
  u32 handle;
  u32 PortNumber;
  u32 pathId;
  u32 targetId;
  u32 lun;
  u32 valid;  // 1 when IOCTL_SCSI_GET_ADDRESS answered
};

extern u32 g_handle_table[kMaxOsHandles];  // ports first, then disks from g_pd_start on
extern u32 g_port_table[kMaxOsHandles];    // port number of each port entry
extern int g_handle_size;
extern int g_pd_start;
extern int g_pd_count;
extern PdAddress* g_PD_addr_list;
extern u8 g_scan_physical_drives;

void scanAllHandles();
void CloseAllDevices();
void closeDeviceHandle(u32 handle);
// Closes a device or file handle when it goes out of scope; an invalid one is left alone.
struct HandleCloser {
  u32 handle;
  ~HandleCloser() {
    if (handle != 0xFFFFFFFFu) closeDeviceHandle(handle);
  }
};
void buildPDAddrList();
// Forgets the disk address list and the disk counts (end of a discovery pass).
void releasePDAddrList();
// Moves a device claimed by the OS to its PhysicalDrive handle when a disk
// entry has its address; otherwise leaves dh unchanged.
void findPD(DeviceHandle* dh, u32 port);
// The port address of an OS device of this scan, "\\.\scsiN:P:T:L" (a
// PhysicalDrive by the address the disk list holds for it); false when the
// handle is none of the scan's.
bool osDeviceAddress(const DeviceHandle& dh, char* out, size_t size);
