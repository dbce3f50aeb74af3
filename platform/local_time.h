// The wall clock as the user's zone shows it, for texts that carry a date
// (the mail header). No OS header leaks out.
#pragma once

namespace kiv::platform {

struct LocalTime {
  int year = 0;        // four digits
  int month = 0;       // 1..12
  int day = 0;         // 1..31
  int weekday = 0;     // 0 Sunday .. 6 Saturday
  int hour = 0;        // 0..23
  int minute = 0;      // 0..59
  int second = 0;      // 0..60 (a leap second)
  int utcOffsetMinutes = 0;  // positive east of Greenwich
};

// The local time now with the zone's offset; false when the system clock
// gives no usable time.
bool localTimeNow(LocalTime& now);

// Tests fix the time localTimeNow gives; null returns to the system clock.
using LocalTimeSource = bool (*)(LocalTime& now);
void setLocalTimeSource(LocalTimeSource source);

}  // namespace kiv::platform
