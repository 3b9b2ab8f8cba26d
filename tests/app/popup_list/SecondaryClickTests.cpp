// A right press on a row: its queue delay in the log, the pending click time
// and the spring drags and release.

#include "app/popup/list/PopupActionTiming.hpp"
#include "app/popup/list/PopupSecondaryClick.hpp"
#include "platform/foundation/Logger.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::testing {
namespace {

TEST(SecondaryClickTest, TheQueueDelayIsRoundedToWholeMillisecondsHalvesAwayFromZero) {
    struct Case {
        double waitedSeconds;
        std::int64_t milliseconds;
    };
    for (const Case c : {Case{0.0124, 12}, Case{0.0125, 13}, Case{0.0, 0}, Case{0.0005, 1}, Case{1.2345, 1235},
                         Case{-0.0125, -13}}) {
        SCOPED_TRACE(c.waitedSeconds);
        // Seconds of uptime far from zero, as real event times are.
        const double eventTime = 5000.0;
        EXPECT_EQ(PopupSecondaryClick::queueDelayMilliseconds(eventTime + c.waitedSeconds, eventTime),
                  c.milliseconds);
    }
}

class SecondaryClickLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = Logger::setSink([this](LogLevel, const std::string&, const std::string& category,
                                          const std::string& message) {
            if (category == "PopupSecondaryClick") lines.push_back(message);
        });
        PopupActionTiming::pendingClickUptime.reset();
    }
    void TearDown() override {
        Logger::setSink(previous);
        PopupActionTiming::pendingClickUptime.reset();
    }
    Logger::Sink previous;
    std::vector<std::string> lines;
};

TEST_F(SecondaryClickLogTest, APressLogsItsDelayRecordsItsTimeAndOpensTheMenuAtThePoint) {
    std::vector<std::string> calls;
    PopupSecondaryClick click;
    click.onRightClick = [&](PopupPoint p) { calls.push_back("open " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y))); };
    click.onSpringDrag = [&](PopupPoint p) { calls.push_back("drag " + std::to_string(int(p.y))); };
    click.onSpringRelease = [&](PopupPoint p) { calls.push_back("release " + std::to_string(int(p.y))); };

    click.drag({40, 5});
    click.release({40, 5});
    EXPECT_TRUE(calls.empty()) << "no press, no spring";

    click.press({40, 10}, 100.0, 100.0124);
    EXPECT_EQ(PopupActionTiming::pendingClickUptime, 100.0);
    // A second press before the menu appears replaces the pending time.
    click.press({40, 10}, 101.0, 101.0125);
    EXPECT_EQ(PopupActionTiming::pendingClickUptime, 101.0);
    click.drag({40, 30});
    click.drag({40, 50});
    click.release({40, 52});
    click.release({40, 60});

    EXPECT_EQ(calls, (std::vector<std::string>{"open 40,10", "open 40,10", "drag 30", "drag 50", "release 52"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"Secondary click dispatched after 12 ms in the event queue",
                                               "Secondary click dispatched after 13 ms in the event queue"}));
    EXPECT_FALSE(click.isTracking());
}

} // namespace
} // namespace velmora::testing
