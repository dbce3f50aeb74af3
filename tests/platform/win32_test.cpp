/*
 * Tests the Win32 emulation layer: calls like CreateFileA, DeviceIoControl, ReadFile and Sleep go
 * to whichever backend is installed. Each fixture test installs a fresh ScriptedBackend, scripts
 * devices on it through the kept pointer, and drives them only through the Win32-style functions.
 * The checks cover SCSI inquiry-data layout, pass-through argument checks, regular files in the
 * same handle table, and the fake clock. Two further tests use no fixture: one checks device-name
 * parsing and one runs against the real sg backend.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/scripted_backend.h"
#include "platform/win32.h"

using namespace kiv::platform;

namespace {

class Win32Layer : public testing::Test {
 protected:
  void SetUp() override {
    // The raw pointer is taken before the move, because `b` is empty once ownership passes to
    // `setBackend`. It stays usable until `TearDown` installs `nullptr`.
    auto b = std::make_unique<ScriptedBackend>();
    backend_ = b.get();
    setBackend(std::move(b));
  }
  void TearDown() override { setBackend(nullptr); }
  HANDLE open(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
  }
  ScriptedBackend* backend_ = nullptr;
};

TEST_F(Win32Layer, MissingDeviceFailsWithFileNotFound) {
  // No device has been added to the script yet, so no name can open.
  EXPECT_EQ(open("\\\\.\\scsi0:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Win32Layer, InquiryDataChainsEntriesPerBusInsideTheBuffer) {
  auto port = backend_->add("\\\\.\\scsi0:");
  port->isPort = true;
  // The buses are 0, 1, 0 and the targets 1, 4, 2, with only the bus-1 entry claimed. Bus 0's two
  // entries are split by the bus-1 entry, yet they must still chain as targets 1 then 2.
  port->portDevices = {{0, 1, 0, false, std::vector<u8>(36, 0x0D)},
                       {1, 4, 0, true, std::vector<u8>(36, 0x00)},
                       {0, 2, 0, false, std::vector<u8>(36, 0x0D)}};
  HANDLE h = open("\\\\.\\scsi0:");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  // 64 bytes cannot hold even the three 36-byte inquiry records (108 bytes), so the call must fail
  // and report the shortfall.
  std::vector<u8> small(64);
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_SCSI_GET_INQUIRY_DATA, nullptr, 0, small.data(), 64,
                               &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  std::vector<u8> buf(1024);
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_SCSI_GET_INQUIRY_DATA, nullptr, 0, buf.data(), 1024,
                              &returned, nullptr));
  ASSERT_LE(returned, 1024u);
  auto* info = reinterpret_cast<SCSI_ADAPTER_BUS_INFO*>(buf.data());
  ASSERT_EQ(info->NumberOfBuses, 2);
  std::vector<int> bus0Targets;
  // Offsets count from the start of the buffer and an offset of 0 ends a bus's chain. Every offset
  // must point inside the bytes actually returned.
  for (u32 off = info->BusData[0].InquiryDataOffset; off != 0;) {
    ASSERT_LT(off, returned);
    auto* e = reinterpret_cast<SCSI_INQUIRY_DATA*>(buf.data() + off);
    bus0Targets.push_back(e->TargetId);
    EXPECT_EQ(e->InquiryDataLength, 36u);
    off = e->NextInquiryDataOffset;
  }
  EXPECT_EQ(bus0Targets, (std::vector<int>{1, 2}));
  auto* bus1 = reinterpret_cast<SCSI_INQUIRY_DATA*>(buf.data() + info->BusData[1].InquiryDataOffset);
  EXPECT_EQ(bus1->TargetId, 4);
  EXPECT_EQ(bus1->DeviceClaimed, 1);
  EXPECT_EQ(bus1->NextInquiryDataOffset, 0u);
  EXPECT_TRUE(CloseHandle(h));
  // The handle left the table on the first close, so closing it again is rejected.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Win32Layer, PassThroughRejectsOversizedCdbBeforeTheDevice) {
  auto dev = backend_->add("\\\\.\\PhysicalDrive0");
  HANDLE h = open("\\\\.\\PhysicalDrive0");
  SCSI_PASS_THROUGH_DIRECT spt{};
  spt.Length = sizeof spt;
  // 17 is one more than the 16-byte CDB field in `SCSI_PASS_THROUGH_DIRECT`. The layer must refuse
  // it before any command reaches the device, so the device log stays empty.
  spt.CdbLength = 17;
  DWORD returned;
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH_DIRECT, &spt, sizeof spt, &spt,
                               sizeof spt, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(dev->log.empty());
  CloseHandle(h);
}

TEST_F(Win32Layer, FilesShareTheHandleTable) {
  auto path = std::filesystem::temp_directory_path() / "kiv_win32_file_test.bin";
  HANDLE w = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, 0);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(w, "hello", 5, &n, nullptr));
  EXPECT_EQ(n, 5u);
  CloseHandle(w);

  HANDLE r = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, 0);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  // A handle opened after a close gets a value different from the closed one.
  EXPECT_NE(r, w);
  EXPECT_EQ(GetFileSize(r, nullptr), 5u);
  char buf[8] = {};
  EXPECT_TRUE(ReadFile(r, buf, 8, &n, nullptr));
  EXPECT_EQ(n, 5u);
  // A read at end of file still succeeds but returns 0 bytes, as in Win32.
  EXPECT_TRUE(ReadFile(r, buf, 8, &n, nullptr));
  EXPECT_EQ(n, 0u);
  // A file answers no device control.
  EXPECT_FALSE(DeviceIoControl(r, IOCTL_SCSI_GET_CAPABILITIES, nullptr, 0, buf, 8, &n, nullptr));
  CloseHandle(r);
  std::filesystem::remove(path);
}

TEST_F(Win32Layer, SleepAdvancesTheBackendClock) {
  // `Sleep` does not block here; it only adds the requested milliseconds to the backend's fake
  // clock.
  Sleep(1500);
  EXPECT_EQ(backend_->fakeClock().slept, 1500u);
}

TEST(DeviceNames, PortAndDiskNumbers) {
  // A port name needs at least one digit between `scsi` and the colon. For both names, anything
  // left after the number gives -1.
  EXPECT_EQ(parsePortName("\\\\.\\scsi12:"), 12);
  EXPECT_EQ(parsePortName("\\\\.\\scsi:"), -1);
  EXPECT_EQ(parsePortName("\\\\.\\scsi1"), -1);
  EXPECT_EQ(parsePhysicalDriveName("\\\\.\\PhysicalDrive7"), 7);
  EXPECT_EQ(parsePhysicalDriveName("\\\\.\\PhysicalDrive7x"), -1);
}

TEST(SgBackend, HostWithoutScsiDevicesListsNothing) {
  // Real sysfs: on a machine without SCSI hosts nothing opens; with hosts,
  // port numbers run without gaps from 0.
  auto sg = makeSgBackend();
  DWORD error = 0;
  auto first = sg->open("\\\\.\\scsi0:", error);
  if (!first) {
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  } else {
    std::vector<PortDevice> devices;
    EXPECT_TRUE(first->inquiryData(devices, error));
  }
  // A port number this large is expected never to open on any host.
  EXPECT_EQ(sg->open("\\\\.\\scsi99999:", error), nullptr);
}

}  // namespace
