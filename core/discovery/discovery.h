// The discovery pass: walks every SCSI device the host reaches, hands each
// enclosure services device to its model row and records each disk in
// g_diskDev; then marks what it did not see as lost, binds disks to the
// enclosures' slots and rebuilds the SAS topology roots.
#pragma once
#include <vector>

#include "core/ops/interposer.h"
#include "kiv_types.h"
#include "core/discovery/jbod_limits.h"
#include "core/discovery/registry.h"
#include "core/send/transport.h"

// The inquiry-data buffer starts at 1024 bytes and doubles on demand up to
// this, room for kMaxPortUnits units on one port.
constexpr int kMaxAdaptBufferLength = 131072;
// A port's chain of units on one bus longer than this is taken as broken.
constexpr int kMaxInquiryChain = kMaxPortUnits;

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
  // Which of the disk's own values the pass that recorded it read whole
  // (DISK_READ_*): a value whose command failed or came cut short of the
  // length its own answer names keeps its field as it is (a capacity of 0
  // still means "not set") and its bit clear. Zero in a new entry and in
  // a fresh disk slot; copied with the identity when a slot is bound.
  u8 readWhole;
};

// Bits of DiskRecord::readWhole.
constexpr u8 DISK_READ_CAPACITY = 0x01;  // READ CAPACITY: lastLba, blockLength
constexpr u8 DISK_READ_IDENTITY = 0x02;  // standard INQUIRY: vendor, product, revision
constexpr u8 DISK_READ_SERIAL = 0x04;    // VPD page 0x80: serial
constexpr u8 DISK_READ_ALL = DISK_READ_CAPACITY | DISK_READ_IDENTITY | DISK_READ_SERIAL;

// A host (HBA) port above a SIM: a root of the SAS topology.
struct HostPort {
  u32 sasAddress[2];
  JbodSim* node;
};

// Flags of updateSCSIDev outside a pass.
constexpr int UPDATE_SCSI_DEV_DISK = 1;
constexpr int UPDATE_SCSI_DEV_FRU_CB_UPDATE = 2;
// updateSCSIDev's result for a device it could not identify: its INQUIRY
// failed, or an enclosure services device's configuration or String In page
// failed or came short.
constexpr int UPDATE_SCSI_DEV_UNIDENTIFIED = -3;

// The commands that identify a device (INQUIRY, the configuration page, the
// String In page) are sent again, after a pause on the platform clock, while
// they fail in a way that passes: busy, unit attention, or a failed OS
// transport (a bus reset). Each attempt is a whole SendDeviceCommand.
constexpr int kIdentifyAttempts = 3;
constexpr u32 kIdentifyPauseMs = 250;
// A command builder of the form of inquiryCommand and rcvDiagCommand.
using PageCommand = int (*)(DeviceHandle* dh, u8 page, u8* buf, u32* alloc);
// Sends an identifying command with those retries; the last attempt's result.
int sendIdentifying(PageCommand send, DeviceHandle* dh, u8 page, u8* buf, u32* alloc);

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
  u8 peripheralType;  // byte 0 bits 4..0 of the inquiry data the port keeps; kTypeNotListed without
};
// The peripheral type of an entry whose port kept no inquiry data.
constexpr u8 kTypeNotListed = 0xFF;
// Peripheral types (standard INQUIRY byte 0 bits 4..0) discovery tells apart.
constexpr u8 kDeviceTypeDisk = 0x00;
constexpr u8 kDeviceTypeSes = 0x0D;
// The entries of every bus chain, in chain order. Only offsets and entries
// inside the len bytes that arrived are followed, at most kMaxInquiryChain
// per bus.
std::vector<InquiryEntry> decodeInquiryData(const u8* data, u32 len);

int updateSES();
// 1 enclosure handed to its model, 2 disk examined, -1 unusable or skipped,
// -2 other type, UPDATE_SCSI_DEV_UNIDENTIFIED. In a pass (flags 0) a device
// that could not be identified is noted (below).
int updateSCSIDev(DeviceHandle* dh, int flags);
// updateSCSIDev for a device its port or controller lists with that
// peripheral type (kTypeNotListed when unknown): in a pass, a device that
// cannot be identified is noted as one that could be an enclosure's SIM
// unless the list gives it another type than enclosure services.
int updateListedDevice(DeviceHandle* dh, int flags, u8 listedType);

// The devices that a pass listed but could not identify, since the enclosure
// list was last cleared. A device left out moves every enclosure found after
// it to a lower JBOD number, so while any is noted the numbers may name other
// enclosures than they do when every path answers. Each is named by its
// address ("\\.\scsi0:0:8:0"); at most kMaxUnidentifiedNamed are named.
constexpr int kMaxUnidentifiedNamed = 8;
int unidentifiedDeviceCount();
const char* unidentifiedDeviceName(int i);
void clearUnidentifiedDevices();
// Whether a noted device could be (or could hold) an enclosure's SIM: a
// port, adapter or controller whose device list could not be read, or a
// device not known to be anything else. A device that its port lists with a
// peripheral type other than enclosure services (a disk whose commands all
// fail) never is. Counted whether or not the device is among those named.
bool unidentifiedMayHoldSims();
// Notes a RAID adapter or controller whose configuration or device list
// could not be read: the SIMs behind it may be missing from the pass. It is
// named among the devices, as an adapter.
void noteUnreadableAdapter(const char* name);
bool unidentifiedIsAdapter(int i);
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
