/*
 * Answers day questions by driving one mutable ICU calendar per object. Each query takes the
 * mutex, clears the fields left by the previous one, loads an instant or a date, and reads the
 * result back before unlocking. ICU errors collect in a status code and become an absent result;
 * only construction throws. Dates cross the boundary as seconds on this side and milliseconds on
 * ICU's.
 */
#include "app/search/Calendar.hpp"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <stdexcept>

namespace velmora {

namespace {

UDate toUDate(Date date) { return date.timeIntervalSince1970() * 1000.0; }
Date fromUDate(UDate millis) { return Date::fromTimeIntervalSince1970(millis / 1000.0); }

} // namespace

Calendar::Calendar(const std::string& timeZone) {
    std::unique_ptr<icu::TimeZone> zone;
    if (timeZone.empty()) {
        // Detection asks the host again, where createDefault may return a zone ICU cached earlier.
        // That cached default is only the fallback for when detection yields nothing.
        zone.reset(icu::TimeZone::detectHostTimeZone());
    } else {
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
        // ICU answers an unrecognised id with its unknown zone rather than null, so both are
        // tested.
        if (!zone || *zone == icu::TimeZone::getUnknown()) throw std::invalid_argument("unknown time zone");
    }
    if (!zone) zone.reset(icu::TimeZone::createDefault());
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone, hence release().
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), status);
    if (U_FAILURE(status)) throw std::runtime_error("could not create a calendar");
    // Where a zone skips midnight, the day starts at the first valid instant.
    // Fields out of range are carried over; startOfDay(y, m, d) reads them back.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar_ = std::move(calendar);
}

Calendar::~Calendar() = default;

std::shared_ptr<const Calendar> Calendar::current() { return std::make_shared<const Calendar>(); }

const Calendar& Calendar::gregorianUTC() {
    static const Calendar utc("UTC");
    return utc;
}

std::optional<Date> Calendar::startOfDay(Date date) const {
    // NaN and infinity have no calendar fields, so they are turned away before ICU sees them.
    if (!std::isfinite(date.timeIntervalSinceReferenceDate())) return std::nullopt;
    MutexLock lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->clear();
    calendar_->setTime(toUDate(date), status);
    const int year = calendar_->get(UCAL_EXTENDED_YEAR, status);
    const int month = calendar_->get(UCAL_MONTH, status);
    const int day = calendar_->get(UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    // Clearing drops the time of day as well; setting only year, month and day then resolves to
    // local midnight. Without it the hour loaded by setTime would survive into the result.
    calendar_->clear();
    calendar_->set(UCAL_EXTENDED_YEAR, year);
    calendar_->set(UCAL_MONTH, month);
    calendar_->set(UCAL_DATE, day);
    const UDate start = calendar_->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(start);
}

// ICU moves the date field, not a count of hours. In Europe/Berlin, noon on 2024-03-30 plus one
// day is noon on 2024-03-31, only 23 hours later. A negative count moves back.
std::optional<Date> Calendar::addingDays(Date date, int days) const {
    if (!std::isfinite(date.timeIntervalSinceReferenceDate())) return std::nullopt;
    MutexLock lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->clear();
    calendar_->setTime(toUDate(date), status);
    calendar_->add(UCAL_DATE, days, status);
    const UDate moved = calendar_->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(moved);
}

std::optional<Date> Calendar::startOfDay(int year, int month, int day) const {
    // A cheap first check; days such as 31 April pass it and are caught by the read-back below.
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    MutexLock lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->clear();
    calendar_->set(UCAL_EXTENDED_YEAR, year);
    // ICU counts months from 0, so 1 is taken off here and added again when reading.
    calendar_->set(UCAL_MONTH, month - 1);
    calendar_->set(UCAL_DATE, day);
    const UDate start = calendar_->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    // Read the fields back: a date the calendar had to adjust is not that day.
    const int readYear = calendar_->get(UCAL_EXTENDED_YEAR, status);
    const int readMonth = calendar_->get(UCAL_MONTH, status) + 1;
    const int readDay = calendar_->get(UCAL_DATE, status);
    if (U_FAILURE(status) || readYear != year || readMonth != month || readDay != day) return std::nullopt;
    return fromUDate(start);
}

std::optional<Calendar::DayComponents> Calendar::components(Date date) const {
    if (!std::isfinite(date.timeIntervalSinceReferenceDate())) return std::nullopt;
    MutexLock lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->clear();
    calendar_->setTime(toUDate(date), status);
    DayComponents parts{calendar_->get(UCAL_EXTENDED_YEAR, status), calendar_->get(UCAL_MONTH, status) + 1,
                        calendar_->get(UCAL_DATE, status)};
    if (U_FAILURE(status)) return std::nullopt;
    return parts;
}

} // namespace velmora
