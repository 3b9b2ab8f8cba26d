#include "app/popup/list/ListCalendar.hpp"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>
#include <stdexcept>

namespace velmora {

namespace {

// Milliseconds since 1970 for ICU, rounded towards the past to a whole
// millisecond. Adding the 1970 offset to the seconds in one step could round a
// moment just before midnight up onto midnight itself; the whole seconds and the
// fraction are therefore carried separately.
std::optional<UDate> listCalendarUDate(Date date) {
    const double seconds = date.timeIntervalSinceReferenceDate();
    if (!std::isfinite(seconds)) return std::nullopt;
    const double whole = std::floor(seconds);
    const double fraction = seconds - whole; // exact: both lie within one binade step
    const double wholeMillis = (whole + Date::timeIntervalBetween1970AndReferenceDate) * 1000.0;
    return wholeMillis + std::floor(fraction * 1000.0);
}

Date listCalendarDate(UDate millis) {
    return Date::fromTimeIntervalSince1970(millis / 1000.0);
}

} // namespace

ListCalendar::ListCalendar(const std::string& timeZone, const std::string& locale) {
    locale_ = std::make_unique<icu::Locale>(locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str()));
    if (locale_->isBogus()) throw std::invalid_argument("unknown locale");

    std::unique_ptr<icu::TimeZone> zone;
    if (timeZone.empty()) {
        zone.reset(icu::TimeZone::createDefault());
    } else {
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
        if (zone && *zone == icu::TimeZone::getUnknown()) throw std::invalid_argument("unknown time zone");
    }
    if (!zone) throw std::invalid_argument("no time zone");

    UErrorCode status = U_ZERO_ERROR;
    calendar_.reset(icu::Calendar::createInstance(zone.release(), *locale_, status));
    if (U_FAILURE(status) || !calendar_) throw std::invalid_argument("could not create a calendar");
    // A midnight skipped by a clock change starts the day at the first moment
    // after the gap; a midnight that happens twice starts it at the first one.
    calendar_->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar_->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
}

ListCalendar::~ListCalendar() = default;

const ListCalendar& ListCalendar::current() {
    static const ListCalendar calendar{std::string(), std::string()};
    return calendar;
}

std::optional<Date> ListCalendar::startOfDay(Date date) const {
    const auto millis = listCalendarUDate(date);
    if (!millis) return std::nullopt;
    MutexLock lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(*millis, status);
    calendar_->set(UCAL_HOUR_OF_DAY, 0);
    calendar_->set(UCAL_MINUTE, 0);
    calendar_->set(UCAL_SECOND, 0);
    calendar_->set(UCAL_MILLISECOND, 0);
    const UDate start = calendar_->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return listCalendarDate(start);
}

std::optional<std::pair<Date, Date>> ListCalendar::dayInterval(Date date) const {
    const auto start = startOfDay(date);
    if (!start) return std::nullopt;
    const auto startMillis = listCalendarUDate(*start);
    std::optional<Date> end;
    {
        MutexLock lock(mutex_);
        UErrorCode status = U_ZERO_ERROR;
        calendar_->setTime(*startMillis, status);
        // Noon of the next day, then back to its midnight: adding a day to a
        // midnight that the next day skips would land after the day's start.
        calendar_->set(UCAL_HOUR_OF_DAY, 12);
        calendar_->add(UCAL_DATE, 1, status);
        const UDate nextNoon = calendar_->getTime(status);
        if (U_FAILURE(status)) return std::nullopt;
        end = listCalendarDate(nextNoon);
    }
    const auto nextStart = startOfDay(*end);
    if (!nextStart || !(*nextStart > *start)) return std::nullopt;
    return std::pair{*start, *nextStart};
}

std::optional<int> ListCalendar::daysBetween(Date from, Date to) const {
    const auto fromMillis = listCalendarUDate(from);
    const auto toMillis = listCalendarUDate(to);
    if (!fromMillis || !toMillis) return std::nullopt;
    MutexLock lock(mutex_);
    // Counted on the dates, not in 24-hour steps: a day whose midnight the clocks
    // skip starts at 01:00, and a day's step from there would end after the next
    // day's start.
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(*fromMillis, status);
    const int fromDay = calendar_->get(UCAL_JULIAN_DAY, status);
    calendar_->setTime(*toMillis, status);
    const int toDay = calendar_->get(UCAL_JULIAN_DAY, status);
    if (U_FAILURE(status)) return std::nullopt;
    return toDay - fromDay;
}

std::optional<ListCalendar::DayFields> ListCalendar::dayFields(Date date) const {
    const auto millis = listCalendarUDate(date);
    if (!millis) return std::nullopt;
    MutexLock lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(*millis, status);
    DayFields fields;
    fields.year = calendar_->get(UCAL_YEAR, status);
    fields.month = calendar_->get(UCAL_MONTH, status) + 1;
    fields.day = calendar_->get(UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    return fields;
}

std::optional<ListCalendar::Difference> ListCalendar::difference(Date from, Date to) const {
    const auto fromMillis = listCalendarUDate(from);
    const auto toMillis = listCalendarUDate(to);
    if (!fromMillis || !toMillis) return std::nullopt;
    MutexLock lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(*fromMillis, status);
    // Each call leaves the calendar advanced by the whole units it counted.
    Difference difference;
    difference.years = calendar_->fieldDifference(*toMillis, UCAL_YEAR, status);
    difference.months = calendar_->fieldDifference(*toMillis, UCAL_MONTH, status);
    difference.weeks = calendar_->fieldDifference(*toMillis, UCAL_WEEK_OF_YEAR, status);
    difference.days = calendar_->fieldDifference(*toMillis, UCAL_DATE, status);
    difference.hours = calendar_->fieldDifference(*toMillis, UCAL_HOUR_OF_DAY, status);
    difference.minutes = calendar_->fieldDifference(*toMillis, UCAL_MINUTE, status);
    difference.seconds = calendar_->fieldDifference(*toMillis, UCAL_SECOND, status);
    if (U_FAILURE(status)) return std::nullopt;
    return difference;
}

const icu::TimeZone& ListCalendar::timeZone() const {
    // The zone is set once, with the calendar; the lock keeps this read apart from the calendar's work.
    MutexLock lock(mutex_);
    return calendar_->getTimeZone();
}

const icu::Locale& ListCalendar::locale() const {
    return *locale_;
}

} // namespace velmora
