/*
 * Resolves time zone ids through ICU and turns moments into calendar days. A zone from
 * makeTimeZone goes into zoneLocalDay, whose day number gregorianDay can split into a date by
 * integer arithmetic alone.
 */
#include "platform/foundation/TimeZones.hpp"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace velmora {

namespace {

// Local days since 1970 of 1583-01-01 and of 9999-12-31.
constexpr double firstGregorianDay = -141'349.0;
constexpr double lastGregorianDay = 2'932'896.0;

} // namespace

std::unique_ptr<icu::TimeZone> makeTimeZone(const std::string& timeZone) {
    if (timeZone.empty()) {
        // Whatever the system names, ICU gives a zone for it: the process's zone is never refused.
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
        if (!zone) throw std::runtime_error("could not read the process's time zone");
        return zone;
    }
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    if (!zone || *zone == icu::TimeZone::getUnknown()) throw std::invalid_argument("unknown time zone");
    return zone;
}

std::optional<double> zoneLocalDay(const icu::TimeZone& zone, double millis) {
    std::int32_t raw = 0;
    std::int32_t saving = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false marks millis as UTC rather than wall time.
    zone.getOffset(millis, false, raw, saving, status);
    if (U_FAILURE(status)) return std::nullopt;
    // Rounding down keeps moments before 1970 right: in UTC, -1 ms falls on day -1, not day 0.
    const double day = std::floor((millis + raw + saving) / millisPerDay);
    // The negated range test refuses a NaN day too.
    if (!(day >= firstGregorianDay && day <= lastGregorianDay)) return std::nullopt;
    return day;
}

// After H. Hinnant's days-from-civil algorithms.
GregorianDay gregorianDay(long long daysSince1970) {
    // Counting from 0000-03-01 puts the leap day last in its year.
    const long long z = daysSince1970 + 719'468;
    // Subtracting 146,096 from a negative z makes the division round down, so dayOfEra stays
    // within 0 to 146,096.
    const long long era = (z >= 0 ? z : z - 146'096) / 146'097;
    const long long dayOfEra = z - era * 146'097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long shiftedMonth = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const long long month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February belong to the next civil year: day 0 gives 369 + 4 * 400 + 1 = 1970.
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

} // namespace velmora
