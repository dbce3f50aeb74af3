// One device-backend interface beneath the Win32 storage calls. A backend
// opens named OS objects ("\\.\scsi%d:" ports, "\\.\PhysicalDrive%d" disks)
// and answers the control requests the core makes on them; the Win32 layer
// (win32.cpp) owns the handle table and the Windows structure layouts.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "kiv_types.h"
#include "win32.h"

namespace kiv::platform {

// One pass-through request as the driver sees it.
struct ScsiCommand {
  u8 pathId = 0;
  u8 targetId = 0;
  u8 lun = 0;
  const u8* cdb = nullptr;
  u8 cdbLen = 0;
  u8 direction = SCSI_IOCTL_DATA_UNSPECIFIED;  // SCSI_IOCTL_DATA_*
  u8* data = nullptr;                           // data phase buffer, either direction
  u32 dataLen = 0;
  u32 timeoutSeconds = 0;
};

// What the device answered.
struct ScsiOutcome {
  u8 status = 0;       // SCSI status byte
  u32 transferred = 0; // bytes actually moved in the data phase
  u8 sense[24] = {};
  u8 senseLen = 0;
};

// One logical unit behind a port, as IOCTL_SCSI_GET_INQUIRY_DATA lists it.
struct PortDevice {
  u8 pathId = 0;
  u8 targetId = 0;
  u8 lun = 0;
  bool claimed = false;  // bound to an OS class driver (reachable as a PhysicalDrive)
  std::vector<u8> inquiry;
};

// An opened OS object. Every request returns false with a Win32 error code
// when the driver refuses it.
class DeviceObject {
 public:
  virtual ~DeviceObject() = default;
  virtual bool passThrough(const ScsiCommand& cmd, ScsiOutcome& out, DWORD& error) = 0;
  virtual bool capabilities(IO_SCSI_CAPABILITIES& caps, DWORD& error) = 0;
  virtual bool inquiryData(std::vector<PortDevice>& devices, DWORD& error) = 0;
  virtual bool address(SCSI_ADDRESS& addr, DWORD& error) = 0;
};

// Time as the platform sees it. Under the emulator it is virtual: sleeping
// advances it at once. Each sleep moves it on by at least the time asked for,
// so a wait measured on it ends.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual u64 nowMs() = 0;
  virtual void sleepMs(u32 ms) = 0;
};

class RaidView;

class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;
  // The RAID controllers this backend reaches; null when it reaches none.
  virtual RaidView* raidView() { return nullptr; }
  // Opens a named object; null with a Win32 error when it does not exist.
  virtual std::unique_ptr<DeviceObject> open(const std::string& path, DWORD& error) = 0;
  // Asks the OS to re-enumerate its devices.
  virtual bool reenumerate(DWORD& error) = 0;
  virtual Clock& clock() = 0;
  virtual std::string name() const = 0;
  // The file the backend keeps its own state in between processes; "" when
  // it keeps none (real hardware).
  virtual std::string stateFile() const { return ""; }
};

// The backend every Win32 call goes to. Chosen on first use: the emulator
// when KIV_RIG names a rig file (and a factory is registered), else Linux
// SCSI generic.
DeviceBackend& backend();
// Replaces the current backend (tests); the handle table is emptied.
void setBackend(std::unique_ptr<DeviceBackend> next);

// A program whose emulator cannot start (the rig file KIV_RIG names is
// missing or bad, or its state has no place) ends with this status after a
// message on standard error.
constexpr int EXIT_EMULATOR_FAILED = 20;
// Ends the program so: `when` is what the emulator cannot do ("start", "go
// on"), `error` what failed, shown whole on one line (shownWhole). It ends
// at once, from any thread, running no exit handler or destructor, as the
// emulator may be in the middle of a command.
[[noreturn]] void emulatorFailed(const char* when, const std::string& error);
using EmulatorFactory = std::unique_ptr<DeviceBackend> (*)(const std::string& rigPath,
                                                           std::string& error);
void registerEmulatorFactory(EmulatorFactory factory);

std::unique_ptr<DeviceBackend> makeSgBackend();
std::unique_ptr<Clock> makeRealClock();

// Parses "\\.\scsi%d:" and "\\.\PhysicalDrive%d"; -1 when the name is not of that form.
int parsePortName(const std::string& path);
int parsePhysicalDriveName(const std::string& path);

}  // namespace kiv::platform
