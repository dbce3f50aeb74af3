/*
 * These tests cover how scanAllHandles opens OS handles. Ports are opened in order until the first
 * missing port or the first port that refuses its capabilities query. The optional physical-drive
 * scan comes after the ports and crosses up to 128 consecutive missing drive numbers. A fixed
 * table bounds the handles, and what it leaves out is still opened and counted. Each scan closes
 * the previous handles, and findPD swaps in a drive's handle only when its port, path, target and
 * lun all match.
 */
#include <set>
#include <string>

#include "core_fixture.h"

namespace {

using namespace coretest;

class HandleScanTest : public CoreTest {
 protected:
  // Disks 0..n as scripted objects answering their SCSI address.
  std::shared_ptr<ScriptedDevice> disk(int n, u8 port, u8 path, u8 target, u8 lun = 0) {
    auto d = physicalDrive(n);
    d->address.PortNumber = port;
    d->address.PathId = path;
    d->address.TargetId = target;
    d->address.Lun = lun;
    return d;
  }
};

TEST_F(HandleScanTest, PortsAreOpenedUpToTheFirstGap) {
  port(0);
  port(1);
  port(3);
  scanAllHandles();
  // Port 2 is missing, so only ports 0 and 1 are kept. g_port_table records the port number behind
  // each handle.
  EXPECT_EQ(g_handle_size, 2);
  EXPECT_EQ(g_port_table[0], 0u);
  EXPECT_EQ(g_port_table[1], 1u);
  EXPECT_EQ(port(3)->opens, 0) << "ports after the first gap are never tried";
}

TEST_F(HandleScanTest, PortThatRefusesTheCapabilitiesQueryEndsThePortScan) {
  port(0);
  // Port 1 is opened but refuses, so it is not kept, and port 2 is never tried.
  port(1)->capabilitiesOk = false;
  port(2);
  scanAllHandles();
  EXPECT_EQ(g_handle_size, 1);
  EXPECT_EQ(port(2)->opens, 0);
}

struct DiskScanCase {
  const char* name;
  std::set<int> present;
  std::set<int> found;
};

TEST_F(HandleScanTest, DiskNumbersMayHaveGapsOfUpTo128) {
  // Drive numbers 1..128 are 128 misses and are still crossed. Reaching 130 from 0 needs 129
  // misses, which ends the scan. Drive handles follow the ports, so g_pd_start is 2 and drive i
  // sits at handle slot 2 + i.
  const DiskScanCase cases[] = {
      {"small gap", {0, 1, 5}, {0, 1, 5}},
      {"128 missing numbers are crossed", {0, 129}, {0, 129}},
      {"the 129th consecutive miss ends the scan", {0, 130}, {0}},
      {"far beyond", {0, 200}, {0}},
      {"first disk at 128", {128}, {128}},
      {"no disk", {}, {}},
  };
  for (const auto& c : cases) {
    // Each case rebuilds the rig so no device or global from the previous case is left over.
    freshRig();
    g_scan_physical_drives = 1;
    port(0);
    port(1);
    for (int n : c.present) disk(n, 0, 0, static_cast<u8>(n));
    scanAllHandles();
    EXPECT_EQ(g_pd_start, 2) << c.name;
    ASSERT_EQ(g_pd_count, static_cast<int>(c.found.size())) << c.name;
    EXPECT_EQ(g_handle_size, 2 + g_pd_count) << c.name;
    int i = 0;
    for (int n : c.found) {
      ASSERT_NE(g_PD_addr_list, nullptr);
      EXPECT_EQ(g_PD_addr_list[i].targetId, static_cast<u32>(n)) << c.name;
      EXPECT_EQ(g_PD_addr_list[i].handle, g_handle_table[2 + i]) << c.name;
      ++i;
    }
  }
}

TEST_F(HandleScanTest, WithoutTheDiskScanOnlyPortsAreOpened) {
  port(0);
  // g_scan_physical_drives stays 0, so the drive is never opened and no address list is built.
  auto d = disk(0, 0, 0, 1);
  scanAllHandles();
  EXPECT_EQ(g_handle_size, 1);
  EXPECT_EQ(d->opens, 0);
  EXPECT_EQ(g_PD_addr_list, nullptr);
}

TEST_F(HandleScanTest, EveryScanClosesThePreviousHandles) {
  g_scan_physical_drives = 1;
  port(0);
  disk(0, 0, 0, 1);
  scanAllHandles();
  u32 oldPort = g_handle_table[0];
  u32 oldDisk = g_handle_table[1];
  scanAllHandles();
  EXPECT_EQ(g_pd_count, 1) << "a second scan counts the disks afresh";
  EXPECT_EQ(g_handle_size, 2);
  // CloseHandle fails on the old handles because the second scan already closed them.
  // CloseAllDevices then empties the table.
  EXPECT_FALSE(CloseHandle(oldPort));
  EXPECT_FALSE(CloseHandle(oldDisk));
  CloseAllDevices();
  EXPECT_EQ(g_handle_size, 0);
}

struct FindCase {
  const char* name;
  u32 port, path, target, lun;
  bool moved;
};

TEST_F(HandleScanTest, FindPdMovesOnlyAnExactAddressMatch) {
  g_scan_physical_drives = 1;
  port(0);
  port(1);
  disk(0, 1, 0, 4);
  disk(1, 1, 0, 5, 2);
  // A drive whose address query fails is recorded with valid 0. Its zero address must not match a
  // lookup of port 0, path 0, target 0, lun 0.
  physicalDrive(2)->addressOk = false;  // address unknown: never matched
  scanAllHandles();
  ASSERT_EQ(g_pd_count, 3);
  EXPECT_EQ(g_PD_addr_list[2].valid, 0u);
  const FindCase cases[] = {
      {"port, path, target and lun equal", 1, 0, 4, 0, true},
      {"lun as well", 1, 0, 5, 2, true},
      {"other port", 0, 0, 4, 0, false},
      {"other target", 1, 0, 6, 0, false},
      {"other lun", 1, 0, 4, 1, false},
      {"other path", 1, 1, 4, 0, false},
      {"the invalid record's zero address", 0, 0, 0, 0, false},
  };
  // On a match, dh takes the drive's handle and its path, target and lun become zero. Otherwise dh
  // is left as it was.
  for (const auto& c : cases) {
    DeviceHandle dh{};
    dh.handle = 0x1234;
    dh.pathId = c.path;
    dh.targetId = c.target;
    dh.lun = c.lun;
    findPD(&dh, c.port);
    if (c.moved) {
      EXPECT_NE(dh.handle, 0x1234u) << c.name;
      EXPECT_EQ(dh.pathId + dh.targetId + dh.lun, 0u) << c.name;
    } else {
      EXPECT_EQ(dh.handle, 0x1234u) << c.name;
      EXPECT_EQ(dh.pathId, c.path) << c.name;
      EXPECT_EQ(dh.targetId, c.target) << c.name;
      EXPECT_EQ(dh.lun, c.lun) << c.name;
    }
  }
}

// Objects past the table are opened only to be counted, and each scan
// counts afresh.
TEST_F(HandleScanTest, HandleTableLimitIsEnforcedAndWhatItLeavesOutIsCounted) {
  // kMaxOsHandles + 3 ports: the 3 that do not fit are still opened once each and counted in
  // g_left_out.ports.
  for (int n = 0; n < kMaxOsHandles + 3; ++n) port(n);
  std::string out = captured(1, [] { scanAllHandles(); });
  EXPECT_EQ(g_handle_size, kMaxOsHandles);
  EXPECT_NE(out.find("Error : Too many SCSI ports"), std::string::npos);
  EXPECT_EQ(g_left_out.ports, 3);
  EXPECT_EQ(port(kMaxOsHandles + 2)->opens, 1);
  CloseAllDevices();

  // Ports leave room for two disks only.
  freshRig();
  g_scan_physical_drives = 1;
  for (int n = 0; n < kMaxOsHandles - 2; ++n) port(n);
  // Only two handle slots remain, so drives 0 and 1 are kept. Drives 2..4 and 100 make the 4 left
  // out. Drive 100 is reached because 5..99 are only 95 misses.
  for (int n = 0; n < 5; ++n) disk(n, 0, 0, static_cast<u8>(n));
  disk(100, 0, 0, 100);  // past a gap the miss budget crosses
  out = captured(1, [] { scanAllHandles(); });
  EXPECT_EQ(g_pd_count, 2);
  EXPECT_EQ(g_handle_size, kMaxOsHandles);
  EXPECT_NE(out.find("Error : OS handle table full"), std::string::npos);
  EXPECT_EQ(g_left_out.ports, 0);
  EXPECT_EQ(g_left_out.physicalDrives, 4);
  EXPECT_EQ(physicalDrive(100)->opens, 1);
}

}  // namespace
