// The OS objects the emulated host offers: ports without gaps, disks with
// gaps, claimed disks reachable only through their PhysicalDrive.
#include <cstring>

#include "emu_fixture.h"

namespace kiv::emu::test {
namespace {

using NamespaceTest = EmuTest;

// A port name resolves only up to the first missing number. The failed open sets
// ERROR_FILE_NOT_FOUND, which GetLastError reports.
TEST_F(NamespaceTest, PortsAreNumberedFromZeroAndEndAtTheFirstMissingOne) {
  install();
  EXPECT_NE(openDevice("\\\\.\\scsi0:"), INVALID_HANDLE_VALUE);
  EXPECT_NE(openDevice("\\\\.\\scsi1:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(openDevice("\\\\.\\scsi2:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(NamespaceTest, PhysicalDrivesKeepTheirNumbersAcrossGaps) {
  install();
  // Drive numbers 0 and 5 open and 1, 4 and 6 do not, so numbers are not packed together.
  for (int n : {0, 5}) EXPECT_NE(open("\\\\.\\PhysicalDrive" + std::to_string(n)), INVALID_HANDLE_VALUE) << n;
  for (int n : {1, 4, 6}) EXPECT_EQ(open("\\\\.\\PhysicalDrive" + std::to_string(n)), INVALID_HANDLE_VALUE) << n;
}

TEST_F(NamespaceTest, PortListsEveryUnitOnItWithClaimedDisksMarked) {
  install();
  // Each pair is a target and a claimed flag: targets 12 and 13 are claimed by drives, 4 and 10
  // are not.
  EXPECT_EQ(portUnits(openDevice("\\\\.\\scsi1:")),
            (std::vector<std::pair<int, int>>{{4, 0}, {10, 0}, {12, 1}, {13, 1}}));
}

TEST_F(NamespaceTest, ClaimedDiskAnswersOnlyThroughItsPhysicalDrive) {
  install();
  HANDLE port = openDevice("\\\\.\\scsi1:");
  std::vector<u8> data;
  // Claimed target 12 cannot be reached through the port, while unclaimed target 10 on the same
  // port answers.
  EXPECT_EQ(in(port, 12, inquiryCdb(-1, 36), data), SEND_FAILED);
  EXPECT_EQ(in(port, 10, inquiryCdb(-1, 36), data), SEND_OK);  // unclaimed neighbour

  HANDLE drive = open("\\\\.\\PhysicalDrive0");
  ASSERT_EQ(in(drive, 0, inquiryCdb(-1, 36), data), SEND_OK);
  // Bytes 16 to 26 of the INQUIRY data hold the product identification text checked here.
  EXPECT_EQ(std::string(data.begin() + 16, data.begin() + 27), "AL14SEB060N");
  SCSI_ADDRESS addr{};
  DWORD got = 0;
  // The drive reports port 1, target 12, which ties PhysicalDrive0 to the claimed unit seen above.
  ASSERT_TRUE(DeviceIoControl(drive, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &addr, sizeof addr, &got, nullptr));
  EXPECT_EQ(addr.PortNumber, 1);
  EXPECT_EQ(addr.TargetId, 12);
}

TEST_F(NamespaceTest, EmptyAddressFailsInTransport) {
  install();
  std::vector<u8> data;
  // No unit sits at target 99, so the command fails in transport rather than with sense data.
  EXPECT_EQ(in(openDevice("\\\\.\\scsi0:"), 99, inquiryCdb(-1, 36), data), SEND_FAILED);
}

TEST_F(NamespaceTest, SleepAdvancesTheVirtualClockOnly) {
  Emulator& emu = install();
  u64 before = emu.nowMs();
  // Sleep does not wait for real time; it moves the emulator clock forward by exactly 30000 ms.
  Sleep(30000);
  EXPECT_EQ(emu.nowMs(), before + 30000);
}

TEST_F(NamespaceTest, KivRigSelectsTheEmulatorThroughTheRegisteredFactory) {
  std::string rig = dir_.write("rig.json", kSmallRig);
  setenv("KIV_RIG", rig.c_str(), 1);
  setenv("KIV_EMU_STATE", dir_.file("env.state").c_str(), 1);
  registerEmulator();
  // Clearing the backend makes the next use choose one again from the environment variables just
  // set.
  platform::setBackend(nullptr);  // chosen afresh on next use
  ASSERT_NE(activeEmulator(), nullptr);
  EXPECT_EQ(activeEmulator()->statePath(), dir_.file("env.state"));
  // The variables are removed so later tests do not pick up this rig.
  unsetenv("KIV_RIG");
  unsetenv("KIV_EMU_STATE");
}

}  // namespace
}  // namespace kiv::emu::test
