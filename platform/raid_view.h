// What a device backend shows of RAID controllers: the Adaptec adapters with
// the devices behind them, and the MegaRAID controllers that StoreLib
// reaches. The Adaptec SDK stand-in (arcsdk/) and the StoreLib host table
// answer from it. A backend without controllers offers no view.
#pragma once
#include <string>
#include <vector>

#include "kiv_types.h"
#include "storelib_host.h"

namespace kiv::platform {

// Where an Adaptec device sits: adapter, channel and device number.
struct RaidAddress {
  u32 adapter = 0;
  u32 channel = 0;
  u32 device = 0;
  auto operator<=>(const RaidAddress&) const = default;
};

struct AdaptecAdapterIds {
  u16 vendor = 0, device = 0, subVendor = 0, subDevice = 0;
};

struct AdaptecDevice {
  RaidAddress address;
  bool enclosure = false;  // an enclosure services device; else a hard drive
};

struct RaidEvent {
  u32 type = 0, subtype = 0, subtypeCode = 0;
  u32 logicalDrive = 0;
  std::string text;
};

// The result of one command behind a controller.
struct RaidOutcome {
  bool delivered = true;  // false: the controller rejected the request
  int apiCode = 0;        // why, when not delivered
  u8 status = 0;          // SCSI status
  u32 transferred = 0;
  std::vector<u8> sense;
};

// Adaptec results: 0 success, -4 IOCTL error, -5 API error, -6 busy.
constexpr int kAdaptecOk = 0, kAdaptecIoctlError = -4, kAdaptecApiError = -5, kAdaptecBusy = -6;

class RaidView {
 public:
  virtual ~RaidView() = default;

  // Adaptec storage SDK side.
  virtual int adaptecReadConfig() = 0;
  virtual bool adaptecHasSystem() = 0;
  virtual int adaptecControllerCount(u32& count) = 0;
  virtual std::vector<AdaptecAdapterIds> adaptecAdapters() = 0;
  virtual std::vector<AdaptecDevice> adaptecDevices() = 0;
  virtual int adaptecRescan(u32 adapter) = 0;
  // The adapter's queued events, handed over once.
  virtual int adaptecEvents(u32 adapter, std::vector<RaidEvent>& events, int& apiCode) = 0;
  virtual bool adaptecEventBufferAvailable() = 0;
  // direction: SCSI_IOCTL_DATA_* (0 out, 1 in, 2 none).
  virtual RaidOutcome adaptecPassThrough(const RaidAddress& address, const u8* cdb, u8 cdbLen,
                                         u8 direction, u8* data, u32 dataLen) = 0;

  // MegaRAID StoreLib side: 0 success, else the library's failure code.
  virtual int mrVersion(std::string& major, std::string& minor) = 0;
  virtual int mrInitialise(u16& controllers) = 0;
  virtual int mrControllerInfo(u32 ctrl, std::string& product, std::vector<KivMrComponent>& components) = 0;
  virtual int mrDeviceList(u32 ctrl, std::vector<KivMrDevice>& devices, u32& claimed) = 0;
  virtual int mrPassThrough(KivMrPassThrough& command) = 0;
  virtual int mrUninitialise() = 0;
};

// The host table that binds a StoreLib stand-in to the active backend's view.
const KivStoreLibHost* storeLibHost();

}  // namespace kiv::platform
