#pragma once

#include "platform/foundation/Dates.hpp"

#include <string>

namespace velmora::dates_test {

// Every test of this program runs in en_US and the Europe/Berlin zone: the
// shared formatters and the user's calendar are made in whatever the process
// has when they are first used, so the whole program fixes them before any test.
inline constexpr const char* zone = "Europe/Berlin";
inline constexpr const char* locale = "en_US";

// A wall-clock moment in `timeZone` (month 1-based).
Date localDate(const std::string& timeZone, int year, int month, int day, int hour = 0, int minute = 0,
               int second = 0);

inline Date berlin(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return localDate(zone, year, month, day, hour, minute, second);
}

} // namespace velmora::dates_test
