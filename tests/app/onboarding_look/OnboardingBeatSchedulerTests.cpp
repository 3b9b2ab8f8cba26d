/*
 * Steps the beat scheduler through a manual clock, so delays are tested without real waiting. The
 * tests schedule closures that append a name to a shared vector, advance the executor by a chosen
 * number of milliseconds and compare the vector with the expected order. Delays are given in
 * seconds, clock steps in milliseconds. The pending count, read alongside, tells a beat that ran
 * or was cancelled from one still waiting.
 */
#include "app/onboarding/OnboardingBeatScheduler.hpp"

#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

using std::chrono::milliseconds;

class OnboardingBeatSchedulerTest : public ::testing::Test {
protected:
    // A fixture member, so it outlives the schedulers the tests create and can still be stepped
    // after one is released.
    ManualExecutor main;
    std::vector<std::string> ran;

    // The closure owns its name but reaches `ran` through the fixture, so it must not run once the
    // fixture is gone.
    std::function<void()> record(std::string name) {
        return [this, name = std::move(name)] { ran.push_back(name); };
    }
};

TEST_F(OnboardingBeatSchedulerTest, BeatsRunAtTheirDelaysInTimeOrder) {
    OnboardingBeatScheduler beats(main);
    // Scheduled longest first, so the expected order can come only from the delays, not from the
    // order of the calls.
    beats.schedule(0.7, record("secret"));
    beats.schedule(0.12, record("row 2"));
    beats.schedule(0.06, record("row 1"));
    EXPECT_EQ(beats.pendingCount(), 3u);

    // 0.06 s is 60 ms: 59 leaves everything waiting, and one more releases only row 1.
    main.advance(milliseconds(59));
    EXPECT_TRUE(ran.empty());
    main.advance(milliseconds(1));
    EXPECT_EQ(ran, (std::vector<std::string>{"row 1"}));
    EXPECT_EQ(beats.pendingCount(), 2u) << "a beat that ran leaves the table";
    main.advance(milliseconds(700));
    EXPECT_EQ(ran, (std::vector<std::string>{"row 1", "row 2", "secret"}));
    EXPECT_EQ(beats.pendingCount(), 0u);
}

// A zero, negative or meaningless delay never runs inside schedule; it runs on the next turn.
TEST_F(OnboardingBeatSchedulerTest, ImmediateDelaysRunOnALaterTurn) {
    OnboardingBeatScheduler beats(main);
    // NaN fails every ordered comparison, so it needs its own case beside zero and the negative.
    const double delays[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()};
    for (double delay : delays) beats.schedule(delay, record(std::to_string(delay)));
    EXPECT_TRUE(ran.empty());
    main.runUntilIdle();
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(OnboardingBeatSchedulerTest, TheSameActionScheduledTwiceRunsTwice) {
    OnboardingBeatScheduler beats(main);
    const auto action = record("drop");
    beats.schedule(0.3, action);
    beats.schedule(0.3, action);
    main.advance(milliseconds(300));
    EXPECT_EQ(ran, (std::vector<std::string>{"drop", "drop"}));
}

TEST_F(OnboardingBeatSchedulerTest, CancelAllStopsPendingBeatsAndLeavesTheSchedulerUsable) {
    OnboardingBeatScheduler beats(main);
    beats.cancelAll();  // nothing pending: nothing happens
    EXPECT_EQ(beats.pendingCount(), 0u);

    beats.schedule(0.1, record("a"));
    beats.schedule(0.2, record("b"));
    beats.cancelAll();
    EXPECT_EQ(beats.pendingCount(), 0u);
    main.advance(milliseconds(500));
    EXPECT_TRUE(ran.empty());
    // The executor's own queue is checked too: cancelled work must be withdrawn from it, not left
    // there to do nothing.
    EXPECT_EQ(main.pendingCount(), 0u);

    beats.schedule(0.1, record("after"));
    main.advance(milliseconds(100));
    EXPECT_EQ(ran, (std::vector<std::string>{"after"}));
}

// A beat's action may cancel its siblings and schedule a follow-up; neither touches the running beat.
TEST_F(OnboardingBeatSchedulerTest, AnActionMayCancelOthersAndScheduleMore) {
    OnboardingBeatScheduler beats(main);
    beats.schedule(0.1, [&] {
        ran.push_back("first");
        beats.cancelAll();
        beats.schedule(0.26, record("follow-up"));
        ran.push_back("first finished");
    });
    beats.schedule(0.2, record("cancelled"));
    main.advance(milliseconds(100));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "first finished"}));
    EXPECT_EQ(beats.pendingCount(), 1u);
    // The follow-up's 0.26 s count from 100 ms, when it was scheduled, so it is due at 360. That
    // is also past the 200 of the cancelled beat.
    main.advance(milliseconds(260));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "first finished", "follow-up"}));
}

// Releasing the scheduler is not cancelling: the main executor still runs what was pending.
TEST_F(OnboardingBeatSchedulerTest, ReleasedSchedulerStillRunsPendingBeats) {
    auto beats = std::make_unique<OnboardingBeatScheduler>(main);
    beats->schedule(0.1, record("a"));
    beats->schedule(0.5, record("b"));
    beats.reset();
    main.advance(milliseconds(100));
    EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
    main.advance(milliseconds(400));
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
}

TEST_F(OnboardingBeatSchedulerTest, SchedulersAreIndependent) {
    OnboardingBeatScheduler welcome(main);
    OnboardingBeatScheduler finish(main);
    welcome.schedule(0.1, record("welcome"));
    finish.schedule(0.1, record("finish"));
    // Both schedulers share one executor and one due time, so a cancel that emptied the executor
    // would lose "finish" as well.
    welcome.cancelAll();
    main.advance(milliseconds(100));
    EXPECT_EQ(ran, (std::vector<std::string>{"finish"}));
}

} // namespace
} // namespace velmora
