#include "platform/foundation/DayStamp.hpp"

#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/TimeZones.hpp"

#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace velmora {

namespace {

constexpr double millisPerDay = 86'400'000.0;
// Local days since 1970 from 1583-01-01 to 9999-12-31: inside them ICU's
// Gregorian calendar counts proleptic Gregorian days and "yyyy" is four digits.
constexpr double firstStampedDay = -141'349.0;
constexpr double lastStampedDay = 2'932'896.0;

} // namespace

DayStamp::DayStamp(const std::string& timeZone) : timeZoneID_(timeZone) {
    MutexLock lock(mutex_);
    zone_ = makeTimeZone(timeZone);
}

DayStamp::~DayStamp() = default;

std::string DayStamp::format(Date date) const {
    // The milliseconds ICU's formatter is given for this date, so that both name the same day.
    const double millis = date.timeIntervalSince1970() * 1000.0;
    MutexLock lock(mutex_);
    if (!std::isfinite(millis)) return formattedByICU(date);
    std::int32_t raw = 0;
    std::int32_t saving = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone_->getOffset(millis, false, raw, saving, status);
    if (U_FAILURE(status)) return formattedByICU(date);
    const double day = std::floor((millis + raw + saving) / millisPerDay);
    if (day < firstStampedDay || day > lastStampedDay) return formattedByICU(date);
    const std::chrono::year_month_day fields{std::chrono::sys_days{std::chrono::days{static_cast<int>(day)}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(fields.year()),
                  static_cast<unsigned>(fields.month()), static_cast<unsigned>(fields.day()));
    return text;
}

std::string DayStamp::formattedByICU(Date date) const {
    if (!icuFormatter_) icuFormatter_ = std::make_unique<DateFormatter>("yyyy-MM-dd", "en_US_POSIX", timeZoneID_);
    return icuFormatter_->format(date);
}

} // namespace velmora
