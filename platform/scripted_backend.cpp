/*
 * Provides a scripted device backend for tests: add registers a shared ScriptedDevice under a
 * path, and open hands out a DeviceObject bound to it and counts the opens. Each pass-through is
 * logged, then answered from the device's queue of answers, with a fixed fallback once the queue
 * is empty. Capability, inquiry and address queries answer from flags and data set on the device.
 */
#include "scripted_backend.h"

#include <algorithm>
#include <cstring>

namespace kiv::platform {
namespace {

class ScriptedObject : public DeviceObject {
 public:
  explicit ScriptedObject(std::shared_ptr<ScriptedDevice> dev) : dev_(std::move(dev)) {}

  bool passThrough(const ScsiCommand& cmd, ScsiOutcome& out, DWORD& error) override {
    ScriptedRequest rec{cmd.pathId, cmd.targetId, cmd.lun,
                        std::vector<u8>(cmd.cdb, cmd.cdb + cmd.cdbLen), cmd.direction, cmd.dataLen, {}};
    if (cmd.direction == SCSI_IOCTL_DATA_OUT && cmd.data)
      rec.dataOut.assign(cmd.data, cmd.data + cmd.dataLen);
    dev_->log.push_back(std::move(rec));

    // With the queue empty, the fallback is copied and used again for every later command.
    ScriptedAnswer a = dev_->fallback;
    if (!dev_->answers.empty()) {
      a = std::move(dev_->answers.front());
      dev_->answers.pop_front();
    }
    // A failed ioctl sets only error; out and the caller's data buffer are untouched.
    if (!a.ioctlOk) {
      error = a.error;
      return false;
    }
    out.status = a.status;
    u32 moved = 0;
    // Data-out counts the whole buffer as moved. For data-in, the copy is capped at the buffer:
    // dataLen 36 with 96 scripted bytes copies 36.
    if (cmd.direction == SCSI_IOCTL_DATA_OUT) {
      moved = cmd.dataLen;
    } else if (cmd.data) {
      moved = std::min<u32>(cmd.dataLen, static_cast<u32>(a.data.size()));
      if (moved) std::memcpy(cmd.data, a.data.data(), moved);
    }
    // An explicit transferred count overrides the bytes moved, but is clamped to dataLen.
    out.transferred = a.transferred ? std::min(*a.transferred, cmd.dataLen) : moved;
    // Sense bytes beyond the size of out.sense are dropped.
    out.senseLen = static_cast<u8>(std::min(a.sense.size(), sizeof out.sense));
    if (out.senseLen) std::memcpy(out.sense, a.sense.data(), out.senseLen);
    return true;
  }
  bool capabilities(IO_SCSI_CAPABILITIES&, DWORD& error) override {
    // error is filled whether or not capabilitiesOk holds.
    error = ERROR_NOT_SUPPORTED;
    return dev_->capabilitiesOk;
  }
  bool inquiryData(std::vector<PortDevice>& devices, DWORD& error) override {
    if (!dev_->isPort) {
      error = ERROR_NOT_SUPPORTED;
      return false;
    }
    devices = dev_->portDevices;
    return true;
  }
  bool address(SCSI_ADDRESS& addr, DWORD& error) override {
    error = ERROR_NOT_SUPPORTED;
    addr = dev_->address;
    return dev_->addressOk;
  }

 private:
  std::shared_ptr<ScriptedDevice> dev_;
};

}  // namespace

std::shared_ptr<ScriptedDevice> ScriptedBackend::add(const std::string& path) {
  // Adding the same path again returns the existing device, keeping its script, log and open
  // count.
  auto& slot = devices_[path];
  if (!slot) slot = std::make_shared<ScriptedDevice>();
  return slot;
}

std::unique_ptr<DeviceObject> ScriptedBackend::open(const std::string& path, DWORD& error) {
  auto it = devices_.find(path);
  if (it == devices_.end()) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  ++it->second->opens;
  return std::make_unique<ScriptedObject>(it->second);
}

}  // namespace kiv::platform
