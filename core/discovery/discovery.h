// The discovery pass: walks every SCSI device the host reaches, hands each
// enclosure services device to its model row and records each disk in
// g_diskDev; then marks what it did not see as lost, binds disks to the
// enclosures' slots and rebuilds the SAS topology roots.
#pragma once
#include <vector>

#include "core/ops/interposer.h"
#include "kiv_types.h"
#include "core/discovery/registry.h"
#include "core/send/transport.h"

constexpr int kMaxDisks = 1024;
constexpr int kMaxHostPorts = 8;
// The inquiry-data buffer starts at 1024 bytes and doubles on demand up to this.
constexpr int kMaxAdaptBufferLength = 32768;

// One disk: an entry of g_diskDev, or a disk slot of a model's status block.
struct DiskRecord {
  u8 flags;        // g_diskDev: bit 0 found in this pass and not yet bound
  u8 slotBytes[3]; // model disk slots only (slotBytes[1] holds the remove flags)
  u32 revision;    // standard INQUIRY bytes 32..35, in memory order
  u64 lastLba;     // 0 when the capacity is unknown
  u32 blockLength;
  char vendor[9];
  char product[17];
  char serial[33];
  u32 NAA[2];      // the 8 NAA bytes as stored; compared for equality only
  DeviceHandle devHandle;
  InterposerInfo interposer;
};

// A host (HBA) port above a SIM: a root of the SAS topology.
struct HostPort {
  u32 sasAddress[2];
  JbodSim* node;
};

// Flags of updateSCSIDev outside a pass.
constexpr int UPDATE_SCSI_DEV_DISK = 1;
constexpr int UPDATE_SCSI_DEV_FRU_CB_UPDATE = 2;

extern DiskRecord g_diskDev[kMaxDisks];
extern int g_diskDev_count;
extern int s_adapt_buffer_length;
extern HostPort g_host_port[kMaxHostPorts];
extern int g_host_port_count;

// One device that a port lists in its IOCTL_SCSI_GET_INQUIRY_DATA answer.
struct InquiryEntry {
  u8 pathId;
  u8 targetId;
  u8 lun;
  u8 claimed;  // the OS has bound a class driver to it
};
// The entries of every bus chain, in chain order. Only offsets and entries
// inside the len bytes that arrived are followed, at most 1024 per bus.
std::vector<InquiryEntry> decodeInquiryData(const u8* data, u32 len);

int updateSES();
// 1 enclosure handed to its model, 2 disk examined, -1 unusable or skipped, -2 other type.
int updateSCSIDev(DeviceHandle* dh, int flags);
// 0, or -1 (not added) when every host port entry is used.
int addHostPort(void* node, const u32 sasAddress[2]);
void clearHostPorts();
void updateTopology();
int setSimRevision(int productIndex, JbodSim* sim, const u8* configurationPage);
void revisionToText(u32 revision, char out[5]);
int getPhysicalDriveNaa(int n, u32 naa[2]);

// Binding of found disks to the enclosures' disk slots.
int matchDiskHandlesDefault(JbodRecord* jbod);
int matchDiskToJbod(JbodRecord* jbod, DiskRecord* entry);
int matchDiskToJbods(DiskRecord* entry);
void matchAllDisks();
