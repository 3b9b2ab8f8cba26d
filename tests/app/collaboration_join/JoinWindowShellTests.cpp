/*
 * Tests how the join window is hidden at a lock boundary and brought back afterwards, and when it
 * may open at all. Boundary events pass from a hand-operated signal source through the main
 * executor to the guard, which acts on a fake window that counts its calls. The guard remembers
 * whether it hid the window itself, and only that mark lets a clearing event or an activation show
 * it again. The last test covers the decision to open, which depends on a gate and on the kind of
 * manager.
 */
#include "app/collaboration/NoOpCollaborationManager.hpp"
#include "app/shell/JoinPinboardLockBoundary.hpp"
#include "app/shell/JoinPinboardWindowPolicy.hpp"
#include "tests/app/collaboration_join/JoinTestSupport.hpp"
#include "tests/support/ManualLockBoundaries.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace join_window_shell_tests {

// The join window as the guard sees it, with what was typed into it.
class FakeWindow final : public JoinPinboardLockBoundary::Window {
public:
    bool isVisible() const override { return visible; }
    void orderOut() override {
        visible = false;
        ++orderedOut;
    }
    void makeKeyAndOrderFront() override {
        visible = true;
        ++broughtFront;
    }
    bool visible = true;
    int orderedOut = 0;
    int broughtFront = 0;
};

class JoinWindowLockBoundary : public ::testing::Test {
protected:
    ManualClock clock;
    ManualExecutor main{clock};
    testing::ManualLockBoundaries signals;
    FakeWindow window;
    testing::collaboration_manager::LevelledLog log{"Shell"};

    // The guard handles a signal on the main executor and not inside the call, so the queue must
    // run before the window can be checked.
    void send(LockBoundaryEvent event) {
        signals.send(event);
        main.runUntilIdle();
    }
};

TEST_F(JoinWindowLockBoundary, EveryBoundaryHidesAndEveryClearingBringsBack) {
    const std::vector<LockBoundaryEvent> hiding = {
        LockBoundaryEvent::willSleep, LockBoundaryEvent::screensDidSleep, LockBoundaryEvent::sessionDidResignActive,
        LockBoundaryEvent::screenLocked, LockBoundaryEvent::screensaverDidStart};
    const std::vector<LockBoundaryEvent> restoring = {
        LockBoundaryEvent::screensDidWake, LockBoundaryEvent::didWake, LockBoundaryEvent::sessionDidBecomeActive,
        LockBoundaryEvent::screenUnlocked, LockBoundaryEvent::screensaverDidStop};
    JoinPinboardLockBoundary guard(main, &signals, window);
    // Five by five gives 25 pairs: a clearing event need not match the boundary that hid the
    // window. Each round ends with the window visible, which the next one needs as its start.
    for (const auto hide : hiding) {
        for (const auto restore : restoring) {
            // Packs both events into one number for the failure message: values 2 and 7 would read
            // 207.
            SCOPED_TRACE(static_cast<int>(hide) * 100 + static_cast<int>(restore));
            send(hide);
            EXPECT_FALSE(window.visible);
            EXPECT_TRUE(guard.isHiddenBySecurityBoundary());
            send(restore);
            EXPECT_TRUE(window.visible);
            EXPECT_FALSE(guard.isHiddenBySecurityBoundary());
        }
    }
    // One message for each hiding and one for each return, so 25 of both.
    EXPECT_EQ(log.count(LogLevel::info, JoinPinboardLockBoundary::hiddenMessage), hiding.size() * restoring.size());
    EXPECT_EQ(log.count(LogLevel::info, JoinPinboardLockBoundary::restoredMessage), hiding.size() * restoring.size());
}

TEST_F(JoinWindowLockBoundary, SeveralBoundariesLeaveOneMarkAndTheFirstClearingRestores) {
    JoinPinboardLockBoundary guard(main, &signals, window);
    send(LockBoundaryEvent::screenLocked);
    send(LockBoundaryEvent::willSleep);
    // The second boundary finds the window already hidden and does not order it out again.
    EXPECT_EQ(window.orderedOut, 1);
    send(LockBoundaryEvent::didWake);
    send(LockBoundaryEvent::screenUnlocked);
    // didWake alone brought the window back and removed the mark, so neither the unlock nor the
    // activation below brings it to the front a second time.
    EXPECT_EQ(window.broughtFront, 1);
    guard.applicationDidBecomeActive();
    EXPECT_EQ(window.broughtFront, 1);
}

TEST_F(JoinWindowLockBoundary, AWindowHiddenBeforeTheBoundaryStaysHidden) {
    JoinPinboardLockBoundary guard(main, &signals, window);
    window.visible = false;
    send(LockBoundaryEvent::screenLocked);
    // The mark is set only when the boundary finds the window visible. Without it, a window hidden
    // for another reason would pop up at the unlock.
    EXPECT_FALSE(guard.isHiddenBySecurityBoundary());
    send(LockBoundaryEvent::screenUnlocked);
    guard.applicationDidBecomeActive();
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(window.broughtFront, 0);

    // Activation without a boundary does nothing either.
    window.visible = true;
    guard.applicationDidBecomeActive();
    EXPECT_EQ(window.broughtFront, 0);
}

TEST_F(JoinWindowLockBoundary, ActivationRestoresAndAClosedWindowHearsNothing) {
    {
        JoinPinboardLockBoundary guard(main, &signals, window);
        // Called directly, the guard acts at once, without a run of the executor.
        guard.handleSecurityBoundary();
        guard.applicationDidBecomeActive();
        EXPECT_TRUE(window.visible);
        signals.send(LockBoundaryEvent::screenLocked); // delivered after the window closed
    }
    // Destroying the guard ends its observation, and the lock event still queued at that point
    // must do nothing when the executor runs. The single orderOut counted below comes from the
    // direct call.
    EXPECT_EQ(signals.observers(), 0u);
    main.runUntilIdle();
    send(LockBoundaryEvent::screenLocked);
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.orderedOut, 1);
}

TEST_F(JoinWindowLockBoundary, WithoutSessionSignalsOnlyActivationActs) {
    // The signal source may be null; the guard then depends on direct calls alone.
    JoinPinboardLockBoundary guard(main, nullptr, window);
    guard.handleSecurityBoundary();
    EXPECT_FALSE(window.visible);
    guard.applicationDidBecomeActive();
    EXPECT_TRUE(window.visible);
}

class JoinWindowPolicy : public join_test_support::JoinFlowFixture {};

TEST_F(JoinWindowPolicy, OpensOnlyWithTheGateOnAndALiveManager) {
    using Decision = JoinPinboardWindowPolicy::Decision;
    struct Case {
        const char* name;
        bool gate;
        CollaborationManagerProtocol* manager;
        Decision decision;
    };
    // The gate is looked at before the manager, so with the gate off and an inert manager the
    // answer is ignoreGateOff.
    for (const Case& c : std::vector<Case>{
             {"inert manager", true, &NoOpCollaborationManager::shared(), Decision::ignoreNoLiveManager},
             {"gate off, inert manager", false, &NoOpCollaborationManager::shared(), Decision::ignoreGateOff},
             {"gate off, live manager", false, manager.get(), Decision::ignoreGateOff},
             {"live manager", true, manager.get(), Decision::show}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JoinPinboardWindowPolicy::decide(c.gate, *c.manager), c.decision);
    }
    // A live manager comes back as the same object, an inert one as null.
    EXPECT_EQ(JoinPinboardWindowPolicy::liveManager(*manager), manager.get());
    EXPECT_EQ(JoinPinboardWindowPolicy::liveManager(NoOpCollaborationManager::shared()), nullptr);
}

} // namespace join_window_shell_tests
} // namespace velmora
