// The local wall clock: the zone's offset and the fields of the moment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/local_time.h"

namespace kiv::platform {
namespace {

// Sets TZ for one test and puts the old value back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Seconds since the epoch of the fields, read as UTC, minus the offset.
std::time_t instantOf(const LocalTime& t) {
  std::tm fields{};
  fields.tm_year = t.year - 1900;
  fields.tm_mon = t.month - 1;
  fields.tm_mday = t.day;
  fields.tm_hour = t.hour;
  fields.tm_min = t.minute;
  fields.tm_sec = t.second;
  return ::timegm(&fields) - t.utcOffsetMinutes * 60;
}

TEST(LocalTimeNow, CarriesTheZonesOffsetAndTheMomentInIt) {
  // POSIX zone strings give the offset to add to reach UTC: west is positive.
  const std::pair<const char*, int> zones[] = {
      {"UTC0", 0}, {"XST-05:30", 330}, {"ABC+3", -180}, {"NZX-13:45", 825}};
  for (auto [zone, offset] : zones) {
    ZoneScope scope(zone);
    std::time_t before = std::time(nullptr);
    LocalTime now;
    ASSERT_TRUE(localTimeNow(now)) << zone;
    std::time_t after = std::time(nullptr);
    EXPECT_EQ(now.utcOffsetMinutes, offset) << zone;
    EXPECT_GE(instantOf(now), before) << zone;
    EXPECT_LE(instantOf(now), after) << zone;
    // The weekday is the local date's: the fields read as UTC name it.
    std::time_t localDate = instantOf(now) + offset * 60;
    std::tm fields{};
    ::gmtime_r(&localDate, &fields);
    EXPECT_EQ(now.weekday, fields.tm_wday) << zone;
  }
}

TEST(LocalTimeNow, ASourceSetByATestIsReadUntilCleared) {
  setLocalTimeSource([](LocalTime& now) {
    now = LocalTime{2031, 2, 3, 1, 4, 5, 6, -90};
    return true;
  });
  LocalTime fixed;
  EXPECT_TRUE(localTimeNow(fixed));
  EXPECT_EQ(fixed.year, 2031);
  EXPECT_EQ(fixed.utcOffsetMinutes, -90);
  setLocalTimeSource([](LocalTime&) { return false; });
  EXPECT_FALSE(localTimeNow(fixed));
  setLocalTimeSource(nullptr);
  EXPECT_TRUE(localTimeNow(fixed));
  EXPECT_GE(fixed.year, 2024);
}

}  // namespace
}  // namespace kiv::platform
