#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A point in time as seconds since the reference date 2001-01-01T00:00:00Z.
// This is also the number stored for a date in JSON records.
class Date {
public:
    // Seconds from 1970-01-01T00:00:00Z to the reference date.
    static constexpr double timeIntervalBetween1970AndReferenceDate = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate) : seconds_(secondsSinceReferenceDate) {}

    static constexpr Date fromTimeIntervalSince1970(double unixSeconds) {
        return Date(unixSeconds - timeIntervalBetween1970AndReferenceDate);
    }
    static Date fromTimePoint(std::chrono::system_clock::time_point timePoint);
    // The wall clock. Services take a clock instead of calling this.
    static Date now();

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double timeIntervalSince1970() const { return seconds_ + timeIntervalBetween1970AndReferenceDate; }
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }
    std::chrono::system_clock::time_point timePoint() const;

    // "2024-05-01T12:00:00Z", or with milliseconds "2024-05-01T12:00:00.123Z"; always UTC.
    // Whole seconds are truncated towards the past, never rounded up. A date that is
    // not finite or tens of thousands of years away throws std::invalid_argument.
    std::string iso8601String(bool withFractionalSeconds = false) const;

    // Reads "YYYY-MM-DDTHH:MM:SS", optionally followed by a fraction of any number of
    // digits, then "Z" or an offset "+HH:MM" / "-HH:MM". Anything else gives nullopt.
    static std::optional<Date> parseISO8601(std::string_view text);

    constexpr auto operator<=>(const Date&) const = default;

private:
    double seconds_ = 0.0;
};

} // namespace velmora
