/*
 * Converts between civil times, seconds counted from 1970 and six-byte BCD times, and runs an
 * enclosure's clock from the time it was set to plus the virtual milliseconds since. Everything
 * goes through a day count: toSeconds and fromSeconds wrap daysFromCivil and civilFromDays, and
 * valid round-trips a date through both to reject days a month lacks. enclosureTime and
 * setEnclosureTime read and write the "time" and "timeSetAtMs" keys of the enclosure state.
 * parseDateTime, getBcdTime and valid refuse anything outside 2000 to 2099.
 */
#include "enclosure_clock.h"

#include <cstdio>

namespace kiv::emu {
namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
s64 daysFromCivil(int y, int m, int d) {
  // Counts the year from March, so a leap day falls last in its year. Trace for 1970-01-01: y
  // becomes 1969, era 4, yoe 369, doy 306, doe 135080, and the result is 0.
  y -= m <= 2;
  s64 era = (y >= 0 ? y : y - 399) / 400;
  s64 yoe = y - era * 400;
  s64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  s64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, with the same March-based year; m <= 2 moves January and February
// back into the following calendar year.
void civilFromDays(s64 z, int& y, int& m, int& d) {
  z += 719468;
  s64 era = (z >= 0 ? z : z - 146096) / 146097;
  s64 doe = z - era * 146097;
  s64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  s64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  s64 mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2));
}

s64 toSeconds(const DateTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

DateTime fromSeconds(s64 s) {
  DateTime t{};
  // Division and remainder truncate toward zero, so the split assumes s is not negative, which
  // holds for every time from 1970 on.
  s64 days = s / 86400, rest = s % 86400;
  civilFromDays(days, t.year, t.month, t.day);
  t.hour = int(rest / 3600);
  t.minute = int(rest / 60 % 60);
  t.second = int(rest % 60);
  return t;
}

// The round trip catches days the month lacks: 2001-02-29 comes back as March 1, so m differs and
// the date is refused.
bool valid(const DateTime& t) {
  if (t.year < 2000 || t.year > 2099 || t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 ||
      t.minute > 59 || t.second > 59 || t.hour < 0 || t.minute < 0 || t.second < 0)
    return false;
  int y, m, d;
  civilFromDays(daysFromCivil(t.year, t.month, t.day), y, m, d);
  return d == t.day && m == t.month;  // no 31 April
}

// Two decimal digits in one byte: 59 becomes 0x59. v must be 0 to 99.
u8 bcd(int v) { return u8(((v / 10) << 4) | (v % 10)); }
// Gives -1 when either nibble is above 9, e.g. 0x5A.
int fromBcd(u8 b) { return (b >> 4) > 9 || (b & 15) > 9 ? -1 : (b >> 4) * 10 + (b & 15); }

}  // namespace

std::optional<DateTime> parseDateTime(const std::string& text) {
  // Every character as the form has it: digits where it has a d (no sign,
  // no blank, no NUL that ends the text early), the rest as written.
  static const char kForm[] = "dddd-dd-dd dd:dd:dd";
  // The exact length of the form, so shorter, longer or padded text is refused before any digit is
  // read.
  if (text.size() != sizeof kForm - 1) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i)
    if (kForm[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != kForm[i]) return std::nullopt;
  auto number = [&](size_t at, size_t digits) {
    int n = 0;
    for (size_t i = at; i < at + digits; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  // Fields sit at fixed offsets in the form: year at 0 (4 digits), month at 5, day at 8, hour at
  // 11, minute at 14, second at 17.
  DateTime t{number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
  if (!valid(t)) return std::nullopt;
  return t;
}

std::string formatDateTime(const DateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

DateTime secondsLater(const DateTime& t, s64 seconds) { return fromSeconds(toSeconds(t) + seconds); }

DateTime enclosureTime(const nlohmann::json& st, u64 nowMs) {
  // A missing or unparsable "time" counts as the clock's first second.
  DateTime base = parseDateTime(st.value("time", "")).value_or(DateTime{2000, 1, 1, 0, 0, 0});
  u64 setAt = st.value("timeSetAtMs", u64(0));
  // Whole seconds only, truncated: set at 5000 ms and read at 7999 ms gives 2 s. A virtual time
  // before the set time gives 0.
  s64 elapsed = nowMs > setAt ? s64((nowMs - setAt) / 1000) : 0;
  DateTime t = fromSeconds(toSeconds(base) + elapsed);
  // The clock stops at its last second instead of going past 2099.
  return t.year > 2099 ? DateTime{2099, 12, 31, 23, 59, 59} : t;
}

void setEnclosureTime(nlohmann::json& st, const DateTime& t, u64 nowMs) {
  st["time"] = formatDateTime(t);
  st["timeSetAtMs"] = nowMs;
}

void putBcdTime(u8* dst, const DateTime& t) {
  // Two digits of year only, so t must lie in 2000 to 2099. dst needs six bytes.
  dst[0] = bcd(t.year - 2000);
  dst[1] = bcd(t.month);
  dst[2] = bcd(t.day);
  dst[3] = bcd(t.hour);
  dst[4] = bcd(t.minute);
  dst[5] = bcd(t.second);
}

std::optional<DateTime> getBcdTime(const u8* src) {
  // A bad nibble gives -1 in a field, which valid then refuses; the year is checked separately
  // because -1 + 2000 is not negative.
  DateTime t{fromBcd(src[0]) + 2000, fromBcd(src[1]), fromBcd(src[2]),
             fromBcd(src[3]),        fromBcd(src[4]), fromBcd(src[5])};
  if (fromBcd(src[0]) < 0 || !valid(t)) return std::nullopt;
  return t;
}

}  // namespace kiv::emu
