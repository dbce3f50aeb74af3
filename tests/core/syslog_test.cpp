// System-log record decoding, with the English edition of the tables.
#include "core/tables/syslog.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>

#include "core/tables/name_table.h"

namespace {

// What each text lookup returns for a code that has no text.
const std::string kBlank = " ";
// A fill byte no formatter writes, so any byte still holding it shows that spot was not touched.
constexpr char kUntouched = '#';

// A record with the given code and TID whose date bytes print as their hex digits: 0x13 becomes
// 2013, giving 2013/10/15 12:34:56.
SyslogRecord dated(u8 code, u8 tid) { return SyslogRecord{code, tid, 0x13, 0x10, 0x15, 0x12, 0x34, 0x56}; }

// A caller's buffer prefilled so that a write, or its absence, shows.
struct OutBuffer {
  std::array<char, 256> text;
  OutBuffer() { text.fill(kUntouched); }
  // True only while all 256 bytes still hold the fill.
  bool untouched() const {
    for (char c : text)
      if (c != kUntouched) return false;
    return true;
  }
  std::string str() const { return std::string(text.data()); }
};

// Formats the source text for a SIM, a code and a parameter, returning the text and, when asked,
// the status.
std::string source(int sim, int code, int param, int* result = nullptr) {
  OutBuffer out;
  int r = formatSyslogSource(sim, code, param, out.text.data(), out.text.size());
  if (result) *result = r;
  return out.str();
}

std::array<u8, 9> rawBytes(const SyslogRecord& rec, int sim) {
  std::array<u8, 9> out{};
  // Nine bytes: the eight record bytes, adjusted by argument kind, then a unit byte.
  EXPECT_EQ(getSyslogRecordBytes(&rec, sim, out.data(), out.size()), 1);
  return out;
}

TEST(SyslogRecordLine, DiskRemovedEventIsDatedAndKeepsItsPlaceholder) {
  SyslogRecord rec = dated(9, 5);
  OutBuffer line;
  ASSERT_EQ(formatSyslogRecord(&rec, line.text.data(), line.text.size()), 1);
  // The line keeps its %s placeholder; the source is substituted in a later step.
  EXPECT_EQ(line.str(), "2013/10/15 12:34:56\tDisk %s has been removed.");

  int result = 0;
  std::string src = source(0, 9, rec.TID, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(src, "05");

  char final[256];
  // The three steps in order: format the line, format the source, then substitute it.
  ASSERT_EQ(substituteSyslogSource(line.text.data(), src.c_str(), final, sizeof final), 1);
  EXPECT_STREQ(final, "2013/10/15 12:34:56\tDisk 05 has been removed.");

  std::array<u8, 9> raw = rawBytes(rec, 0);
  EXPECT_EQ(raw[8], 2);  // a disk
  // For this code the first eight bytes match the record as stored.
  EXPECT_EQ(std::memcmp(raw.data(), &rec, 8), 0);
}

TEST(SyslogRecordLine, ParameterListShowsTwoLittleEndianValues) {
  SyslogRecord rec{240, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xA7};
  OutBuffer line;
  ASSERT_EQ(formatSyslogRecord(&rec, line.text.data(), line.text.size()), 1);
  // The date turns into 19 spaces; the first value is the three bytes after the code,
  // little-endian with a zero top byte (0x00030201), and the second is the last four (0xA7060504).
  EXPECT_EQ(line.str(), std::string(19, ' ') + "\tSYSLOG_PARAMETER_LIST_00. 0x00030201, 0xA7060504");
  rec.EID = 255;
  ASSERT_EQ(formatSyslogRecord(&rec, line.text.data(), line.text.size()), 1);
  // The list index is the code minus 240 in two hex digits: 255 gives 0F.
  EXPECT_NE(line.str().find("SYSLOG_PARAMETER_LIST_0F."), std::string::npos);
}

TEST(SyslogRecordLine, TraceCode239IsDatedLike224) {
  for (u8 code : {u8(224), u8(239)}) {
    SyslogRecord rec = dated(code, 0x85);
    OutBuffer line;
    ASSERT_EQ(formatSyslogRecord(&rec, line.text.data(), line.text.size()), 1) << int(code);
    EXPECT_EQ(line.str(), std::string("2013/10/15 12:34:56\t") + getTraceName(code));
    // With SIM 1, the source of these trace codes is 0.
    EXPECT_EQ(source(1, code, 0x85), "0");
    EXPECT_EQ(getSyslogType(code), 1);
  }
  EXPECT_STREQ(getSyslogText(239), "SYSLOG_Others");
}

TEST(SyslogRecordLine, CodesWithoutTextWriteNothing) {
  for (u8 code : {u8(0), u8(86), u8(100), u8(223), u8(232), u8(235), u8(238)}) {
    SCOPED_TRACE(int(code));
    SyslogRecord rec = dated(code, 1);
    OutBuffer line;
    // Returns 0 and writes nothing, not even a NUL.
    EXPECT_EQ(formatSyslogRecord(&rec, line.text.data(), line.text.size()), 0);
    EXPECT_TRUE(line.untouched());

    std::array<u8, 9> raw;
    raw.fill(0xEE);
    // The raw bytes are refused as well, and the buffer keeps its fill.
    EXPECT_EQ(getSyslogRecordBytes(&rec, 0, raw.data(), raw.size()), 0);
    for (u8 b : raw) EXPECT_EQ(b, 0xEE);

    int result = -1;
    EXPECT_EQ(source(0, code, 1, &result), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(getSyslogText(code), kBlank);
    EXPECT_EQ(getSyslogAdvice(code), kBlank);
    EXPECT_EQ(getSyslogType(code), 0);
  }
}

TEST(SyslogRecordLine, BufferTooSmallIsLeftUntouched) {
  SyslogRecord rec = dated(9, 5);
  // Exactly the dated line plus its NUL.
  const size_t needed = std::strlen("2013/10/15 12:34:56\tDisk %s has been removed.") + 1;
  OutBuffer line;
  // One byte short is refused with no partial write.
  EXPECT_EQ(formatSyslogRecord(&rec, line.text.data(), needed - 1), 0);
  EXPECT_TRUE(line.untouched());
  EXPECT_EQ(formatSyslogRecord(&rec, line.text.data(), 0), 0);
  EXPECT_EQ(formatSyslogRecord(&rec, nullptr, 256), 0);
  EXPECT_EQ(formatSyslogRecord(nullptr, line.text.data(), line.text.size()), 0);
  EXPECT_TRUE(line.untouched());
  EXPECT_EQ(formatSyslogRecord(&rec, line.text.data(), needed), 1);

  std::array<u8, 9> raw;
  raw.fill(0xEE);
  // Eight bytes cannot hold the nine-byte result.
  EXPECT_EQ(getSyslogRecordBytes(&rec, 0, raw.data(), 8), 0);
  EXPECT_EQ(raw[0], 0xEE);
  EXPECT_EQ(getSyslogRecordBytes(nullptr, 0, raw.data(), raw.size()), 0);

  char small[4];
  std::memset(small, kUntouched, sizeof small);
  EXPECT_EQ(formatSyslogSource(0, 10, 1, small, sizeof small), 0);  // "out0" needs 5
  // Unlike formatSyslogRecord, a source buffer that is too small is set to the empty string.
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(formatSyslogSource(0, 10, 1, small, 0), 0);
  EXPECT_EQ(formatSyslogSource(0, 10, 1, nullptr, 16), 0);
}

// One source-format case: the inputs and the expected text, where empty text means status 0.
struct SourceCase {
  int sim;
  int code;
  int param;
  const char* text;
};

// One row per argument kind and edge: SIMs -1 (read from a file), 0 and 1.
TEST(SyslogSource, EveryArgumentKind) {
  // Worked rows: kind -1 masks the 0x80 flag, so 0x85 gives 05; kind -3 read from a file prints
  // the whole parameter, 0x85 as 133; kind -6 moves parameters of 24 and up to SIM1, so 23 stays
  // SIM0 23 and 24 gives SIM1 00.
  const SourceCase cases[] = {
      {0, 4, 0x00, "1"},         // kind 1
      {1, 3, 0x7F, "0"},         // kind 0
      {0, 9, 0x85, "05"},        // kind -1, flag masked
      {0, 42, 12, "12"},         // kind -1, a sensor
      {0, 10, 0x00, "in0"},      // kind -2
      {0, 10, 0x81, "out0"},     // kind -2, flag masked
      {0, 31, 0x02, "out1"},     // kind -2
      {0, 10, 0x03, ""},         // kind -2, no such port
      {-1, 33, 0x85, "133"},     // kind -3 from a file: the unmasked parameter
      {0, 33, 0x85, "0"},        // kind -3: this SIM
      {1, 33, 0x85, "1"},        // kind -3: this SIM
      {-1, 32, 7, "7"},          // kind -4 from a file
      {0, 32, 7, "1"},           // kind -4: the other SIM
      {1, 32, 7, "0"},           // kind -4: the other SIM
      {1, 1, 0x33, "0"},         // kind -5
      {0, 53, 23, "SIM0 23"},    // kind -6
      {0, 54, 24, "SIM1 00"},    // kind -6
      {0, 74, 0, "SIM 0"},       // kind -7
      {0, 74, 4, "ISIM 3"},      // kind -7
      {0, 75, 0x85, "ISIM 1"},   // kind -7, flag masked
      {0, 74, 6, ""},            // kind -7, no such module
      {0, 76, 3, "TMP 03 under low warning temperature"},   // kind -8
      {0, 77, 12, "SPS 02 under low warning temperature"},  // kind -8
      {0, 81, 2, "SIM0 02"},     // kind -9
      {0, 81, 4, "SIM1 01"},     // kind -9
      {0, 83, 2, "02"},          // kind -10
      {0, 84, 4, "01"},          // kind -10
  };
  for (const SourceCase& c : cases) {
    int result = -1;
    EXPECT_EQ(source(c.sim, c.code, c.param, &result), c.text)
        << "sim " << c.sim << " code " << c.code << " param " << c.param;
    // Status is 1 exactly when text was written.
    EXPECT_EQ(result, c.text[0] != '\0' ? 1 : 0) << "code " << c.code;
  }
}

struct RawCase {
  int sim;
  u8 code;
  u8 tid;
  u8 byte1;
  // The expected byte 1 after adjustment, and byte 8, the unit.
  u8 byte8;
};

TEST(SyslogRawBytes, ParameterAdjustedByArgumentKind) {
  const RawCase cases[] = {
      {0, 10, 0x81, 0x01, 0xFF},  // kind -2 masks; no unit
      {0, 9, 0x85, 0x05, 2},      // kind -1 masks; a disk
      {1, 32, 0x07, 0x00, 1},     // kind -4 from SIM 1: SIM 0
      {0, 32, 0x07, 0x01, 1},     // kind -4 from SIM 0: SIM 1
      {-1, 32, 0x07, 0x00, 1},    // kind -4, no SIM known
      {1, 33, 0x85, 0x01, 1},     // kind -3: this SIM
      {-1, 33, 0x85, 0xFF, 1},    // kind -3, no SIM known: its low byte
      {0, 1, 0x09, 0x00, 0},      // kind -5: cleared
      {0, 3, 0x85, 0x85, 1},      // kind 0: unchanged
      {0, 74, 0x84, 0x84, 1},     // kind -7: unchanged
      {1, 230, 0x85, 0x85, 1},    // trace: TID unchanged, SIM number behind
      {0, 250, 0x85, 0x85, 0},    // parameter list
  };
  for (const RawCase& c : cases) {
    SyslogRecord rec = dated(c.code, c.tid);
    std::array<u8, 9> raw = rawBytes(rec, c.sim);
    EXPECT_EQ(raw[0], c.code);
    EXPECT_EQ(raw[1], c.byte1) << "code " << int(c.code) << " sim " << c.sim;
    // The six date bytes pass through unchanged for every kind.
    EXPECT_EQ(std::memcmp(raw.data() + 2, &rec.year, 6), 0) << "code " << int(c.code);
    EXPECT_EQ(raw[8], c.byte8) << "code " << int(c.code) << " sim " << c.sim;
  }
}

TEST(SyslogRawBytes, FillsSyslogRecordEx) {
  SyslogRecord rec = dated(10, 0x82);
  SyslogRecordEx ex{};
  // The nine bytes fill SyslogRecordEx: the record followed by its unit.
  ASSERT_EQ(getSyslogRecordBytes(&rec, 0, reinterpret_cast<u8*>(&ex), sizeof ex), 1);
  // Kind -2 masks 0x82 down to 0x02 and, having no unit, sets 0xFF.
  EXPECT_EQ(ex.record.TID, 0x02);
  EXPECT_EQ(ex.record.second, 0x56);
  EXPECT_EQ(ex.unit, 0xFF);
}

// Codes from Java arrive as signed bytes; nothing may index a table with them.
TEST(SyslogCodes, NegativeAndHugeCodesHaveNoText) {
  for (int code : {-1, -16, -128, -255, -1000, INT_MIN, 256, 1000, INT_MAX}) {
    SCOPED_TRACE(code);
    // Every class test and every lookup must reject codes outside 0 to 255.
    EXPECT_EQ(isTraceRecord(code), 0);
    EXPECT_EQ(isParameterRecord(code), 0);
    EXPECT_EQ(getTraceName(code), kBlank);
    EXPECT_EQ(getSyslogText(code), kBlank);
    EXPECT_EQ(getSyslogAdvice(code), kBlank);
    EXPECT_EQ(getSyslogType(code), 0);
    int result = -1;
    EXPECT_EQ(source(0, code, 1, &result), "");
    EXPECT_EQ(result, 0);
    // The file-source path with a negative parameter yields nothing either.
    EXPECT_EQ(source(-1, code, -3, &result), "");
  }
}

TEST(SyslogCodes, ClassesAtTheirBoundaries) {
  struct {
    int code;
    int trace;
    int parameter;
    int type;
  } cases[] = {{223, 0, 0, 0}, {224, 1, 0, 1}, {231, 1, 0, 1}, {232, 0, 0, 0}, {238, 0, 0, 0},
               {239, 1, 0, 1}, {240, 1, 1, 1}, {255, 1, 1, 1}, {2, 0, 0, 0},   {3, 0, 0, 1},
               {85, 0, 0, 0},  {84, 0, 0, 1}};
  // Traced: traces are 224 to 231 and 239 upward, parameter lists are 240 to 255, and 232 to 238
  // are neither.
  for (const auto& c : cases) {
    EXPECT_EQ(isTraceRecord(c.code), c.trace) << c.code;
    EXPECT_EQ(isParameterRecord(c.code), c.parameter) << c.code;
    EXPECT_EQ(getSyslogType(c.code), c.type) << c.code;
  }
  EXPECT_EQ(getTraceName(235), kBlank);  // its table row is never shown
  EXPECT_EQ(getSyslogText(235), kBlank);
}

TEST(SyslogTexts, EventTextAndAdvice) {
  EXPECT_STREQ(getSyslogText(1), "Power on and boot up controller.");
  EXPECT_STREQ(getSyslogText(85),
               "System graceful shutdown (temperature is over highest critical limit)");
  EXPECT_STREQ(getSyslogAdvice(10), "Please check connectivity of SAS port %s.");
  EXPECT_STREQ(getSyslogAdvice(9), "");
  // Advice for code 28 is the ninth entry of the action table.
  EXPECT_STREQ(getSyslogAdvice(28), g_syslog_action[8]);  // power supply 1
  EXPECT_STREQ(getSyslogText(240), "SYSLOG_PARAMETER_LIST_00");
}

TEST(SyslogSubstitute, PlaceholdersTakeTheSourceAndNothingIsAFormat) {
  char out[128];
  ASSERT_EQ(substituteSyslogSource(getSyslogText(83), "01", out, sizeof out), 1);
  EXPECT_STREQ(out, "IPC REQUEST CHECKSUM ERROR (SIM -> ISIM-01).");
  ASSERT_EQ(substituteSyslogSource(getSyslogText(84), "02", out, sizeof out), 1);
  EXPECT_STREQ(out, "IPC RESPONSE CHECKSUM ERROR (ISIM-02 -> SIM).");
  ASSERT_EQ(substituteSyslogSource(getSyslogAdvice(37), "1", out, sizeof out), 1);
  EXPECT_STREQ(out, "Hardware error occured in SIM 1. Please replace SIM1 with a new one immediately.");
  // Other conversions are plain text, and a source is never expanded again.
  ASSERT_EQ(substituteSyslogSource("%n%x %s 100%", "%s%n", out, sizeof out), 1);
  EXPECT_STREQ(out, "%n%x %s%n 100%");
  // A null template and a null source give an empty string with status 1.
  ASSERT_EQ(substituteSyslogSource(nullptr, nullptr, out, sizeof out), 1);
  EXPECT_STREQ(out, "");
}

TEST(SyslogSubstitute, TooSmallGivesEmpty) {
  // The result needs room for its NUL: SIM 0000 needs 9 bytes and only 8 are given, while SIM 000
  // fits in 8.
  char out[8];
  EXPECT_EQ(substituteSyslogSource("SIM %s", "0000", out, sizeof out), 0);  // 8 + NUL
  EXPECT_STREQ(out, "");
  EXPECT_EQ(substituteSyslogSource("SIM %s", "000", out, sizeof out), 1);
  EXPECT_STREQ(out, "SIM 000");
  // A zero-size buffer is refused.
  EXPECT_EQ(substituteSyslogSource("x", "", out, 0), 0);
}

}  // namespace
