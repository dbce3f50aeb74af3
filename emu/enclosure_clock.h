// The enclosure clock: the enclosure state holds the time it was set to
// ("time", "YYYY-MM-DD hh:mm:ss") and the virtual time it was set at
// ("timeSetAtMs"); it runs with the emulator's virtual clock.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "kiv_types.h"

namespace kiv::emu {

struct DateTime {
  int year, month, day, hour, minute, second;
};

// The virtual time an enclosure clock can show: from its first second
// (2000-01-01 00:00:00) to the end of its last (2099-12-31 23:59:59). The
// virtual clock stops there; a saved virtual clock past it is damaged.
constexpr u64 kClockSpanMs = 36525ull * 86400 * 1000;

// Years 2000 to 2099, as the SIMs' BCD clock holds them.
std::optional<DateTime> parseDateTime(const std::string& text);
std::string formatDateTime(const DateTime& t);

// The time `seconds` later (earlier when negative), on the same calendar.
DateTime secondsLater(const DateTime& t, s64 seconds);

DateTime enclosureTime(const nlohmann::json& enclosureState, u64 nowMs);
void setEnclosureTime(nlohmann::json& enclosureState, const DateTime& t, u64 nowMs);

// Six BCD bytes: year - 2000, month, day, hour, minute, second.
void putBcdTime(u8* dst, const DateTime& t);
std::optional<DateTime> getBcdTime(const u8* src);

}  // namespace kiv::emu
