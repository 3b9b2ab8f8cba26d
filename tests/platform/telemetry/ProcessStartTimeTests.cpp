/*
 * Checks how the start time of a process is worked out from the texts of two /proc files, and how
 * the time since then is turned into milliseconds. Parsing gets fixed texts and a tick rate, so
 * its results are exact, and one last test reads the running process and accepts a plausible
 * range. Input that gives no usable time must yield no value.
 */
#include "platform/telemetry/ProcessStartTime.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

// /proc/self/stat with the start time (field 22) at 12345 ticks; the command name holds blanks and
// parentheses, as a process may name itself.
constexpr const char* selfStatFixture =
    "4242 (velmora (x) y) S 1 4242 4242 0 -1 4194560 500 0 0 0 10 5 0 0 20 0 3 0 12345 1000000 300 "
    "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
// The boot time stands between other lines, so it has to be found by its name and not by position.
constexpr const char* systemStatFixture =
    "cpu  1 2 3 4\nintr 99\nctxt 5\nbtime 1766000000\nprocesses 77\n";

TEST(ProcessStartTimeTest, ParsesTheStartTimeBehindTheLastParenthesis) {
    const auto start = ProcessStartTime::parse(selfStatFixture, systemStatFixture, 100);
    ASSERT_TRUE(start.has_value());
    // 12345 ticks at 100 per second are 123.45 seconds, added to the boot time. Counting fields
    // from the first closing parenthesis would land on the wrong one, as the name contains one
    // itself.
    EXPECT_DOUBLE_EQ(*start, 1766000000.0 + 123.45);

    struct Refused {
        const char* selfStat;
        const char* systemStat;
        long ticks;
        const char* why;
    };
    // In the last row both texts are well formed, but zero ticks after a boot time of zero give a
    // start of 0, which is refused as well.
    const Refused refused[] = {
        {selfStatFixture, "cpu 1\nprocesses 3\n", 100, "no boot time"},
        {selfStatFixture, "btime x17\n", 100, "boot time not a number"},
        {"4242 (velmora) S 1 2 3", systemStatFixture, 100, "too few fields"},
        {"4242 velmora S 1", systemStatFixture, 100, "no command name"},
        {selfStatFixture, systemStatFixture, 0, "no clock rate"},
        {"", "", 100, "empty files"},
        {"1 (a) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 0 0 0", "btime 0\n", 100, "start at 1970 itself"},
    };
    for (const auto& c : refused) EXPECT_EQ(ProcessStartTime::parse(c.selfStat, c.systemStat, c.ticks), std::nullopt) << c.why;
}

TEST(ProcessStartTimeTest, ElapsedMillisecondsRoundHalvesAwayFromZero) {
    using std::chrono::milliseconds;
    const double start = 1766000000.0;
    // Sixteenths of a second are exact in binary, so these halves are real halves.
    EXPECT_EQ(ProcessStartTime::elapsedMilliseconds(start, start + 0.0625), milliseconds(63));
    // The difference is -62.5 ms and must become -63; adding a half and rounding down would give
    // -62.
    EXPECT_EQ(ProcessStartTime::elapsedMilliseconds(start, start - 0.0625), milliseconds(-63));
    EXPECT_EQ(ProcessStartTime::elapsedMilliseconds(start, start + 2.0), milliseconds(2000));
    EXPECT_EQ(ProcessStartTime::elapsedMilliseconds(start, start), milliseconds(0));
    EXPECT_EQ(ProcessStartTime::elapsedMilliseconds(start, std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(ProcessStartTime::elapsedMilliseconds(start, std::nan("")), std::nullopt);
    // Finite, but too large for a millisecond count. The range has to be checked before the
    // conversion, because casting such a double to an integer is undefined.
    EXPECT_EQ(ProcessStartTime::elapsedMilliseconds(0, 1e300), std::nullopt);
    EXPECT_EQ(ProcessStartTime::elapsedMilliseconds(0, -1e300), std::nullopt);
}

TEST(ProcessStartTimeTest, ThisProcessStartedInThePast) {
    const auto start = ProcessStartTime::current();
    ASSERT_TRUE(start.has_value());
    const double now = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count()) /
                       1000.0;
    // Clock ticks are hundredths of a second and the boot time whole seconds.
    EXPECT_LE(*start, now + 1.0);
    // One day is a generous limit for a test run, yet it catches a result that lacks the boot time
    // and so lies decades back.
    EXPECT_GT(*start, now - 86400.0);
}

} // namespace
} // namespace velmora
