#pragma once

#include <memory>
#include <optional>
#include <string>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace velmora {

// The ICU zone an IANA id names ("Europe/Berlin", "UTC"); an unknown id throws
// std::invalid_argument, never ICU's "Etc/Unknown" stand-in. Empty means the
// process's default zone as it is now, taken as ICU reads it.
std::unique_ptr<icu::TimeZone> makeTimeZone(const std::string& timeZone);

inline constexpr double millisPerDay = 86'400'000.0;

// The local day (days since 1970-01-01 on the zone's wall clock) that holds `millis`
// (ICU's milliseconds since 1970), as ICU's calendar reckons it: the zone's offset at
// that moment added, then whole days. Only days from 1583-01-01, after the Gregorian
// reform, to 9999-12-31 are given: inside them ICU's Gregorian calendar counts
// proleptic Gregorian days with four-digit years, and its own range limits are far
// away. Absent outside them, or when the zone cannot say its offset. ICU zones cache
// their rules on first use: callers sharing a zone between threads hold a lock.
std::optional<double> zoneLocalDay(const icu::TimeZone& zone, double millis);

// Year, month (1-based) and day of month of a day counted from 1970-01-01 in the
// proleptic Gregorian calendar.
struct GregorianDay {
    int year = 0;
    int month = 0;
    int day = 0;
};
GregorianDay gregorianDay(long long daysSince1970);

} // namespace velmora
