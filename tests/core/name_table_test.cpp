// Integrity of the English edition of the name, event and decoration tables
// and of the event attributes both editions share.
#include "core/tables/name_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "tests/core/name_table_checks.h"

namespace {

using name_table_checks::kCodesWithoutAdvice;

TEST(NameTableEnglish, EveryRowIsPresent) { name_table_checks::expectEveryTextTableFull(); }

TEST(NameTableEnglish, BlankWordIsOneSpaceAndDiffersFromInvalid) {
  EXPECT_STREQ(g_name_table[NAME_ID_BLANK], " ");
  EXPECT_STREQ(g_name_table[NAME_ID_INVALID_STRING], "Invalid String");
  for (int id = 0; id < NAME_TABLE_SIZE; ++id) {
    if (id == NAME_ID_BLANK) continue;
    EXPECT_STRNE(g_name_table[id], " ") << id;
  }
}

TEST(NameTableEnglish, WordsKeepTheirOwnSpelling) {
  EXPECT_STREQ(g_name_table[75], "Over Temperature Warnning");
  EXPECT_STREQ(g_name_table[105], "Under Voltage Warnning");
  EXPECT_STREQ(g_name_table[46], "Power supply Fan");
  EXPECT_STREQ(g_name_table[111], "ISIM-2 Firmware Version");
}

// Only rows 0 and 86 of the event texts are empty; every text holds at most
// one placeholder, "%s", or "%d" for the checksum errors 83 and 84.
TEST(NameTableEnglish, EventTextsAndPlaceholders) {
  for (int code = 0; code < SYSLOG_EVENT_ROWS; ++code) {
    std::string text = g_name_table[NAME_ID_EVENT_BASE + code];
    EXPECT_EQ(text.empty(), code == 0 || code == 86) << code;
    size_t at = text.find('%');
    if (at == std::string::npos) continue;
    EXPECT_EQ(text.substr(at, 2), code == 83 || code == 84 ? "%d" : "%s") << code;
    EXPECT_EQ(text.find('%', at + 1), std::string::npos) << code;
  }
}

TEST(NameTableEnglish, AdviceIsEmptyExactlyWhereThereIsNone) {
  for (int code = 0; code < SYSLOG_EVENT_ROWS; ++code)
    EXPECT_EQ(g_syslog_action[code][0] == '\0', kCodesWithoutAdvice.count(code) == 1) << code;
}

// The support advice of codes 3, 4 and 32 names no telephone number.
TEST(NameTableEnglish, SupportAdviceHoldsNoNumber) {
  for (int code : {3, 4, 32}) {
    std::string advice = g_syslog_action[code];
    EXPECT_NE(advice.find("support"), std::string::npos) << code;
    for (char c : advice) EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(c))) << code;
  }
}

TEST(NameTableEnglish, TraceNames) {
  EXPECT_STREQ(g_syslog_trace_name[0], "SYSLOG_EMA_TRACE");
  EXPECT_STREQ(g_syslog_trace_name[239 - SYSLOG_TRACE_FIRST], "SYSLOG_Others");
  for (int i = 0; i < 16; ++i) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "SYSLOG_PARAMETER_LIST_%02X", i);
    EXPECT_STREQ(g_syslog_trace_name[16 + i], expected);
  }
}

// Suffix of each status: normal, uninstalled, warning, failed, critical,
// access denied.
const char* const kSuffix[] = {"", "(Uninstalled)", "(Alarm)", "(Failed)", "(Critical)",
                               "(Access Denied)"};

TEST(NameTableEnglish, DecorationsFollowTheirLayout) {
  for (int entry = 0; entry <= 6; ++entry) EXPECT_STREQ(g_status_decoration[entry], "") << entry;
  for (int status = 0; status <= 4; ++status)
    for (int column = 0; column < 8; ++column)  // 4 columns, then their selected form
      EXPECT_STREQ(g_status_decoration[7 + 8 * status + column], kSuffix[status])
          << status << "/" << column;
  for (int row = 0; row < 4; ++row)
    for (int status = 0; status <= 5; ++status) {
      const char* expected = row == 1 && status == 3 ? "(Disabled)" : kSuffix[status];
      EXPECT_STREQ(g_status_decoration[47 + 6 * row + status], expected) << row << "/" << status;
    }
  for (int status = 0; status <= 4; ++status)
    EXPECT_STREQ(g_status_decoration[71 + status], kSuffix[status]) << status;
  EXPECT_STREQ(g_status_decoration[76], "");
}

TEST(EventAttributes, ValuesInTheirRanges) {
  for (int code = 0; code < SYSLOG_EVENT_ROWS; ++code) {
    EXPECT_TRUE(g_syslog_type[code] == 0 || g_syslog_type[code] == 1) << code;
    EXPECT_GE(g_syslog_arg_kind[code], -10) << code;
    EXPECT_LE(g_syslog_arg_kind[code], 1) << code;
    EXPECT_GE(g_syslog_unit_type[code], -1) << code;
    EXPECT_LE(g_syslog_unit_type[code], 4) << code;
  }
}

// An event text has a placeholder exactly when its kind renders a source
// that is more than a fixed unit number.
TEST(EventAttributes, PlaceholderMatchesArgumentKind) {
  for (int code = 1; code <= 85; ++code) {
    bool placeholder = std::string(g_name_table[NAME_ID_EVENT_BASE + code]).find('%') !=
                       std::string::npos;
    int kind = g_syslog_arg_kind[code];
    if (kind == -1 || kind == -2 || kind <= -6) {
      EXPECT_TRUE(placeholder) << code;
    } else if (kind == 0 || kind == 1 || kind == -5) {
      EXPECT_FALSE(placeholder) << code;
    }
  }
}

}  // namespace
