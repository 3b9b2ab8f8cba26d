#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/DayStamp.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace velmora {
namespace {

TEST(ByteCountFormatter, FileStyle) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {12, "12 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1024, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},          // rounding up to 1000 KB moves to the next unit
        {1'000'000, "1 MB"},
        {1'500'000, "1.5 MB"},
        {1'049'999, "1 MB"},        // 1.0 MB drops its zero
        {12'345'678, "12.3 MB"},
        {999'960'000, "1 GB"},
        {2'350'000'000, "2.35 GB"},
        {2'300'000'000, "2.3 GB"},
        {1'000'000'000'000, "1 TB"},
        {1'234'567'890'123'456, "1.23 PB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
        {-1, "-1 byte"},
        {-1'500'000, "-1.5 MB"},
        {std::numeric_limits<std::int64_t>::min(), "-9.22 EB"},
    };
    for (const auto& [count, expected] : cases) EXPECT_EQ(ByteCountFormatter::format(count), expected) << count;
}

TEST(ByteCountFormatter, FileSizeCountsNothingWithDigits) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 bytes"}, {1, "1 byte"}, {999, "999 bytes"}, {1500, "2 KB"}, {1'250'000, "1.3 MB"}, {-2, "-2 bytes"},
    };
    for (const auto& [count, expected] : cases) EXPECT_EQ(ByteCountFormatter::formatFileSize(count), expected) << count;
}

// 2024-03-05T14:07:09Z
const Date sample = Date::fromTimeIntervalSince1970(1709647629.0);

TEST(DateFormatter, StylesFollowTheLocaleAndTimeZone) {
    struct Case {
        DateFormatter::Style date;
        DateFormatter::Style time;
        const char* locale;
        const char* zone;
        const char* expected;
    };
    using S = DateFormatter::Style;
    const Case cases[] = {
        {S::shortStyle, S::none, "en_US", "UTC", "3/5/24"},
        {S::mediumStyle, S::none, "en_US", "UTC", "Mar 5, 2024"},
        {S::longStyle, S::none, "en_US", "UTC", "March 5, 2024"},
        {S::none, S::shortStyle, "en_GB", "UTC", "14:07"},
        {S::none, S::shortStyle, "en_GB", "Asia/Tokyo", "23:07"},
        {S::shortStyle, S::none, "de_DE", "UTC", "05.03.24"},
        {S::shortStyle, S::none, "en_US", "Pacific/Kiritimati", "3/6/24"}, // UTC+14: already the next day
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateFormatter(c.date, c.time, c.locale, c.zone).format(sample), c.expected) << c.locale << " " << c.zone;
    }
}

TEST(DateFormatter, Patterns) {
    EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm:ss", "en_US", "UTC").format(sample), "2024-03-05 14:07:09");
    EXPECT_EQ(DateFormatter("EEEE d MMMM", "fr_FR", "Europe/Paris").format(sample), "mardi 5 mars");
    EXPECT_EQ(DateFormatter("HH:mm zzzz", "en_US", "Europe/Berlin").format(sample), "15:07 Central European Standard Time");
}

TEST(DateFormatter, RefusesUnknownZonesAndEmptyStyles) {
    EXPECT_THROW(DateFormatter("yyyy", "en_US", "Mars/Olympus_Mons"), std::invalid_argument);
    EXPECT_THROW(DateFormatter(DateFormatter::Style::none, DateFormatter::Style::none), std::invalid_argument);
}

TEST(DateFormatter, OneFormatterServesSeveralThreads) {
    const DateFormatter formatter("yyyy-MM-dd HH:mm:ss", "en_US", "UTC");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const Date date = sample.addingTimeInterval(86400.0 * t);
            const std::string expected = formatter.format(date);
            for (int i = 0; i < 500; ++i) {
                if (formatter.format(date) != expected) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The day stamp works the day out from the zone's offset; ICU's own formatter of
// the same pattern is the reference it must agree with, on both sides of local
// midnight, across daylight-saving changes, in zones far from UTC and at the ends
// of the years it stamps itself.
TEST(DayStamp, NamesTheDayICUsFormatterNames) {
    const char* zones[] = {"UTC",
                           "Europe/Berlin",
                           "America/New_York",
                           "Pacific/Kiritimati",
                           "Pacific/Pago_Pago",
                           "Asia/Kathmandu",
                           "America/St_Johns",
                           "Australia/Lord_Howe"};
    const double moments[] = {
        1709647629.0,          // 2024-03-05T14:07:09Z
        1711846800.0 - 0.0005, // just before the Berlin clocks went forward (2024-03-31T01:00Z)
        1711846800.0,
        1730595600.0, // New York falls back (2024-11-03T06:00Z)
        1730595600.0 - 3600.5,
        1719871200.0, // Berlin's midnight in summer time (2024-07-01T22:00Z)
        1719871200.0 - 0.0005,
        -0.0005, // the last half millisecond of 1969 in UTC
        0.0,
        -12219292800.0, // 1582-10-15, the Gregorian reform: ICU's own formatter
        -11676096000.0, // 1600-01-01
        -11676096000.0 - 0.5,
        253402300799.0, // 9999-12-31T23:59:59Z
        253402300800.0, // 10000-01-01: ICU's own formatter
    };
    for (const char* zone : zones) {
        const DayStamp stamp(zone);
        const DateFormatter reference("yyyy-MM-dd", "en_US_POSIX", zone);
        for (double seconds : moments) {
            const Date date = Date::fromTimeIntervalSince1970(seconds);
            EXPECT_EQ(stamp.format(date), reference.format(date)) << zone << " " << seconds;
        }
    }
    // Every hour of a leap year and the next, so every local midnight and the hour either side, in
    // a zone with daylight saving and one far ahead of UTC.
    for (const char* zone : {"Europe/Berlin", "Pacific/Kiritimati"}) {
        const DayStamp stamp(zone);
        const DateFormatter reference("yyyy-MM-dd", "en_US_POSIX", zone);
        for (double seconds = 1704067200.0 - 3600.0; seconds < 1704067200.0 + 731 * 86400.0; seconds += 3600.0) {
            const Date date = Date::fromTimeIntervalSince1970(seconds);
            ASSERT_EQ(stamp.format(date), reference.format(date)) << zone << " " << seconds;
        }
    }
    EXPECT_EQ(DayStamp("Asia/Tokyo").format(Date::fromTimeIntervalSince1970(1709647629.0)), "2024-03-05");
    EXPECT_EQ(DayStamp("Pacific/Kiritimati").format(Date::fromTimeIntervalSince1970(1709647629.0)), "2024-03-06");
    EXPECT_EQ(DayStamp("Pacific/Pago_Pago").format(Date::fromTimeIntervalSince1970(1709647629.0)), "2024-03-05");
}

// A named zone ICU does not know is refused; the process's own zone, whatever the system calls
// it, is taken as ICU reads it, as the date formatter takes it.
TEST(DayStamp, TheProcesssZoneIsTakenEvenWhenICUDoesNotKnowIt) {
    std::unique_ptr<icu::TimeZone> before(icu::TimeZone::createDefault());
    icu::TimeZone::setDefault(icu::TimeZone::getUnknown());
    std::string stamped;
    EXPECT_NO_THROW(stamped = DayStamp().format(Date::fromTimeIntervalSince1970(1709647629.0)));
    const std::string reference =
        DateFormatter("yyyy-MM-dd", "en_US_POSIX").format(Date::fromTimeIntervalSince1970(1709647629.0));
    icu::TimeZone::adoptDefault(before.release());
    EXPECT_EQ(stamped, reference);
}

TEST(DayStamp, RefusesUnknownZonesAndStampsNonFiniteDatesAsICUDoes) {
    EXPECT_THROW(DayStamp("Mars/Olympus_Mons"), std::invalid_argument);
    const DayStamp stamp("UTC");
    const DateFormatter reference("yyyy-MM-dd", "en_US_POSIX", "UTC");
    for (double seconds : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        const Date date = Date::fromTimeIntervalSince1970(seconds);
        EXPECT_EQ(stamp.format(date), reference.format(date));
    }
}

} // namespace
} // namespace velmora
