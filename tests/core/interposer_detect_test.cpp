/*
 * Drives detectInterposer through a table of scripted disk answers and checks what it leaves in
 * the record. Each case queues a supported-pages list, and sometimes a version page, on physical
 * drive 0, then opens that drive and runs detection. It then compares the result, the stored type,
 * and the firmware and bootloader texts. A found card must also carry chip "2520" and revision "B0
 * ". Every case, refused or not, must first send LOG SENSE for page 0.
 */
#include <string>

#include "core_fixture.h"
#include "core/interposer.h"

namespace {

using namespace coretest;

std::vector<u8> supportedLogPages(std::vector<u8> pages, int claimedLength = -1) {
  // Byte 3 is the list length. A negative claimedLength uses the real count, while a claimed 40
  // with one code makes the header promise more bytes than arrive.
  std::vector<u8> d = {0, 0, 0, static_cast<u8>(claimedLength < 0 ? pages.size() : claimedLength)};
  d.insert(d.end(), pages.begin(), pages.end());
  return d;
}

std::vector<u8> versionPage(u32 total, const char* chip = "2520") {
  std::vector<u8> d(total, 0);
  d[0] = 0x35;
  kiv::putBe16(&d[2], total - 4);
  std::memcpy(&d[8], chip, 4);
  // The two bytes after "B0" are not printable, and a found card is expected to report them as
  // blanks ("B0  ").
  std::memcpy(&d[12], "B0\x01 ", 4);
  auto put = [&](int at, const char* text) {
    // Writes a text only if it fits inside the page, so short totals simply lack it.
    if (at + std::strlen(text) <= total) std::memcpy(&d[at], text, std::strlen(text));
  };
  // Each form has its firmware text at its own offset: 118 at 106, 142 at 118, and 158 or more at
  // 126, with bootloader and config texts at 138 and 150.
  if (total == 118) put(106, "FW-106-00001");
  if (total == 142) put(118, "FW-118-00001");
  if (total >= 158) {
    put(126, "FW-126-00001");
    put(138, "BL-138-00001");
    put(150, "CFG-0150");
  }
  return d;
}

struct InterposerCase {
  const char* name;
  std::vector<ScriptedAnswer> answers;
  int result;
  const char* firmware;
  const char* bootloader;
};

class InterposerDetectTest : public CoreTest {};

TEST_F(InterposerDetectTest, VersionPageFormsAndRefusals) {
  const InterposerCase cases[] = {
      {"form 162", {data(supportedLogPages({0x00, 0x18, 0x35})), data(versionPage(162))}, 1,
       "FW-126-00001", "BL-138-00001"},
      {"form 158", {data(supportedLogPages({0x35})), data(versionPage(158))}, 1, "FW-126-00001",
       "BL-138-00001"},
      {"form 142", {data(supportedLogPages({0x35})), data(versionPage(142))}, 1, "FW-118-00001", ""},
      {"form 118", {data(supportedLogPages({0x35})), data(versionPage(118))}, 1, "FW-106-00001", ""},
      {"unknown length", {data(supportedLogPages({0x35})), data(versionPage(150))}, 0, "", ""},
      {"other chip", {data(supportedLogPages({0x35})), data(versionPage(162, "2308"))}, 0, "", ""},
      {"page not listed", {data(supportedLogPages({0x00, 0x18}))}, 0, "", ""},
      {"list longer than what arrived", {data(supportedLogPages({0x35}, 40))}, 0, "", ""},
      {"empty list", {data(supportedLogPages({}))}, 0, "", ""},
      {"LOG SENSE refused", {checkCondition()}, 0, "", ""},
      {"version page refused", {data(supportedLogPages({0x35})), checkCondition()}, 0, "", ""},
      {"version page shorter than its length",
       {data(supportedLogPages({0x35})), [] {
          // The header still claims 162 bytes (158 + 4), but only 100 arrive.
          ScriptedAnswer a = data(versionPage(162));
          a.data.resize(100);
          return a;
        }()},
       0, "", ""},
  };
  for (const auto& c : cases) {
    freshRig();
    auto pd = physicalDrive(0);
    for (const auto& a : c.answers) pd->answers.push_back(a);
    DiskRecord rec{};
    rec.devHandle.handle = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, 0,
                                       nullptr, OPEN_EXISTING, 0, 0);
    EXPECT_EQ(detectInterposer(&rec), c.result) << c.name;
    // The stored type mirrors the result: 1 for a card, 0 for none.
    EXPECT_EQ(rec.interposer.interposerType, static_cast<u32>(c.result)) << c.name;
    EXPECT_STREQ(rec.interposer.FirmwareRevision, c.firmware) << c.name;
    EXPECT_STREQ(rec.interposer.BootloaderVersion, c.bootloader) << c.name;
    if (c.result) {
      EXPECT_STREQ(rec.interposer.ChipIdentifier, "2520") << c.name;
      EXPECT_STREQ(rec.interposer.ChipRevision, "B0  ") << c.name;
    }
    ASSERT_FALSE(pd->log.empty());
    // LOG SENSE with 0x40 in byte 2 for page 0, allocation 32 in bytes 7-8.
    EXPECT_EQ(pd->log[0].cdb, (std::vector<u8>{0x4D, 0, 0x40, 0, 0, 0, 0, 0, 32, 0})) << c.name;
    closeDeviceHandle(rec.devHandle.handle);
  }
}

}  // namespace
