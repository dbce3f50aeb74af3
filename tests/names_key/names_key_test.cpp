// Integrity of the key edition of the name, event and decoration tables, and
// the system-log texts as the Java library sees them.
#include "core/tables/name_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/tables/syslog.h"
#include "tests/core/name_table_checks.h"

namespace {

using name_table_checks::kCodesWithoutAdvice;

// "%WORD%" with letters, digits and underscores between the two marks.
bool isKey(const std::string& text) {
  if (text.size() < 3 || text.front() != '%' || text.back() != '%') return false;
  for (size_t i = 1; i + 1 < text.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '_') return false;
  return true;
}

TEST(NameTableKey, EveryRowIsPresent) { name_table_checks::expectEveryTextTableFull(); }

TEST(NameTableKey, EveryNameAndTraceNameIsAKey) {
  for (int id = 0; id < NAME_TABLE_SIZE; ++id) EXPECT_TRUE(isKey(g_name_table[id])) << id;
  for (int i = 0; i < SYSLOG_TRACE_NAMES; ++i)
    EXPECT_TRUE(isKey(g_syslog_trace_name[i])) << i;
  EXPECT_STREQ(g_name_table[NAME_ID_BLANK], "%NULL%");
  EXPECT_STREQ(g_name_table[NAME_ID_INVALID_STRING], "%INVALID_STR%");
  EXPECT_STREQ(g_name_table[NAME_ID_EVENT_BASE], "%SYSLOG_NONE%");
  EXPECT_STREQ(g_name_table[NAME_ID_EVENT_BASE + 86], "%SYSLOG_EVENT_MAX%");
}

TEST(NameTableKey, AdviceKeys) {
  for (int code = 0; code < SYSLOG_EVENT_ROWS; ++code) {
    std::string advice = g_syslog_action[code];
    if (kCodesWithoutAdvice.count(code) || code == 40) {
      EXPECT_EQ(advice, "%NULL%") << code;
    } else {
      EXPECT_TRUE(isKey(advice)) << code;
      EXPECT_NE(advice.find("_ACTION%"), std::string::npos) << code;
    }
  }
  // Power supply 1 shares the key of power supply 0 for these two.
  EXPECT_STREQ(g_syslog_action[28], "%SYSLOG_FAIL_SPS0_ACTION%");
  EXPECT_STREQ(g_syslog_action[71], "%SYSLOG_FAIL_SPS0_ACTION%");
}

// Image names: base name, _f uninstalled, _w warning, _e failed and access
// denied, _c critical; .png for warning and critical summaries and for
// critical single FRUs and JBODs, else .gif.
const char* const kStatusTag[] = {"", "_f", "_w", "_e", "_c", "_e"};
const char* const kColumnBase[] = {"qmv", "disk", "fan", "ps"};

std::string image(const std::string& dir, const std::string& base, int status, bool selected,
                  bool pngForWarning) {
  bool png = status == 4 || (status == 2 && pngForWarning);
  return dir + base + kStatusTag[status] + (selected ? "_s" : "") + (png ? ".png" : ".gif");
}

TEST(NameTableKey, DecorationsAreImagePathsByTheNamingRule) {
  for (int status = 0; status <= 4; ++status)
    for (int column = 0; column < 8; ++column) {
      // The disk summary keeps .gif for its warning pictures.
      bool pngForWarning = column % 4 != 1;
      EXPECT_EQ(g_status_decoration[7 + 8 * status + column],
                image("medium/white/", kColumnBase[column % 4], status, column >= 4, pngForWarning))
          << status << "/" << column;
    }
  for (int row = 0; row < 4; ++row)
    for (int status = 0; status <= 5; ++status)
      EXPECT_EQ(g_status_decoration[47 + 6 * row + status],
                image("small/", kColumnBase[row], status, false, false))
          << row << "/" << status;
  for (int status = 0; status <= 4; ++status)
    EXPECT_EQ(g_status_decoration[71 + status], image("small/", "enc", status, false, false));
  EXPECT_STREQ(g_status_decoration[52], "small/qmv_e.gif");
  EXPECT_STREQ(g_status_decoration[76], "small/hba.gif");
  for (int entry = 0; entry <= 6; ++entry)
    EXPECT_EQ(std::string(g_status_decoration[entry]).rfind("logo/", 0), 0u) << entry;
}

TEST(SyslogKeys, TextsAndAdviceAreKeys) {
  EXPECT_STREQ(getSyslogText(9), "%SYSLOG_PLUGOUT_DISK%");
  EXPECT_STREQ(getSyslogText(240), "%SYSLOG_PARAMETER_LIST_00%");
  EXPECT_STREQ(getSyslogText(239), "%SYSLOG_Others%");
  EXPECT_STREQ(getSyslogAdvice(28), "%SYSLOG_FAIL_SPS0_ACTION%");
  for (int code : {0, 86, 235, -16, -128})
    for (const char* text : {getSyslogText(code), getSyslogAdvice(code)})
      EXPECT_STREQ(text, "%NULL%") << code;
}

TEST(SyslogKeys, DatedLineCarriesTheKey) {
  SyslogRecord rec{10, 0x81, 0x13, 0x10, 0x15, 0x12, 0x34, 0x56};
  char line[64];
  ASSERT_EQ(formatSyslogRecord(&rec, line, sizeof line), 1);
  EXPECT_STREQ(line, "2013/10/15 12:34:56\t%SYSLOG_PLUGOUT_PORT%");
  // Keys hold no placeholder, so substitution leaves them whole.
  char out[64];
  ASSERT_EQ(substituteSyslogSource(line, "out0", out, sizeof out), 1);
  EXPECT_STREQ(out, line);
}

}  // namespace
