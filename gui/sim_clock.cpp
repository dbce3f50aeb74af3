/*
 * Turns the six BCD bytes a SIM reports into checked clock fields, formats clock and error text,
 * advances a time by one second, and maps field values to list entry indexes and back. kFields
 * gives each field's first and last value. Decoding, the list entries, the index lookup and
 * chosenTime all measure against it, so an entry index is always the value minus first: month 3 is
 * index 2, and year 2024 is index 24.
 */
#include "sim_clock.h"

#include <cstdio>

namespace kiv::gui {
namespace {

struct FieldRange {
  int first, last;
};
// Year, month, day, hour, minute, second.
constexpr FieldRange kFields[kClockFields] = {{2000, 2099}, {1, 12}, {1, 31}, {0, 23}, {0, 59}, {0, 59}};

bool inRange(int field, int value) { return value >= kFields[field].first && value <= kFields[field].last; }

}  // namespace

std::optional<int> bcdValue(uint8_t byte) {
  int high = byte >> 4, low = byte & 0x0f;
  // Example: 0x25 gives 2*10+5 = 25, while 0x1A has a low nibble of 10 and gives nothing.
  if (high > 9 || low > 9) return std::nullopt;
  return high * 10 + low;
}

ReadTime decodeSimTime(const uint8_t bytes[6]) {
  ReadTime read;
  for (int f = 0; f < kClockFields; ++f) {
    std::optional<int> value = bcdValue(bytes[f]);
    // The year byte holds only two digits, so 24 becomes 2024 before the range check.
    if (value && f == 0) *value += 2000;
    if (value && inRange(f, *value)) read.fields[f] = value;
  }
  return read;
}

ClockTime ReadTime::clock() const {
  int v[kClockFields];
  for (int f = 0; f < kClockFields; ++f) v[f] = fields[f].value_or(kFields[f].first);
  return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

std::string clockText(const ClockTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d\n", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

namespace {

std::string simText(const char* format, int jbod, int sim) {
  char text[64];
  std::snprintf(text, sizeof text, format, jbod, sim);
  return text;
}

}  // namespace

std::string timeReadErrorText(int jbod, int sim) { return simText("Get jbod%d.sim%d time error.\n", jbod, sim); }
std::string timeWriteFailedText(int jbod, int sim) { return simText("Set jbod%d.sim%d time failed.\n", jbod, sim); }

int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12) return 31;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

ClockTime tick(ClockTime t) {
  if (++t.second < 60) return t;
  t.second = 0;
  if (++t.minute < 60) return t;
  t.minute = 0;
  if (++t.hour < 24) return t;
  t.hour = 0;
  // Example: 2023/02/28 23:59:59 rolls to day 29, which is more than 28 in a non-leap February, so
  // it becomes 2023/03/01 00:00:00.
  if (++t.day <= daysInMonth(t.year, t.month)) return t;
  t.day = 1;
  if (++t.month <= 12) return t;
  t.month = 1;
  ++t.year;
  return t;
}

std::vector<std::string> clockListEntries(int field) {
  std::vector<std::string> entries;
  for (int v = kFields[field].first; v <= kFields[field].last; ++v) entries.push_back(std::to_string(v));
  return entries;
}

int clockListIndex(int field, std::optional<int> value) {
  return value && inRange(field, *value) ? *value - kFields[field].first : -1;
}

std::optional<ClockTime> chosenTime(const std::array<int, 6>& selections, const ReadTime& read) {
  int v[kClockFields];
  for (int f = 0; f < kClockFields; ++f) {
    int count = kFields[f].last - kFields[f].first + 1;
    // A selection outside 0..count-1 counts as none. Hours have a count of 24, so -1 or 24 falls
    // back to the value read from the SIM.
    if (selections[f] >= 0 && selections[f] < count)
      v[f] = kFields[f].first + selections[f];
    else if (read.fields[f])
      v[f] = *read.fields[f];
    else
      return std::nullopt;
  }
  ClockTime t{v[0], v[1], v[2], v[3], v[4], v[5]};
  // The day list offers 31 for every month, so a date such as April 31 is refused here.
  if (t.day > daysInMonth(t.year, t.month)) return std::nullopt;
  return t;
}

}  // namespace kiv::gui
