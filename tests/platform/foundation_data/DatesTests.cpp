/*
 * Checks how a Date moves between its own time scale, Unix seconds, chrono time points and ISO
 * 8601 text. Tables pair fixed instants with written-out texts, so formatting and parsing are
 * tested apart before the last test feeds one into the other. Formatting reports a date it can't
 * write by throwing, while parsing reports bad text by returning nothing.
 */
#include "platform/foundation/Dates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace velmora {
namespace {

TEST(DatesTests, ReferenceDateAndUnixConversions) {
    EXPECT_EQ(Date().iso8601String(), "2001-01-01T00:00:00Z");
    Date epoch = Date::fromTimeIntervalSince1970(0);
    // The scales start 31 years apart: 31 * 365 days plus 8 leap days is 11323 days, and 11323 *
    // 86400 = 978307200 seconds. Times before 2001 are negative on the reference scale.
    EXPECT_DOUBLE_EQ(epoch.timeIntervalSinceReferenceDate(), -978307200.0);
    EXPECT_EQ(epoch.iso8601String(), "1970-01-01T00:00:00Z");

    Date may = Date::fromTimeIntervalSince1970(1714564800);
    EXPECT_DOUBLE_EQ(may.timeIntervalSince1970(), 1714564800.0);
    EXPECT_DOUBLE_EQ(may.timeIntervalSinceReferenceDate(), 1714564800.0 - 978307200.0);
    EXPECT_DOUBLE_EQ(may.addingTimeInterval(30).timeIntervalSince(may), 30.0);
    EXPECT_LT(epoch, may);
}

TEST(DatesTests, ChronoRoundTrip) {
    using namespace std::chrono;
    system_clock::time_point point{milliseconds(1714564800123)};
    Date date = Date::fromTimePoint(point);
    EXPECT_DOUBLE_EQ(date.timeIntervalSince1970(), 1714564800.123);
    // The double nearest to 1714564800.123 lies about a ten-millionth of a second below it, and
    // duration_cast drops what is under a millisecond. A time point that kept that shortfall would
    // count ...122 here.
    EXPECT_EQ(duration_cast<milliseconds>(date.timePoint().time_since_epoch()).count(), 1714564800123);
}

TEST(DatesTests, FormatsWholeAndFractionalSeconds) {
    struct Case {
        double unixSeconds;
        const char* whole;
        const char* fractional;
    };
    // Cutting the stored .1229999 straight to milliseconds would print .122, so the formatter has
    // to allow for the double's error and still leave .9996 at .999. For -0.5 the whole second is
    // -1 and the fraction 0.5, hence 23:59:59 and .500.
    const Case cases[] = {
        {1714564800, "2024-05-01T12:00:00Z", "2024-05-01T12:00:00.000Z"},
        {1714564800.123, "2024-05-01T12:00:00Z", "2024-05-01T12:00:00.123Z"},
        // Truncated, not rounded up into the next second.
        {1714564800.9996, "2024-05-01T12:00:00Z", "2024-05-01T12:00:00.999Z"},
        {1709251199, "2024-02-29T23:59:59Z", "2024-02-29T23:59:59.000Z"},
        // Before 1970 the whole second is the one before.
        {-0.5, "1969-12-31T23:59:59Z", "1969-12-31T23:59:59.500Z"},
    };
    for (const auto& c : cases) {
        Date date = Date::fromTimeIntervalSince1970(c.unixSeconds);
        EXPECT_EQ(date.iso8601String(), c.whole) << c.unixSeconds;
        EXPECT_EQ(date.iso8601String(true), c.fractional) << c.unixSeconds;
    }
}

TEST(DatesTests, FormattingAnImpossibleDateThrows) {
    // 1e300 is finite yet far beyond any calendar year, so a check for NaN and infinity alone
    // would not pass.
    for (double seconds : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300}) {
        EXPECT_THROW(Date(seconds).iso8601String(), std::invalid_argument) << seconds;
    }
}

TEST(DatesTests, ParsesValidTexts) {
    struct Case {
        const char* text;
        double unixSeconds;
    };
    // An offset is subtracted to reach UTC: 14:00+02:00 and 06:30-05:30 both mean 12:00Z. Fraction
    // digits count as decimals, so .5 is 500 milliseconds, not 5.
    const Case cases[] = {
        {"2024-05-01T12:00:00Z", 1714564800},
        {"2024-05-01T12:00:00.123Z", 1714564800.123},
        {"2024-05-01T12:00:00.5Z", 1714564800.5},
        {"2024-05-01T14:00:00+02:00", 1714564800},
        {"2024-05-01T06:30:00-05:30", 1714564800},
        {"2024-05-01T12:00:00.250+00:00", 1714564800.25},
        {"2024-02-29T23:59:59Z", 1709251199},
        {"2001-01-01T00:00:00Z", 978307200},
        {"1969-12-31T23:59:59Z", -1},
    };
    for (const auto& c : cases) {
        auto date = Date::parseISO8601(c.text);
        ASSERT_TRUE(date.has_value()) << c.text;
        EXPECT_NEAR(date->timeIntervalSince1970(), c.unixSeconds, 1e-6) << c.text;
    }
}

TEST(DatesTests, RejectsMalformedTexts) {
    const char* cases[] = {
        "",
        "2024-05-01",
        "2024-05-01T12:00:00",       // no zone
        "2024-05-01 12:00:00Z",      // space for T
        "2024-05-01t12:00:00Z",      // lower-case t
        "2024-05-01T12:00:00z",      // lower-case z
        "2024-05-01T12:00Z",         // no seconds
        "2024-5-01T12:00:00Z",       // one-digit month
        "24-05-01T12:00:00Z",        // two-digit year
        "2024-13-01T12:00:00Z",      // month 13
        "2024-00-01T12:00:00Z",      // month 0
        "2024-02-30T12:00:00Z",      // no such day
        "2023-02-29T12:00:00Z",      // not a leap year
        "2024-05-01T24:00:00Z",
        "2024-05-01T12:60:00Z",
        "2024-05-01T12:00:60Z",
        "2024-05-01T12:00:00.Z",     // dot without digits
        "2024-05-01T12:00:00Zjunk",  // trailing text
        " 2024-05-01T12:00:00Z",     // leading space
        "2024-05-01T12:00:00+0200",  // offset without colon
        "2024-05-01T12:00:00+02",    // offset without minutes
        "2024-05-01T12:00:00+24:00", // offset out of range
        "2024-05-01T12:00:00+02:60",
        "2024-05-01T1a:00:00Z",
    };
    for (const char* text : cases) EXPECT_FALSE(Date::parseISO8601(text).has_value()) << text;
}

TEST(DatesTests, FormatThenParseRoundTrips) {
    // These values have at most three decimals because the text keeps only milliseconds. -86400.25
    // is written as second -86401 plus .750, and parsing has to add the fraction forwards again to
    // get back.
    for (double unixSeconds : {0.0, 1714564800.123, 4102444799.999, -86400.25}) {
        Date date = Date::fromTimeIntervalSince1970(unixSeconds);
        auto parsed = Date::parseISO8601(date.iso8601String(true));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_NEAR(parsed->timeIntervalSince1970(), unixSeconds, 1e-6);
    }
}

} // namespace
} // namespace velmora
