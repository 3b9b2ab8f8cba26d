/*
 * Checks the short and the named relative times, the kept times of ListRelativeTimes against those
 * same formatters, and the source and hash texts of the metadata formatter. Ages are subtracted
 * from a fixed Berlin moment that is also passed in as the reference, so the results don't depend
 * on when the tests run. One test leaves the reference out and works from the real clock instead.
 */
#include "app/popup/ClipboardItemMetadataFormatter.hpp"
#include "app/popup/list/ClipboardFormatters.hpp"
#include "app/popup/list/ListRelativeTimes.hpp"
#include "tests/app/popup_list_dates/DatesTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

// In seconds, the unit addingTimeInterval takes.
constexpr double minute = 60;
constexpr double hour = 3600;
constexpr double day = 86400;

TEST(ClipboardFormatters, RelativeTimesNameThePresentMomentForTheFirstSecondAndTheFuture) {
    const Date now = dates_test::berlin(2025, 6, 18, 15, 0);
    struct Case {
        double secondsAgo;
        const char* relative;
        const char* named;
    };
    // Ages are cut down to whole units, never rounded up: 59.9 s reads as 59 seconds and 90 s as 1
    // minute. The named style has words for one day, week, month or year back, but keeps the
    // number for shorter ages and for 3 days.
    const Case cases[] = {
        {0, "now", "now"},
        {0.5, "now", "now"},
        {0.999, "now", "now"},
        {1.0, "1 sec. ago", "1 second ago"},
        {-30, "now", "now"}, // copied on a computer whose clock runs ahead
        {59.9, "59 sec. ago", "59 seconds ago"},
        {90, "1 min. ago", "1 minute ago"},
        {2 * hour + 5 * minute, "2 hr. ago", "2 hours ago"},
        {day + 3 * hour, "1 day ago", "yesterday"},
        {3 * day, "3 days ago", "3 days ago"},
        {10 * day, "1 wk. ago", "last week"},
        {40 * day, "1 mo. ago", "last month"},
        {400 * day, "1 yr. ago", "last year"},
    };
    for (const auto& c : cases) {
        // Negated, so the -30 case lies 30 seconds after the reference.
        const Date date = now.addingTimeInterval(-c.secondsAgo);
        EXPECT_EQ(ClipboardFormatters::relativeTime(date, now), c.relative) << c.secondsAgo;
        EXPECT_EQ(ClipboardFormatters::namedRelativeTime(date, now), c.named) << c.secondsAgo;
    }
}

TEST(ClipboardFormatters, WithoutAReferenceTheCurrentTimeIsUsed) {
    // The formatter reads the clock slightly later than this line, so the age is a little over 300
    // s and still cuts down to 5 minutes.
    const Date fiveMinutesAgo = Date::now().addingTimeInterval(-5 * minute);
    EXPECT_EQ(ClipboardFormatters::relativeTime(fiveMinutesAgo), "5 min. ago");
    EXPECT_EQ(ClipboardFormatters::namedRelativeTime(Date::now().addingTimeInterval(10)), "now");
}

TEST(ClipboardFormatters, DatesThatAreNotFiniteReadAsThePresentMoment) {
    const Date now = dates_test::berlin(2025, 6, 18, 15, 0);
    for (double bad : {std::nan(""), -HUGE_VAL, HUGE_VAL}) {
        EXPECT_EQ(ClipboardFormatters::relativeTime(Date(bad), now), "now") << bad;
        EXPECT_EQ(ClipboardFormatters::namedRelativeTime(Date(bad), now), "now") << bad;
    }
}

TEST(ListRelativeTimes, KeptTimesReadAsTheFormattersForTheirOwnReferenceTimeOnly) {
    const Date now = dates_test::berlin(2025, 6, 18, 15, 0);
    const ListRelativeTimes times(now);
    const double agos[] = {0, 0.5, 1, 59.9, 90, 2 * hour, day + 3 * hour, 10 * day, 400 * day, -30};
    // The second round asks for the same dates again, so an answer that was kept must equal the
    // one first worked out.
    for (int round = 0; round < 2; ++round) {
        for (const double ago : agos) {
            const Date date = now.addingTimeInterval(-ago);
            EXPECT_EQ(times.text(date), ClipboardFormatters::relativeTime(date, now)) << ago << " round " << round;
        }
    }
    for (double bad : {std::nan(""), HUGE_VAL}) {
        // NaN doesn't equal even itself, so a repeated question about such a date is checked
        // separately from the loop above.
        EXPECT_EQ(times.text(Date(bad)), "now") << bad;
        EXPECT_EQ(times.text(Date(bad)), "now") << bad;
    }
    // Times kept for one reference are not handed out for another.
    const Date twoMinutesAgo = now.addingTimeInterval(-2 * minute);
    EXPECT_EQ(ListRelativeTimes::relativeTime(twoMinutesAgo, now, &times), "2 min. ago");
    // From a reference one minute later the age is 120 + 60 = 180 s, so the text belonging to
    // `now` would be a minute short.
    EXPECT_EQ(ListRelativeTimes::relativeTime(twoMinutesAgo, now.addingTimeInterval(minute), &times), "3 min. ago");
    // Kept times are optional; with null the text comes out the same.
    EXPECT_EQ(ListRelativeTimes::relativeTime(twoMinutesAgo, now, nullptr), "2 min. ago");
}

TEST(ClipboardItemMetadataFormatter, SourceJoinsWhatIsGivenAfterTrimming) {
    using Value = std::optional<std::string>;
    struct Case {
        Value application;
        Value identifier;
        const char* expected;
    };
    // Both parts are trimmed first, and a part left blank counts as missing, so the parentheses
    // appear only when both remain.
    const Case cases[] = {
        {"Firefox", "org.mozilla.firefox", "Firefox (org.mozilla.firefox)"},
        {"  \n", "org.gnome.Terminal", "org.gnome.Terminal"},
        {" Kate\t", std::nullopt, "Kate"},
        {"Kate", "\u2003", "Kate"}, // an em space is white space too
        {std::nullopt, std::nullopt, "Unknown source"},
        {"", " ", "Unknown source"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipboardItemMetadataFormatter::source(c.application, c.identifier), c.expected) << c.expected;
}

TEST(ClipboardItemMetadataFormatter, ShortHashKeepsTwelveCharacters) {
    const std::string combining = "e\u0301"; // one character, three bytes
    std::string thirteenCombining;
    for (int i = 0; i < 13; ++i) thirteenCombining += combining;
    std::string twelveCombining;
    for (int i = 0; i < 12; ++i) twelveCombining += combining;

    struct Case {
        std::optional<std::string> hash;
        std::string expected;
    };
    // Trimming comes before counting, and the ellipsis appears only if something was cut: 12
    // characters stay whole, 13 become 12 and the ellipsis. A missing or blank hash becomes a
    // dash. The last case has 13 characters in 39 bytes, so cutting at 12 bytes would leave only
    // four of them.
    const Case cases[] = {
        {std::nullopt, "\u2014"},
        {" \n ", "\u2014"},
        {"0123456789ab", "0123456789ab"},
        {"0123456789abc", "0123456789ab\u2026"},
        {"  0123456789ab  ", "0123456789ab"},
        {"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", "9f86d081884c\u2026"},
        {thirteenCombining, twelveCombining + "\u2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(ClipboardItemMetadataFormatter::shortHash(c.hash), c.expected) << c.expected;
}

} // namespace
} // namespace velmora
