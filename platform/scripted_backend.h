// A backend for unit tests: named objects answer from queues of scripted
// answers and record every request. Time is a counter that sleeping advances.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "device_backend.h"

namespace kiv::platform {

struct ScriptedAnswer {
  bool ioctlOk = true;             // false: DeviceIoControl fails with `error`
  DWORD error = ERROR_IO_DEVICE;
  u8 status = 0;                   // SCSI status
  std::vector<u8> data;            // data-in bytes (copied up to the buffer size)
  std::optional<u32> transferred;  // default: bytes copied in, or the whole data-out length
  std::vector<u8> sense;
};

struct ScriptedRequest {
  u8 pathId, targetId, lun;
  std::vector<u8> cdb;
  u8 direction;
  u32 dataLen;
  std::vector<u8> dataOut;  // bytes sent, for direction OUT
};

class ScriptedDevice {
 public:
  std::deque<ScriptedAnswer> answers;  // consumed one per pass-through
  ScriptedAnswer fallback;             // when the queue is empty (GOOD, no data)
  std::vector<ScriptedRequest> log;
  std::vector<PortDevice> portDevices;  // what IOCTL_SCSI_GET_INQUIRY_DATA lists
  bool isPort = false;
  bool capabilitiesOk = true;
  bool addressOk = true;
  SCSI_ADDRESS address{};
  int opens = 0;
};

class FakeClock : public Clock {
 public:
  u64 nowMs() override { return now; }
  void sleepMs(u32 ms) override {
    now += ms;
    slept += ms;
  }
  u64 now = 0;
  u64 slept = 0;
};

class ScriptedBackend : public DeviceBackend {
 public:
  // Adds (or returns) the object answering to `path`.
  std::shared_ptr<ScriptedDevice> add(const std::string& path);
  void remove(const std::string& path) { devices_.erase(path); }

  std::unique_ptr<DeviceObject> open(const std::string& path, DWORD& error) override;
  bool reenumerate(DWORD&) override {
    ++reenumerations;
    return reenumerateOk;
  }
  Clock& clock() override { return clock_; }
  std::string name() const override { return "scripted"; }
  RaidView* raidView() override { return raid; }

  RaidView* raid = nullptr;  // the test's RAID controllers, owned by the test

  FakeClock& fakeClock() { return clock_; }
  int reenumerations = 0;
  bool reenumerateOk = true;

 private:
  std::map<std::string, std::shared_ptr<ScriptedDevice>> devices_;
  FakeClock clock_;
};

}  // namespace kiv::platform
