// The SIM clock of the date window, without a window: the six BCD bytes a
// SIM reports, the clock text, the once-a-second tick and the time the six
// lists give.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiv::gui {

struct ClockTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const ClockTime&) const = default;
};

// The value of one BCD byte, or nothing when a nibble is above 9.
std::optional<int> bcdValue(uint8_t byte);

// The six bytes year (20YY), month, day, hour, minute, second. A field whose
// byte is no BCD number or outside its range is left out.
struct ReadTime {
  std::array<std::optional<int>, 6> fields;  // year as 2000 + YY
  // The time with 0 (year 2000, month and day 1) for the fields left out.
  ClockTime clock() const;
};
ReadTime decodeSimTime(const uint8_t bytes[6]);

// "%04d/%02d/%02d %02d:%02d:%02d\n".
std::string clockText(const ClockTime& t);

// One second later; midnight rolls the date over, months of their own
// length, February 29 in leap years.
ClockTime tick(ClockTime t);
int daysInMonth(int year, int month);

// The six lists: years 2000..2099, months 1..12, days 1..31, hours 0..23,
// minutes and seconds 0..59, each entry "%d".
constexpr int kClockFields = 6;
std::vector<std::string> clockListEntries(int field);
// The entry index of a field's value, or -1 when no entry holds it.
int clockListIndex(int field, std::optional<int> value);

// The boxes of a clock the SIM could not tell and of a time it did not take.
std::string timeReadErrorText(int jbod, int sim);
std::string timeWriteFailedText(int jbod, int sim);

// The time to send from the lists' selections (-1: none). A field with no
// selection keeps the value read from the SIM; nothing when a field has
// neither, or the day does not exist in that month.
std::optional<ClockTime> chosenTime(const std::array<int, 6>& selections, const ReadTime& read);

}  // namespace kiv::gui
