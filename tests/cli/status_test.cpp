// The status output of kiv_cli over one enclosure of a fake model: FRU
// blocks, the whole-JBOD walk, disk information and link speeds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli/cli.h"
#include "core/fru/fru_types.h"
#include "tests/cli/fake_model.h"
#include "tests/core/capture_stdout.h"

namespace {

using namespace fakemodel;

class Status : public FakeModelTest {
 protected:
  // A disk of that many bytes (in one-byte blocks) and that revision, each
  // of its values read whole.
  DiskRecord& disk(int sim, int d, u64 bytes, const char* revision, u8 flags = 0) {
    DiskRecord& r = bindDisk(sim, d);
    r.flags |= flags;
    r.readWhole = DISK_READ_ALL;
    r.lastLba = bytes - 1;
    r.blockLength = 1;
    std::memcpy(&r.revision, revision, 4);
    std::strcpy(r.vendor, "VEND");
    std::strcpy(r.product, "PROD");
    std::strcpy(r.serial, "SER");
    return r;
  }
  static std::string out(auto&& f) { return captured(0, f); }
};

constexpr u8 kSata = 0x10;
constexpr u8 kSpeed3G = 2 << 6, kSpeed6G = 3 << 6;

TEST_F(Status, FruBlockShowsTheSupportedItemsThroughTheGivenSim) {
  EXPECT_EQ(out([] { showFru(0, 1, FRU_DISK, 3); }),
            "JBOD0 Unit2-3:\n\tItem0: v1.3.0\n\tItem2: v1.3.2\n\n");
}

TEST_F(Status, FruBeyondTheModelsCountIsNamedNotRead) {
  EXPECT_EQ(out([] { showFru(0, 0, FRU_DISK, kModelDisks); }), "No such FRU - JBOD0 Unit2-4.\n\n");
  EXPECT_EQ(out([] { showFru(0, 0, FRU_FAN, -1); }), "No such FRU - JBOD0 Unit3--1.\n\n");
  row().fru_type_count = 3;  // a model without fans and power supplies
  EXPECT_EQ(out([] { showFru(0, 0, FRU_FAN, 0); }), "No such FRU - JBOD0 Unit3-0.\n\n");
}

TEST_F(Status, ShowAllWalksEveryTypeThroughTheWorkingSim) {
  g_simStatus[0] = STATUS_UNINSTALLED;
  std::string text = out([] { showAll(); });
  // The enclosure entry carries the working SIM's index.
  EXPECT_TRUE(text.starts_with("JBOD0 FAKE-1\nJBOD0 Unit0-1:\n\tItem0: v1.1.0\n\tItem2: v1.1.2\n\n\n"))
      << text;
  size_t blocks = 0;
  for (size_t at = 0; (at = text.find("\nJBOD0 Unit", at)) != std::string::npos; ++at) ++blocks;
  EXPECT_EQ(blocks, 1u + 2 + kModelDisks + 2 + 2);
  EXPECT_NE(text.find("JBOD0 Unit4-1:\n\tItem0: v1.1.0\n\tItem2: v1.1.2\n\n\n"), std::string::npos);
  EXPECT_EQ(text.find("v0."), std::string::npos);
}

// A JBOD whose status no SIM gave is named, said to be unreadable, and
// fails the walk; one with a usable SIM leaves it a success.
TEST_F(Status, ShowAllNamesAJbodWithoutAUsableSimAndFails) {
  int result = -1;
  std::string text = out([&] { result = showAll(); });
  EXPECT_EQ(result, CLI_OK);
  EXPECT_EQ(text.find("could not be read"), std::string::npos) << text;
  g_simStatus[0] = g_simStatus[1] = STATUS_UNINSTALLED;
  EXPECT_EQ(out([&] { result = showAll(); }), "JBOD0 FAKE-1\nThe status of JBOD0 could not be read.\n");
  EXPECT_EQ(result, CLI_READ_FAILED);
}

TEST_F(Status, DiskInformationPerSlot) {
  disk(0, 0, 1999999999, "E004");
  disk(1, 1, 999999999, "1K02", kSata);
  disk(0, 2, 1000000000, "A001");
  g_diskStatus[0][2] = STATUS_FAILED;
  answer({0, 0x0B, 0, 40});  // READ DEFECT DATA of slot 0: 40 bytes of grown defects
  dev->fallback.ioctlOk = false;  // slot 1: its SMART log cannot be read
  EXPECT_EQ(out([] { showDiskInfo(0); }),
            "[Disk0]\nCapacity=1G\nVendor ID=VEND\nType=SAS\nSerial Number=SER\nRevision=E004\n"
            "Product ID=PROD\nGLIST Count=40\n"
            "[Disk1]\nCapacity=0G\nVendor ID=VEND\nType=SATA\nSerial Number=SER\nRevision=1K02\n"
            "Product ID=PROD\nGLIST Count=NA\n"
            "[Disk2]\nUnknown.\n"
            "[Disk3]\nUnknown.\n");
}

// A value the pass did not read whole reads NA in its place, and the
// listing reports a failed read.
TEST_F(Status, DiskInformationOfValuesNotReadWhole) {
  disk(0, 0, 1999999999, "E004").readWhole = DISK_READ_IDENTITY | DISK_READ_SERIAL;
  disk(1, 1, 999999999, "1K02").readWhole = DISK_READ_CAPACITY | DISK_READ_SERIAL;
  disk(0, 2, 1000000000, "A001").readWhole = DISK_READ_CAPACITY | DISK_READ_IDENTITY;
  answer({0, 0x0B, 0, 40});
  int result = -1;
  std::string text = out([&] { result = showDiskInfo(0); });
  EXPECT_EQ(result, CLI_READ_FAILED);
  EXPECT_NE(text.find("[Disk0]\nCapacity=NA\nVendor ID=VEND\nType=SAS\nSerial Number=SER\nRevision=E004\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[Disk1]\nCapacity=0G\nVendor ID=NA\nType=SAS\nSerial Number=SER\nRevision=NA\n"
                      "Product ID=NA\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[Disk2]\nCapacity=1G\nVendor ID=VEND\nType=SAS\nSerial Number=NA\nRevision=A001\n"),
            std::string::npos)
      << text;
  disk(0, 0, 1999999999, "E004");
  disk(1, 1, 999999999, "1K02");
  disk(0, 2, 1000000000, "A001");
  text = out([&] { result = showDiskInfo(0); });
  EXPECT_EQ(result, CLI_OK);
  for (const char* item : {"Capacity=NA", "Vendor ID=NA", "Serial Number=NA", "Revision=NA", "Product ID=NA"})
    EXPECT_EQ(text.find(item), std::string::npos) << item << "\n" << text;
}

// Up to 2^64 blocks of up to 2^32 - 1 bytes: more bytes than 64 bits hold,
// and even more gigabytes than 64 bits hold.
TEST_F(Status, DiskInformationOfADiskPastSixtyFourBitsOfBytes) {
  struct Case {
    u32 blockLength;
    const char* capacity;
  } cases[] = {{4096, "75557863725914"}, {0xFFFFFFFF, "79228162495817593519"}};
  for (const Case& c : cases) {
    DiskRecord& r = disk(0, 0, 1, "E004");
    r.lastLba = ~u64(0);
    r.blockLength = c.blockLength;
    std::string text = out([] { showDiskInfo(0); });
    EXPECT_TRUE(text.starts_with(std::string("[Disk0]\nCapacity=") + c.capacity + "G\nVendor ID=VEND\n")) << text;
  }
}

TEST_F(Status, DiskInformationByEnclosureNumber) {
  g_jbod[0]->enclosureNumber = 7;
  EXPECT_EQ(out([] { showDiskInfoByEnclosure(3); }), "No such device.\n");
  std::string text = out([] { showDiskInfoByEnclosure(7); });
  EXPECT_TRUE(text.starts_with("[JBOD0]\n[Disk0]\nUnknown.\n")) << text;
  EXPECT_TRUE(text.ends_with("[Disk3]\nUnknown.\n\n\n")) << text;
}

TEST_F(Status, LinkSpeedList) {
  disk(0, 0, 100, "0001", kSpeed6G);
  disk(1, 1, 100, "0001", kSpeed3G);
  disk(0, 2, 100, "0001", kSpeed6G);
  g_diskStatus[0][2] = STATUS_WARNING;
  EXPECT_EQ(out([] { showDiskLinkSpeed(0, 0, 0); }),
            "[Disk0]\nLinkSpeed=6G\n[Disk1]\nLinkSpeed=3G\n[Disk2]\nUnknown.\n[Disk3]\nUnknown.\n");
}

TEST_F(Status, LinkSpeedTest) {
  for (int d = 0; d < kModelDisks; ++d) disk(d % 2, d, 100, "0001", kSpeed6G);
  EXPECT_EQ(out([] { showDiskLinkSpeed(0, 1, 3); }), "0");
  EXPECT_EQ(out([] { showDiskLinkSpeed(0, 1, 2); }), "1");
  g_disks[1][3].flags = 0;  // an empty slot
  EXPECT_EQ(out([] { showDiskLinkSpeed(0, 1, 3); }), "1");
}

// A listed JBOD whose status no SIM gave is said so and fails; a number past
// the list names no JBOD and does not.
TEST_F(Status, DiskOutputOfAJbodWithoutAUsableSim) {
  g_simStatus[0] = g_simStatus[1] = STATUS_UNINSTALLED;
  int result = -1;
  EXPECT_EQ(out([&] { result = showDiskInfo(0); }), "The status of JBOD0 could not be read.\n");
  EXPECT_EQ(result, CLI_READ_FAILED);
  EXPECT_EQ(out([&] { result = showDiskLinkSpeed(0, 1, 3); }), "The status of JBOD0 could not be read.\n");
  EXPECT_EQ(result, CLI_READ_FAILED);
  EXPECT_EQ(out([&] { result = showDiskInfo(1); }), "No such JBOD - JBOD1\n");
  EXPECT_EQ(result, CLI_OK);
  EXPECT_EQ(out([&] { result = showDiskLinkSpeed(1, 1, 3); }), "No such JBOD - JBOD1\n");
  EXPECT_EQ(result, CLI_OK);
}

// Slot 3 is reached through SIM 1 only, whose status was not read while SIM
// 0 reports it installed and the slot's disk normal: the link speed test
// answers only when the slots read decide it.
TEST_F(Status, LinkSpeedTestWithADiskBehindAnUnreadSim) {
  for (int d = 0; d < kModelDisks - 1; ++d) disk(0, d, 100, "0001", kSpeed6G);
  disk(1, 3, 100, "0001", kSpeed6G);
  g_simStatus[1] = STATUS_UNINSTALLED;
  int result = -1;
  EXPECT_EQ(out([&] { result = showDiskLinkSpeed(0, 1, 3); }),
            "disk3 could not be read: the status of SIM 1 could not be read.\n");
  EXPECT_EQ(result, CLI_READ_FAILED);
  EXPECT_EQ(out([&] { result = showDiskLinkSpeed(0, 1, 2); }), "1");
  EXPECT_EQ(result, CLI_OK);
  EXPECT_EQ(out([&] { result = showDiskLinkSpeed(0, 0, 0); }),
            "[Disk0]\nLinkSpeed=6G\n[Disk1]\nLinkSpeed=6G\n[Disk2]\nLinkSpeed=6G\n"
            "[Disk3]\nThe disk could not be read: the status of SIM 1 could not be read.\n");
  EXPECT_EQ(result, CLI_READ_FAILED);
  g_diskStatus[0][3] = STATUS_UNINSTALLED;  // an empty slot: nothing to read
  EXPECT_EQ(out([&] { result = showDiskLinkSpeed(0, 1, 3); }), "1");
  EXPECT_EQ(result, CLI_OK);
}

}  // namespace
