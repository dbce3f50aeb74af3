// Linux SCSI generic backend: real hardware through sysfs and SG_IO.
#include "sg_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace kiv::platform {
namespace {

constexpr size_t kInquiryBytes = 96;  // what a port lists of each unit's INQUIRY data
constexpr rlim_t kDescriptorLimit = 65536;

class LinuxSgSystem : public SgSystem {
 public:
  // Every unit a program talks to keeps a descriptor open, so a large rig
  // needs more than the usual soft limit of 1024: raise it towards the hard one.
  LinuxSgSystem() {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
    rlim_t want = std::min(lim.rlim_max, kDescriptorLimit);
    if (lim.rlim_cur < want) {
      lim.rlim_cur = want;
      ::setrlimit(RLIMIT_NOFILE, &lim);
    }
  }

  std::vector<std::string> listDir(const std::string& path) override {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return names;
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
  }

  bool exists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }

  std::vector<u8> readFile(const std::string& path, size_t max) override {
    std::vector<u8> data(max);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    size_t got = 0;
    while (got < max) {
      ssize_t n = ::read(fd, data.data() + got, max - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(fd);
    data.resize(got);
    return data;
  }

  bool writeFile(const std::string& path, const std::string& text) override {
    std::ofstream out(path);
    out << text;
    out.flush();
    return out.good();
  }

  int openNode(const std::string& path, int& err) override {
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) err = errno;
    return fd;
  }

  void closeNode(int fd) override { ::close(fd); }

  int sgIo(int fd, sg_io_hdr& io, int& err) override {
    int rc;
    do rc = ::ioctl(fd, SG_IO, &io);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) err = errno;
    return rc;
  }
};

struct Hctl {
  int host = 0, channel = 0, target = 0, lun = 0;
  auto key() const { return std::tie(host, channel, target, lun); }
  bool operator<(const Hctl& o) const { return key() < o.key(); }
};

bool fitsByte(int v) { return v >= 0 && v <= 255; }

bool parseHctl(const std::string& s, Hctl& out) {
  return std::sscanf(s.c_str(), "%d:%d:%d:%d", &out.host, &out.channel, &out.target, &out.lun) == 4;
}

// The sysfs view of the SCSI midlayer: hosts and logical units.
class Sysfs {
 public:
  Sysfs(SgSystem& os, SgRoots roots) : os_(os), roots_(std::move(roots)) {}

  std::vector<int> hosts() {
    std::vector<int> hosts;
    for (const auto& name : os_.listDir(hostDir())) {
      int n;
      if (std::sscanf(name.c_str(), "host%d", &n) == 1) hosts.push_back(n);
    }
    std::sort(hosts.begin(), hosts.end());
    return hosts;
  }

  // Every logical unit's address, sorted; nothing else is read.
  std::vector<Hctl> units() {
    std::vector<Hctl> units;
    for (const auto& name : os_.listDir(roots_.sys + "/class/scsi_device")) {
      Hctl a;
      if (parseHctl(name, a)) units.push_back(a);
    }
    std::sort(units.begin(), units.end());
    return units;
  }

  int type(const Hctl& a) {
    auto text = os_.readFile(deviceDir(a) + "/type", 16);
    return text.empty() ? -1 : std::atoi(std::string(text.begin(), text.end()).c_str());
  }
  bool claimed(const Hctl& a) { return os_.exists(deviceDir(a) + "/block"); }
  // "<dev>/sgN", empty without the sg driver.
  std::string sgNode(const Hctl& a) {
    auto names = os_.listDir(deviceDir(a) + "/scsi_generic");
    return names.empty() ? std::string() : roots_.dev + "/" + names.front();
  }
  std::vector<u8> inquiry(const Hctl& a) { return os_.readFile(deviceDir(a) + "/inquiry", kInquiryBytes); }

  bool requestScan(int host) {
    return os_.writeFile(hostDir() + "/host" + std::to_string(host) + "/scan", "- - -\n");
  }

 private:
  std::string hostDir() const { return roots_.sys + "/class/scsi_host"; }
  std::string deviceDir(const Hctl& a) const {
    char name[64];
    std::snprintf(name, sizeof name, "%d:%d:%d:%d", a.host, a.channel, a.target, a.lun);
    return roots_.sys + "/class/scsi_device/" + name + "/device";
  }

  SgSystem& os_;
  SgRoots roots_;
};

bool isDescriptorShortage(int err) { return err == EMFILE || err == ENFILE; }

// One unit's sg node and its descriptor, opened at the first command.
class SgNode {
 public:
  explicit SgNode(std::string path) : path_(std::move(path)) {}
  SgNode(SgNode&& o) noexcept : path_(std::move(o.path_)), fd_(std::exchange(o.fd_, -1)) {}
  SgNode(const SgNode&) = delete;
  SgNode& operator=(const SgNode&) = delete;

  bool hasNode() const { return !path_.empty(); }
  // The descriptor, opening the node when needed; -1 with errno in `err`.
  int descriptor(SgSystem& os, int& err) {
    if (fd_ < 0) fd_ = os.openNode(path_, err);
    return fd_;
  }
  void close(SgSystem& os) {
    if (fd_ >= 0) os.closeNode(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

DWORD openError(int err) {
  if (err == EACCES || err == EPERM) return ERROR_ACCESS_DENIED;
  if (isDescriptorShortage(err)) return ERROR_TOO_MANY_OPEN_FILES;
  return ERROR_FILE_NOT_FOUND;
}

int sgDirection(const ScsiCommand& cmd) {
  if (cmd.dataLen == 0 || cmd.data == nullptr) return SG_DXFER_NONE;
  if (cmd.direction == SCSI_IOCTL_DATA_OUT) return SG_DXFER_TO_DEV;
  if (cmd.direction == SCSI_IOCTL_DATA_IN) return SG_DXFER_FROM_DEV;
  return SG_DXFER_NONE;
}

// One SG_IO request on an open descriptor.
bool sgPassThrough(SgSystem& os, int fd, const ScsiCommand& cmd, ScsiOutcome& out, DWORD& error) {
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.cmd_len = cmd.cdbLen;
  io.cmdp = const_cast<u8*>(cmd.cdb);
  io.mx_sb_len = sizeof out.sense;
  io.sbp = out.sense;
  io.dxfer_direction = sgDirection(cmd);
  if (io.dxfer_direction != SG_DXFER_NONE) {
    io.dxfer_len = cmd.dataLen;
    io.dxferp = cmd.data;
  }
  io.timeout = cmd.timeoutSeconds * 1000u;
  int err = 0;
  if (os.sgIo(fd, io, err) < 0) {
    error = err == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_IO_DEVICE;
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
  out.senseLen = std::min<u8>(io.sb_len_wr, sizeof out.sense);
  return true;
}

bool fillCapabilities(IO_SCSI_CAPABILITIES& caps) {
  caps.MaximumTransferLength = 1u << 20;
  return true;
}

// "\\.\scsiN:": the units of one host as they were when the handle opened.
class SgPort : public DeviceObject {
 public:
  struct Unit {
    u8 channel, target, lun;
    bool claimed;
    std::vector<u8> inquiry;
    SgNode node;
  };

  SgPort(SgSystem& os, int portNumber, std::vector<Unit> units)
      : os_(os), port_(portNumber), units_(std::move(units)) {
    for (size_t i = 0; i < units_.size(); ++i) index_[keyOf(units_[i].channel, units_[i].target, units_[i].lun)] = i;
  }
  ~SgPort() override {
    for (auto& u : units_) u.node.close(os_);
  }

  bool passThrough(const ScsiCommand& cmd, ScsiOutcome& out, DWORD& error) override {
    auto it = index_.find(keyOf(cmd.pathId, cmd.targetId, cmd.lun));
    if (it == index_.end()) {
      error = ERROR_FILE_NOT_FOUND;
      return false;
    }
    SgNode& node = units_[it->second].node;
    if (!node.hasNode()) {
      error = ERROR_NOT_SUPPORTED;
      return false;
    }
    int err = 0;
    int fd = node.descriptor(os_, err);
    if (fd < 0 && isDescriptorShortage(err)) {
      // Out of descriptors: give back this handle's others and try once more.
      for (auto& u : units_) u.node.close(os_);
      fd = node.descriptor(os_, err);
    }
    if (fd < 0) {
      error = openError(err);
      return false;
    }
    return sgPassThrough(os_, fd, cmd, out, error);
  }
  bool capabilities(IO_SCSI_CAPABILITIES& caps, DWORD&) override { return fillCapabilities(caps); }
  bool inquiryData(std::vector<PortDevice>& devices, DWORD&) override {
    for (const auto& u : units_) devices.push_back({u.channel, u.target, u.lun, u.claimed, u.inquiry});
    return true;
  }
  bool address(SCSI_ADDRESS& addr, DWORD&) override {
    addr.PortNumber = static_cast<u8>(port_);
    return true;
  }

 private:
  static u32 keyOf(u8 channel, u8 target, u8 lun) { return u32(channel) << 16 | u32(target) << 8 | lun; }

  SgSystem& os_;
  int port_;
  std::vector<Unit> units_;  // sorted by channel, target, lun
  std::unordered_map<u32, size_t> index_;
};

// "\\.\PhysicalDriveN": one claimed direct-access unit.
class SgDisk : public DeviceObject {
 public:
  SgDisk(SgSystem& os, const Hctl& addr, std::string node, int portNumber)
      : os_(os), addr_(addr), node_(std::move(node)), port_(portNumber) {}
  ~SgDisk() override { node_.close(os_); }

  bool passThrough(const ScsiCommand& cmd, ScsiOutcome& out, DWORD& error) override {
    int err = 0;
    int fd = node_.descriptor(os_, err);
    if (fd < 0) {
      error = openError(err);
      return false;
    }
    return sgPassThrough(os_, fd, cmd, out, error);
  }
  bool capabilities(IO_SCSI_CAPABILITIES& caps, DWORD&) override { return fillCapabilities(caps); }
  bool inquiryData(std::vector<PortDevice>&, DWORD& error) override {
    error = ERROR_NOT_SUPPORTED;
    return false;
  }
  bool address(SCSI_ADDRESS& addr, DWORD&) override {
    addr.PortNumber = static_cast<u8>(port_);
    addr.PathId = static_cast<u8>(addr_.channel);
    addr.TargetId = static_cast<u8>(addr_.target);
    addr.Lun = static_cast<u8>(addr_.lun);
    return true;
  }

 private:
  SgSystem& os_;
  Hctl addr_;
  SgNode node_;
  int port_;
};

class SgBackend : public DeviceBackend {
 public:
  SgBackend(SgRoots roots, std::unique_ptr<SgSystem> os)
      : os_(std::move(os)), sysfs_(*os_, std::move(roots)), clock_(makeRealClock()) {}

  std::unique_ptr<DeviceObject> open(const std::string& path, DWORD& error) override {
    std::unique_ptr<DeviceObject> object;
    if (int n = parsePortName(path); n >= 0) object = openPort(n);
    else if (int m = parsePhysicalDriveName(path); m >= 0) object = openDisk(m);
    if (!object) error = ERROR_FILE_NOT_FOUND;
    return object;
  }

  bool reenumerate(DWORD& error) override {
    auto hosts = sysfs_.hosts();
    bool any = false;
    for (int h : hosts) any = sysfs_.requestScan(h) || any;
    if (!any && !hosts.empty()) error = ERROR_ACCESS_DENIED;
    return any || hosts.empty();
  }

  Clock& clock() override { return *clock_; }
  std::string name() const override { return "Linux SCSI generic"; }

 private:
  std::unique_ptr<DeviceObject> openPort(int n) {
    auto hosts = sysfs_.hosts();
    if (static_cast<size_t>(n) >= hosts.size()) return nullptr;
    int host = hosts[static_cast<size_t>(n)];
    std::vector<SgPort::Unit> units;
    for (const Hctl& a : sysfs_.units()) {
      if (a.host != host || !fitsByte(a.channel) || !fitsByte(a.target) || !fitsByte(a.lun)) continue;
      units.push_back({static_cast<u8>(a.channel), static_cast<u8>(a.target), static_cast<u8>(a.lun),
                       sysfs_.claimed(a), sysfs_.inquiry(a), SgNode(sysfs_.sgNode(a))});
    }
    return std::make_unique<SgPort>(*os_, n, std::move(units));
  }

  // Counts claimed direct-access units with an sg node in address order,
  // reading only as far as the one asked for.
  std::unique_ptr<DeviceObject> openDisk(int n) {
    int index = 0;
    for (const Hctl& a : sysfs_.units()) {
      if (sysfs_.type(a) != 0 || !sysfs_.claimed(a)) continue;
      std::string node = sysfs_.sgNode(a);
      if (node.empty() || index++ != n) continue;
      auto hosts = sysfs_.hosts();
      int port = static_cast<int>(std::find(hosts.begin(), hosts.end(), a.host) - hosts.begin());
      return std::make_unique<SgDisk>(*os_, a, std::move(node), port);
    }
    return nullptr;
  }

  std::unique_ptr<SgSystem> os_;
  Sysfs sysfs_;
  std::unique_ptr<Clock> clock_;
};

}  // namespace

std::unique_ptr<SgSystem> makeLinuxSgSystem() { return std::make_unique<LinuxSgSystem>(); }

std::unique_ptr<DeviceBackend> makeSgBackend(SgRoots roots, std::unique_ptr<SgSystem> os) {
  return std::make_unique<SgBackend>(std::move(roots), std::move(os));
}

std::unique_ptr<DeviceBackend> makeSgBackend() { return makeSgBackend(SgRoots{}, makeLinuxSgSystem()); }

}  // namespace kiv::platform
