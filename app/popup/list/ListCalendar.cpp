#include "app/popup/list/ListCalendar.hpp"

#include "platform/foundation/TimeZones.hpp"

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace velmora {

namespace {

// The Julian day of 1970-01-01, the day ICU's millisecond 0 falls on.
constexpr double julianDayOf1970 = 2'440'588.0;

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

    zone_ = makeTimeZone(timeZone);
    basicZone_ = dynamic_cast<const icu::BasicTimeZone*>(zone_.get());
}

ListCalendar::~ListCalendar() = default;

const ListCalendar& ListCalendar::current() {
    static const ListCalendar calendar{std::string(), std::string()};
    return calendar;
}

bool ListCalendar::hasBuiltCalendar() const {
    MutexLock lock(mutex_);
    return calendar_ != nullptr;
}

icu::Calendar* ListCalendar::calendar() const {
    if (calendarTried_) return calendar_.get();
    calendarTried_ = true;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> made(icu::Calendar::createInstance(zone_->clone(), *locale_, status));
    if (U_FAILURE(status) || !made) return nullptr;
    // A midnight skipped by a clock change starts the day at the first moment
    // after the gap; a midnight that happens twice starts it at the first one.
    made->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    made->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar_ = std::move(made);
    return calendar_.get();
}

namespace {

// Whether a locale that names its region and no keywords counts in the Gregorian
// calendar: every region prefers it but four (in ICU's data of the regions' calendar
// preferences, which a test holds this list to). Absent when the locale does not say
// enough: then ICU is asked.
std::optional<bool> gregorianByRegion(const icu::Locale& locale) {
    const std::string_view region = locale.getCountry();
    if (region.empty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> keywords(locale.createKeywords(status));
    if (U_FAILURE(status) || keywords) return std::nullopt;
    for (const std::string_view other : {"AF", "IR", "SA", "TH"}) {
        if (region == other) return false;
    }
    return true;
}

} // namespace

bool ListCalendar::countsGregorianFields() const {
    if (gregorianFields_) return *gregorianFields_;
    if (const auto byRegion = gregorianByRegion(*locale_)) {
        gregorianFields_ = *byRegion;
        return *byRegion;
    }
    // The calendar system ICU would build for the locale: one named in the locale
    // itself, else the first its region prefers. Anything but Gregorian, or a locale
    // that names a calendar at all, is left to the calendar.
    bool gregorian = false;
    UErrorCode status = U_ZERO_ERROR;
    char named[ULOC_KEYWORDS_CAPACITY] = {};
    const std::int32_t namedLength = locale_->getKeywordValue("calendar", named, sizeof named, status);
    if (U_SUCCESS(status) && namedLength == 0) {
        status = U_ZERO_ERROR;
        std::unique_ptr<icu::StringEnumeration> preferred(
            icu::Calendar::getKeywordValuesForLocale("calendar", *locale_, true, status));
        const char* first = U_SUCCESS(status) && preferred ? preferred->next(nullptr, status) : nullptr;
        gregorian = U_SUCCESS(status) && first != nullptr && std::strcmp(first, "gregorian") == 0;
    }
    gregorianFields_ = gregorian;
    return gregorian;
}

// The local day (days since 1970 on the zone's wall clock) that holds `millis`, as the
// calendar reckons it: the zone's offset at that moment added, then whole days.
// Outside the days it gives (1583 to 9999) every answer comes from the calendar.
std::optional<double> ListCalendar::zoneLocalDay(double millis) const { return velmora::zoneLocalDay(*zone_, millis); }

// The moment a wall-clock time names, as the calendar resolves it with its options: a
// time that happens twice is its first occurrence; a time skipped by a clock change
// moves on to the moment of that change.
std::optional<double> ListCalendar::zoneWallToUniversal(double wallMillis) const {
    std::int32_t raw = 0;
    std::int32_t saving = 0;
    UErrorCode status = U_ZERO_ERROR;
    basicZone_->getOffsetFromLocal(wallMillis, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, saving, status);
    if (U_FAILURE(status)) return std::nullopt;
    const std::int32_t offset = raw + saving;
    const double moment = wallMillis - offset;
    zone_->getOffset(moment, false, raw, saving, status);
    if (U_FAILURE(status)) return std::nullopt;
    if (raw + saving == offset) return moment;
    // Skipped: the offset taken is the one before the change, so `moment` lies on or
    // after the change, and the change is the first valid moment.
    icu::TimeZoneTransition transition;
    if (!basicZone_->getPreviousTransition(moment, true, transition)) return moment;
    return transition.getTime();
}

std::optional<Date> ListCalendar::zoneStartOfDay(double millis) const {
    const auto day = zoneLocalDay(millis);
    if (!day) return std::nullopt;
    const auto start = zoneWallToUniversal(*day * millisPerDay);
    if (!start) return std::nullopt;
    return listCalendarDate(*start);
}

std::optional<Date> ListCalendar::calendarStartOfDay(double millis) const {
    icu::Calendar* working = calendar();
    if (working == nullptr) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    working->setTime(millis, status);
    working->set(UCAL_HOUR_OF_DAY, 0);
    working->set(UCAL_MINUTE, 0);
    working->set(UCAL_SECOND, 0);
    working->set(UCAL_MILLISECOND, 0);
    const UDate start = working->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return listCalendarDate(start);
}

std::optional<Date> ListCalendar::startOfDay(Date date) const {
    const auto millis = listCalendarUDate(date);
    if (!millis) return std::nullopt;
    MutexLock lock(mutex_);
    if (basicZone_ != nullptr) {
        if (auto start = zoneStartOfDay(*millis)) return start;
    }
    return calendarStartOfDay(*millis);
}

std::optional<std::pair<Date, Date>> ListCalendar::dayInterval(Date date) const {
    const auto start = startOfDay(date);
    if (!start) return std::nullopt;
    const auto startMillis = listCalendarUDate(*start);
    std::optional<Date> end;
    {
        MutexLock lock(mutex_);
        // Noon of the next day, then back to its midnight: adding a day to a
        // midnight that the next day skips would land after the day's start.
        const auto day = basicZone_ != nullptr ? zoneLocalDay(*startMillis) : std::nullopt;
        const auto nextNoon =
            day ? zoneWallToUniversal((*day + 1) * millisPerDay + millisPerDay / 2) : std::optional<double>();
        if (nextNoon) {
            end = listCalendarDate(*nextNoon);
        } else {
            icu::Calendar* working = calendar();
            if (working == nullptr) return std::nullopt;
            UErrorCode status = U_ZERO_ERROR;
            working->setTime(*startMillis, status);
            working->set(UCAL_HOUR_OF_DAY, 12);
            working->add(UCAL_DATE, 1, status);
            const UDate noon = working->getTime(status);
            if (U_FAILURE(status)) return std::nullopt;
            end = listCalendarDate(noon);
        }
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
    const auto fromDay = zoneLocalDay(*fromMillis);
    const auto toDay = zoneLocalDay(*toMillis);
    if (fromDay && toDay) return static_cast<int>(*toDay - *fromDay);
    icu::Calendar* working = calendar();
    if (working == nullptr) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    working->setTime(*fromMillis, status);
    const int fromJulian = working->get(UCAL_JULIAN_DAY, status);
    working->setTime(*toMillis, status);
    const int toJulian = working->get(UCAL_JULIAN_DAY, status);
    if (U_FAILURE(status)) return std::nullopt;
    return toJulian - fromJulian;
}

std::optional<ListCalendar::DayFields> ListCalendar::dayFields(Date date) const {
    const auto millis = listCalendarUDate(date);
    if (!millis) return std::nullopt;
    MutexLock lock(mutex_);
    if (countsGregorianFields()) {
        if (const auto day = zoneLocalDay(*millis)) {
            const GregorianDay fields = gregorianDay(static_cast<long long>(*day));
            return DayFields{fields.year, fields.month, fields.day};
        }
    }
    icu::Calendar* working = calendar();
    if (working == nullptr) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    working->setTime(*millis, status);
    DayFields fields;
    fields.year = working->get(UCAL_YEAR, status);
    fields.month = working->get(UCAL_MONTH, status) + 1;
    fields.day = working->get(UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    return fields;
}

std::optional<ListCalendar::Difference> ListCalendar::difference(Date from, Date to) const {
    const auto fromMillis = listCalendarUDate(from);
    const auto toMillis = listCalendarUDate(to);
    if (!fromMillis || !toMillis) return std::nullopt;
    MutexLock lock(mutex_);
    icu::Calendar* working = calendar();
    if (working == nullptr) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    working->setTime(*fromMillis, status);
    // Each call leaves the calendar advanced by the whole units it counted.
    Difference difference;
    difference.years = working->fieldDifference(*toMillis, UCAL_YEAR, status);
    difference.months = working->fieldDifference(*toMillis, UCAL_MONTH, status);
    difference.weeks = working->fieldDifference(*toMillis, UCAL_WEEK_OF_YEAR, status);
    difference.days = working->fieldDifference(*toMillis, UCAL_DATE, status);
    difference.hours = working->fieldDifference(*toMillis, UCAL_HOUR_OF_DAY, status);
    difference.minutes = working->fieldDifference(*toMillis, UCAL_MINUTE, status);
    difference.seconds = working->fieldDifference(*toMillis, UCAL_SECOND, status);
    if (U_FAILURE(status)) return std::nullopt;
    return difference;
}

const icu::TimeZone& ListCalendar::timeZone() const {
    return *zone_;
}

const icu::Locale& ListCalendar::locale() const {
    return *locale_;
}

} // namespace velmora
