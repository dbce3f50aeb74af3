/*
 * Checks the argument parsers against tables of accepted and refused text: FRU and JBOD lists,
 * dates with times, decimal, hex-byte and hex-int readers, keyword prefixes, and CRC-32. describe
 * turns a parsed list into text and frees it, so each list case checks and releases its result in
 * one call. The hex-int cases are also run through formatted stream input in hexadecimal, and each
 * must succeed or fail the same way there.
 */
#include "core/api/arg_parsers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// "j.t.f-l" per item, or "null".
std::string describe(FruSpec* list) {
  // A null list prints as "null", which is what every refused text gives. Otherwise each item
  // prints as jbod.type.first-last, joined by commas, and the list is freed after reading, so it
  // must not be used again.
  if (!list) return "null";
  std::string s;
  for (FruSpec* f = list; f; f = f->next) {
    if (!s.empty()) s += ",";
    s += std::to_string(f->jbod) + "." + std::to_string(f->type) + "." + std::to_string(f->first) +
         "-" + std::to_string(f->last);
  }
  freeFruSpecList(list);
  return s;
}

// The same for a JBOD list: the numbers are joined by commas and the list is freed.
std::string describe(JbodList* list) {
  if (!list) return "null";
  std::string s;
  for (JbodList* j = list; j; j = j->next) s += (s.empty() ? "" : ",") + std::to_string(j->jbod);
  freeJbodList(list);
  return s;
}

TEST(ParseFruSpecList, Grammar) {
  // The expected strings show type 1 for sim, 2 for disk, 3 for fan and 4 for ps. Disk 59 and JBOD
  // 63 are the highest accepted, and a range's first number may not exceed its last. One trailing
  // comma is allowed but an empty item is not, and one bad item makes the whole list null.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"jbod3", "null"},  // a JBOD alone is no FRU
      {"jbod0.disk5-2", "null"},
      {"jbod0.disk59", "0.2.59-59"},
      {"jbod0.disk60", "null"},
      {"jbod64.sim0", "null"},
      {"jbod63.sim1", "63.1.1-1"},
      {"jbod1.disk3-7", "1.2.3-7"},
      {"jbod0.fan3,jbod1.ps1", "0.3.3-3,1.4.1-1"},
      {"jbod0.fan3,", "0.3.3-3"},
      {"jbod0.fan3,jbodX", "null"},  // a bad item anywhere spoils the whole list
      {"jbod0.fan4", "null"},
      {"jbod0.ps2", "null"},
      {"jbod0.simx", "null"},
      {"JBOD0.sim0", "null"},
      {"jbod0.disk3;", "null"},
      {"jbod0.disk3-", "null"},
      {"jbod0.sim0,jbod2", "null"},  // the second item names no FRU
      {"jbod99999999999.sim0", "null"},
      {"jbod0.disk4294967298", "null"},  // never wrapped into range
      {"jbod0.disk256", "null"},
      {"jbod0.disk3,jbod0.disk200", "null"},  // past the field, not cut to disk 3 alone
      {"jbod0.disk3,jbod0.disk4294967298", "null"},
      {"jbod0.disk3,jbod99999999999.sim0", "null"},
      {"jbod0.disk3,jbod64.sim0", "null"},
      {"jbod0.disk3,jbod0.disk7-3", "null"},
      {"jbod0.disk3,,jbod0.disk4", "null"},
      {"jbod0.disk3,jbod0.disk4,", "0.2.3-3,0.2.4-4"},
      {"", "null"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(describe(parseFruSpecList(text)), expected) << text;
}

TEST(ParseJbodList, Grammar) {
  // The same rules for a bare JBOD list: 0 to 63, one trailing comma, overflow refused instead of
  // wrapped, and no FRU part allowed.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"jbod3", "3"},
      {"jbod0,jbod63", "0,63"},
      {"jbod64", "null"},
      {"jbod1,jbod2,", "1,2"},
      {"jbod1,xyz", "null"},
      {"jbod0,jbod99999999999", "null"},  // past int range, not cut to jbod0 alone
      {"jbod0,jbod4294967296", "null"},
      {"jbod0,jbod64", "null"},
      {"jbod0,,jbod1", "null"},
      {"jbod1.sim0", "null"},
      {"jbod99999999999", "null"},
      {"jbod4294967296", "null"},  // 2^32 must not wrap to 0
      {"jbod", "null"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(describe(parseJbodList(text)), expected) << text;
}

TEST(ParseDateTime, DatesAndTimes) {
  struct Case {
    const char* date;
    const char* time;
    int ok;
  };
  // Dates are y/m/d with slashes, checked against real month lengths and leap years (2012 yes,
  // 2013 no). 2100 is refused even on 1 January, and a three-digit month is refused. Times need
  // exactly three fields below 24, 60 and 60, each at most two digits.
  const Case cases[] = {
      {"2012/2/29", "23:59:59", 1}, {"2013/2/29", "00:00:00", 0}, {"2100/1/1", "0:0:0", 0},
      {"2000/12/31", "1:2:3", 1},   {"2013/010/01", "1:2:3", 0},  {"2013-10-01", "1:2:3", 0},
      {"2013/10/01", "24:00:00", 0}, {"2013/10/01", "12:00", 0},   {"2013/4/31", "1:2:3", 0},
      {"2013/13/1", "1:2:3", 0},    {"2013/0/1", "1:2:3", 0},     {"2013/1/1/", "1:2:3", 0},
      {"2013/1/1", "1:60:0", 0},    {"2013/1/1", "1:2:003", 0},   {"2013/1/1", "1:2:3:4", 0},
  };
  for (const auto& c : cases) {
    int out[6] = {};
    EXPECT_EQ(parseDateTime(c.date, c.time, out), c.ok) << c.date << " " << c.time;
  }
  int out[6];
  ASSERT_EQ(parseDateTime("2012/2/29", "1:02:3", out), 1);
  // The six outputs are year, month, day, hour, minute and second, with leading zeros such as "02"
  // dropped.
  EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{2012, 2, 29, 1, 2, 3}));
}

TEST(Numbers, DecimalHexAndKeywords) {
  int v = -1;
  // Returns how many digits were read and stores the value. With no digits it returns 0 and stores
  // 0; a value past INT_MAX returns 0.
  EXPECT_EQ(parseDecimal("123abc", &v), 3);
  EXPECT_EQ(v, 123);
  EXPECT_EQ(parseDecimal("x1", &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(parseDecimal("2147483648", &v), 0);  // overflow is refused, not wrapped

  // Two hex digits; a bad second digit reads as 0 ("fz" gives 0xF0), and empty text gives 0.
  EXPECT_EQ(parseHexByte("5A"), 0x5A);
  EXPECT_EQ(parseHexByte("fz"), 0xF0);
  EXPECT_EQ(parseHexByte(""), 0x00);

  int type = 0;
  // Returns the keyword's length and sets its FRU type; matching is case-sensitive. "jbod"
  // likewise returns 4.
  EXPECT_EQ(parseFruKeyword("disk3", &type), 4);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(parseFruKeyword("Disk3", &type), 0);
  EXPECT_EQ(parseJbodKeyword("jbod1"), 4);

  struct HexCase {
    const char* text;
    bool ok;
    int value;
  };
  // Leading whitespace and an optional 0x or 0X are allowed. Reading stops at the first non-hex
  // character, and at least one digit must follow the prefix. 0x7FFFFFFF is the largest accepted
  // value; "0g" reads as 0.
  const HexCase hex[] = {{"0x1F", true, 0x1F}, {"  ff", true, 0xFF}, {"0X7g", true, 7},
                         {"g1", false, 0},     {"", false, 0},       {"0x", false, 0},
                         {"0xg", false, 0},    {"0X", false, 0},     {"0x 1", false, 0},
                         {"0g", true, 0},      {"\t0x0a", true, 10},
                         {"7FFFFFFF", true, 0x7FFFFFFF}, {"100000000", false, 0}};
  for (const auto& c : hex) {
    int out = -1;
    EXPECT_EQ(hexToInt(&out, c.text), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.value) << c.text;
    }
    // The same answer as formatted stream input in hexadecimal.
    std::istringstream stream(c.text);
    int streamed = -1;
    stream >> std::hex >> streamed;
    // Only success is compared with the stream, not the value read.
    EXPECT_EQ(!stream.fail(), c.ok) << c.text;
  }
}

TEST(Crc32, CheckValue) {
  const char* text = "123456789";
  // 0xCBF43926 is the standard CRC-32 check value for "123456789"; empty input gives 0.
  EXPECT_EQ(crc32(reinterpret_cast<const u8*>(text), 9), 0xCBF43926u);
  EXPECT_EQ(crc32(nullptr, 0), 0u);
}

}  // namespace
