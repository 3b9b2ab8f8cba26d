/*
 * Converts dates to and from clock time points and ISO 8601 text. The conversions meet in seconds
 * since 1970, which fromTimeIntervalSince1970() shifts to the reference date that a Date stores.
 * Writing splits those seconds with integer maths and the chrono calendar. Parsing moves one
 * position through the text from left to right, each helper stepping past what it accepts, and
 * computes the result after the ranges are checked.
 */
#include "platform/foundation/Dates.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace velmora {

namespace {

using namespace std::chrono;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `pos`; advances `pos` on success.
std::optional<int> readDigits(std::string_view text, size_t& pos, size_t count) {
    // Callers ask for 2 or 4 digits, so `value` ends at 9999 at most and cannot overflow an int.
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

// On a mismatch, or at the end of the text, `pos` stays where it was.
bool expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

} // namespace

Date Date::fromTimePoint(system_clock::time_point timePoint) {
    auto sinceEpoch = duration_cast<duration<double>>(timePoint.time_since_epoch());
    return fromTimeIntervalSince1970(sinceEpoch.count());
}

Date Date::now() { return fromTimePoint(system_clock::now()); }

system_clock::time_point Date::timePoint() const {
    auto sinceEpoch = duration<double>(timeIntervalSince1970());
    // The cast drops fractions finer than the clock's tick, towards zero.
    return system_clock::time_point(duration_cast<system_clock::duration>(sinceEpoch));
}

std::string Date::iso8601String(bool withFractionalSeconds) const {
    // NaN fails every comparison, so the negated test below refuses it along with the infinities;
    // a plain `>=` would let it through. Under 1e12 seconds, the microseconds stay under 1e18 and
    // fit in 64 bits.
    double unixSeconds = timeIntervalSince1970();
    // About ±31,000 years: far beyond any real date, and safe for the integer maths below.
    if (!(std::fabs(unixSeconds) < 1e12)) throw std::invalid_argument("date is out of range");
    // Round to the microsecond first so that 0.123 stored as 0.12299999 still shows .123,
    // then truncate to the shown precision.
    auto micros = static_cast<std::int64_t>(std::llround(unixSeconds * 1e6));
    // Integer division cuts towards zero, so negative values are padded to round down instead. For
    // -1500 microseconds, (1500 + 999) / 1000 gives -2 milliseconds, (2 + 999) / 1000 gives -1
    // second, and `msPart` is -2 + 1000 = 998, which prints as 1969-12-31T23:59:59.998Z. `msPart`
    // thus stays within 0 to 999.
    std::int64_t millis = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    std::int64_t secs = millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
    int msPart = static_cast<int>(millis - secs * 1000);

    sys_seconds point{seconds(secs)};
    // Rounding down keeps the time of day non-negative before 1970 too: second -1 falls on day -1,
    // at 23:59:59.
    auto day = floor<days>(point);
    year_month_day ymd{day};
    hh_mm_ss hms{point - day};

    char buffer[48];
    if (withFractionalSeconds) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                      static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                      static_cast<int>(hms.seconds().count()), msPart);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                      static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                      static_cast<int>(hms.seconds().count()));
    }
    return buffer;
}

std::optional<Date> Date::parseISO8601(std::string_view text) {
    size_t pos = 0;
    auto yearValue = readDigits(text, pos, 4);
    if (!yearValue || !expect(text, pos, '-')) return std::nullopt;
    auto monthValue = readDigits(text, pos, 2);
    if (!monthValue || !expect(text, pos, '-')) return std::nullopt;
    auto dayValue = readDigits(text, pos, 2);
    if (!dayValue || !expect(text, pos, 'T')) return std::nullopt;
    auto hourValue = readDigits(text, pos, 2);
    if (!hourValue || !expect(text, pos, ':')) return std::nullopt;
    auto minuteValue = readDigits(text, pos, 2);
    if (!minuteValue || !expect(text, pos, ':')) return std::nullopt;
    auto secondValue = readDigits(text, pos, 2);
    if (!secondValue) return std::nullopt;

    double fraction = 0.0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        double scale = 0.1;
        size_t start = pos;
        while (pos < text.size() && isDigit(text[pos])) {
            // For ".25" this adds 2 * 0.1 and then 5 * 0.01.
            fraction += (text[pos] - '0') * scale;
            scale /= 10.0;
            ++pos;
        }
        // A point must be followed by at least one digit.
        if (pos == start) return std::nullopt;
    }

    int offsetSeconds = 0;
    // A time without a zone is refused rather than taken as UTC or local.
    if (pos >= text.size()) return std::nullopt;
    if (text[pos] == 'Z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        int sign = text[pos] == '+' ? 1 : -1;
        ++pos;
        auto offsetHours = readDigits(text, pos, 2);
        if (!offsetHours || !expect(text, pos, ':')) return std::nullopt;
        auto offsetMinutes = readDigits(text, pos, 2);
        if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) return std::nullopt;
        offsetSeconds = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;

    year_month_day ymd{year(*yearValue), month(static_cast<unsigned>(*monthValue)),
                       day(static_cast<unsigned>(*dayValue))};
    // ok() knows month lengths and leap years, so 2023-02-29 fails. Second 60 fails as well, so
    // leap seconds cannot be read.
    if (!ymd.ok() || *hourValue > 23 || *minuteValue > 59 || *secondValue > 59) return std::nullopt;

    // Clocks ahead of UTC show a later time, so the offset is subtracted: 12:00:00+02:00 becomes
    // 10:00:00Z. The reference date is day 11323, and 11323 * 86400 gives 978307200.
    std::int64_t unixSeconds = sys_days(ymd).time_since_epoch().count() * 86400LL + *hourValue * 3600LL +
                               *minuteValue * 60LL + *secondValue - offsetSeconds;
    return fromTimeIntervalSince1970(static_cast<double>(unixSeconds) + fraction);
}

} // namespace velmora
