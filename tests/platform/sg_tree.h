// A sysfs and /dev tree in a private temporary directory, laid out as the
// SCSI midlayer lays out its hosts and logical units, and an SgSystem that
// reads it, counts every file operation and answers SG_IO itself.
#pragma once
#include <scsi/sg.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "platform/sg_backend.h"

namespace kiv::platform::test {

struct TreeUnit {
  int host = 0, channel = 0, target = 0, lun = 0;
  int type = 0;          // peripheral device type
  bool claimed = false;  // a block driver is bound ("block/" exists)
  bool sg = true;        // the sg driver is bound ("scsi_generic/sgN" and its node)
  std::string wwid = {};     // the "wwid" attribute; empty: the unit has none
  std::string serial = {};   // the serial number of "vpd_pg80"; empty: no such page
  std::string product = {};  // INQUIRY product identification; empty: the unit's name
  std::string sasAddress = {};  // the "sas_address" attribute; empty: the unit has none
  std::string name() const;  // "H:C:T:L"
  // The unit's name and identity: what its node reaches.
  std::string label() const;
};

// count units over the hosts in turn, every host with units of each kind,
// one in eight of each: four claimed disks, an unclaimed disk, an enclosure,
// a claimed disk without an sg node and a claimed CD-ROM. Two of the
// claimed disks with a node and the CD-ROM have no wwid but a serial
// number page; every other unit has a wwid.
std::vector<TreeUnit> generatedUnits(int count, const std::vector<int>& hosts);

// Each unit's directory is "sys/devices/H:C:T:L", which its class entries
// link to as in sysfs: "class/scsi_device/H:C:T:L/device" and, with the sg
// driver bound, "class/scsi_generic/sgN/device". A unit's sg number is the
// lowest free one, as the sg driver gives them, so a number freed by a unit
// that went away passes to the next unit added. The node "<dev>/sgN" holds
// the label of the unit it reaches. (The driver keeps the number of a node
// that is still open; a test that removes a unit has closed its node.)
class SgTree {
 public:
  SgTree(const std::vector<int>& hosts, const std::vector<TreeUnit>& units);
  ~SgTree();
  SgTree(const SgTree&) = delete;
  SgTree& operator=(const SgTree&) = delete;

  SgRoots roots() const { return {root_ + "/sys", root_ + "/dev"}; }
  // The sg node of a unit ("<dev>/sgN"), empty without one.
  std::string nodeOf(const TreeUnit& u) const;
  // What the tree's "inquiry" attribute holds for a unit: its type, then
  // its product (by default its name) in the product field.
  static std::vector<u8> inquiryOf(const TreeUnit& u);
  std::string scanRequest(int host) const;  // what was written to the host's scan file
  // A unit appears or goes away (its sysfs directory and its sg node).
  void add(const TreeUnit& u);
  void remove(const TreeUnit& u);

 private:
  std::string root_;
  std::map<std::string, int> sgOf_;  // unit name -> its sg number
  std::set<int> sgTaken_;
  int sdCount_ = 0;  // block devices made so far
};

// Reads the tree through the real file calls and counts them; an sg node
// opens as a number bound to the unit the node holds at that moment, as a
// descriptor stays bound to its device, and SG_IO goes to `answer`.
class CountingSgSystem : public SgSystem {
 public:
  CountingSgSystem();

  std::vector<std::string> listDir(const std::string& path) override;
  bool exists(const std::string& path) override;
  std::vector<u8> readFile(const std::string& path, size_t max) override;
  bool writeFile(const std::string& path, const std::string& text) override;
  std::string readLink(const std::string& path) override;
  int openNode(const std::string& path, int& err) override;
  void closeNode(int fd) override;
  int sgIo(int fd, sg_io_hdr& io, int& err) override;

  std::atomic<u64> fileOps = 0;  // directory listings, existence checks, reads, writes, links
  u64 nodeOpens = 0;
  u64 nodeCloses = 0;
  u64 requests = 0;    // SG_IO calls
  std::unordered_map<int, std::string> open;  // descriptors not yet closed
  size_t descriptorLimit = 1u << 20;            // more at once fail with EMFILE
  bool denied = false;  // every node fails to open with EACCES, as for a user without access
  std::string lastNode() const;                 // where the last SG_IO went (while open)
  std::string lastUnit() const;                 // the label of the unit the node held at open
  sg_io_hdr_t lastRequest{};
  // Fills in the device's answer; default GOOD with everything moved.
  std::function<int(sg_io_hdr_t& io, int& err)> answer;

 private:
  std::unique_ptr<SgSystem> real_;
  std::unordered_map<int, std::string> reaches_;  // descriptor -> the unit its node held
  int next_ = 1000;
  int lastFd_ = -1;
};

}  // namespace kiv::platform::test
