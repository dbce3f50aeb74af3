// The Adaptec SDK layer: controller detection by PCI ids, the process-wide
// SDK context, adapter events and rescans, the device list whose positions
// are the type-1 handles, and the transport through the SDK.
#include "core/send/adaptec_sdk.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/diag/debug_log.h"
#include "core/send/raid_layers.h"

u8 gIsAdaptecRAIDCard = 0;
u32 g_storlib_handle_array[kMaxRaidHandles];
int g_storlib_handle_count = 0;
int g_jbod_count_storlib = 0;
u8 g_storlib_scanning = 0;
// Null until initStorLibInstance or reinitStorLibInstance runs, and again after
// releaseStorLibInstance; while it is null, the transport and the rescan and event routines do
// nothing.
StorLibInstance* g_storlib_instance = nullptr;
// Filled by scanStorLibHandles; a device's position in this list is its handle for
// storlib_SendCommand, with enclosures first and hard drives after them.
std::vector<Addr2> g_storlib_addr_list;
u32 g_storlib_ses_count = 0;  // the list's enclosure devices; the hard drives follow them
// Created on the first pollStorLibEvents call and kept for later polls, so its event buffer is
// allocated only once.
StorEventCollection* g_storlib_events = nullptr;

namespace {

constexpr u32 kOpen = 0x7FFFFFFF;
constexpr u64 kOpenWide = 0x7FFFFFFFFFFFFFFFull;
// Compared against Ret::getReturn, except in rescanAdapters, which checks busy through
// getRetryNumber.
constexpr int kRetBusy = -6, kRetIoctl = -4, kRetApi = -5;
constexpr int kTries = 3;
constexpr u32 kConfigBufferSize = 65536;
constexpr unsigned long kEventBufferSize = 51200;
constexpr u32 kSenseBufferSize = 32;
constexpr u32 kMaxCdb = 16;
// An event of this type with subtype 0x11 or 0x18 makes pollStorLibEvents return true.
constexpr u32 kRescanEventType = 0x2000;

struct PciMatch {
  bool anyVendor;
  u16 vendor, device;  // or sub-vendor and sub-device when anyVendor
};
// Entries with anyVendor set match on PCI sub-vendor and sub-device, the others on vendor and
// device id.
constexpr PciMatch kSupported[] = {{false, 0x9005, 0x0285}, {false, 0x9005, 0x028C}, {true, 0x0000, 0x4EC0}};

bool supported(const Adapter& a) {
  for (const PciMatch& m : kSupported) {
    if (m.anyVendor ? (a.getPciSubVendor() == m.vendor && a.getPciSubDevice() == m.device)
                    : (a.getPciVendorID() == m.vendor && a.getPciDeviceID() == m.device))
      return true;
  }
  return false;
}

bool isRescanEvent(const StorEvent& e) {
  return e.getType() == kRescanEventType && (e.getSubType() == 0x11 || e.getSubType() == 0x18);
}

Addr adapterAddress(u32 i) { return Addr(i, kOpen, kOpen, kOpen, kOpen, kOpenWide, kOpen, kOpen); }

// Identity of a device address, never 0.
u32 identityOf(const Addr2& a) {
  // Packs the low 8 bits of the adapter id, the low 8 bits of the channel and the low 16 bits of
  // the device id, then adds 1. For example, adapter 1, channel 0 and device 5 give 0x01000006.
  return ((u32(a.getAdapterID()) & 0xFF) << 24 | (u32(a.getChannelID()) & 0xFF) << 16 |
          (u32(a.getDeviceID()) & 0xFFFF)) + 1;
}

}  // namespace

// --- SDK context -------------------------------------------------------------

StorLibInstance::StorLibInstance() : sdk(nullptr), lib(nullptr), controllerCount(0), command(nullptr) {
  sdk = new arcSDK::StorLibSDK;
  lib = sdk->getLibHandle();
  // The SDK may write through the pointer; the buffer freed is the one made here.
  std::unique_ptr<char[]> config(new char[kConfigBufferSize]());
  char* pointer = config.get();
  lib->getSystemConfig(&pointer);
  // Stays 0 until updateControllerCount runs, and rescanning and polling loop only over this
  // count.
  controllerCount = 0;
}

StorLibInstance::~StorLibInstance() {
  delete sdk;
  // The last command is kept after sending, so getLastReadData can hand out its read data.
  delete command;
}

void StorLibInstance::updateControllerCount() {
  unsigned long count = 0;
  lib->getControllerCount(count);
  controllerCount = static_cast<u32>(count);
}

void StorLibInstance::setWriteData(const u8* data, u32 length) {
  // One dataBuffer serves as the write data and as the read data of each command, so write data
  // must be set just before the outgoing command it belongs to.
  dataBuffer.Alloc(length, false);
  if (length != 0 && data != nullptr) std::memcpy(dataBuffer.Ptr(), data, length);
}

Ret StorLibInstance::sendScsiCommand(Addr2 address, Buffer& cdb, int sdkDirection, u32 dataLength) {
  if (sdkDirection == DIRECTION_FROM_DEVICE) dataBuffer.Alloc(dataLength, false);
  // Each send replaces the previous command, and the read data of that command goes with it.
  delete command;
  command = new SCSICommand(cdb, static_cast<EnumDirection>(sdkDirection));
  if (sdkDirection == DIRECTION_FROM_DEVICE) command->setReadData(dataBuffer);
  else if (sdkDirection == DIRECTION_TO_DEVICE) command->setWriteData(dataBuffer);
  Buffer sense(kSenseBufferSize);
  sense.Clear();
  command->setSenseData(sense);

  Ret r = static_cast<StorLibPlugin*>(lib)->scsiPassThruCommand(address, *command);
  if (r.getReturn() == 0) return r;

  debugLog(1, "Send SCSI command via StorLib fail. Return code: %d\ncdb:\n", r.getReturn());
  if (g_debug_level >= 3) command->getScsiCmd().Print(nullptr);
  if (r.getReturn() == kRetApi) {
    std::printf("API error, return code: %d\n", r.getAPIReturn());
    std::fflush(stdout);
  } else if (r.getReturn() == kRetIoctl) {
    debugLog(1, "IOCTL error, IOCTL code: %d\n", r.getIOCTLReturn());
    SenseData sense_data(command->getSenseData());
    debugLog(3, "sense_data.getResponseCode(). 0x%x\n", sense_data.getResponseCode());
    debugLog(3, "sense_data.getASC(): 0x%x\n", sense_data.getASC());
    debugLog(3, "sense_data.getASCQ(): 0x%x\n", sense_data.getASCQ());
    setLastCommandSense(0x02, sense_data.Ptr(), static_cast<u32>(sense_data.getSize()));
    Buffer& sent = command->getScsiCmd();
    // When checkConditionDelivered accepts the sent CDB, the IOCTL failure becomes success, so the
    // caller reads the data and sense that came back anyway; the logs name READ DEFECT (opcodes
    // 0x37 and 0xB7) and ATA PASS-THROUGH as such cases.
    if (checkConditionDelivered(sent.Ptr(), static_cast<u32>(sent.getSize()))) {
      r.setReturn(0);
      if (sent.getByte(0) == 0x37 || sent.getByte(0) == 0xB7)
        debugLog(3, "Return data for READ DEFECT with RECOVERED ERROR sense_key\n");
      else
        debugLog(3, "Return data for ATA PASS-THROUGH with the ATA registers\n");
    }
  }
  return r;
}

Buffer& StorLibInstance::getLastReadData() {
  static Buffer none;
  // An empty static Buffer stands in for read data before any command has been sent.
  return command ? command->getReadData() : none;
}

SenseData::SenseData(Buffer& sense) : Buffer(sense.getSize()) {
  // Copies only when the new buffer got the same nonzero size as the source.
  if (getSize() == sense.getSize() && getSize() != 0) std::memcpy(Ptr(), sense.Ptr(), getSize());
}

// --- Adapter handling ----------------------------------------------------------

bool detectAdaptecRaidCard(bool* unreadable) {
  if (unreadable) *unreadable = false;
  std::unique_ptr<arcSDK::StorLibSDK> sdk(new arcSDK::StorLibSDK);
  StorLib* lib = sdk->getLibHandle();
  if (lib->getSystemConfig().getReturn() != 0) {
    debugLog(1, "Can't get StorLib System Config\n");
    if (unreadable) *unreadable = true;
    return false;
  }
  System* system = lib->getSystem();
  if (system == nullptr) {
    debugLog(3, "Can't detect Adaptec StorLib System\n");
    return false;
  }
  unsigned long controllers = 0;
  if (lib->getControllerCount(controllers).getReturn() != 0) {
    debugLog(1, "Get Adaptec RAID Controller count fail\n");
    if (unreadable) *unreadable = true;
    return false;
  }
  if (controllers == 0) {
    debugLog(3, "Can't Detect Adaptec RAID Controller\n");
    return false;
  }
  debugLog(3, "Adaptec RAID Controller Num: %d\n", static_cast<int>(controllers));
  unsigned long n = system->getNumAdapters();
  // The loop covers the larger of the adapter count and the controller count, skipping indexes
  // with no adapter.
  if (controllers > n) n = controllers;
  if (n == 0) {
    debugLog(3, "Can't detect Adaptec RAID Adapters\n");
    return false;
  }
  bool found = false;
  for (unsigned long i = 0; i < n; ++i) {
    Adapter* adapter = system->getAdapter(i);
    if (adapter == nullptr) {
      debugLog(3, "\tNo adapter at index %d\n", static_cast<int>(i));
      continue;
    }
    debugLog(3, "\tAdapter at index %d: ", static_cast<int>(i));
    debugLog(3, "Vendor ID: 0x%X, ", adapter->getPciVendorID());
    debugLog(3, "Device ID: 0x%X\n", adapter->getPciDeviceID());
    // The loop goes on after a match, so every adapter is logged.
    if (supported(*adapter)) found = true;
  }
  return found;
}

int initStorLibInstance() {
  // A new context is created on every call, while reinitStorLibInstance does nothing when one
  // already exists.
  g_storlib_instance = new StorLibInstance;
  debugLog(3, "Initialize a sm instance\n");
  g_storlib_instance->getStorLib()->getSystemConfig();
  g_storlib_instance->updateControllerCount();
  return 0;
}

void reinitStorLibInstance() {
  if (g_storlib_instance != nullptr) return;
  g_storlib_instance = new StorLibInstance;
  debugLog(3, "Re-Initialize a sm instance\n");
  // A context made again reads the count again, so events and rescans go on.
  g_storlib_instance->getStorLib()->getSystemConfig();
  g_storlib_instance->updateControllerCount();
}

bool refreshStorLibConfig() {
  reinitStorLibInstance();
  // The configuration is read again even on a context reinitStorLibInstance has just made; a
  // failure prints a warning to stdout and returns false.
  Ret r = g_storlib_instance->getStorLib()->getSystemConfig();
  if (r.getReturn() != 0) {
    std::printf("Warnning: getSystemConfig() fail.\n");
    std::printf("Return code: %d\n", r.getReturn());
    std::fflush(stdout);
    return false;
  }
  return true;
}

void releaseStorLibInstance() {
  debugLog(3, "Release sm instance\n");
  delete g_storlib_instance;
  g_storlib_instance = nullptr;
}

// Adapters are counted at the last updateControllerCount. A busy adapter is rescanned up to three
// times, and any other failure abandons that adapter and moves on to the next.
void rescanAdapters() {
  if (g_storlib_instance == nullptr) return;
  u32 count = g_storlib_instance->getControllerCount();
  debugLog(3, "Adapter count: %d\n", count);
  auto* plugin = static_cast<StorLibPlugin*>(g_storlib_instance->getStorLib());
  for (u32 i = 0; i < count; ++i) {
    Addr address = adapterAddress(i);
    debugLog(3, "Rescan Adapter %d...\n", i);
    for (int attempt = 1; attempt <= kTries; ++attempt) {
      Ret r = plugin->syncRescan(address);
      if (r.getReturn() == 0) break;
      if (r.getRetryNumber() == kRetBusy) {
        debugLog(1, "Adapter %d is busy, try to rescan again (%d)\n", i, attempt);
        continue;
      }
      debugLog(1, "Rescan Adapter %d Fail\n", i);
      debugLog(1, "\tReturn code: %d\n", r.getReturn());
      break;
    }
  }
}

bool pollStorLibEvents() {
  if (g_storlib_instance == nullptr) return false;
  if (g_storlib_events == nullptr) g_storlib_events = new StorEventCollection(0, 8, 0);
  auto* plugin = static_cast<StorLibPlugin*>(g_storlib_instance->getStorLib());
  u32 count = g_storlib_instance->getControllerCount();
  for (u32 i = 0; i < count; ++i) {
    // Every address field is open except the adapter id, which is set to i.
    Addr address = adapterAddress(kOpen);
    address.setAdapterID(i);
    if (g_storlib_events->Size() == 0) {
      try {
        g_storlib_events->Alloc(kEventBufferSize);
      } catch (const DynamicBufferException&) {
        debugLog(1, "Allocate Event Buffer fail.\n");
        return false;
      }
      debugLog(3, "Allocate Event Buffer Successfully.\n");
    }
    Ret r = plugin->getEvents(address, *g_storlib_events);
    if (r.getReturn() != 0) {
      debugLog(1, "Could not get StorEventCollection events.   status: %d\n", r.getReturn());
      if (r.getReturn() == kRetApi) debugLog(1, "\t API error: %d\n", r.getAPIReturn());
      // An adapter whose events cannot be read is skipped, and the polling goes on with the next.
      continue;
    }
    long n = g_storlib_events->NumEvents();
    debugLog(3, "Number of event entries: %d\n", static_cast<int>(n));
    for (long j = 0; j < n; ++j) {
      StorEvent* e = g_storlib_events->Obj_P(j);
      if (e == nullptr) continue;
      debugLog(3, "Event: 0x%X type: 0x%X\tStype: 0x%X StypeCode: 0x%X Adp: %d LgD: %d\n",
               static_cast<unsigned>(j), static_cast<unsigned>(e->getType()), static_cast<unsigned>(e->getSubType()),
               static_cast<unsigned>(e->getSubTypeCode()), static_cast<int>(e->getAddr().getAdapterID()),
               static_cast<int>(e->getAddr().getLogicalDriveID()));
      debugLog(3, "str: %s\n", e->getText());
      // The first rescan event returns at once, leaving the rest of this adapter's events and the
      // later adapters unread in this call.
      if (isRescanEvent(*e)) return true;
    }
  }
  return false;
}

int scanStorLibHandles(u32* handles, u32 capacity) {
  // The list is cleared first, so any early return leaves it empty and every earlier handle
  // invalid.
  g_storlib_addr_list.clear();
  g_storlib_ses_count = 0;
  if (g_storlib_instance == nullptr || g_storlib_instance->getSystem() == nullptr) return 0;
  std::unique_ptr<FilterCollection> filter(new FilterCollection(g_storlib_instance->getSystem()));
  filter->apply("SES2EnclosureDevice", true);
  u32 ses = static_cast<u32>(filter->size());
  debugLog(3, "SES2EnclosureDevice numbers: %d\n", ses);
  if (capacity < ses) {
    debugLog(1, "g_handle_array is too small to contain all ses devices\n");
    return 0;
  }
  // Handles are list positions. With 2 enclosures and 3 drives, handles 0 and 1 are enclosures, 2
  // to 4 are drives, and the result is 5.
  for (u32 k = 0; k < ses; ++k) {
    handles[k] = k;
    g_storlib_addr_list.push_back(filter->elementAt(static_cast<int>(k))->getAddr2());
  }
  g_storlib_ses_count = ses;
  // The same filter is reset and reused for the hard drives.
  filter->resetFilters();
  filter->apply("HardDrive", true);
  u32 drives = static_cast<u32>(filter->size());
  debugLog(3, "HardDrive numbers: %d\n", drives);
  // The capacity check above keeps capacity - ses from wrapping.
  if (capacity - ses < drives) {
    debugLog(1, "g_handle_array is too small to contain all ses and hd devices\n");
    return 0;
  }
  for (u32 m = 0; m < drives; ++m) {
    handles[ses + m] = ses + m;
    g_storlib_addr_list.push_back(filter->elementAt(static_cast<int>(m))->getAddr2());
  }
  return static_cast<int>(ses + drives);
}

u32 storlib_deviceIdentity(u32 index) {
  return index < g_storlib_addr_list.size() ? identityOf(g_storlib_addr_list[index]) : 0;
}

// True only for positions after the enclosures, which are the hard drives.
bool storlib_listedAsDisk(u32 index) { return index >= g_storlib_ses_count && index < g_storlib_addr_list.size(); }

bool storlib_handleCurrent(const DeviceHandle& dh) {
  // A handle is current only when its recorded identity is nonzero and equals the identity now at
  // its list position, so a rescan that moves devices makes older handles fail.
  if (dh.raidDevice != 0 && dh.raidDevice == storlib_deviceIdentity(dh.handle)) return true;
  debugLog(1, "Adaptec handle %d no longer names its device\n", dh.handle);
  return false;
}

// --- Transport -------------------------------------------------------------------

int storlib_SendCommand(u32 index, u32, u32, u32, u32, u32 direction, const u8* cdb, u32 cdbLen,
                        void* outData, u32 outLen, void* inData, u32* inLen) {
  // The last sense is cleared before anything else, so sense left by an earlier command never
  // passes for this one's, even when this call returns early.
  setLastCommandSense(0, nullptr, 0);
  int sdkDirection = 0;
  u32 dataLength = 0;
  switch (direction) {
    case DIRECTION_OUT:
      sdkDirection = DIRECTION_TO_DEVICE;
      dataLength = outLen;
      break;
    case DIRECTION_IN:
      sdkDirection = DIRECTION_FROM_DEVICE;
      dataLength = inLen ? *inLen : 0;
      break;
    case DIRECTION_NONE:
      sdkDirection = DIRECTION_NO_DATA;
      break;
    default:
      debugLog(1, "storlib_SendCommand: no direction is specified\n");
      return SEND_FAILED;
  }
  // CDBs of 1 to 16 bytes are accepted.
  if (cdb == nullptr || cdbLen == 0 || cdbLen > kMaxCdb) {
    debugLog(1, "CDB length %u is not supported\n", cdbLen);
    return SEND_FAILED;
  }
  if (g_storlib_instance == nullptr) {
    debugLog(1, "The Adaptec SDK is released, command not sent\n");
    return SEND_FAILED;
  }
  if (index >= g_storlib_addr_list.size()) {
    debugLog(1, "Adaptec device %u is not in the device list\n", index);
    return SEND_FAILED;
  }
  // The write data is copied once into the shared buffer, and every retry below sends that same
  // copy.
  if (direction == DIRECTION_OUT) g_storlib_instance->setWriteData(static_cast<const u8*>(outData), outLen);
  Addr2 address = g_storlib_addr_list[index];
  Buffer cdbBuffer(cdbLen, const_cast<u8*>(cdb));
  Ret r;
  // Only a busy result is retried, for at most three sends in all.
  for (int send = 1; send <= kTries; ++send) {
    r = g_storlib_instance->sendScsiCommand(address, cdbBuffer, sdkDirection, dataLength);
    if (r.getReturn() != kRetBusy) break;
    debugLog(3, "Device busy, send command again. Retry: %d\n", send);
  }
  if (r.getReturn() != 0) return SEND_FAILED;
  if (direction == DIRECTION_IN && inLen != nullptr && inData != nullptr) {
    Buffer& read = g_storlib_instance->getLastReadData();
    // The smaller of the caller's length and the data returned is copied, and *inLen is left as
    // the caller set it.
    u32 n = *inLen < read.getSize() ? *inLen : static_cast<u32>(read.getSize());
    if (n != 0) std::memcpy(inData, read.Ptr(), n);
  }
  return SEND_OK;
}
