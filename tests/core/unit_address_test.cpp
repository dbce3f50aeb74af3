// Unit addresses as fwupdate_dev takes them, and the final result of a SIM
// download by the status byte the SIM reports.
#include <gtest/gtest.h>

#include <string>

#include "core/ops/element_ops.h"
#include "core/send/transport.h"

namespace {

// A port name "\\.\scsiN:" is accepted alone or with exactly path:target:lun, each at most 255.
// The returned port keeps its trailing colon, and a bare port gives 0:0:0.
TEST(UnitAddress, FormsAndRefusals) {
  struct Case {
    const char* text;
    bool ok;
    const char* port;
    u8 path, target, lun;
  } cases[] = {
      {"\\\\.\\scsi0:0:8:0", true, "\\\\.\\scsi0:", 0, 8, 0},
      {"\\\\.\\scsi12:1:255:7", true, "\\\\.\\scsi12:", 1, 255, 7},
      {"\\\\.\\scsi3:", true, "\\\\.\\scsi3:", 0, 0, 0},
      {"\\\\.\\scsi0:0:256:0", false, "", 0, 0, 0},
      {"\\\\.\\scsi0:0:8", false, "", 0, 0, 0},
      {"\\\\.\\scsi0:0:8:0:1", false, "", 0, 0, 0},
      {"\\\\.\\scsi0:0:8:x", false, "", 0, 0, 0},
      {"\\\\.\\scsi:0:8:0", false, "", 0, 0, 0},
      {"\\\\.\\scsi0", false, "", 0, 0, 0},
      {"\\\\.\\PhysicalDrive0", false, "", 0, 0, 0},
      {"/dev/sg0", false, "", 0, 0, 0},
      {"", false, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char port[32] = {};
    // Nonzero sentinels show that a bare port writes zeros rather than leaving them.
    u8 p = 9, t = 9, l = 9;
    EXPECT_EQ(parseUnitAddress(c.text, port, sizeof port, &p, &t, &l), c.ok);
    if (!c.ok) continue;
    EXPECT_STREQ(port, c.port);
    EXPECT_EQ(p, c.path);
    EXPECT_EQ(t, c.target);
    EXPECT_EQ(l, c.lun);
  }
  // "\\.\scsi0:" is 10 characters plus its terminator, which does not fit in 8.
  char tiny[8];
  u8 p, t, l;
  EXPECT_FALSE(parseUnitAddress("\\\\.\\scsi0:0:8:0", tiny, sizeof tiny, &p, &t, &l)) << "no room for the name";
}

TEST(SimDownloadResult, ByStatusByte) {
  // Pairs of status byte and expected result; each byte not listed for 0, 3 or 4 gives 1.
  const int cases[][2] = {{0x10, 0}, {0x11, 0}, {0x13, 0}, {0x71, 0}, {0x12, 3}, {0x70, 3},
                          {0x85, 4}, {0xF0, 4}, {0x00, 1}, {0x01, 1}, {0x80, 1}, {0xF1, 1}};
  for (const auto& c : cases) EXPECT_EQ(simDownloadResult(c[0]), c[1]) << std::hex << c[0];
}

}  // namespace
