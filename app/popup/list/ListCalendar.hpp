#pragma once

#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Mutex.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class BasicTimeZone;
class Calendar;
class Locale;
class TimeZone;
U_NAMESPACE_END

namespace velmora {

// The calendar the clip list counts days in: an ICU calendar in one time zone and
// locale (the locale picks the calendar system and the first weekday). Days are
// calendar days, so a day that is 23 or 25 hours long at a daylight-saving change
// still counts as one. All members may be called from any thread.
//
// The days themselves (their starts, how many lie between two dates, and, where
// the locale counts in the Gregorian calendar, their year, month and day) are
// worked out from the time zone's offsets, as ICU's calendar works them out,
// without building that calendar: it reads the locale's calendar and week data,
// about half a megabyte of ICU's pages the list's first page does not need. The
// calendar is built when first needed: for the differences between dates, for
// another calendar system, or for a date before 1583. It is made with the zone
// and locale this calendar was made with, whatever the process's defaults are by then.
class ListCalendar {
public:
    // Year, month (1-based) and day of month in this calendar's system.
    struct DayFields {
        int year = 0;
        int month = 0;
        int day = 0;
    };

    // `timeZone` is an IANA id ("Europe/Berlin"); `locale` an ICU id ("en_US").
    // Empty means the process default. An unknown time zone or locale throws
    // std::invalid_argument.
    ListCalendar(const std::string& timeZone, const std::string& locale);
    ~ListCalendar();
    ListCalendar(const ListCalendar&) = delete;
    ListCalendar& operator=(const ListCalendar&) = delete;

    // The user's calendar: the process's time zone and locale when first asked for,
    // kept for the life of the process.
    static const ListCalendar& current();

    // The first moment of the calendar day that holds `date`: local midnight, or the
    // first moment after it where midnight is skipped by a clock change. Absent for a
    // date that is not finite or that the calendar cannot place.
    std::optional<Date> startOfDay(Date date) const;
    // The half-open range [start, end) of the calendar day that holds `date`.
    std::optional<std::pair<Date, Date>> dayInterval(Date date) const;
    // Calendar days from the day of `from` to the day of `to` (negative when `to`
    // is earlier), whatever the hours between them.
    std::optional<int> daysBetween(Date from, Date to) const;
    std::optional<DayFields> dayFields(Date date) const;

    // Whole-unit differences from `from` to `to`, largest unit first, each counted
    // after the larger ones are taken away (1 day and 3 hours is day 1, hour 3).
    struct Difference {
        int years = 0;
        int months = 0;
        int weeks = 0;
        int days = 0;
        int hours = 0;
        int minutes = 0;
        int seconds = 0;
    };
    std::optional<Difference> difference(Date from, Date to) const;

    const icu::TimeZone& timeZone() const;
    const icu::Locale& locale() const;

    // Whether the ICU calendar has been built (for the tests of what builds it).
    bool hasBuiltCalendar() const;

private:
    // The ICU calendar, built on first use; none when ICU cannot build one.
    icu::Calendar* calendar() const REQUIRES(mutex_);
    // Whether year, month and day are the Gregorian calendar's (asked of ICU once).
    bool countsGregorianFields() const REQUIRES(mutex_);
    std::optional<Date> calendarStartOfDay(double millis) const REQUIRES(mutex_);
    std::optional<Date> zoneStartOfDay(double millis) const REQUIRES(mutex_);
    std::optional<double> zoneWallToUniversal(double wallMillis) const REQUIRES(mutex_);
    std::optional<double> zoneLocalDay(double millis) const REQUIRES(mutex_);

    std::unique_ptr<icu::Locale> locale_;
    // The zone never changes once made; the lock keeps its reads apart from the
    // calendar's work (ICU zones cache their rules on first use).
    std::unique_ptr<icu::TimeZone> zone_;
    // Null when the zone cannot say its offsets from a local time: then every
    // answer comes from the calendar.
    const icu::BasicTimeZone* basicZone_ = nullptr;
    // ICU calendars change their fields while they compute; one working calendar
    // is used under the lock.
    mutable Mutex mutex_;
    mutable std::unique_ptr<icu::Calendar> calendar_ GUARDED_BY(mutex_);
    mutable bool calendarTried_ GUARDED_BY(mutex_) = false;
    mutable std::optional<bool> gregorianFields_ GUARDED_BY(mutex_);
};

} // namespace velmora
