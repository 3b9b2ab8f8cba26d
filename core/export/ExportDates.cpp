/*
 * Dates become ISO 8601 text and come back, with one shared rounding to whole milliseconds
 * deciding every step. iso8601 first asks isWritten whether the rounded date falls in the years 0
 * to 9999, then splits the milliseconds into seconds, days and a calendar date. parseDate rounds
 * what it reads, so extra fraction digits are dropped.
 */
#include "core/export/ExportDates.hpp"

#include "core/export/ExportCodingError.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace velmora {

namespace {

// Milliseconds of 0000-01-01T00:00:00Z and of 10000-01-01T00:00:00Z since 1970.
constexpr double firstWrittenMilliseconds = -62167219200000.0;
constexpr double endOfWrittenMilliseconds = 253402300800000.0;

// Days since 1970-01-01 to a proleptic Gregorian year, month and day.
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    // Counts days from 0000-03-01, so a leap day falls at the end of its shifted year. Day 0
    // becomes 719468: era 4, day of era 135080, year of era 369, day of year 306, shifted month
    // 10, which gives 1970-01-01.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

double roundedMilliseconds(Date date) { return std::round(date.timeIntervalSince1970() * 1000.0); }

} // namespace

namespace ExportDates {

bool isWritten(Date date) {
    // Judged after rounding: a date 0.4 ms before the year 10000 rounds up to it and is refused.
    const double milliseconds = roundedMilliseconds(date);
    return std::isfinite(milliseconds) && milliseconds >= firstWrittenMilliseconds &&
           milliseconds < endOfWrittenMilliseconds;
}

std::optional<Date> withinWrittenYears(Date date) {
    const double seconds = date.timeIntervalSince1970();
    if (!std::isfinite(seconds)) return std::nullopt;
    // Clamped before the rounding, which could overflow for the largest numbers.
    const double within =
        std::clamp(seconds, firstWrittenMilliseconds / 1000.0, (endOfWrittenMilliseconds - 1.0) / 1000.0);
    return wholeMilliseconds(Date::fromTimeIntervalSince1970(within));
}

std::string iso8601(Date date) {
    if (!isWritten(date)) throw ExportCodingError("date out of range");
    const double milliseconds = roundedMilliseconds(date);
    const auto m = static_cast<std::int64_t>(milliseconds);
    // Both divisions round down, not towards zero, so the remainders stay non-negative before
    // 1970. For m = -1, s is -1 and r is 999; days is then -1 and secondOfDay 86399, giving
    // 1969-12-31T23:59:59.999Z.
    const std::int64_t s = m >= 0 ? m / 1000 : -((-m + 999) / 1000);
    const auto r = static_cast<int>(m - 1000 * s);
    const std::int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    const std::int64_t secondOfDay = s - days * 86400;
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(year), month, day,
                  static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60), r);
    return text.data();
}

Date wholeMilliseconds(Date date) {
    const double milliseconds = roundedMilliseconds(date);
    // Also reached by a finite date whose product with 1000 overflows; it comes back unrounded.
    if (!std::isfinite(milliseconds)) return date;
    return Date::fromTimeIntervalSince1970(milliseconds / 1000.0);
}

Date parseDate(std::string_view text) {
    const auto parsed = Date::parseISO8601(text);
    if (!parsed) throw ExportCodingError("not an ISO 8601 date");
    return wholeMilliseconds(*parsed);
}

} // namespace ExportDates

} // namespace velmora
