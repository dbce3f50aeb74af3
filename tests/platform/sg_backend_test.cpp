// The Linux SCSI generic backend on generated sysfs trees: how ports and
// disks are numbered, what a handle keeps, and how SG_IO results come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>
#include <tuple>

#include "core/discovery/handle_scan.h"
#include "platform/scripted_backend.h"
#include "platform/win32.h"
#include "sg_tree.h"

using namespace kiv::platform;
using namespace kiv::platform::test;

namespace {

bool byAddress(const TreeUnit& a, const TreeUnit& b) {
  return std::tie(a.host, a.channel, a.target, a.lun) < std::tie(b.host, b.channel, b.target, b.lun);
}

// What "\\.\PhysicalDriveN" numbers: the claimed direct-access units with an
// sg node, in address order.
std::vector<TreeUnit> physicalDrives(std::vector<TreeUnit> units) {
  std::sort(units.begin(), units.end(), byAddress);
  std::erase_if(units, [](const TreeUnit& u) { return !(u.type == 0 && u.claimed && u.sg); });
  return units;
}

// A TEST UNIT READY through the Win32 layer.
bool testUnitReady(HANDLE h, u8 target = 0) {
  SCSI_PASS_THROUGH_DIRECT spt{};
  spt.Length = sizeof spt;
  spt.TargetId = target;
  spt.CdbLength = 6;
  spt.DataIn = SCSI_IOCTL_DATA_UNSPECIFIED;
  DWORD returned = 0;
  return DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH_DIRECT, &spt, sizeof spt, &spt, sizeof spt, &returned,
                         nullptr);
}

class SgBackendTest : public testing::Test {
 protected:
  void TearDown() override {
    CloseAllDevices();
    releasePDAddrList();
    setBackend(nullptr);
  }
  void build(const std::vector<int>& hosts, const std::vector<TreeUnit>& units) {
    tree_ = std::make_unique<SgTree>(hosts, units);
    auto os = std::make_unique<CountingSgSystem>();
    os_ = os.get();
    auto clock = std::make_unique<FakeClock>();
    clock_ = clock.get();
    backend_ = makeSgBackend(tree_->roots(), std::move(os), std::move(clock));
  }
  std::unique_ptr<DeviceObject> open(const std::string& name) {
    DWORD error = 0;
    auto object = backend_->open(name, error);
    if (!object) {
      EXPECT_EQ(error, ERROR_FILE_NOT_FOUND) << name;
    }
    return object;
  }
  // Makes the backend the platform's and runs the programs' handle scan on it.
  void scan() {
    setBackend(std::move(backend_));
    g_scan_physical_drives = 1;
    scanAllHandles();
  }
  static std::string port(int n) { return "\\\\.\\scsi" + std::to_string(n) + ":"; }
  static std::string drive(int n) { return "\\\\.\\PhysicalDrive" + std::to_string(n); }
  // A six-byte INQUIRY to one unit.
  static bool inquire(DeviceObject& object, u8 channel, u8 target, u8 lun, DWORD& error) {
    static const u8 cdb[6] = {0x12, 0, 0, 0, 36, 0};
    u8 data[36];
    ScsiCommand cmd{channel, target, lun, cdb, 6, SCSI_IOCTL_DATA_IN, data, sizeof data, 10};
    ScsiOutcome out;
    return object.passThrough(cmd, out, error);
  }
  // An INQUIRY to one target on channel 0: it reaches `want`, or without
  // one it fails as for a unit that is gone and nothing is sent.
  void expectReaches(DeviceObject& object, int target, const TreeUnit* want, const std::string& what) {
    u64 requests = os_->requests;
    DWORD error = 0;
    bool sent = inquire(object, 0, u8(target), 0, error);
    if (!want) {
      EXPECT_FALSE(sent) << what << " reached " << os_->lastUnit();
      EXPECT_EQ(error, ERROR_FILE_NOT_FOUND) << what;
      EXPECT_EQ(os_->requests, requests) << what;
      return;
    }
    EXPECT_TRUE(sent) << what;
    EXPECT_EQ(os_->lastUnit(), want->label()) << what;
    EXPECT_EQ(os_->lastNode(), tree_->nodeOf(*want)) << what;
  }
  // The files a node's check reads when the node opens: the node's link
  // and the unit's SAS address and wwid, and without a wwid its INQUIRY data
  // and serial number page.
  static u64 nodeCheckReads(const TreeUnit& u) { return u.wwid.empty() ? 5 : 3; }

  std::unique_ptr<SgTree> tree_;
  CountingSgSystem* os_ = nullptr;
  FakeClock* clock_ = nullptr;
  std::unique_ptr<DeviceBackend> backend_;
};

// Hosts 0, 2, 5 (no units) and 10; units of every kind, listed out of order.
const std::vector<int> kSmallHosts = {10, 0, 5, 2};
const std::vector<TreeUnit> kSmallUnits = {
    {10, 0, 1, 0, 0, true, true},  {2, 1, 0, 0, 5, true, true},   {2, 0, 9, 0, 0, true, true},
    {0, 0, 0, 0, 0, true, true},   {0, 0, 1, 0, 0x0D, false, true}, {0, 0, 2, 0, 0, false, true},
    {2, 0, 4, 0, 0, true, false},  {2, 0, 3, 0, 0, true, true},
};
const std::vector<int> kGappedHosts = {0, 1, 4, 5, 9, 16, 17, 33};

TEST_F(SgBackendTest, PortsAreTheHostsInNumberOrderWithoutGaps) {
  build(kSmallHosts, kSmallUnits);
  struct Case {
    int port;
    std::vector<std::tuple<int, int, int, bool>> units;  // channel, target, lun, claimed
  } cases[] = {
      {0, {{0, 0, 0, true}, {0, 1, 0, false}, {0, 2, 0, false}}},
      {1, {{0, 3, 0, true}, {0, 4, 0, true}, {0, 9, 0, true}, {1, 0, 0, true}}},
      {2, {}},
      {3, {{0, 1, 0, true}}},
  };
  int hostOf[] = {0, 2, 5, 10};
  for (const auto& c : cases) {
    auto object = open(port(c.port));
    ASSERT_TRUE(object) << c.port;
    std::vector<PortDevice> devices;
    DWORD error = 0;
    ASSERT_TRUE(object->inquiryData(devices, error));
    ASSERT_EQ(devices.size(), c.units.size()) << c.port;
    for (size_t i = 0; i < devices.size(); ++i) {
      const auto& d = devices[i];
      auto [channel, target, lun, claimed] = c.units[i];
      EXPECT_EQ(std::make_tuple(int(d.pathId), int(d.targetId), int(d.lun), d.claimed), c.units[i]) << c.port;
      TreeUnit u{hostOf[c.port], channel, target, lun};
      std::vector<u8> inquiry = SgTree::inquiryOf(u);
      ASSERT_EQ(d.inquiry.size(), inquiry.size());
      EXPECT_TRUE(std::equal(inquiry.begin() + 16, inquiry.end(), d.inquiry.begin() + 16)) << c.port;  // the name
    }
    SCSI_ADDRESS addr{};
    ASSERT_TRUE(object->address(addr, error));
    EXPECT_EQ(addr.PortNumber, c.port);
  }
  EXPECT_FALSE(open(port(4)));
}

TEST_F(SgBackendTest, PhysicalDrivesAreClaimedDisksWithAnSgNodeInAddressOrder) {
  build(kSmallHosts, kSmallUnits);
  struct Case {
    int drive, port, channel, target;
  } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 3}, {2, 1, 0, 9}, {3, 3, 0, 1}};
  for (const auto& c : cases) {
    auto object = open(drive(c.drive));
    ASSERT_TRUE(object) << c.drive;
    SCSI_ADDRESS addr{};
    DWORD error = 0;
    ASSERT_TRUE(object->address(addr, error));
    EXPECT_EQ(std::make_tuple(int(addr.PortNumber), int(addr.PathId), int(addr.TargetId), int(addr.Lun)),
              std::make_tuple(c.port, c.channel, c.target, 0))
        << c.drive;
  }
  EXPECT_FALSE(open(drive(4)));
}

TEST_F(SgBackendTest, ThousandUnitsOnHostsWithGapsMapAsOnSmallTrees) {
  const std::vector<int>& hosts = kGappedHosts;
  std::vector<TreeUnit> units = generatedUnits(1000, hosts);
  build(hosts, units);
  std::sort(units.begin(), units.end(), byAddress);
  std::vector<TreeUnit> disks = physicalDrives(units);
  ASSERT_GT(disks.size(), 400u);

  for (size_t n = 0; n < disks.size(); n += 37) {
    auto object = open(drive(int(n)));
    ASSERT_TRUE(object) << n;
    DWORD error = 0;
    ASSERT_TRUE(inquire(*object, 0, 0, 0, error));
    EXPECT_EQ(os_->lastNode(), tree_->nodeOf(disks[n])) << n;
  }
  EXPECT_TRUE(open(drive(int(disks.size()) - 1)));
  EXPECT_FALSE(open(drive(int(disks.size()))));

  size_t listed = 0;
  for (size_t p = 0; p < hosts.size(); ++p) {
    auto object = open(port(int(p)));
    ASSERT_TRUE(object);
    std::vector<PortDevice> devices;
    DWORD error = 0;
    ASSERT_TRUE(object->inquiryData(devices, error));
    listed += devices.size();
    auto last = std::find_if(units.rbegin(), units.rend(), [&](const TreeUnit& u) { return u.host == hosts[p] && u.sg; });
    ASSERT_NE(last, units.rend());
    ASSERT_TRUE(inquire(*object, u8(last->channel), u8(last->target), u8(last->lun), error));
    EXPECT_EQ(os_->lastNode(), tree_->nodeOf(*last));
  }
  EXPECT_EQ(listed, units.size());
  EXPECT_FALSE(open(port(int(hosts.size()))));
}

// What a handle needs is read when it opens: commands read no file but, when
// a node opens, the node's own link and its unit's identity; each unit's
// node opens once, and closing the handle closes every node.
TEST_F(SgBackendTest, HandleOpenResolvesAndKeepsTheNodesUntilItCloses) {
  const std::vector<int> hosts = {3, 7};
  const std::vector<TreeUnit> units = generatedUnits(1000, hosts);
  build(hosts, units);
  setBackend(std::move(backend_));
  const int targets = 20, rounds = 5;
  size_t withNode = 0;  // units of the first port among those targets that have an sg node
  u64 portReads = 0;    // what checking their nodes reads
  for (const auto& u : units) {
    if (!(u.host == hosts[0] && u.channel == 0 && u.target < targets && u.sg)) continue;
    ++withNode;
    portReads += nodeCheckReads(u);
  }
  ASSERT_LT(withNode, size_t(targets));  // some have none
  ASSERT_GT(portReads, 3 * withNode);    // some have no wwid

  struct Case {
    const char* name;
    bool port;
    u64 requests, nodes, reads;
  } cases[] = {{"\\\\.\\scsi0:", true, rounds * withNode, withNode, portReads},
               {"\\\\.\\PhysicalDrive200", false, rounds * targets, 1,
                nodeCheckReads(physicalDrives(units)[200])}};
  for (const auto& c : cases) {
    u64 before = os_->fileOps;
    HANDLE h = CreateFileA(c.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.name;
    EXPECT_GT(os_->fileOps, before);
    before = os_->fileOps;
    u64 opens = os_->nodeOpens, requests = os_->requests;
    for (int round = 0; round < rounds; ++round)
      for (int t = 0; t < targets; ++t) testUnitReady(h, c.port ? u8(t) : 0);
    EXPECT_EQ(os_->fileOps - before, c.reads) << c.name;
    EXPECT_EQ(os_->requests - requests, c.requests) << c.name;
    EXPECT_EQ(os_->nodeOpens - opens, c.nodes) << c.name;
    EXPECT_EQ(os_->open.size(), c.nodes) << c.name;
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(os_->open.empty()) << c.name;
  }
}

// The programs' handle scan opens every host as a port, listing the units
// of that host, and every numbered disk, addressed as its host's port and
// its own unit.
TEST_F(SgBackendTest, HandleScanOpensEveryPortAndEveryNumberedDisk) {
  struct Tree {
    const char* name;
    std::vector<int> hosts;
    std::vector<TreeUnit> units;
  } trees[] = {{"small", kSmallHosts, kSmallUnits},
               {"1000 units on hosts with gaps", kGappedHosts, generatedUnits(1000, kGappedHosts)}};
  for (const auto& t : trees) {
    build(t.hosts, t.units);
    scan();
    std::vector<int> hosts = t.hosts;
    std::sort(hosts.begin(), hosts.end());
    auto portOf = [&](int host) { return int(std::find(hosts.begin(), hosts.end(), host) - hosts.begin()); };
    std::vector<TreeUnit> units = t.units;
    std::sort(units.begin(), units.end(), byAddress);

    ASSERT_EQ(g_pd_start, int(hosts.size())) << t.name;
    for (int p = 0; p < g_pd_start; ++p) {
      DWORD error = 0;
      auto object = backend().open(port(p), error);  // beside the scan's own handles
      ASSERT_TRUE(object) << t.name << " " << p;
      std::vector<PortDevice> devices;
      ASSERT_TRUE(object->inquiryData(devices, error));
      std::vector<std::tuple<int, int, int, bool>> listed, expected;
      for (const auto& d : devices) listed.emplace_back(d.pathId, d.targetId, d.lun, d.claimed);
      for (const auto& u : units)
        if (u.host == hosts[size_t(p)]) expected.emplace_back(u.channel, u.target, u.lun, u.claimed);
      EXPECT_EQ(listed, expected) << t.name << " " << p;
    }

    std::vector<TreeUnit> disks = physicalDrives(t.units);
    ASSERT_EQ(g_pd_count, int(disks.size())) << t.name;
    for (size_t i = 0; i < disks.size(); ++i) {
      const TreeUnit& u = disks[i];
      const PdAddress& a = g_PD_addr_list[i];
      EXPECT_EQ(std::make_tuple(a.valid, a.PortNumber, a.pathId, a.targetId, a.lun),
                std::make_tuple(1u, u32(portOf(u.host)), u32(u.channel), u32(u.target), u32(u.lun)))
          << t.name << " PhysicalDrive" << i;
      ASSERT_TRUE(testUnitReady(a.handle)) << t.name << " PhysicalDrive" << i;
      EXPECT_EQ(os_->lastNode(), tree_->nodeOf(u)) << t.name << " PhysicalDrive" << i;
    }
  }
}

// A whole handle scan reads the host and unit listings and, once each, a
// unit's type, block device, sg node and INQUIRY data, and for a unit with a
// node its SAS address and wwid, and without a wwid its serial number page:
// its cost grows with the units, not with the units times the disks.
TEST_F(SgBackendTest, HandleScanFileOperationsGrowLinearlyWithTheUnits) {
  const std::vector<int> hosts = {0, 2, 3, 9};
  const u64 perUnit = 7, fixed = 20;  // at most seven reads per unit
  for (int units : {100, 400}) {
    std::vector<TreeUnit> tree = generatedUnits(units, hosts);
    build(hosts, tree);
    CountingSgSystem& os = *os_;
    scan();
    EXPECT_EQ(g_pd_count, int(physicalDrives(tree).size())) << units;
    EXPECT_LE(u64(os.fileOps), perUnit * u64(units) + fixed) << units;
  }
}

// The handles opened together share one listing of the units: a unit that
// comes or goes is seen by the next listing, taken once every handle has
// closed, on a re-enumeration request or when the listing is too old. Until
// then a disk that went away keeps its number and its commands fail, also
// when the kernel has given its sg number to a unit added meanwhile: no
// command reaches a unit other than the one its handle's name resolved to.
TEST_F(SgBackendTest, AUnitAddedOrRemovedIsSeenByTheNextListingAndAFreedNodeServesNoOtherUnit) {
  const std::vector<int> hosts = {0, 3};
  const std::vector<TreeUnit> units = generatedUnits(40, hosts);
  const std::vector<TreeUnit> disks = physicalDrives(units);
  const TreeUnit gone = disks.front();                // 0:0:0:0
  const TreeUnit added{3, 0, 250, 0, 0, true, true};  // after every other unit
  std::vector<TreeUnit> fresh(disks.begin() + 1, disks.end());
  fresh.push_back(added);

  // What handles opened now reach: the disks numbered as in `drives`, and on
  // the ports the addresses of the unit gone and of the unit added.
  auto expectNewHandles = [&](const std::vector<TreeUnit>& drives, bool addedListed, const std::string& when) {
    for (size_t n = 0; n < drives.size(); ++n) {
      auto object = open(drive(int(n)));
      ASSERT_TRUE(object) << when << " " << n;
      bool isGone = drives[n].name() == gone.name();
      expectReaches(*object, 0, isGone ? nullptr : &drives[n], when + ": PhysicalDrive" + std::to_string(n));
    }
    EXPECT_FALSE(open(drive(int(drives.size())))) << when;
    auto first = open(port(0)), second = open(port(1));
    ASSERT_TRUE(first && second) << when;
    expectReaches(*first, gone.target, nullptr, when + ": scsi0: target 0");
    expectReaches(*second, added.target, addedListed ? &added : nullptr, when + ": scsi1: target 250");
  };

  struct Case {
    const char* name;
    bool held;  // handles stay open across the change, keeping the listing
    std::function<void(std::vector<std::unique_ptr<DeviceObject>>& held)> takeAgain;
  } cases[] = {
      {"every handle closed", true, [](auto& held) { held.clear(); }},
      {"re-enumeration", true,
       [this](auto&) {
         DWORD error = 0;
         EXPECT_TRUE(backend_->reenumerate(error));
       }},
      {"listing too old", true, [this](auto&) { clock_->now += 1; }},
      {"no handle held", false, [](auto&) {}},
  };
  for (const auto& c : cases) {
    build(hosts, units);
    std::vector<std::unique_ptr<DeviceObject>> held;
    if (c.held) {
      for (const std::string& name : {drive(0), port(0), drive(1)}) held.push_back(open(name));
      ASSERT_TRUE(held[0] && held[1] && held[2]) << c.name;
      expectReaches(*held[2], 0, &disks[1], std::string(c.name) + ": before");
    } else {
      expectReaches(*open(drive(0)), 0, &gone, std::string(c.name) + ": before");  // closed at once
    }
    std::string freed = tree_->nodeOf(gone);
    tree_->remove(gone);
    tree_->add(added);
    ASSERT_EQ(tree_->nodeOf(added), freed) << c.name;  // the kernel's lowest free number
    clock_->now += kSgListingLifetimeMs - 1;

    std::string within = std::string(c.name) + ", within the listing's lifetime";
    if (c.held) {
      expectReaches(*held[0], 0, nullptr, within + ": PhysicalDrive0 held");
      expectReaches(*held[1], gone.target, nullptr, within + ": scsi0: held, target 0");
      expectReaches(*held[1], disks[1].target, &disks[1], within + ": scsi0: held, target 1");
      expectReaches(*held[2], 0, &disks[1], within + ": PhysicalDrive1 held");
    }
    expectNewHandles(c.held ? disks : fresh, !c.held, within);

    c.takeAgain(held);
    expectNewHandles(fresh, true, std::string(c.name) + ", listing taken again");
  }
}

// A transport that keeps its target numbers may put a new unit at the
// address of one that went away, and the kernel gives it the freed sg
// number too. Handles listed before, held or opened from the same listing,
// then reach neither unit: the identity the listing recorded (the SAS
// address where sysfs has one, and the wwid, or without one the INQUIRY type,
// vendor and product and the serial number) tells them apart. A unit that
// comes back as itself is served again, and the next listing finds whatever
// unit is there.
TEST_F(SgBackendTest, AUnitAtTheAddressAndNodeOfOneGoneServesNoHandleListedBefore) {
  const std::vector<int> hosts = {0, 3};
  std::vector<TreeUnit> units = generatedUnits(40, hosts);
  // A disk known only by its SAS address: no wwid, no serial number page.
  units.push_back({3, 0, 240, 0, 0, true, true, "", "", "SAS MODEL", "0x5000c50000000a01"});
  const std::vector<TreeUnit> disks = physicalDrives(units);
  auto firstDisk = [&](bool wwid) {
    auto has = [&](const TreeUnit& u) { return u.wwid.empty() != wwid; };
    return size_t(std::find_if(disks.begin(), disks.end(), has) - disks.begin());
  };
  const size_t withWwid = firstDisk(true), withoutWwid = firstDisk(false), sasOnly = disks.size() - 1;
  ASSERT_LT(withWwid, disks.size());
  ASSERT_LT(withoutWwid, disks.size());
  ASSERT_EQ(disks[sasOnly].target, 240);
  auto changed = [&](size_t n, const std::function<void(TreeUnit&)>& change) {
    TreeUnit u = disks[n];
    change(u);
    return u;
  };

  struct Case {
    const char* name;
    size_t drive;  // the disk that goes away
    TreeUnit next;  // what comes at its address
    bool same;      // the same unit comes back
  } cases[] = {
      {"another wwid", withWwid, changed(withWwid, [](TreeUnit& u) { u.wwid = "naa.5000c50000000bad"; }),
       false},
      {"another serial number", withoutWwid, changed(withoutWwid, [](TreeUnit& u) { u.serial = "SN-OTHER"; }),
       false},
      {"an enclosure", withoutWwid,
       changed(withoutWwid, [](TreeUnit& u) { u.type = 0x0D, u.claimed = false; }), false},
      {"another product", withoutWwid, changed(withoutWwid, [](TreeUnit& u) { u.product = "OTHER MODEL"; }),
       false},
      {"a wwid where there was none", withoutWwid,
       changed(withoutWwid, [](TreeUnit& u) { u.wwid = "naa.5000c50000000bad"; }), false},
      {"another SAS address, of the same model", sasOnly,
       changed(sasOnly, [](TreeUnit& u) { u.sasAddress = "0x5000c50000000b02"; }), false},
      {"the same unit known by its SAS address", sasOnly, disks[sasOnly], true},
      {"the same unit", withWwid, disks[withWwid], true},
      {"the same unit without a wwid", withoutWwid, disks[withoutWwid], true},
  };
  for (const auto& c : cases) {
    build(hosts, units);
    const TreeUnit& gone = disks[c.drive];
    const int portNumber = gone.host == hosts[0] ? 0 : 1;
    std::vector<std::unique_ptr<DeviceObject>> held;
    for (const std::string& name : {drive(int(c.drive)), port(portNumber)}) held.push_back(open(name));
    ASSERT_TRUE(held[0] && held[1]) << c.name;
    const std::string node = tree_->nodeOf(gone);
    tree_->remove(gone);
    tree_->add(c.next);
    ASSERT_EQ(tree_->nodeOf(c.next), node) << c.name;

    const TreeUnit* want = c.same ? &c.next : nullptr;
    expectReaches(*held[0], 0, want, std::string(c.name) + ": PhysicalDrive held");
    expectReaches(*held[1], gone.target, want, std::string(c.name) + ": port held");
    auto sameListing = open(drive(int(c.drive)));  // while the others are held
    ASSERT_TRUE(sameListing) << c.name;
    expectReaches(*sameListing, 0, want, std::string(c.name) + ": PhysicalDrive opened from the listing held");

    held.clear();
    sameListing.reset();
    auto fresh = open(port(portNumber));
    ASSERT_TRUE(fresh) << c.name;
    expectReaches(*fresh, gone.target, &c.next, std::string(c.name) + ": port listed again");
  }
}

// The dialog program opens and closes handles on its window thread and its
// refresh worker: opens on two threads at once each find their own disk.
TEST_F(SgBackendTest, HandlesOpenAndCloseOnTwoThreadsAtOnce) {
  const std::vector<int> hosts = {1, 4};
  const std::vector<TreeUnit> units = generatedUnits(40, hosts);
  build(hosts, units);
  const std::vector<TreeUnit> disks = physicalDrives(units);
  std::atomic<int> wrong{0};
  auto openInTurn = [&](size_t first) {
    for (size_t round = 0; round < 200; ++round) {
      size_t n = (first + round * 7) % disks.size();
      DWORD error = 0;
      auto object = backend_->open(drive(int(n)), error);
      SCSI_ADDRESS addr{};
      if (!object || !object->address(addr, error) || addr.PortNumber != (disks[n].host == 1 ? 0 : 1) ||
          addr.TargetId != disks[n].target)
        ++wrong;
    }
  };
  std::thread other(openInTurn, 3);
  openInTurn(0);
  other.join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(SgBackendTest, SgIoResultsBecomeThePassThroughResult) {
  build(kSmallHosts, kSmallUnits);
  struct Case {
    const char* name;
    u8 target;
    std::function<int(sg_io_hdr_t&, int&)> answer;
    bool ok;
    DWORD error;
    u8 status = 0;
    u32 transferred = 0;
    u8 senseLen = 0;
  } cases[] = {
      {"good", 3, [](sg_io_hdr_t&, int&) { return 0; }, true, 0, 0, 36, 0},
      {"short", 3, [](sg_io_hdr_t& io, int&) { io.resid = 10; return 0; }, true, 0, 0, 26, 0},
      {"resid past the buffer", 3, [](sg_io_hdr_t& io, int&) { io.resid = 99; return 0; }, true, 0, 0, 0, 0},
      {"check condition", 3,
       [](sg_io_hdr_t& io, int&) {
         io.status = 0x02;
         io.sbp[0] = 0x70;
         io.sb_len_wr = 18;
         return 0;
       },
       true, 0, 0x02, 36, 18},
      {"host failure", 3, [](sg_io_hdr_t& io, int&) { io.host_status = 0x01; return 0; }, false, ERROR_IO_DEVICE},
      {"driver time-out", 3, [](sg_io_hdr_t& io, int&) { io.driver_status = 0x06; return 0; }, false,
       ERROR_IO_DEVICE},
      {"no memory", 3, [](sg_io_hdr_t&, int& err) { err = ENOMEM; return -1; }, false, ERROR_NOT_ENOUGH_MEMORY},
      {"ioctl refused", 3, [](sg_io_hdr_t&, int& err) { err = EIO; return -1; }, false, ERROR_IO_DEVICE},
      {"unit without a node", 4, nullptr, false, ERROR_NOT_SUPPORTED},
      {"no unit there", 7, nullptr, false, ERROR_FILE_NOT_FOUND},
  };
  auto object = open(port(1));  // host 2: targets 3, 4 (no node) and 9
  ASSERT_TRUE(object);
  for (const auto& c : cases) {
    os_->answer = c.answer;
    u64 requests = os_->requests;
    static const u8 cdb[6] = {0x12, 0, 0, 0, 36, 0};
    u8 data[36];
    ScsiCommand cmd{0, c.target, 0, cdb, 6, SCSI_IOCTL_DATA_IN, data, sizeof data, 10};
    ScsiOutcome out;
    DWORD error = 0;
    ASSERT_EQ(object->passThrough(cmd, out, error), c.ok) << c.name;
    EXPECT_EQ(os_->requests - requests, c.answer ? 1u : 0u) << c.name;
    if (!c.ok) {
      EXPECT_EQ(error, c.error) << c.name;
      continue;
    }
    EXPECT_EQ(os_->lastRequest.dxfer_direction, SG_DXFER_FROM_DEV) << c.name;
    EXPECT_EQ(os_->lastRequest.timeout, 10000u) << c.name;
    EXPECT_EQ(out.status, c.status) << c.name;
    EXPECT_EQ(out.transferred, c.transferred) << c.name;
    EXPECT_EQ(out.senseLen, c.senseLen) << c.name;
  }
}

TEST_F(SgBackendTest, DataDirectionsReachSgAsTheirOwn) {
  build(kSmallHosts, kSmallUnits);
  auto object = open(drive(0));
  ASSERT_TRUE(object);
  u8 data[8] = {};
  struct Case {
    u8 direction;
    u32 length;
    int sg;
    u32 sgLength;
  } cases[] = {{SCSI_IOCTL_DATA_IN, 8, SG_DXFER_FROM_DEV, 8},
               {SCSI_IOCTL_DATA_OUT, 8, SG_DXFER_TO_DEV, 8},
               {SCSI_IOCTL_DATA_UNSPECIFIED, 8, SG_DXFER_NONE, 0},
               {SCSI_IOCTL_DATA_IN, 0, SG_DXFER_NONE, 0}};
  for (const auto& c : cases) {
    static const u8 cdb[6] = {};
    ScsiCommand cmd{0, 0, 0, cdb, 6, c.direction, data, c.length, 5};
    ScsiOutcome out;
    DWORD error = 0;
    ASSERT_TRUE(object->passThrough(cmd, out, error));
    EXPECT_EQ(os_->lastRequest.dxfer_direction, c.sg) << int(c.direction) << " " << c.length;
    EXPECT_EQ(os_->lastRequest.dxfer_len, c.sgLength) << int(c.direction) << " " << c.length;
  }
}

// Out of descriptors, a port gives back the nodes it keeps and tries again;
// when that is not enough the command fails as too many open files.
TEST_F(SgBackendTest, PortGivesBackItsNodesWhenDescriptorsRunOut) {
  build(kSmallHosts, kSmallUnits);
  auto object = open(port(1));
  ASSERT_TRUE(object);
  os_->descriptorLimit = 1;
  DWORD error = 0;
  ASSERT_TRUE(inquire(*object, 0, 3, 0, error));
  ASSERT_TRUE(inquire(*object, 0, 9, 0, error));
  EXPECT_EQ(os_->lastNode(), tree_->nodeOf({2, 0, 9, 0}));
  EXPECT_EQ(os_->open.size(), 1u);

  auto disk = open(drive(0));  // holds the only descriptor left
  ASSERT_TRUE(disk);
  object.reset();
  ASSERT_TRUE(inquire(*disk, 0, 0, 0, error));
  object = open(port(1));
  EXPECT_FALSE(inquire(*object, 0, 3, 0, error));
  EXPECT_EQ(error, ERROR_TOO_MANY_OPEN_FILES);
}

// A user who may not open the sg nodes (not root, not of group disk) still
// has every unit the ports list, as sysfs shows them to every user, and
// every disk keeps its number; each command fails as access denied, and
// nothing is sent. So discovery meets an enclosure's SIM it cannot
// identify, and the listings say so, rather than finding no enclosure.
TEST_F(SgBackendTest, NodesTheUserMayNotOpenKeepTheirUnitsListedAndFailEveryCommand) {
  build(kSmallHosts, kSmallUnits);
  os_->denied = true;
  auto object = open(port(0));
  ASSERT_TRUE(object);
  DWORD error = 0;
  std::vector<PortDevice> devices;
  ASSERT_TRUE(object->inquiryData(devices, error));
  std::vector<std::tuple<int, int>> listed;  // target and device type
  for (const auto& d : devices) listed.emplace_back(d.targetId, d.inquiry.empty() ? -1 : d.inquiry[0] & 0x1F);
  EXPECT_EQ(listed, (std::vector<std::tuple<int, int>>{{0, 0}, {1, 0x0D}, {2, 0}}));
  auto disk = open(drive(0));
  ASSERT_TRUE(disk);
  for (auto [what, target, reaches] : {std::tuple{"the enclosure's SIM", 1, object.get()},
                                       std::tuple{"PhysicalDrive0", 0, disk.get()}}) {
    error = 0;
    EXPECT_FALSE(inquire(*reaches, 0, u8(target), 0, error)) << what;
    EXPECT_EQ(error, ERROR_ACCESS_DENIED) << what;
  }
  EXPECT_EQ(os_->requests, 0u);
}

TEST_F(SgBackendTest, ReenumerationAsksEveryHostToScan) {
  build(kSmallHosts, kSmallUnits);
  DWORD error = 0;
  ASSERT_TRUE(backend_->reenumerate(error));
  for (int h : kSmallHosts) EXPECT_EQ(tree_->scanRequest(h), "- - -\n") << h;
}

}  // namespace
