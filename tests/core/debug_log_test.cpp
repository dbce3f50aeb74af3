/*
 * Checks the diagnostic print helpers by running each one inside captured(), which takes a level
 * and a callable and returns what the callable printed. The cases show that a message prints only
 * when its level is at or below the captured level, so level 0 prints at 0 but not at -1. Level-1
 * messages get the "Error : " prefix. The last tests cover the hex dump layout, SAS address text
 * and the in-place cleanup of fixed-width text fields.
 */
#include "core/diag/debug_log.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/capture_stdout.h"

namespace {

TEST(DebugLog, LevelOneCarriesErrorPrefixAndIsSilentAtZero) {
  EXPECT_EQ(captured(1, [] { debugLog(1, "bad %d\n", 7); }), "Error : bad 7\n");
  EXPECT_EQ(captured(0, [] { debugLog(1, "bad %d\n", 7); }), "");
  EXPECT_EQ(captured(3, [] { debugLog(3, "scan\n"); }), "scan\n");
  EXPECT_EQ(captured(0, [] { debugLog(0, "always\n"); }), "always\n");
  EXPECT_EQ(captured(-1, [] { debugLog(0, "never\n"); }), "");
}

// The 1000-character argument comes out as exactly 255 characters, so the formatted text is cut at
// 255 whatever the argument length.
TEST(DebugLog, LongMessageIsCutAt255Characters) {
  std::string longText(1000, 'x');
  std::string out = captured(2, [&] { debugLog(2, "%s", longText.c_str()); });
  EXPECT_EQ(out, std::string(255, 'x'));
}

TEST(DebugDump, EmptyBufferPrintsEmpty) {
  EXPECT_EQ(captured(4, [] { debugDump(4, nullptr, 0, "page %d", 1); }), "page 1: buf = empty\n");
  EXPECT_EQ(captured(1, [] { debugDump(1, nullptr, 0, "sense"); }), "Error : sense: buf = empty\n");
}

// Each row is a four-digit hex offset, the hex bytes, four spaces and then the characters, with
// the unprintable 0x01 shown as a dot. The 4-byte second row pads its 12 missing entries with
// three spaces each, so the character column lines up with the first row.
TEST(HexDump, TwentyBytesGiveAPaddedSecondRow) {
  u8 data[20];
  for (int i = 0; i < 20; ++i) data[i] = static_cast<u8>('A' + i);
  data[3] = 0x01;
  std::string out = captured(0, [&] { hexDump(data, 20); });
  std::string expected =
      "    \n0000    41 42 43 01 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50     ABC.EFGHIJKLMNOP"
      "\n0010    51 52 53 54 " + std::string(12 * 3, ' ') + "    QRST";
  EXPECT_EQ(out, expected);
}

TEST(FormatSasAddress, StoredOrder) {
  const u8 addr[8] = {0x50, 0x06, 0x05, 0xB0, 0x00, 0xC9, 0xA8, 0x3F};
  char text[24];
  formatSasAddress(addr, text);
  EXPECT_STREQ(text, "50:06:05:B0:00:C9:A8:3F");
}

// sanitizeText turns the bytes 0x01 and 0xC8 into blanks and keeps the NUL tail.
// trimTrailingBlanks turns only trailing blanks into NULs and keeps the inner one.
TEST(FixedText, SanitizeAndTrim) {
  u8 field[8] = {'A', 0x01, 'B', 0xC8, 'C', 0, 0, 0};
  sanitizeText(field, 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 5), "A B C");
  EXPECT_EQ(field[5], 0);

  u8 padded[6] = {'X', 'Y', ' ', 'Z', ' ', ' '};
  trimTrailingBlanks(padded, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(padded), 4), "XY Z");
  EXPECT_EQ(padded[4], 0);
  EXPECT_EQ(padded[5], 0);
}

}  // namespace
