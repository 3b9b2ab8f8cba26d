// The popup's timing instruments: highlight samples summed up per kind of
// move, the click-to-actions time and the layout pass counter, on a manual
// clock and a manual run loop.

#include "app/popup/PopupHighlightTiming.hpp"
#include "app/popup/PopupRunLoop.hpp"
#include "app/popup/list/PopupActionTiming.hpp"
#include "app/popup/menus/PopupConstraintsPassMonitor.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using Source = PopupHighlightTiming::Source;
using Summary = PopupHighlightTiming::Summary;

// Keeps the lines written under one log category.
class TimingLog {
public:
    // Replaces the logger's one sink for as long as this object lives. Matching lines are also
    // checked for their subsystem and level, so a wrong level fails the test even where the text
    // is right.
    explicit TimingLog(std::string category) {
        previous_ = Logger::setSink([this, category](LogLevel level, const std::string& subsystem,
                                                     const std::string& written, const std::string& message) {
            // Lines of other categories are dropped here and are not passed on to the previous
            // sink.
            if (written != category) return;
            EXPECT_EQ(subsystem, "com.velmora.app");
            EXPECT_EQ(level, LogLevel::notice);
            lines.push_back(message);
        });
    }
    ~TimingLog() { Logger::setSink(previous_); }
    // The installed sink holds this object's address, so a copy would leave it writing into the
    // original and would restore the sink twice.
    TimingLog(const TimingLog&) = delete;
    TimingLog& operator=(const TimingLog&) = delete;

    std::vector<std::string> lines;

private:
    Logger::Sink previous_;
};

TEST(HighlightTimingTests, SummariesTakeTheUpperMedianAndRoundHalvesAway) {
    struct Case {
        const char* name;
        std::vector<double> samples;
        std::optional<Summary> expected;
    };
    // The expected values are count, median and slowest. With an even count the later middle
    // sample is taken: 5 and 9 give 9. The last case sorts to 2, 8, 8, 31, 40.5, so the median is
    // 8 and the slowest 40.5 rounds to 41.
    const std::vector<Case> cases = {
        {"no samples", {}, std::nullopt},
        {"two samples: the upper middle", {9, 5}, Summary{2, 9, 9}},
        {"a half rounds up", {7.5}, Summary{1, 8, 8}},
        {"just below a half rounds down", {7.49}, Summary{1, 7, 7}},
        {"odd count: the middle one", {31, 2, 8, 8, 40.5}, Summary{5, 8, 41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupHighlightTiming::summary(c.samples), c.expected);
    }
    EXPECT_EQ(PopupHighlightTiming::lineText(Source::keys, {12, 8, 31}),
              "The keys moved the actions highlight 12 times: median 8 ms, slowest 31 ms to draw");
}

TEST(HighlightTimingTests, SourcesByName) {
    // Each source must survive the trip to its raw name and back. The lookup is exact, so a
    // capital letter finds nothing.
    for (Source source : {Source::pointer, Source::keys, Source::menuPointer, Source::menuKeys, Source::list}) {
        EXPECT_EQ(PopupHighlightTiming::sourceNamed(PopupHighlightTiming::rawValue(source)), source);
    }
    EXPECT_EQ(PopupHighlightTiming::sourceNamed("Keys"), std::nullopt);
    EXPECT_EQ(PopupHighlightTiming::sourceNamed(""), std::nullopt);
}

// The loop is manual as well as the clock: a measurement ends when a test calls reachWait, and its
// length is what the clock was advanced in between.
class HighlightTimingLoopTests : public ::testing::Test {
protected:
    ManualClock clock;
    std::shared_ptr<ManualPopupRunLoop> loop = std::make_shared<ManualPopupRunLoop>();
    PopupHighlightTiming timing{loop, clock};
    TimingLog log{"PopupHighlight"};

    // A move that takes `drawn` until the loop waits.
    void move(Source source, std::chrono::microseconds drawn) {
        // The start is read before the move is noted, and the clock advance stands in for the
        // drawing. Without reachWait the sample would stay open.
        const double since = timing.now();
        timing.highlightMoved(source, since);
        clock.advance(drawn);
        loop->reachWait();
    }
};

TEST_F(HighlightTimingLoopTests, AMoveIsMeasuredUntilTheLoopWaits) {
    const double since = timing.now();
    timing.highlightMoved(Source::keys, since);
    clock.advance(3ms);
    // The move is counted before its duration is known. Asking for the line later takes the
    // samples along, so a second request finds none.
    EXPECT_EQ(timing.moves(Source::keys), 1) << "noted at once";
    clock.advance(2ms);
    loop->reachWait();
    EXPECT_EQ(timing.line(Source::keys), "The keys moved the actions highlight 1 times: median 5 ms, slowest 5 ms to draw");
    EXPECT_EQ(timing.moves(Source::keys), 0) << "taken with its line";
    EXPECT_EQ(timing.line(Source::keys), std::nullopt);
}

// The keys have two samples, 5 and 9 ms, and the upper median makes both figures 9. Closing the
// panel reports the kinds of the panel and menu; the list's sample stays until the popup hides.
TEST_F(HighlightTimingLoopTests, ClosingThePanelLogsItsKindsInOrderAndLeavesTheList) {
    move(Source::keys, 5ms);
    move(Source::menuPointer, 12ms);
    move(Source::keys, 9ms);
    move(Source::list, 4ms);
    timing.actionsClosed();
    EXPECT_TRUE(log.lines.empty()) << "nothing is written on the input path";
    loop->reachWait();
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "The keys moved the actions highlight 2 times: median 9 ms, slowest 9 ms to draw",
                             "The pointer moved the right-click menu's highlight 1 times: median 12 ms, slowest 12 ms "
                             "to draw"}));

    // The log keeps growing, so it is emptied before the second close. The list still has its
    // sample at this point and must not show up.
    log.lines.clear();
    timing.actionsClosed();
    loop->reachWait();
    EXPECT_TRUE(log.lines.empty()) << "a panel closed without moves logs nothing";

    timing.popupHid();
    loop->reachWait();
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"The keys moved the list selection 1 times: median 4 ms, slowest 4 ms to draw"}));
}

TEST_F(HighlightTimingLoopTests, AMoveInTheClosingTurnCountsForThatPanel) {
    const double since = timing.now();
    timing.highlightMoved(Source::pointer, since);
    // The panel closes while the move is still being measured. The line must therefore be written
    // after that measurement ends, or the 7 ms would be lost.
    timing.actionsClosed();
    clock.advance(7ms);
    loop->reachWait();
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "The pointer moved the actions highlight 1 times: median 7 ms, slowest 7 ms to draw"}));
}

TEST_F(HighlightTimingLoopTests, AMeasurementOutlivingTheInstrumentIsDropped) {
    // A loop of its own outlives the instrument, which is destroyed with a measurement and a
    // report still queued. Reaching the wait then must neither log nor touch the dead object.
    auto loopOnly = std::make_shared<ManualPopupRunLoop>();
    {
        PopupHighlightTiming shortLived(loopOnly, clock);
        shortLived.highlightMoved(Source::keys, shortLived.now());
        shortLived.actionsClosed();
    }
    loopOnly->reachWait();
    EXPECT_TRUE(log.lines.empty());
}

class ActionTimingTests : public ::testing::Test {
protected:
    // The click time is static and shared by all tests of the process, so it is cleared before and
    // after each one.
    void SetUp() override { PopupActionTiming::pendingClickUptime.reset(); }
    void TearDown() override { PopupActionTiming::pendingClickUptime.reset(); }
    ManualPopupRunLoop loop;
    double uptime = 500.0;
    TimingLog log{"PopupSecondaryClick"};
    // Reads the uptime when it is called, so changing the variable also moves the time seen by a
    // step already queued.
    std::function<double()> now = [this] { return uptime; };
};

TEST_F(ActionTimingTests, TheFirstAppearanceAfterAClickLogsOnce) {
    PopupActionTiming::actionsAppeared(loop, now);
    EXPECT_EQ(loop.callOutCount(), 0u) << "no click, nothing to do";

    PopupActionTiming::pendingClickUptime = 500.0;
    uptime = 500.0123;
    // Both appearances are asked for at 12.3 ms, but the step runs at 30 ms, and that is the time
    // logged. The first step consumes the click, which leaves the second nothing to write.
    PopupActionTiming::actionsAppeared(loop, now);
    PopupActionTiming::actionsAppeared(loop, now);
    uptime = 500.030;
    EXPECT_TRUE(log.lines.empty()) << "written after the callout";
    loop.finishCallOut();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Actions appeared 30 ms after the click"}))
        << "timed when the step runs, consumed by the first";
    EXPECT_FALSE(PopupActionTiming::pendingClickUptime);
}

TEST_F(ActionTimingTests, AStaleClickIsDroppedSilently) {
    PopupActionTiming::pendingClickUptime = 500.0;
    // Eleven seconds are past the ten-second limit. The click is consumed all the same, so the
    // next appearance cannot pick it up.
    uptime = 511.0;
    PopupActionTiming::actionsAppeared(loop, now);
    loop.finishCallOut();
    PopupActionTiming::actionsAppeared(loop, now);
    loop.finishCallOut();
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(PopupActionTiming::pendingClickUptime) << "the stale click is consumed";
}

TEST_F(ActionTimingTests, ElapsedTimes) {
    struct Case {
        double afterSeconds;
        std::optional<std::int64_t> expected;
    };
    // 12.5 ms rounds up to 13 and 12.4 down to 12. The limit itself is excluded: 9.9994 s still
    // gives 9999 ms, while exactly 10 s gives nothing.
    for (const Case c : {Case{0.0125, 13}, Case{0.0124, 12}, Case{9.9994, 9999}, Case{10.0, std::nullopt}}) {
        SCOPED_TRACE(c.afterSeconds);
        // Zero is a valid click time; what counts is whether the optional holds a value.
        PopupActionTiming::pendingClickUptime = 0.0;
        EXPECT_EQ(PopupActionTiming::takeElapsedMs(c.afterSeconds), c.expected);
        EXPECT_FALSE(PopupActionTiming::pendingClickUptime);
    }
    EXPECT_EQ(PopupActionTiming::takeElapsedMs(1000.0), std::nullopt) << "no click";
}

TEST(ConstraintsPassMonitorTests, RunawayLayoutIsReportedAtTheSixteenthPassAndAtTheEndOfTheTurn) {
    auto loop = std::make_shared<ManualPopupRunLoop>();
    PopupConstraintsPassMonitor monitor(loop);
    TimingLog log("PopupLayout");

    for (int i = 0; i < 15; ++i) monitor.notePass();
    EXPECT_EQ(loop->callOutCount(), 1u) << "one end-of-turn report per turn";
    loop->finishCallOut();
    EXPECT_TRUE(log.lines.empty()) << "fifteen passes are fine";
    EXPECT_EQ(monitor.counter(), (PopupConstraintsPassMonitor::Counter{0, 15}));

    // The sixteenth pass is logged on the spot, before the turn ends, so a layout that never
    // settles is still reported.
    for (int i = 0; i < 16; ++i) monitor.notePass();
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"Popup reached 16 constraints passes in one display cycle, still running"}));
    monitor.notePass();
    monitor.notePass();
    loop->finishCallOut();
    EXPECT_EQ(log.lines.back(), "Popup ran 18 constraints passes in one display cycle");
    // The first number is back at 0 for the next turn. The second is the count of one turn, 18,
    // and not the sum of both turns, 33.
    EXPECT_EQ(monitor.counter(), (PopupConstraintsPassMonitor::Counter{0, 18}));

    // One pass comes before the pane is shown and one after it, in the same turn. The report says
    // 2: the earlier 18 is forgotten, but the pass already made in this turn counts.
    monitor.notePass();
    monitor.detailPaneShown();
    monitor.notePass();
    loop->finishCallOut();
    monitor.reportDetailPaneOpened();
    EXPECT_EQ(log.lines.back(), "Detail pane opened; busiest display cycle ran 2 constraints passes");
}

} // namespace
} // namespace velmora::testing
