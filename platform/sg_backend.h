// The Linux SCSI generic backend and what it asks of the OS. The sysfs and
// /dev roots and every file and SG_IO request go through SgSystem, so a test
// or a benchmark can run the backend on a generated tree, count its file
// operations and answer SG_IO itself.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "device_backend.h"

struct sg_io_hdr;

namespace kiv::platform {

class SgSystem {
 public:
  virtual ~SgSystem() = default;
  // The names in a directory (no "." or ".."); empty when it is missing.
  virtual std::vector<std::string> listDir(const std::string& path) = 0;
  virtual bool exists(const std::string& path) = 0;
  // Up to `max` bytes of a file; empty when it cannot be read.
  virtual std::vector<u8> readFile(const std::string& path, size_t max) = 0;
  virtual bool writeFile(const std::string& path, const std::string& text) = 0;
  // Where a symbolic link points, as it is written; empty when it is none.
  virtual std::string readLink(const std::string& path) = 0;
  // A descriptor for an sg node, or -1 with the errno value in `err`.
  virtual int openNode(const std::string& path, int& err) = 0;
  virtual void closeNode(int fd) = 0;
  // The SG_IO request; -1 with the errno value in `err`.
  virtual int sgIo(int fd, sg_io_hdr& io, int& err) = 0;
};

// Where the backend finds sysfs and the device nodes.
struct SgRoots {
  std::string sys = "/sys";
  std::string dev = "/dev";
};

// The OS itself: POSIX files and ioctl(SG_IO).
std::unique_ptr<SgSystem> makeLinuxSgSystem();

// How long a listing of the units may serve the handles that open, by the
// backend's clock.
constexpr u64 kSgListingLifetimeMs = 3000;

//   "\\.\scsi%d:"        the Nth SCSI host (hosts sorted by number, no gaps);
//                        its logical units come from sysfs, claimed when a
//                        block driver is bound to them.
//   "\\.\PhysicalDrive%d" the Nth claimed direct-access device (in host,
//                        channel, target, lun order) that has an sg node.
// A handle resolves its units when it opens, from one listing of the units
// that the handles opened together share (taken again once every handle has
// closed, on re-enumeration, and when older than kSgListingLifetimeMs), and
// keeps each unit's sg descriptor open from its first command until it closes.
// A handle reaches only the units its name resolved to: an sg node is used
// only when its own sysfs link still names the unit's address and the unit
// there still has the identity the listing recorded (its SAS address where
// sysfs gives one, and its wwid, or without one its INQUIRY type, vendor and
// product and its serial number page), and
// a unit whose node now reaches another unit fails its commands as one that
// is gone.
std::unique_ptr<DeviceBackend> makeSgBackend(SgRoots roots, std::unique_ptr<SgSystem> os,
                                             std::unique_ptr<Clock> clock);

}  // namespace kiv::platform
