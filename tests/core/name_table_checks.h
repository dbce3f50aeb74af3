// Checks that both text editions of the name tables must pass; each
// edition's test executable links one edition and runs them.
#pragma once
#include "core/tables/name_table.h"

#include <gtest/gtest.h>

#include <set>

namespace name_table_checks {

// Event codes that carry no advice in either edition (the key edition also
// gives code 40 none).
inline const std::set<int> kCodesWithoutAdvice = {
    0,  1,  2,  9,  11, 12, 13, 14, 15, 16, 17, 19, 20, 23, 24, 29, 30, 31, 33, 34, 35, 36,
    38, 39, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60,
    61, 62, 63, 66, 67, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86};

// A row missing from a table is padded with a null pointer; every entry of
// every text table must be set.
template <int N>
void expectEveryEntrySet(const char* const (&table)[N], const char* name) {
  for (int i = 0; i < N; ++i) EXPECT_NE(table[i], nullptr) << name << "[" << i << "]";
}

inline void expectEveryTextTableFull() {
  expectEveryEntrySet(g_name_table, "g_name_table");
  expectEveryEntrySet(g_syslog_action, "g_syslog_action");
  expectEveryEntrySet(g_syslog_trace_name, "g_syslog_trace_name");
  expectEveryEntrySet(g_status_decoration, "g_status_decoration");
}

}  // namespace name_table_checks
