/*
 * Drives a key recovery controller through fakes to pin when a failed key load is retried and what
 * follows the retry. Lock and wake events, application activation, the popup and the clipboard
 * hook feed the controller, and its work lands on two hand-run executors, so a test decides when
 * it proceeds and can count what is queued. Results are read from counters wired into the
 * controller's callbacks and from the number of key item reads. The usual order is to fail the
 * first load, trigger recovery, drain, then check.
 */
#include "KeyRotationTestSupport.hpp"

#include "app/crypto/keychain/EncryptionKeyRecoveryController.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"

namespace velmora::testing {
namespace {

using Controller = EncryptionKeyRecoveryController;

// Runs the registered handlers synchronously when a test fires an event. The callback in each
// token reaches back through this to end its registration, so the source must outlive the tokens
// it hands out.
class ManualBoundarySource : public LockBoundarySource {
public:
    ObservationToken observe(Handler handler) override {
        auto id = nextId_++;
        handlers_[id] = std::move(handler);
        return ObservationToken([this, id] { handlers_.erase(id); });
    }
    void fire(LockBoundaryEvent event) {
        // Iterates over a copy, because a handler that ends an observation would erase from the
        // map being walked. A handler removed during the loop therefore still receives the current
        // event.
        auto handlers = handlers_;
        for (auto& [id, handler] : handlers) handler(event);
    }
    std::size_t observerCount() const { return handlers_.size(); }

private:
    int nextId_ = 0;
    std::map<int, Handler> handlers_;
};

class FakeClipboardManager : public Controller::ClipboardManagerHooks {
public:
    void setAttemptAutomaticKeyRecoveryBeforeCapture(RecoveryHook newHook) override { hook = std::move(newHook); }
    Task<void> loadClipboardHistory() override {
        ++historyLoads;
        co_return;
    }
    RecoveryHook hook;
    int historyLoads = 0;
};

class RecoveryControllerTest : public KeyRotationTest {
protected:
    RecoveryControllerTest() {
        controller = Controller::create({*manager, clipboard, boundaries, center, main, retryQueue,
                                         [this] { ++categoryReloads; }, [this] { ++statusRefreshes; }, &popupVisibility});
        availability = center.addObserver(Controller::encryptionKeyAvailabilityDidChange,
                                          [this](const Notification&) { ++availabilityPosts; });
        controller->start();
    }

    void failFirstLoad() {
        // The error is lifted after the first load, so a later retry succeeds unless the test sets
        // another one. A failed ASSERT_FALSE leaves this helper but not the calling test.
        items->failWith(errSec::interactionNotAllowed);
        ASSERT_FALSE(manager->prepareActiveKey());
        items->failWith(std::nullopt);
    }
    // Runs the main executor and the retry queue until neither has work.
    void drain() {
        // Work on one executor can queue more on the other, so each pass runs both. The loop ends
        // after a pass in which neither ran anything.
        while (main.runUntilIdle() + retryQueue.runUntilIdle() > 0) {
        }
    }
    void showPopup() { popupVisibility.popupWillShow(PopupShowing{}); }

    ManualBoundarySource boundaries;
    PopupVisibilityRoad popupVisibility;
    NotificationCenter center;
    ManualExecutor main;
    ManualExecutor retryQueue;
    std::shared_ptr<FakeClipboardManager> clipboard = std::make_shared<FakeClipboardManager>();
    int categoryReloads = 0;
    int statusRefreshes = 0;
    int availabilityPosts = 0;
    ObservationToken availability;
    std::shared_ptr<Controller> controller;
};

TEST_F(RecoveryControllerTest, WithTheKeyPresentThePopupRetriesNothing) {
    ASSERT_TRUE(manager->prepareActiveKey());
    const int calls = items->copyCalls;
    showPopup();
    drain();
    auto answer = spawn(main, controller->recoverOnUserActionIfEligible());
    drain();
    EXPECT_TRUE(answer.result());
    EXPECT_EQ(items->copyCalls, calls);
    EXPECT_EQ(availabilityPosts, 0);
    EXPECT_EQ(statusRefreshes, 0);
}

TEST_F(RecoveryControllerTest, ASuccessfulRetryReloadsEverythingOnce) {
    failFirstLoad();
    showPopup();
    drain();
    EXPECT_FALSE(manager->isActiveKeyUnavailable());
    EXPECT_EQ(categoryReloads, 1);
    EXPECT_EQ(clipboard->historyLoads, 1);
    EXPECT_EQ(statusRefreshes, 1);
    EXPECT_EQ(availabilityPosts, 1);
}

// Both kinds of failure leave the data unloaded, yet each brings one status refresh and one
// announcement: the totals go from 0 to 1 for the call refused while locked, then to 2 over the
// wake event and the failing call together.
TEST_F(RecoveryControllerTest, ARefusedOrFailedRetryOnlyRefreshesAndAnnounces) {
    failFirstLoad();
    boundaries.fire(LockBoundaryEvent::screenLocked);
    drain();
    auto refused = spawn(main, controller->recoverOnUserActionIfEligible()); // known locked
    drain();
    EXPECT_FALSE(refused.result());
    EXPECT_EQ(statusRefreshes, 1);
    EXPECT_EQ(availabilityPosts, 1);

    items->failWith(errSec::notAvailable);
    boundaries.fire(LockBoundaryEvent::screensDidWake);
    drain();
    auto failed = spawn(main, controller->recoverOnUserActionIfEligible());
    drain();
    EXPECT_FALSE(failed.result());
    EXPECT_EQ(statusRefreshes, 2);
    EXPECT_EQ(availabilityPosts, 2);
    EXPECT_EQ(categoryReloads, 0);
    EXPECT_EQ(clipboard->historyLoads, 0);
}

TEST_F(RecoveryControllerTest, ACaptureAndAPopupDuringOneRecoveryShareOneRetry) {
    failFirstLoad();
    ASSERT_TRUE(clipboard->hook);
    auto beforeCapture = spawn(main, clipboard->hook());
    showPopup();
    auto direct = spawn(main, controller->recoverOnUserActionIfEligible());
    // Runs main alone. A full drain would also run the queued retry, and the count below would be
    // 0 instead of 1.
    main.runUntilIdle();
    EXPECT_EQ(retryQueue.pendingCount(), 1u); // one retry in flight
    drain();
    EXPECT_TRUE(beforeCapture.result());
    EXPECT_TRUE(direct.result());
    EXPECT_EQ(categoryReloads, 1);
    EXPECT_EQ(availabilityPosts, 1);
}

TEST_F(RecoveryControllerTest, EveryLockEventHoldsRetriesBackAndEveryUnlockEventGrantsOne) {
    failFirstLoad();
    items->failWith(errSec::notAvailable); // retries that run fail, so every cycle can be watched
    EXPECT_FALSE(manager->retryActiveKeyAfterUnlockIfNeeded()); // spends the budget of the first load

    // The two lists are paired by index and must keep the same length, 7, because the loop is
    // bounded by this one. Pairs need not be opposites: entry 0 locks with willSleep and unlocks
    // with screensDidWake. Two lock events are repeated so that application activation and the
    // popup also have one before them.
    const LockBoundaryEvent locks[] = {LockBoundaryEvent::willSleep,           LockBoundaryEvent::screensDidSleep,
                                       LockBoundaryEvent::sessionDidResignActive, LockBoundaryEvent::screenLocked,
                                       LockBoundaryEvent::screensaverDidStart, LockBoundaryEvent::screenLocked,
                                       LockBoundaryEvent::willSleep};
    const std::function<void()> unlocks[] = {
        [&] { boundaries.fire(LockBoundaryEvent::screensDidWake); },
        [&] { boundaries.fire(LockBoundaryEvent::didWake); },
        [&] { boundaries.fire(LockBoundaryEvent::sessionDidBecomeActive); },
        [&] { boundaries.fire(LockBoundaryEvent::screenUnlocked); },
        [&] { boundaries.fire(LockBoundaryEvent::screensaverDidStop); },
        [&] { center.post(Controller::applicationDidBecomeActive); },
        [&] { showPopup(); },
    };
    for (std::size_t i = 0; i < std::size(locks); ++i) {
        boundaries.fire(locks[i]);
        drain();
        const int calls = items->copyCalls;
        EXPECT_FALSE(manager->retryActiveKeyAfterUnlockIfNeeded()) << i;
        EXPECT_EQ(items->copyCalls, calls) << "lock event " << i << " did not hold the retry back";
        unlocks[i]();
        drain();
        // The grant may be used by this call or already during the drain, as the popup can start a
        // recovery itself. Comparing with the count taken before the unlock covers both cases.
        EXPECT_FALSE(manager->retryActiveKeyAfterUnlockIfNeeded()) << i;
        EXPECT_GT(items->copyCalls, calls) << "unlock event " << i << " granted no retry";
    }
}

TEST_F(RecoveryControllerTest, StartTwiceObservesOnceAndStopRemovesEverything) {
    controller->start();
    EXPECT_EQ(boundaries.observerCount(), 1u);
    showPopup();
    // A second subscription would queue a second task for the same popup. The drain that follows
    // empties the queue, so the zero checked after stop counts new work alone.
    EXPECT_EQ(main.pendingCount(), 1u);
    drain();

    controller->stop();
    EXPECT_EQ(boundaries.observerCount(), 0u);
    showPopup();
    center.post(Controller::applicationDidBecomeActive);
    boundaries.fire(LockBoundaryEvent::screenLocked);
    EXPECT_EQ(main.pendingCount(), 0u);
}

TEST_F(RecoveryControllerTest, TheClipManagerGoneBeforeRecoverySkipsOnlyTheHistory) {
    failFirstLoad();
    clipboard.reset();
    showPopup();
    drain();
    EXPECT_FALSE(manager->isActiveKeyUnavailable());
    EXPECT_EQ(categoryReloads, 1);
    EXPECT_EQ(statusRefreshes, 1);
    EXPECT_EQ(availabilityPosts, 1);
}

TEST_F(RecoveryControllerTest, AGoneControllerIgnoresEventsAndItsHookAnswersFalse) {
    failFirstLoad();
    // Copied so that it can still be called whatever becomes of the stored hook once the
    // controller is gone. The key stays unavailable at the end although its error was lifted,
    // which shows that no retry ran.
    auto hook = clipboard->hook;
    controller.reset();
    showPopup();
    boundaries.fire(LockBoundaryEvent::screenLocked);
    EXPECT_EQ(main.pendingCount(), 0u);
    auto answer = spawn(main, hook());
    drain();
    EXPECT_FALSE(answer.result());
    EXPECT_TRUE(manager->isActiveKeyUnavailable());
}

} // namespace
} // namespace velmora::testing
