/*
 * Checks how the app notices that its screen is being watched: detectors are fed hand-made window
 * and process lists, then the monitor that polls for an answer is driven through time. Two manual
 * executors replace real threads: `main` carries poll timers, popup signals and replies,
 * `checkQueue` carries background checks, and queued work waits until a test advances or drains
 * its executor. Both kinds of check return the fixture's `observed` flag as it stands when they
 * run. The order in which a test sets the flag and moves an executor therefore decides which
 * answer the monitor receives.
 */
#include "app/security/protection/ScreenObservationDetectors.hpp"
#include "app/security/protection/ScreenObservationMonitor.hpp"
#include "app/model/PopupVisibilityRoad.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// --- the detectors ------------------------------------------------------------------------------------

TEST(ScreenObservationDetectors, CapturingWindowsMatchTheWholeOwnerNameInAnyCase) {
    struct Case {
        std::optional<std::string> owner;
        bool capturing;
    };
    // Letter case makes no difference, but a longer name that merely begins with a known one does
    // not count, as the rows with an extra word and a trailing x show. A window without an owner
    // name matches nothing.
    const std::vector<Case> cases{
        {"FLAMESHOT", true},          {"obs", true},         {"OBS Studio", true}, {"OBS Studio Helper", false},
        {"gnome-screenshotx", false}, {std::nullopt, false},
    };
    for (const auto& c : cases) {
        const std::vector<WindowDescription> windows{{c.owner, "any"}};
        EXPECT_EQ(CapturingWindowDetector::isCapturingWindowVisible(windows), c.capturing)
            << c.owner.value_or("(none)");
    }
    // A missing window list gives the same answer as an empty one: not captured.
    EXPECT_FALSE(CapturingWindowDetector::isCapturingWindowVisible(std::nullopt));
    EXPECT_FALSE(CapturingWindowDetector::isCapturingWindowVisible(std::vector<WindowDescription>{}));
}

TEST(ScreenObservationDetectors, RecordersMatchTheirProcessNameExactly) {
    const auto running = [](std::optional<std::string> name) {
        // The nameless application stands first, so a detector that gave up on it would miss the
        // named one behind it.
        return RecordingApplicationDetector::isAnyRecorderRunning({{std::nullopt}, {std::move(name)}});
    };
    EXPECT_TRUE(running("simplescreenrec"));
    EXPECT_TRUE(running("kooha"));
    // Unlike the window owners above, process names keep their case: one capital letter is enough
    // to miss.
    EXPECT_FALSE(running("Kooha"));
    EXPECT_FALSE(running("obs-helper"));
    EXPECT_FALSE(running(std::nullopt));
}

TEST(ScreenObservationDetectors, SharingNeedsAnOwnerTokenAndATitleToken) {
    struct Case {
        WindowDescription window;
        bool sharing;
    };
    // The first and last rows both contain `is sharing your screen`, and only the one with a known
    // owner counts. The third row has the right owner, but its title merely resembles a sharing
    // notice.
    const std::vector<Case> cases{
        {{"Google-chrome", "meet.google.com is sharing your screen."}, true},
        {{"Google-chrome", ""}, false},
        {{"Google-chrome", "Sharing your screen: a how-to"}, false},
        {{"firefox", "Firefox — Sharing Indicator"}, true},
        {{"zoom", "cpt_frame_xcb_window"}, true},
        {{"teams-for-linux", "You're sharing your screen"}, true},
        {{"gedit", "you are sharing"}, false},
        {{std::nullopt, "is sharing your screen"}, false},
    };
    for (const auto& c : cases) {
        const std::vector<WindowDescription> windows{c.window};
        EXPECT_EQ(VideoCallShareDetector::isSharing(windows, VideoCallShareDetector::defaultRules()), c.sharing)
            << c.window.ownerName.value_or("(none)") << " / " << c.window.windowName.value_or("(none)");
    }
}

// --- the monitor --------------------------------------------------------------------------------------

class ScreenObservationMonitorTest : public ::testing::Test {
protected:
    // Called by the test itself, not by a SetUp, because one test needs a monitor with no
    // background check. The monitor is not started here, so a test can still set `observed` before
    // the first check.
    void make(bool withBackgroundCheck = true) {
        ScreenObservationMonitor::Dependencies dependencies{main, checkQueue, &popupVisibility};
        dependencies.signals = {[this] {
            ++mainChecks;
            return observed;
        }};
        if (withBackgroundCheck) {
            dependencies.backgroundCheck = [this] {
                ++backgroundChecks;
                return observed;
            };
        }
        monitor = std::make_unique<ScreenObservationMonitor>(std::move(dependencies));
        // Values arrive through `main`, so `published` is complete only once that executor has
        // run. The tests expect `{true, false}` after one rise and one fall: the initial false is
        // not delivered.
        subscription =
            monitor->isBeingObserved.subscribe(main, [this](const bool& value) { published.push_back(value); });
    }

    // Runs the check queue's work, then main's reply.
    void answerBackgroundChecks() {
        // The order matters: the check has to run before its reply exists on `main`. Draining
        // `main` first would leave the reply waiting and the monitor's value unchanged.
        checkQueue.runUntilIdle();
        main.runUntilIdle();
    }

    // Declaration order is part of the setup. `main` is built on `clock`, and the monitor and
    // subscription come last so that they are destroyed before the executors, the popup signal and
    // the `published` list they use.
    ManualClock clock;
    ManualExecutor main{clock};
    ManualExecutor checkQueue;
    PopupVisibilityRoad popupVisibility;
    bool observed = false;
    int mainChecks = 0;
    int backgroundChecks = 0;
    std::vector<bool> published;
    std::unique_ptr<ScreenObservationMonitor> monitor;
    Subscription subscription;
};

TEST_F(ScreenObservationMonitorTest, StartAnswersAtOnceAndTicksCheckInTheBackground) {
    make();
    observed = true;
    monitor->start();
    EXPECT_TRUE(monitor->isBeingObserved.get());
    EXPECT_EQ(mainChecks, 1);
    observed = false;
    // The first poll interval is one second. The tick only queues a check on `checkQueue`, so the
    // value stays true until that queue and then `main` have run.
    main.advance(1s);
    EXPECT_EQ(backgroundChecks, 0); // asked, not yet run
    answerBackgroundChecks();
    EXPECT_EQ(backgroundChecks, 1);
    EXPECT_FALSE(monitor->isBeingObserved.get());
    EXPECT_EQ(mainChecks, 1);
    EXPECT_EQ(published, (std::vector<bool>{true, false}));
}

TEST_F(ScreenObservationMonitorTest, StartingTwiceStartsOnceAndStoppingStoppedChangesNothing) {
    make();
    // Stopping before the first start must be harmless, and must not keep the later start from
    // working.
    monitor->stop();
    EXPECT_FALSE(monitor->isRunning());
    monitor->start();
    monitor->start();
    EXPECT_EQ(mainChecks, 1);
    EXPECT_EQ(main.pendingCount(), 1u); // one poll timer
    monitor->stop();
    EXPECT_EQ(main.pendingCount(), 0u);
}

TEST_F(ScreenObservationMonitorTest, AStaleBackgroundAnswerIsDropped) {
    make();
    monitor->start();
    main.advance(1s); // the tick asks for a background check
    observed = true;
    // This check runs while `observed` is true, so its answer is true even though it is delivered
    // after the flag has gone back to false. Without a test of age, it would overwrite the newer
    // false and `published` would end in a third value.
    checkQueue.runUntilIdle(); // it answers "observed", and that answer waits for main
    monitor->refresh();        // newer answers on main
    EXPECT_TRUE(monitor->isBeingObserved.get());
    observed = false;
    monitor->refresh();
    main.runUntilIdle(); // the background answer arrives after both
    EXPECT_FALSE(monitor->isBeingObserved.get());
    EXPECT_EQ(published, (std::vector<bool>{true, false}));
}

TEST_F(ScreenObservationMonitorTest, AtMostOneBackgroundCheckAndAnOverdueOneIsOvertaken) {
    make();
    monitor->start();
    // The check asked at 1 s is still queued at 2 s, so the second tick adds none. Otherwise a
    // stalled desktop would collect one more waiting check with each tick.
    main.advance(2s); // ticks at 1 s and 2 s; the check queue is stalled
    EXPECT_EQ(checkQueue.pendingCount(), 1u);
    main.advance(1s); // two seconds since it was asked: not yet overdue
    EXPECT_EQ(mainChecks, 1);
    observed = true;
    // Now at 4 s, three seconds after the check was asked. The tick stops waiting and checks on
    // `main`, which raises `mainChecks` from the 1 of the start to 2.
    main.advance(1s);
    EXPECT_EQ(mainChecks, 2);
    EXPECT_TRUE(monitor->isBeingObserved.get());
    observed = false;
    answerBackgroundChecks(); // the late answer is older than the main one
    EXPECT_EQ(backgroundChecks, 1);
    EXPECT_TRUE(monitor->isBeingObserved.get());
}

TEST_F(ScreenObservationMonitorTest, ThePopupStartsABurstOfAtLeastThirtySeconds) {
    make();
    monitor->start();
    observed = true;
    // The signal reaches the monitor through `main`, so the interval changes only after the drain
    // below.
    popupVisibility.popupWillShow(PopupShowing{});
    main.runUntilIdle();
    EXPECT_EQ(monitor->currentPollInterval(), 250ms);
    // Asked at once, but never on main: the popup is not held up while the desktop answers.
    EXPECT_EQ(mainChecks, 1);
    EXPECT_EQ(backgroundChecks, 0);
    answerBackgroundChecks();
    EXPECT_EQ(backgroundChecks, 1);
    EXPECT_TRUE(monitor->isBeingObserved.get());
    observed = false;
    // 119 steps of 250 ms make 29.75 s, one step short of the burst's end. Each step is answered,
    // so the false value is known well before the end and cannot prolong the burst.
    for (int i = 0; i < 119; ++i) {
        main.advance(250ms);
        answerBackgroundChecks();
    }
    EXPECT_EQ(monitor->currentPollInterval(), 250ms); // 29.75 s in
    main.advance(250ms);
    answerBackgroundChecks();
    EXPECT_EQ(monitor->currentPollInterval(), 1s);
    // Counts from here to prove the slow interval: 900 ms bring no check, and the remaining 100 ms
    // complete the second and bring exactly one.
    const auto checks = backgroundChecks;
    main.advance(900ms);
    answerBackgroundChecks();
    EXPECT_EQ(backgroundChecks, checks);
    main.advance(100ms);
    answerBackgroundChecks();
    EXPECT_EQ(backgroundChecks, checks + 1);
}

TEST_F(ScreenObservationMonitorTest, WhileObservedTheBurstGoesOn) {
    make();
    monitor->start();
    observed = true;
    popupVisibility.popupWillShow(PopupShowing{});
    main.runUntilIdle();
    // 200 steps of 250 ms are 50 s, well past the thirty seconds, so only the observed state can
    // still be holding the short interval.
    for (int i = 0; i < 200; ++i) {
        main.advance(250ms);
        answerBackgroundChecks();
    }
    EXPECT_EQ(monitor->currentPollInterval(), 250ms);
    observed = false;
    main.advance(250ms); // this tick's check is still out: the screen still counts as observed
    answerBackgroundChecks();
    // The previous answer has made the value false, so this tick is the first that finds both the
    // thirty seconds over and the screen unobserved.
    main.advance(250ms);
    answerBackgroundChecks();
    EXPECT_EQ(monitor->currentPollInterval(), 1s);
}

TEST_F(ScreenObservationMonitorTest, AnotherPopupMovesTheBurstsEnd) {
    make();
    monitor->start();
    popupVisibility.popupWillShow(PopupShowing{});
    main.runUntilIdle();
    main.advance(20s);
    popupVisibility.popupWillShow(PopupShowing{});
    main.runUntilIdle();
    // 40 s after the first popup but only 20 s after the second, so the burst must still run. The
    // next advance reaches 30.25 s after the second, one tick beyond the end.
    main.advance(20s);
    EXPECT_EQ(monitor->currentPollInterval(), 250ms);
    main.advance(10s + 250ms);
    EXPECT_EQ(monitor->currentPollInterval(), 1s);
}

TEST_F(ScreenObservationMonitorTest, StoppedMonitorsIgnoreThePopupAndDropLateAnswers) {
    make();
    monitor->start();
    // Leaves one check queued before the stop. It then runs with `observed` true, so the value
    // would turn true if a stopped monitor still accepted answers.
    main.advance(1s);
    observed = true;
    monitor->stop();
    answerBackgroundChecks();
    EXPECT_FALSE(monitor->isBeingObserved.get());
    popupVisibility.popupWillShow(PopupShowing{});
    main.runUntilIdle();
    EXPECT_EQ(main.pendingCount(), 0u);
}

TEST_F(ScreenObservationMonitorTest, WithoutABackgroundCheckEveryTickRunsOnMain) {
    make(false);
    monitor->start();
    // One check at the start and one for each of the three ticks make four.
    main.advance(3s);
    EXPECT_EQ(mainChecks, 4);
    EXPECT_EQ(checkQueue.pendingCount(), 0u);
}

TEST_F(ScreenObservationMonitorTest, AnswersAfterTheMonitorIsGoneDoNothing) {
    make();
    monitor->start();
    main.advance(1s);
    // The monitor goes while a check is still queued and the popup signal lives on. Both must find
    // it gone instead of calling into a destroyed object.
    subscription = {};
    monitor.reset();
    answerBackgroundChecks();
    popupVisibility.popupWillShow(PopupShowing{});
    EXPECT_NO_THROW(main.runUntilIdle());
}

} // namespace
} // namespace velmora
