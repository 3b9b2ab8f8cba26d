/*
 * Names the day of a moment by plain arithmetic on the zone's local day, and falls back to a full
 * ICU formatter when zoneLocalDay() gives no day. The lock taken in format() covers both ways,
 * including the creation of the fallback.
 */
#include "platform/foundation/DayStamp.hpp"

#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/TimeZones.hpp"

#include <unicode/timezone.h>

#include <cmath>
#include <cstdio>

namespace velmora {

DayStamp::DayStamp(const std::string& timeZone) : timeZoneID_(timeZone) {
    MutexLock lock(mutex_);
    zone_ = makeTimeZone(timeZone);
}

DayStamp::~DayStamp() = default;

std::string DayStamp::format(Date date) const {
    // The milliseconds ICU's formatter is given for this date, so that both name the same day.
    const double millis = date.timeIntervalSince1970() * 1000.0;
    MutexLock lock(mutex_);
    // The finite test comes first, so zoneLocalDay() is not called with NaN or an infinity.
    const auto day = std::isfinite(millis) ? zoneLocalDay(*zone_, millis) : std::nullopt;
    if (!day) return formattedByICU(date);
    const GregorianDay fields = gregorianDay(static_cast<long long>(*day));
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", fields.year, fields.month, fields.day);
    return text;
}

std::string DayStamp::formattedByICU(Date date) const {
    // Made once and kept; the caller's lock stops two threads from both making it.
    if (!icuFormatter_) icuFormatter_ = std::make_unique<DateFormatter>("yyyy-MM-dd", "en_US_POSIX", timeZoneID_);
    return icuFormatter_->format(date);
}

} // namespace velmora
