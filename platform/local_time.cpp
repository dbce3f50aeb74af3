/*
 * Gives the local wall-clock time from a source a test installed, or else from the system clock
 * through localtime_r. The source pointer is atomic, so it may be swapped while another thread
 * reads the time.
 */
#include "local_time.h"

#include <atomic>
#include <ctime>

namespace kiv::platform {
namespace {

std::atomic<LocalTimeSource> g_source{nullptr};

bool systemLocalTime(LocalTime& now) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  // A time at or before the epoch, or a failed conversion, counts as no usable time.
  if (t <= 0 || !localtime_r(&t, &local)) return false;
  now.year = local.tm_year + 1900;
  now.month = local.tm_mon + 1;
  now.day = local.tm_mday;
  now.weekday = local.tm_wday;
  now.hour = local.tm_hour;
  now.minute = local.tm_min;
  now.second = local.tm_sec;
  // tm_gmtoff is in seconds east of UTC; for example 19800 gives 330 minutes.
  now.utcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
  return true;
}

}  // namespace

bool localTimeNow(LocalTime& now) {
  LocalTimeSource source = g_source.load();
  return source ? source(now) : systemLocalTime(now);
}

void setLocalTimeSource(LocalTimeSource source) { g_source.store(source); }

}  // namespace kiv::platform
