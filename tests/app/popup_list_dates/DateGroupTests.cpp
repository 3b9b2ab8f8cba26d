/*
 * Checks how a clip's date is sorted into the day groups of the list, relative to a reference time
 * and a calendar with its own time zone. The plain group function is tested first, on day limits,
 * clock changes and a date that is no number. The memo, which answers runs of dates with fewer
 * calendar lookups, is then held to the results of that plain function. The last test turns groups
 * into the titles and details shown above them.
 */
#include "app/popup/list/ClipboardListDateGroup.hpp"
#include "app/popup/list/ListCalendar.hpp"
#include "tests/app/popup_list_dates/DatesTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmora {
namespace {

using Band = ClipboardListDateGroup::Band;
using dates_test::berlin;
using dates_test::localDate;

// Steps to the nearest smaller double, so no representable time lies between the result and the
// date. Used on a midnight, it gives the very last instant of the day before.
Date justBefore(Date date) {
    return Date(std::nextafter(date.timeIntervalSinceReferenceDate(), -std::numeric_limits<double>::infinity()));
}

// The expected day start and key are those of the group, which can differ from the day of the
// date: a date ahead of the reference day takes on the reference day's values.
struct GroupCase {
    const char* name;
    Date date;
    Date now;
    Band band;
    Date dayStart;
    const char* dayKey;
};

void expectGroups(const ListCalendar& calendar, const std::vector<GroupCase>& cases) {
    for (const auto& c : cases) {
        const auto group = ClipboardListDateGroup::group(c.date, c.now, calendar);
        // Compares the raw texts of the bands, so a failure shows a readable word.
        EXPECT_EQ(rawValue(group.band), rawValue(c.band)) << c.name;
        EXPECT_EQ(group.dayStart, c.dayStart) << c.name;
        EXPECT_EQ(group.dayKey, c.dayKey) << c.name;
    }
}

// Days back decide the band: 0 or less is today, 1 yesterday, 2 to 6 weekday, 7 or more earlier.
// From Friday, March 7, March 1 is 6 back and February 28 is 7, where the weekday name would be
// Friday again. Elapsed hours do not matter: 23:00 seen at 00:30 is just 90 minutes old and still
// yesterday.
TEST(ClipboardListDateGroup, BandsCountCalendarDaysBackFromTheReferenceDay) {
    const ListCalendar calendar(dates_test::zone, dates_test::locale);
    // A Friday afternoon.
    const Date now = berlin(2025, 3, 7, 15, 0);
    const Date today = berlin(2025, 3, 7);
    expectGroups(calendar, {
        {"the start of today", today, now, Band::today, today, "2025-03-07"},
        {"an instant before it", justBefore(today), now, Band::yesterday, berlin(2025, 3, 6), "2025-03-06"},
        {"later today than now", berlin(2025, 3, 7, 23, 59), now, Band::today, today, "2025-03-07"},
        {"a later day", berlin(2025, 3, 9, 10, 0), now, Band::today, today, "2025-03-07"},
        {"two days back", berlin(2025, 3, 5, 12, 0), now, Band::weekday, berlin(2025, 3, 5), "2025-03-05"},
        {"six days back", berlin(2025, 3, 1, 23, 59, 59), now, Band::weekday, berlin(2025, 3, 1), "2025-03-01"},
        {"seven days back", berlin(2025, 2, 28, 23, 59, 59), now, Band::earlier, berlin(2025, 2, 28), "2025-02-28"},
        {"a year back", berlin(2024, 3, 7, 9, 0), now, Band::earlier, berlin(2024, 3, 7), "2024-03-07"},
        {"under a day ago but the day before", berlin(2025, 3, 6, 23, 0), berlin(2025, 3, 7, 0, 30),
         Band::yesterday, berlin(2025, 3, 6), "2025-03-06"},
    });
}

// Dividing elapsed time by 24 hours would go wrong here. From midnight on March 29 to midnight on
// March 31 is 47 hours, which rounds down to one day, but the group must be two days back. In
// October, 25.5 hours after the long day began is still one day on.
TEST(ClipboardListDateGroup, DaysShortenedOrLengthenedByTheClockCountAsOne) {
    const ListCalendar calendar(dates_test::zone, dates_test::locale);
    expectGroups(calendar, {
        // 2025-03-30 has 23 hours in Berlin.
        {"the short day, seen the next morning", berlin(2025, 3, 30, 12, 0), berlin(2025, 3, 31, 8, 0),
         Band::yesterday, berlin(2025, 3, 30), "2025-03-30"},
        {"the day before the short day", berlin(2025, 3, 29, 23, 59), berlin(2025, 3, 31, 0, 30), Band::weekday,
         berlin(2025, 3, 29), "2025-03-29"},
        {"the short day, six days on", berlin(2025, 3, 30, 1, 0), berlin(2025, 4, 5, 23, 0), Band::weekday,
         berlin(2025, 3, 30), "2025-03-30"},
        {"the short day, seven days on", berlin(2025, 3, 30, 1, 0), berlin(2025, 4, 6, 0, 30), Band::earlier,
         berlin(2025, 3, 30), "2025-03-30"},
        // 2025-10-26 has 25 hours.
        {"the long day's first minute", berlin(2025, 10, 26, 0, 0), berlin(2025, 10, 27, 0, 30), Band::yesterday,
         berlin(2025, 10, 26), "2025-10-26"},
        {"the day before the long day", berlin(2025, 10, 25, 23, 59), berlin(2025, 10, 27, 0, 30), Band::weekday,
         berlin(2025, 10, 25), "2025-10-25"},
    });

    // In Santiago the clocks skipped midnight of 2024-09-08: that day starts at 01:00.
    const ListCalendar santiago("America/Santiago", dates_test::locale);
    // Given as an absolute instant, since this day has no midnight that could be named: 04:00 UTC
    // is 01:00 local time. A day start worked out as 00:00 would miss it.
    const Date santiagoDayStart = Date::fromTimeIntervalSince1970(1725768000.0); // 2024-09-08T04:00:00Z
    expectGroups(santiago, {
        {"a day without a midnight", localDate("America/Santiago", 2024, 9, 8, 10, 0),
         localDate("America/Santiago", 2024, 9, 9, 12, 0), Band::yesterday, santiagoDayStart, "2024-09-08"},
        {"its first moment", santiagoDayStart, localDate("America/Santiago", 2024, 9, 8, 12, 0), Band::today,
         santiagoDayStart, "2024-09-08"},
    });
}

TEST(ClipboardListDateGroup, AReferenceTimeOrDateTheCalendarCannotPlaceFallsInToday) {
    const ListCalendar calendar(dates_test::zone, dates_test::locale);
    const Date now = berlin(2025, 3, 7, 15, 0);
    // NaN compares false with everything, so no day limit can place it. The group must still carry
    // the full start and key of the reference day.
    const auto group = ClipboardListDateGroup::group(Date(std::nan("")), now, calendar);
    EXPECT_EQ(group.band, Band::today);
    EXPECT_EQ(group.dayStart, berlin(2025, 3, 7));
    EXPECT_EQ(group.dayKey, "2025-03-07");
}

TEST(ClipboardListDateGroup, BandRawValuesReadBackAndUnknownTextsGiveNoBand) {
    for (Band band : {Band::today, Band::yesterday, Band::weekday, Band::earlier})
        EXPECT_EQ(fromRawValue<Band>(rawValue(band)), band) << rawValue(band);
    EXPECT_EQ(rawValue(Band::weekday), "weekday");
    // The match is exact: a capital letter, a shortened word or a trailing space gives no band.
    for (const char* unknown : {"", "Today", "week", "earlier "})
        EXPECT_EQ(fromRawValue<Band>(unknown), std::nullopt) << unknown;
}

// The lookup count is for the whole run over the dates, so it depends on their order as well as on
// their days.
struct MemoCase {
    const char* name;
    std::vector<Date> dates;
    int lookups;
};

TEST(ClipboardListDateGroupMemo, GivesTheSameGroupsWithOneLookupPerDayInDateOrder) {
    const ListCalendar calendar(dates_test::zone, dates_test::locale);
    const Date now = berlin(2025, 3, 31, 15, 0);
    const Date today = berlin(2025, 3, 31);
    // Twelve dates make five groups: today, then March 30, 27, 20 and 19. The date ahead of the
    // clock joins today's group and so adds no lookup of its own.
    const std::vector<Date> newestFirst = {
        berlin(2025, 4, 2, 9, 0), // ahead of the clock
        berlin(2025, 3, 31, 14, 0), berlin(2025, 3, 31, 1, 0), today,
        justBefore(today), berlin(2025, 3, 30, 12, 0), berlin(2025, 3, 30, 0, 0), // the 23-hour day
        berlin(2025, 3, 27, 18, 0), berlin(2025, 3, 27, 8, 0),
        berlin(2025, 3, 20, 12, 0),
        berlin(2025, 3, 19, 23, 59, 59), berlin(2025, 3, 19, 0, 0, 1),
    };
    const std::vector<Date> oldestFirst(newestFirst.rbegin(), newestFirst.rend());
    // These five dates fall on just three days, yet cost five lookups, because no two neighbours
    // share a day. The saving comes from runs of dates on one day, not from a store of all days
    // seen.
    const std::vector<Date> shuffled = {
        berlin(2025, 3, 27, 8, 0), berlin(2025, 3, 31, 1, 0), berlin(2025, 3, 27, 18, 0), justBefore(today),
        berlin(2025, 3, 31, 14, 0),
    };

    for (const MemoCase& c : {MemoCase{"newest first", newestFirst, 5}, MemoCase{"oldest first", oldestFirst, 5},
                              MemoCase{"out of order", shuffled, 5}}) {
        // A new memo for each case, so that no group or count carries over from the previous
        // order.
        ClipboardListDateGroupMemo memo(now, calendar);
        for (Date date : c.dates) {
            EXPECT_EQ(memo.group(date), ClipboardListDateGroup::group(date, now, calendar))
                << c.name << " at " << date.timeIntervalSinceReferenceDate();
        }
        // Read after the whole run. Equal groups alone would not show that the memo saves
        // anything.
        EXPECT_EQ(memo.calendarLookups(), c.lookups) << c.name;
    }
}

// The labels are made from the group alone, without the clip's date. That is why a clip dated
// March 9, a Sunday, is titled "Today" with the detail "Friday, March 7".
TEST(ClipboardListDateGroupLabel, TitlesAndDetailsFollowTheBand) {
    const ListCalendar calendar(dates_test::zone, dates_test::locale);
    const Date now = berlin(2025, 3, 7, 15, 0); // a Friday
    struct Case {
        Date date;
        const char* title;
        // Empty for the earlier band, whose title already holds the full date with its year.
        std::optional<std::string> detail;
    };
    const Case cases[] = {
        {berlin(2025, 3, 7, 9, 0), "Today", "Friday, March 7"},
        {berlin(2025, 3, 9, 9, 0), "Today", "Friday, March 7"},
        {berlin(2025, 3, 6, 23, 59), "Yesterday", "Thursday, March 6"},
        {berlin(2025, 3, 4, 0, 0), "Tuesday", "March 4"},
        {berlin(2025, 3, 1, 12, 0), "Saturday", "March 1"},
        {berlin(2025, 2, 28, 23, 0), "February 28, 2025", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto group = ClipboardListDateGroup::group(c.date, now, calendar);
        EXPECT_EQ(ClipboardListDateGroupLabel::title(group), c.title) << group.dayKey;
        EXPECT_EQ(ClipboardListDateGroupLabel::detail(group), c.detail) << group.dayKey;
    }
}

} // namespace
} // namespace velmora
