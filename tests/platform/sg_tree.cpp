/*
 * Builds a throwaway sysfs and /dev tree on disk for tests, and a file-system wrapper that counts
 * calls and fakes the sg driver. SgTree makes a private temporary directory, gives each host a
 * scan file and has add() lay out each unit's attributes, class links, optional block directory
 * and sg node. remove() undoes add() and frees the unit's sg number for reuse. The destructor
 * deletes the whole tree. CountingSgSystem passes file calls to the real Linux backend, but opens
 * nodes itself, tying each descriptor to the node's contents at open, and hands SG_IO to the
 * answer callback.
 */
#include "sg_tree.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kiv::platform::test {

namespace fs = std::filesystem;

std::string TreeUnit::name() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d:%d:%d:%d", host, channel, target, lun);
  return buf;
}

std::string TreeUnit::label() const {
  return name() + " type " + std::to_string(type) + " wwid " + wwid + " serial " + serial + " product " +
         product + " sas " + sasAddress;
}

std::vector<TreeUnit> generatedUnits(int count, const std::vector<int>& hosts) {
  struct Kind {
    int type;
    bool claimed, sg, wwid;
  };
  static const Kind kinds[8] = {{0, true, true, true},   {0, true, true, false},    {0, true, true, true},
                                {0, true, true, false},  {0, false, true, true},    {0x0D, false, true, true},
                                {0, true, false, true},  {5, true, true, false}};
  std::vector<TreeUnit> units;
  int perHost = static_cast<int>(hosts.size());
  for (int i = 0; i < count; ++i) {
    int j = i / perHost;
    // j counts this host's units so far, and the host index shifts the kind. With two hosts, the
    // first host gets kinds 0,1,2,… and the second gets 1,2,3,…. Any eight consecutive units on
    // one host cover all eight kinds.
    const Kind& k = kinds[(j + i % perHost) % 8];  // every host gets every kind
    // Splitting j over channel and target keeps names unique within a host. For example, j=450
    // gives channel 2, target 50.
    TreeUnit u{hosts[static_cast<size_t>(i % perHost)], j / 200, j % 200, 0, k.type, k.claimed, k.sg};
    char id[32];
    // The id comes from i, the global index, so every generated wwid or serial differs from the
    // others.
    std::snprintf(id, sizeof id, k.wwid ? "naa.5000c5%010x" : "SN%08d", i);
    (k.wwid ? u.wwid : u.serial) = id;
    units.push_back(u);
  }
  return units;
}

namespace {
void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
  // This checks the stream after the write, so it catches both a failed open and a failed write.
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// A class entry's "device" link to the unit's directory, "sys/devices/H:C:T:L".
void linkToUnit(const fs::path& sys, const fs::path& entry, const TreeUnit& u) {
  fs::create_directories(sys / entry);
  // The link sits in sys/class/<class>/<entry>, so three ".." steps climb back to sys before
  // descending into devices.
  fs::create_symlink(fs::path("../../../devices") / u.name(), sys / entry / "device");
}
}  // namespace

SgTree::SgTree(const std::vector<int>& hosts, const std::vector<TreeUnit>& units) {
  // In memory, as sysfs is, when the machine has a tmpfs there with room.
  std::error_code ec;
  // The tree goes in /dev/shm only if it exists and has at least 64 MiB free with no error;
  // otherwise it goes in the system temporary directory.
  bool shm = fs::is_directory("/dev/shm", ec) && fs::space("/dev/shm", ec).available >= (64u << 20) && !ec;
  fs::path base = shm ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "kiv-sg-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in the buffer in place, so afterwards pattern holds the created
  // path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory");
  root_ = pattern;
  fs::path sys = root_ + "/sys";
  fs::create_directories(root_ + "/dev");
  for (int h : hosts) {
    fs::path host = sys / "class/scsi_host" / ("host" + std::to_string(h));
    fs::create_directories(host);
    // Each scan file starts empty, so scanRequest returns exactly what the code under test wrote.
    writeBytes(host / "scan", "");
  }
  for (const TreeUnit& u : units) add(u);
}

void SgTree::add(const TreeUnit& u) {
  fs::path sys = fs::path(root_) / "sys";
  fs::path device = sys / "devices" / u.name();
  fs::create_directories(device);
  linkToUnit(sys, fs::path("class/scsi_device") / u.name(), u);
  writeBytes(device / "type", std::to_string(u.type) + "\n");
  std::vector<u8> inq = inquiryOf(u);
  writeBytes(device / "inquiry", std::string(inq.begin(), inq.end()));
  if (!u.wwid.empty()) writeBytes(device / "wwid", u.wwid + "\n");
  if (!u.sasAddress.empty()) writeBytes(device / "sas_address", u.sasAddress + "\n");
  if (!u.serial.empty())  // VPD page 0x80: its header, then the serial number
    writeBytes(device / "vpd_pg80",
               std::string{char(u.type), char(0x80), 0, char(u.serial.size())} + u.serial);
  // sdCount_ only grows, so block names are not reused after a remove.
  if (u.claimed) fs::create_directories(device / "block" / ("sd" + std::to_string(sdCount_++)));
  if (u.sg) {
    // Scans up from 0 for the first free number. With {0,1,3} taken, the unit gets 2.
    int n = 0;
    while (sgTaken_.count(n)) ++n;
    sgTaken_.insert(n);
    sgOf_[u.name()] = n;
    std::string sg = "sg" + std::to_string(n);
    fs::create_directories(device / "scsi_generic" / sg);
    linkToUnit(sys, fs::path("class/scsi_generic") / sg, u);
    // This must come after sgOf_ is set, because nodeOf looks the number up there.
    writeBytes(nodeOf(u), u.label());
  }
}

void SgTree::remove(const TreeUnit& u) {
  fs::path sys = fs::path(root_) / "sys";
  fs::remove_all(sys / "devices" / u.name());
  fs::remove_all(sys / "class/scsi_device" / u.name());
  auto it = sgOf_.find(u.name());
  // A unit without an sg number has nothing more to undo.
  if (it == sgOf_.end()) return;
  fs::remove_all(sys / "class/scsi_generic" / ("sg" + std::to_string(it->second)));
  fs::remove(nodeOf(u));
  // Freeing the number lets the next add() take it.
  sgTaken_.erase(it->second);
  sgOf_.erase(it);
}

SgTree::~SgTree() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  fs::remove_all(root_, ec);
}

std::string SgTree::nodeOf(const TreeUnit& u) const {
  auto it = sgOf_.find(u.name());
  return it == sgOf_.end() ? std::string() : root_ + "/dev/sg" + std::to_string(it->second);
}

std::vector<u8> SgTree::inquiryOf(const TreeUnit& u) {
  // Filling with spaces leaves the product field space-padded. Byte 4 is the additional length: 36
  // − 5 = 31.
  std::vector<u8> inq(36, ' ');
  inq[0] = static_cast<u8>(u.type);
  inq[1] = inq[2] = inq[3] = 0;
  inq[4] = 31;
  std::string product = u.product.empty() ? u.name() : u.product;
  // The product is cut to 16 bytes at offset 16.
  std::memcpy(&inq[16], product.data(), std::min<size_t>(product.size(), 16));
  return inq;
}

std::string SgTree::scanRequest(int host) const {
  std::ifstream in(root_ + "/sys/class/scsi_host/host" + std::to_string(host) + "/scan");
  // A host without a scan file gives an empty string, because the stream fails to open.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

CountingSgSystem::CountingSgSystem() : real_(makeLinuxSgSystem()) {
  // The default leaves io untouched and reports success.
  answer = [](sg_io_hdr_t&, int&) { return 0; };
}

std::vector<std::string> CountingSgSystem::listDir(const std::string& path) {
  ++fileOps;
  return real_->listDir(path);
}

bool CountingSgSystem::exists(const std::string& path) {
  ++fileOps;
  return real_->exists(path);
}

std::vector<u8> CountingSgSystem::readFile(const std::string& path, size_t max) {
  ++fileOps;
  return real_->readFile(path, max);
}

bool CountingSgSystem::writeFile(const std::string& path, const std::string& text) {
  ++fileOps;
  return real_->writeFile(path, text);
}

std::string CountingSgSystem::readLink(const std::string& path) {
  ++fileOps;
  return real_->readLink(path);
}

// The checks run in this order: denial, then a missing node, then the descriptor limit.
// Descriptors count up from 1000 and are never reused.
int CountingSgSystem::openNode(const std::string& path, int& err) {
  ++nodeOpens;
  if (denied) {
    err = EACCES;
    return -1;
  }
  std::ifstream node(path);
  if (!node) {
    err = ENOENT;
    return -1;
  }
  if (open.size() >= descriptorLimit) {
    err = EMFILE;
    return -1;
  }
  open[next_] = path;
  // The node's label is captured now, so a later remove and add that reuses the sg number does not
  // change what this descriptor reaches.
  reaches_[next_] = std::string(std::istreambuf_iterator<char>(node), {});
  return next_++;
}

void CountingSgSystem::closeNode(int fd) {
  ++nodeCloses;
  open.erase(fd);
  reaches_.erase(fd);
}

int CountingSgSystem::sgIo(int fd, sg_io_hdr& io, int& err) {
  ++requests;
  auto it = open.find(fd);
  if (it == open.end()) {
    err = EBADF;
    return -1;
  }
  // lastFd_ and lastRequest change only for a descriptor that is open.
  lastFd_ = fd;
  lastRequest = io;
  return answer(io, err);
}

std::string CountingSgSystem::lastNode() const {
  // This gives an empty string once the last descriptor used has been closed.
  auto it = open.find(lastFd_);
  return it == open.end() ? std::string() : it->second;
}

std::string CountingSgSystem::lastUnit() const {
  auto it = reaches_.find(lastFd_);
  return it == reaches_.end() ? std::string() : it->second;
}

}  // namespace kiv::platform::test
