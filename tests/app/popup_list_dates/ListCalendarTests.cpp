#include "app/popup/list/ListCalendar.hpp"
#include "tests/app/popup_list_dates/DatesTestSupport.hpp"

#include <gtest/gtest.h>

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using dates_test::berlin;

// The days as ICU's own calendar counts them, set up as the list calendar's is: the
// answers the list calendar has to give, whichever way it works them out.
class ReferenceCalendar {
public:
    ReferenceCalendar(const std::string& zone, const std::string& locale) {
        UErrorCode status = U_ZERO_ERROR;
        calendar_.reset(icu::Calendar::createInstance(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)),
                                                      icu::Locale(locale.c_str()), status));
        if (U_FAILURE(status)) throw std::runtime_error("no reference calendar");
        calendar_->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        calendar_->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    }

    Date startOfDay(UDate millis) {
        UErrorCode status = U_ZERO_ERROR;
        calendar_->setTime(millis, status);
        calendar_->set(UCAL_HOUR_OF_DAY, 0);
        calendar_->set(UCAL_MINUTE, 0);
        calendar_->set(UCAL_SECOND, 0);
        calendar_->set(UCAL_MILLISECOND, 0);
        return Date::fromTimeIntervalSince1970(calendar_->getTime(status) / 1000.0);
    }

    int julianDay(UDate millis) {
        UErrorCode status = U_ZERO_ERROR;
        calendar_->setTime(millis, status);
        return calendar_->get(UCAL_JULIAN_DAY, status);
    }

    ListCalendar::DayFields fields(UDate millis) {
        UErrorCode status = U_ZERO_ERROR;
        calendar_->setTime(millis, status);
        return {calendar_->get(UCAL_YEAR, status), calendar_->get(UCAL_MONTH, status) + 1,
                calendar_->get(UCAL_DATE, status)};
    }

private:
    std::unique_ptr<icu::Calendar> calendar_;
};

UDate millisOf(Date date) { return date.timeIntervalSince1970() * 1000.0; }

// Zones whose clock changes come at midnight (Santiago, Havana, Beirut, São Paulo),
// skip it from half an hour before (Toronto, 1919-03-30 23:30), take half an hour
// (Lord Howe), go backwards in winter (Dublin), come with Ramadan (Casablanca), skip a
// whole day (Apia, 2011-12-30), or none at all.
constexpr const char* zonesWithAwkwardDays[] = {
    "Europe/Berlin",   "America/Santiago", "America/Havana",     "Asia/Beirut",     "America/Sao_Paulo",
    "Australia/Lord_Howe", "Europe/Dublin", "Africa/Casablanca", "Pacific/Apia",   "Asia/Kolkata",
    "America/St_Johns", "Antarctica/Troll", "America/Toronto", "UTC",
};

// Moments around each of the zone's clock changes from 1915 to 2037.
std::vector<UDate> momentsAroundChanges(const std::string& zone) {
    std::unique_ptr<icu::TimeZone> made(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(made.get());
    std::vector<UDate> changes;
    if (basic != nullptr) {
        icu::TimeZoneTransition transition;
        UDate from = -1735689600000.0; // 1915-01-01
        while (basic->getNextTransition(from, false, transition) && transition.getTime() < 2145916800000.0) {
            changes.push_back(transition.getTime());
            from = transition.getTime();
        }
    }
    changes.push_back(1741305600000.0); // 2025-03-07, a day with no change anywhere near
    constexpr double hour = 3'600'000.0;
    std::vector<UDate> moments;
    for (const UDate change : changes) {
        for (const double offset : {-49.0, -25.0, -24.0, -13.0, -12.0, -3.0, -2.0, -1.0, -0.5, 0.0, 0.5, 1.0, 2.0,
                                    3.0, 12.0, 13.0, 24.0, 25.0, 49.0}) {
            moments.push_back(change + offset * hour);
        }
        moments.push_back(change - 1.0);
        moments.push_back(change + 1.0);
    }
    return moments;
}

TEST(ListCalendar, DaysWorkedOutFromTheZoneAreTheCalendarsDays) {
    for (const char* zone : zonesWithAwkwardDays) {
        const ListCalendar calendar(zone, dates_test::locale);
        ReferenceCalendar reference(zone, dates_test::locale);
        const UDate anchor = 1735689600000.0; // 2025-01-01
        for (const UDate millis : momentsAroundChanges(zone)) {
            const Date date = Date::fromTimeIntervalSince1970(millis / 1000.0);
            const Date start = reference.startOfDay(millis);
            ASSERT_EQ(calendar.startOfDay(date), start) << zone << " " << millis;
            const auto interval = calendar.dayInterval(date);
            ASSERT_TRUE(interval) << zone << " " << millis;
            EXPECT_EQ(interval->first, start) << zone << " " << millis;
            // The next day's start, as the calendar finds it from that day's noon.
            const UDate nextDay = millisOf(start) + 36.0 * 3'600'000.0;
            EXPECT_EQ(interval->second, reference.startOfDay(nextDay)) << zone << " " << millis;
            EXPECT_EQ(calendar.daysBetween(Date::fromTimeIntervalSince1970(anchor / 1000.0), date),
                      reference.julianDay(millis) - reference.julianDay(anchor))
                << zone << " " << millis;
            const auto fields = calendar.dayFields(date);
            const auto expected = reference.fields(millis);
            ASSERT_TRUE(fields) << zone << " " << millis;
            EXPECT_EQ(std::tie(fields->year, fields->month, fields->day),
                      std::tie(expected.year, expected.month, expected.day))
                << zone << " " << millis;
        }
        // None of that needed the ICU calendar in a Gregorian locale.
        EXPECT_FALSE(calendar.hasBuiltCalendar()) << zone;
    }
}

TEST(ListCalendar, DayFieldsFollowTheLocalesCalendarSystem) {
    struct Case {
        const char* locale;
        int year; // of 2025-03-07 (Berlin) in that calendar
    };
    const std::vector<Case> cases = {
        {"en_US", 2025},                    // Gregorian
        {"de_DE", 2025},                    // Gregorian
        {"th_TH", 2568},                    // Buddhist, the region's first choice
        {"fa_IR", 1403},                    // Persian
        {"ar_SA", 1446},                    // Islamic (Umm al-Qura)
        {"ja_JP@calendar=japanese", 7},     // named in the locale: Reiwa 7
        {"en_US@calendar=buddhist", 2568},  // named in the locale
        {"en_US@calendar=gregorian", 2025}, // named in the locale, and Gregorian
        {"he_IL", 2025},                    // Gregorian first, Hebrew second
        {"th", 2568},                       // no region: the language's likely one
        {"ps", 1403},                       // likewise (Afghanistan)
        {"en@rg=thzzzz", 2568},             // the region named as a keyword
    };
    const std::vector<Date> dates = {berlin(2025, 3, 7, 12, 0), berlin(2025, 3, 30, 0, 30), berlin(1999, 12, 31, 23, 59),
                                     berlin(1600, 2, 29, 12, 0), berlin(1500, 6, 1, 12, 0)};
    for (const auto& c : cases) {
        const ListCalendar calendar(dates_test::zone, c.locale);
        ReferenceCalendar reference(dates_test::zone, c.locale);
        for (const Date date : dates) {
            const auto fields = calendar.dayFields(date);
            const auto expected = reference.fields(millisOf(date));
            ASSERT_TRUE(fields) << c.locale;
            EXPECT_EQ(std::tie(fields->year, fields->month, fields->day),
                      std::tie(expected.year, expected.month, expected.day))
                << c.locale << " " << date.timeIntervalSince1970();
        }
        EXPECT_EQ(calendar.dayFields(dates.front())->year, c.year) << c.locale;
    }
    // Every region, as ICU's own calendar for it counts.
    for (const char* const* region = icu::Locale::getISOCountries(); *region != nullptr; ++region) {
        const std::string locale = std::string("en_") + *region;
        const ListCalendar calendar(dates_test::zone, locale);
        ReferenceCalendar reference(dates_test::zone, locale);
        const auto fields = calendar.dayFields(dates.front());
        const auto expected = reference.fields(millisOf(dates.front()));
        ASSERT_TRUE(fields) << locale;
        EXPECT_EQ(std::tie(fields->year, fields->month, fields->day),
                  std::tie(expected.year, expected.month, expected.day))
            << locale;
    }
}

TEST(ListCalendar, AFirstUseAfterTheDefaultsChangedKeepsTheZoneAndLocaleItWasMadeWith) {
    // Made in the process's zone (Berlin), which then changes before anything is asked.
    const ListCalendar calendar("", "");
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/New_York"));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("th_TH"), status);
    struct Restore {
        ~Restore() {
            icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(dates_test::zone));
            UErrorCode restored = U_ZERO_ERROR;
            icu::Locale::setDefault(icu::Locale(dates_test::locale), restored);
        }
    } restore;

    EXPECT_EQ(calendar.startOfDay(berlin(2025, 3, 7, 0, 30)), berlin(2025, 3, 7));
    EXPECT_EQ(calendar.dayFields(berlin(2025, 3, 7, 0, 30))->year, 2025);
    // Berlin's short day: one calendar day from midnight to midnight, 23 hours long.
    const auto shortDay = calendar.difference(berlin(2025, 3, 30), berlin(2025, 3, 31));
    ASSERT_TRUE(shortDay);
    EXPECT_EQ(shortDay->days, 1);
    EXPECT_EQ(shortDay->hours, 0);
    icu::UnicodeString id;
    calendar.timeZone().getID(id);
    EXPECT_EQ(id, icu::UnicodeString(dates_test::zone));
    EXPECT_STREQ(calendar.locale().getName(), dates_test::locale);
}

TEST(ListCalendar, TwoThreadsAskingFirstGetTheSameAnswers) {
    for (int round = 0; round < 20; ++round) {
        const ListCalendar calendar(dates_test::zone, "th_TH");
        const Date date = berlin(2025, 3, 30, 12, 0);
        std::optional<ListCalendar::DayFields> fields[2];
        std::optional<ListCalendar::Difference> differences[2];
        std::optional<Date> starts[2];
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([&, t] {
                // One thread starts with the zone's answers, the other with the calendar's.
                if (t == 0) starts[t] = calendar.startOfDay(date);
                fields[t] = calendar.dayFields(date);
                differences[t] = calendar.difference(berlin(2025, 3, 29, 12, 0), date);
                if (t == 1) starts[t] = calendar.startOfDay(date);
            });
        }
        for (auto& thread : threads) thread.join();
        for (int t = 0; t < 2; ++t) {
            ASSERT_TRUE(fields[t] && differences[t] && starts[t]);
            EXPECT_EQ(fields[t]->year, 2568);
            EXPECT_EQ(std::tie(fields[t]->month, fields[t]->day), std::make_tuple(3, 30));
            EXPECT_EQ(differences[t]->days, 1);
            EXPECT_EQ(differences[t]->hours, 0);
            EXPECT_EQ(*starts[t], berlin(2025, 3, 30));
        }
    }
}

TEST(ListCalendar, UnknownZonesAndDatesOutsideTheCalendarAreRefused) {
    EXPECT_THROW(ListCalendar("Mars/Olympus_Mons", dates_test::locale), std::invalid_argument);
    const ListCalendar calendar(dates_test::zone, dates_test::locale);
    const Date notANumber(std::nan(""));
    EXPECT_FALSE(calendar.startOfDay(notANumber));
    EXPECT_FALSE(calendar.dayInterval(notANumber));
    EXPECT_FALSE(calendar.daysBetween(notANumber, berlin(2025, 3, 7)));
    EXPECT_FALSE(calendar.dayFields(Date(std::numeric_limits<double>::infinity())));
}

} // namespace
} // namespace velmora
