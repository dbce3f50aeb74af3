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
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace kiv::platform {
namespace {

constexpr size_t kInquiryBytes = 96;  // what a port lists of each unit's INQUIRY data
constexpr size_t kIdentityBytes = 1024;  // of a unit's SAS address, wwid and serial number page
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

  std::string readLink(const std::string& path) override {
    char target[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) == sizeof target) return {};
    return std::string(target, static_cast<size_t>(n));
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

// The last part of a path.
std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// What tells a unit from one that later takes its address: its SAS address
// where the transport gives one (sysfs "sas_address"), and its world wide
// identifier (sysfs "wwid"), or, where the unit has none, its device type,
// vendor and product from its INQUIRY data and its serial number (VPD page
// 0x80, sysfs "vpd_pg80").
struct UnitIdentity {
  std::vector<u8> sasAddress;
  std::vector<u8> wwid;
  std::vector<u8> kind;  // INQUIRY device type, vendor and product
  std::vector<u8> serial;
  bool operator==(const UnitIdentity&) const = default;
};

// The device type (byte 0 without the qualifier) and the vendor and product
// identification (bytes 8..31) of INQUIRY data, as far as it arrived.
std::vector<u8> identifyingInquiry(const std::vector<u8>& inquiry) {
  if (inquiry.empty()) return {};
  std::vector<u8> kind{static_cast<u8>(inquiry[0] & 0x1F)};
  if (inquiry.size() > 8)
    kind.insert(kind.end(), inquiry.begin() + 8, inquiry.begin() + std::min<size_t>(inquiry.size(), 32));
  return kind;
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
  std::vector<u8> inquiry(const Hctl& a) { return inquiryIn(deviceDir(a)); }
  // The identity of the unit at `a`; `inquiry` gives its INQUIRY data when
  // it is needed (the unit has no wwid).
  template <typename Inquiry>
  UnitIdentity identity(const Hctl& a, Inquiry&& inquiry) {
    return identityIn(deviceDir(a), inquiry);
  }
  // Whether an sg node ("<dev>/sgN") belongs to the unit at `a` now: the
  // node's own link, "scsi_generic/sgN/device", ends in its unit's address,
  // and the unit it reaches there has the identity listed.
  bool nodeBelongsTo(const std::string& node, const Hctl& a, const UnitIdentity& listed) {
    const std::string device = roots_.sys + "/class/scsi_generic/" + baseName(node) + "/device";
    Hctl owner;
    if (!parseHctl(baseName(os_.readLink(device)), owner) || owner.key() != a.key()) return false;
    return identityIn(device, [&] { return inquiryIn(device); }) == listed;
  }

  bool requestScan(int host) {
    return os_.writeFile(hostDir() + "/host" + std::to_string(host) + "/scan", "- - -\n");
  }

 private:
  std::string hostDir() const { return roots_.sys + "/class/scsi_host"; }
  std::vector<u8> inquiryIn(const std::string& dir) { return os_.readFile(dir + "/inquiry", kInquiryBytes); }
  template <typename Inquiry>
  UnitIdentity identityIn(const std::string& dir, Inquiry&& inquiry) {
    UnitIdentity id;
    id.sasAddress = os_.readFile(dir + "/sas_address", kIdentityBytes);
    id.wwid = os_.readFile(dir + "/wwid", kIdentityBytes);
    if (!id.wwid.empty()) return id;
    id.kind = identifyingInquiry(inquiry());
    id.serial = os_.readFile(dir + "/vpd_pg80", kIdentityBytes);
    return id;
  }
  std::string deviceDir(const Hctl& a) const {
    char name[64];
    std::snprintf(name, sizeof name, "%d:%d:%d:%d", a.host, a.channel, a.target, a.lun);
    return roots_.sys + "/class/scsi_device/" + name + "/device";
  }

  SgSystem& os_;
  SgRoots roots_;
};

// A field read at its first use.
template <typename T, typename Read>
const T& once(std::optional<T>& field, Read&& read) {
  if (!field) field = read();
  return *field;
}

// What sysfs lists of the hosts and logical units, each read at most once
// while the listing lasts: the hosts and unit addresses when it is taken, a
// unit's type, block device, sg node, INQUIRY data and identity when first
// needed.
class UnitListing {
 public:
  struct Unit {
    Hctl addr;
    std::optional<int> type;
    std::optional<bool> claimed;
    std::optional<std::string> node;  // "<dev>/sgN", empty without the sg driver
    std::optional<std::vector<u8>> inquiry;
    std::optional<UnitIdentity> identity;
  };

  explicit UnitListing(Sysfs& sysfs) : sysfs_(sysfs), hosts_(sysfs.hosts()) {
    for (const Hctl& a : sysfs.units()) units_.push_back({a, {}, {}, {}, {}, {}});
  }

  // The host behind port n; -1 past the last.
  int hostOf(int port) const { return static_cast<size_t>(port) < hosts_.size() ? hosts_[size_t(port)] : -1; }
  int portOf(int host) const {
    return static_cast<int>(std::find(hosts_.begin(), hosts_.end(), host) - hosts_.begin());
  }
  std::vector<Unit>& units() { return units_; }  // in address order

  int type(Unit& u) { return once(u.type, [&] { return sysfs_.type(u.addr); }); }
  bool claimed(Unit& u) { return once(u.claimed, [&] { return sysfs_.claimed(u.addr); }); }
  const std::string& node(Unit& u) { return once(u.node, [&] { return sysfs_.sgNode(u.addr); }); }
  const std::vector<u8>& inquiry(Unit& u) { return once(u.inquiry, [&] { return sysfs_.inquiry(u.addr); }); }
  const UnitIdentity& identity(Unit& u) {
    return once(u.identity, [&] { return sysfs_.identity(u.addr, [&] { return inquiry(u); }); });
  }

  // The nth claimed direct-access unit with an sg node; null past the last.
  // The units are looked at in order, each once, only as far as needed.
  Unit* disk(size_t n) {
    while (disks_.size() <= n && walked_ < units_.size()) {
      Unit& u = units_[walked_++];
      if (type(u) == 0 && claimed(u) && !node(u).empty()) disks_.push_back(&u);
    }
    return n < disks_.size() ? disks_[n] : nullptr;
  }

 private:
  Sysfs& sysfs_;
  std::vector<int> hosts_;     // sorted
  std::vector<Unit> units_;    // sorted; never resized, so pointers into it hold
  std::vector<Unit*> disks_;   // the disks found so far, in number order
  size_t walked_ = 0;          // units looked at for disks
};

// The listing that the handles opened together share. The handle scan opens
// every port and disk in a row, so the units are listed once per scan rather
// than once per handle. It is dropped when the backend's last handle closes
// (every scan closes the handles of the one before), on a re-enumeration
// request, and once kSgListingLifetimeMs old; the next open takes a new one.
// Handles open and close on any thread: one lock guards it all.
class SharedListing {
 public:
  SharedListing(Sysfs& sysfs, Clock& clock) : sysfs_(sysfs), clock_(clock) {}

  // Runs openFrom on a current listing. An object it returns counts as an
  // open handle until it calls closed().
  template <typename OpenFrom>
  std::unique_ptr<DeviceObject> open(OpenFrom&& openFrom) {
    std::lock_guard<std::mutex> g(lock_);
    u64 now = clock_.nowMs();
    if (!listing_ || now - takenAt_ >= kSgListingLifetimeMs) {
      listing_ = std::make_unique<UnitListing>(sysfs_);
      takenAt_ = now;
    }
    std::unique_ptr<DeviceObject> object = openFrom(*listing_);
    if (object) ++handles_;
    return object;
  }
  void closed() {
    std::lock_guard<std::mutex> g(lock_);
    if (--handles_ == 0) listing_.reset();
  }
  void drop() {
    std::lock_guard<std::mutex> g(lock_);
    listing_.reset();
  }

 private:
  Sysfs& sysfs_;
  Clock& clock_;
  std::mutex lock_;
  std::unique_ptr<UnitListing> listing_;
  u64 takenAt_ = 0;
  size_t handles_ = 0;
};

// A handle of this backend; it tells the shared listing when it closes.
class ListedHandle : public DeviceObject {
 public:
  explicit ListedHandle(SharedListing& shared) : shared_(shared) {}
  ~ListedHandle() override { shared_.closed(); }

 private:
  SharedListing& shared_;
};

bool isDescriptorShortage(int err) { return err == EMFILE || err == ENFILE; }

// One unit's sg node and its descriptor, opened at the first command.
//
// The node path comes from the listing, but the kernel gives a new unit the
// lowest free sg number: once the unit has gone, its path may name another
// unit, and a transport that keeps its target numbers may even put that
// unit at the same address. So the node is checked each time it opens,
// after the open: the descriptor serves the unit only when the node's own
// sysfs link names the unit's address and the unit there has the identity
// that the listing recorded. Otherwise the unit is gone and the command
// fails as for a missing node; the listing keeps its numbering.
//
// Checking at open is enough for a node kept open until the handle closes:
// an open sg descriptor stays bound to the device it opened, and the sg
// driver frees a device's number only when its last descriptor has closed,
// so while the descriptor is open its number cannot pass to another unit
// (and the link read just after the open describes the device it reached).
class SgNode {
 public:
  SgNode(std::string path, const Hctl& unit, UnitIdentity identity)
      : path_(std::move(path)), unit_(unit), identity_(std::move(identity)) {}
  SgNode(SgNode&& o) noexcept
      : path_(std::move(o.path_)),
        unit_(o.unit_),
        identity_(std::move(o.identity_)),
        fd_(std::exchange(o.fd_, -1)) {}
  SgNode(const SgNode&) = delete;
  SgNode& operator=(const SgNode&) = delete;

  bool hasNode() const { return !path_.empty(); }
  // The descriptor, opening and checking the node when needed; -1 with
  // errno in `err` (ENODEV when the node now reaches another unit).
  int descriptor(SgSystem& os, Sysfs& sysfs, int& err) {
    if (fd_ >= 0) return fd_;
    int fd = os.openNode(path_, err);
    if (fd < 0) return -1;
    if (!sysfs.nodeBelongsTo(path_, unit_, identity_)) {
      os.closeNode(fd);
      err = ENODEV;
      return -1;
    }
    return fd_ = fd;
  }
  void close(SgSystem& os) {
    if (fd_ >= 0) os.closeNode(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  Hctl unit_;
  UnitIdentity identity_;  // as listed
  int fd_ = -1;
};

// A node that is missing or now another unit's (ENOENT, ENODEV) means the
// unit is gone.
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

// "\\.\scsiN:": the units of one host as they were listed when the handle opened.
class SgPort : public ListedHandle {
 public:
  struct Unit {
    u8 channel, target, lun;
    bool claimed;
    std::vector<u8> inquiry;
    SgNode node;
  };

  SgPort(SharedListing& shared, SgSystem& os, Sysfs& sysfs, int portNumber, std::vector<Unit> units)
      : ListedHandle(shared), os_(os), sysfs_(sysfs), port_(portNumber), units_(std::move(units)) {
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
    int fd = node.descriptor(os_, sysfs_, err);
    if (fd < 0 && isDescriptorShortage(err)) {
      // Out of descriptors: give back this handle's others and try once more.
      for (auto& u : units_) u.node.close(os_);
      fd = node.descriptor(os_, sysfs_, err);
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
  Sysfs& sysfs_;
  int port_;
  std::vector<Unit> units_;  // sorted by channel, target, lun
  std::unordered_map<u32, size_t> index_;
};

// "\\.\PhysicalDriveN": one claimed direct-access unit.
class SgDisk : public ListedHandle {
 public:
  SgDisk(SharedListing& shared, SgSystem& os, Sysfs& sysfs, const Hctl& addr, SgNode node, int portNumber)
      : ListedHandle(shared), os_(os), sysfs_(sysfs), addr_(addr), node_(std::move(node)), port_(portNumber) {}
  ~SgDisk() override { node_.close(os_); }

  bool passThrough(const ScsiCommand& cmd, ScsiOutcome& out, DWORD& error) override {
    int err = 0;
    int fd = node_.descriptor(os_, sysfs_, err);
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
  Sysfs& sysfs_;
  Hctl addr_;
  SgNode node_;
  int port_;
};

class SgBackend : public DeviceBackend {
 public:
  SgBackend(SgRoots roots, std::unique_ptr<SgSystem> os, std::unique_ptr<Clock> clock)
      : os_(std::move(os)),
        sysfs_(*os_, std::move(roots)),
        clock_(std::move(clock)),
        shared_(sysfs_, *clock_) {}

  std::unique_ptr<DeviceObject> open(const std::string& path, DWORD& error) override {
    auto object = shared_.open([&](UnitListing& listing) -> std::unique_ptr<DeviceObject> {
      if (int n = parsePortName(path); n >= 0) return openPort(listing, n);
      if (int m = parsePhysicalDriveName(path); m >= 0) return openDisk(listing, m);
      return nullptr;
    });
    if (!object) error = ERROR_FILE_NOT_FOUND;
    return object;
  }

  bool reenumerate(DWORD& error) override {
    auto hosts = sysfs_.hosts();
    bool any = false;
    for (int h : hosts) any = sysfs_.requestScan(h) || any;
    shared_.drop();
    if (!any && !hosts.empty()) error = ERROR_ACCESS_DENIED;
    return any || hosts.empty();
  }

  Clock& clock() override { return *clock_; }
  std::string name() const override { return "Linux SCSI generic"; }

 private:
  std::unique_ptr<DeviceObject> openPort(UnitListing& listing, int n) {
    int host = listing.hostOf(n);
    if (host < 0) return nullptr;
    std::vector<SgPort::Unit> units;
    for (UnitListing::Unit& u : listing.units()) {
      const Hctl& a = u.addr;
      if (a.host != host || !fitsByte(a.channel) || !fitsByte(a.target) || !fitsByte(a.lun)) continue;
      units.push_back({static_cast<u8>(a.channel), static_cast<u8>(a.target), static_cast<u8>(a.lun),
                       listing.claimed(u), listing.inquiry(u), nodeOf(listing, u)});
    }
    return std::make_unique<SgPort>(shared_, *os_, sysfs_, n, std::move(units));
  }

  std::unique_ptr<DeviceObject> openDisk(UnitListing& listing, int n) {
    UnitListing::Unit* u = listing.disk(static_cast<size_t>(n));
    if (!u) return nullptr;
    return std::make_unique<SgDisk>(shared_, *os_, sysfs_, u->addr, nodeOf(listing, *u),
                                    listing.portOf(u->addr.host));
  }

  // A unit's node with the identity it must find when it opens (a unit
  // without a node needs none).
  static SgNode nodeOf(UnitListing& listing, UnitListing::Unit& u) {
    const std::string& node = listing.node(u);
    return SgNode(node, u.addr, node.empty() ? UnitIdentity{} : listing.identity(u));
  }

  std::unique_ptr<SgSystem> os_;
  Sysfs sysfs_;
  std::unique_ptr<Clock> clock_;
  SharedListing shared_;
};

}  // namespace

std::unique_ptr<SgSystem> makeLinuxSgSystem() { return std::make_unique<LinuxSgSystem>(); }

std::unique_ptr<DeviceBackend> makeSgBackend(SgRoots roots, std::unique_ptr<SgSystem> os,
                                             std::unique_ptr<Clock> clock) {
  return std::make_unique<SgBackend>(std::move(roots), std::move(os), std::move(clock));
}

std::unique_ptr<DeviceBackend> makeSgBackend() {
  return makeSgBackend(SgRoots{}, makeLinuxSgSystem(), makeRealClock());
}

}  // namespace kiv::platform
