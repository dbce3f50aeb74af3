// Linux SCSI generic backend: real hardware through sysfs and SG_IO.
//   "\\.\scsi%d:"        the Nth SCSI host (hosts sorted by number, no gaps);
//                        its logical units come from sysfs, claimed when a
//                        block driver is bound to them.
//   "\\.\PhysicalDrive%d" the Nth claimed direct-access device, reached
//                        through its sg node.
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "device_backend.h"

namespace kiv::platform {
namespace {

namespace fs = std::filesystem;

const char* kScsiDevices = "/sys/class/scsi_device";
const char* kScsiHosts = "/sys/class/scsi_host";

struct Hctl {
  int host = 0, channel = 0, target = 0, lun = 0;
  auto key() const { return std::tie(host, channel, target, lun); }
  bool operator<(const Hctl& o) const { return key() < o.key(); }
};

struct SysDevice {
  Hctl addr;
  std::string sgNode;  // "/dev/sgN", empty without the sg driver
  int type = -1;
  bool claimed = false;
  std::vector<u8> inquiry;
};

bool parseHctl(const std::string& s, Hctl& out) {
  return std::sscanf(s.c_str(), "%d:%d:%d:%d", &out.host, &out.channel, &out.target, &out.lun) == 4;
}

std::vector<u8> readBinary(const fs::path& p, size_t max) {
  std::ifstream in(p, std::ios::binary);
  std::vector<u8> data(max);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(max));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

std::vector<int> listHosts() {
  std::vector<int> hosts;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(kScsiHosts, ec)) {
    int n;
    if (std::sscanf(e.path().filename().c_str(), "host%d", &n) == 1) hosts.push_back(n);
  }
  std::sort(hosts.begin(), hosts.end());
  return hosts;
}

std::vector<SysDevice> listDevices() {
  std::vector<SysDevice> devices;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(kScsiDevices, ec)) {
    SysDevice d;
    if (!parseHctl(e.path().filename().string(), d.addr)) continue;
    fs::path dev = e.path() / "device";
    auto typeText = readBinary(dev / "type", 16);
    d.type = typeText.empty() ? -1 : std::atoi(std::string(typeText.begin(), typeText.end()).c_str());
    d.claimed = fs::exists(dev / "block", ec);
    for (auto& sg : fs::directory_iterator(dev / "scsi_generic", ec)) {
      d.sgNode = "/dev/" + sg.path().filename().string();
      break;
    }
    d.inquiry = readBinary(dev / "inquiry", 96);
    devices.push_back(std::move(d));
  }
  std::sort(devices.begin(), devices.end(),
            [](const SysDevice& a, const SysDevice& b) { return a.addr < b.addr; });
  return devices;
}

bool sgPassThrough(const std::string& node, const ScsiCommand& cmd, ScsiOutcome& out,
                   DWORD& error) {
  if (node.empty()) {
    error = ERROR_NOT_SUPPORTED;
    return false;
  }
  int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    return false;
  }
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.cmd_len = cmd.cdbLen;
  io.cmdp = const_cast<u8*>(cmd.cdb);
  io.mx_sb_len = sizeof out.sense;
  io.sbp = out.sense;
  io.dxfer_len = cmd.dataLen;
  io.dxferp = cmd.data;
  io.dxfer_direction = cmd.dataLen == 0                          ? SG_DXFER_NONE
                       : cmd.direction == SCSI_IOCTL_DATA_OUT ? SG_DXFER_TO_DEV
                       : cmd.direction == SCSI_IOCTL_DATA_IN  ? SG_DXFER_FROM_DEV
                                                              : SG_DXFER_NONE;
  if (io.dxfer_direction == SG_DXFER_NONE) {
    io.dxfer_len = 0;
    io.dxferp = nullptr;
  }
  io.timeout = cmd.timeoutSeconds * 1000u;
  int rc;
  do rc = ::ioctl(fd, SG_IO, &io);
  while (rc < 0 && errno == EINTR);
  int saved = errno;
  ::close(fd);
  if (rc < 0) {
    error = saved == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_IO_DEVICE;
    return false;
  }
  // A host adapter or driver failure (time-out, reset, no connect) means the
  // request did not complete: the pass-through itself fails.
  if (io.host_status != 0 || (io.driver_status & 0x0F) == 0x06 /* DRIVER_TIMEOUT */) {
    error = ERROR_IO_DEVICE;
    return false;
  }
  out.status = io.status;
  int resid = std::clamp(io.resid, 0, static_cast<int>(io.dxfer_len));
  out.transferred = io.dxfer_len - static_cast<u32>(resid);
  out.senseLen = io.sb_len_wr;
  return true;
}

class SgPort : public DeviceObject {
 public:
  SgPort(int portNumber, int host) : port_(portNumber), host_(host) {}

  bool passThrough(const ScsiCommand& cmd, ScsiOutcome& out, DWORD& error) override {
    for (const auto& d : listDevices())
      if (d.addr.host == host_ && d.addr.channel == cmd.pathId && d.addr.target == cmd.targetId &&
          d.addr.lun == cmd.lun)
        return sgPassThrough(d.sgNode, cmd, out, error);
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  bool capabilities(IO_SCSI_CAPABILITIES& caps, DWORD&) override {
    caps.MaximumTransferLength = 1u << 20;
    return true;
  }
  bool inquiryData(std::vector<PortDevice>& devices, DWORD&) override {
    for (const auto& d : listDevices()) {
      if (d.addr.host != host_ || d.addr.channel > 255 || d.addr.target > 255 || d.addr.lun > 255)
        continue;
      PortDevice p;
      p.pathId = static_cast<u8>(d.addr.channel);
      p.targetId = static_cast<u8>(d.addr.target);
      p.lun = static_cast<u8>(d.addr.lun);
      p.claimed = d.claimed;
      p.inquiry = d.inquiry;
      devices.push_back(std::move(p));
    }
    return true;
  }
  bool address(SCSI_ADDRESS& addr, DWORD&) override {
    addr.PortNumber = static_cast<u8>(port_);
    return true;
  }

 private:
  int port_, host_;
};

class SgDisk : public DeviceObject {
 public:
  SgDisk(SysDevice dev, int portNumber) : dev_(std::move(dev)), port_(portNumber) {}

  bool passThrough(const ScsiCommand& cmd, ScsiOutcome& out, DWORD& error) override {
    return sgPassThrough(dev_.sgNode, cmd, out, error);
  }
  bool capabilities(IO_SCSI_CAPABILITIES& caps, DWORD&) override {
    caps.MaximumTransferLength = 1u << 20;
    return true;
  }
  bool inquiryData(std::vector<PortDevice>&, DWORD& error) override {
    error = ERROR_NOT_SUPPORTED;
    return false;
  }
  bool address(SCSI_ADDRESS& addr, DWORD&) override {
    addr.PortNumber = static_cast<u8>(port_);
    addr.PathId = static_cast<u8>(dev_.addr.channel);
    addr.TargetId = static_cast<u8>(dev_.addr.target);
    addr.Lun = static_cast<u8>(dev_.addr.lun);
    return true;
  }

 private:
  SysDevice dev_;
  int port_;
};

class SgBackend : public DeviceBackend {
 public:
  SgBackend() : clock_(makeRealClock()) {}

  std::unique_ptr<DeviceObject> open(const std::string& path, DWORD& error) override {
    auto hosts = listHosts();
    if (int n = parsePortName(path); n >= 0) {
      if (static_cast<size_t>(n) >= hosts.size()) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
      }
      return std::make_unique<SgPort>(n, hosts[static_cast<size_t>(n)]);
    }
    if (int n = parsePhysicalDriveName(path); n >= 0) {
      int index = 0;
      for (auto& d : listDevices()) {
        if (!d.claimed || d.type != 0 || d.sgNode.empty()) continue;
        if (index++ != n) continue;
        int port = static_cast<int>(std::find(hosts.begin(), hosts.end(), d.addr.host) - hosts.begin());
        return std::make_unique<SgDisk>(std::move(d), port);
      }
    }
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }

  bool reenumerate(DWORD& error) override {
    bool any = false;
    for (int h : listHosts()) {
      std::ofstream scan(std::string(kScsiHosts) + "/host" + std::to_string(h) + "/scan");
      scan << "- - -\n";
      any = any || scan.good();
    }
    if (!any && !listHosts().empty()) error = ERROR_ACCESS_DENIED;
    return any || listHosts().empty();
  }

  Clock& clock() override { return *clock_; }
  std::string name() const override { return "Linux SCSI generic"; }

 private:
  std::unique_ptr<Clock> clock_;
};

}  // namespace

std::unique_ptr<DeviceBackend> makeSgBackend() { return std::make_unique<SgBackend>(); }

}  // namespace kiv::platform
