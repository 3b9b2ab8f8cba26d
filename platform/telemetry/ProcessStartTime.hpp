#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace velmora {

// When this process started, as the kernel tells it (/proc/self/stat's start time in clock ticks
// after boot, plus /proc/stat's boot time).
namespace ProcessStartTime {
// Seconds since 1970-01-01 UTC; none when either file cannot be read or parsed, or the time is not
// after 1970.
std::optional<double> current();
// The same from the two files' texts and the clock ticks per second (what `current` reads).
std::optional<double> parse(std::string_view selfStat, std::string_view systemStat, long ticksPerSecond);
// `now` minus `start` (both seconds since 1970) in milliseconds, rounded to the nearest whole
// number with halves away from zero; none when not finite or beyond a signed 64-bit count.
std::optional<std::chrono::milliseconds> elapsedMilliseconds(double start, double now);
} // namespace ProcessStartTime

} // namespace velmora
