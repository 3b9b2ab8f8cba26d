#include "OrchestrationHarness.hpp"

#include "app/history/HistoryComponents.hpp"
#include "app/history/HistoryChangeRoad.hpp"
#include "app/sync/OriginDeviceNameCache.hpp"
#include "app/sync/SyncCoordinator.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "support/LogCapture.hpp"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::failingWith;
using testing::LogCapture;
using testing::OrchestrationHarness;
using testing::returning;
using namespace std::chrono_literals;

class FakeReachability final : public NetworkReachability {
public:
    ObservationToken watch(Handler handler) override {
        handler_ = std::move(handler);
        ++watches;
        return ObservationToken([this] { handler_ = nullptr; });
    }
    void report(bool satisfied) {
        if (handler_) handler_(satisfied);
    }
    bool isWatched() const { return static_cast<bool>(handler_); }
    int watches{};

private:
    Handler handler_{};
};

class FakeWakeSource final : public SystemWakeSource {
public:
    ObservationToken observeWake(Handler handler) override {
        handler_ = std::move(handler);
        return ObservationToken([this] { handler_ = nullptr; });
    }
    void wake() {
        if (handler_) handler_();
    }

private:
    Handler handler_{};
};

// Remote changes the test tells, as a paired computer's pushes would.
class FakeRemoteChanges final : public SyncRemoteChangeSource {
public:
    ObservationToken observeRemoteChanges(Handler handler) override {
        handler_ = std::move(handler);
        return ObservationToken([this] { handler_ = nullptr; });
    }
    void tell() {
        if (handler_) handler_();
    }
    bool isWatched() const { return static_cast<bool>(handler_); }

private:
    Handler handler_{};
};

SyncOutcome movedOutcome() {
    SyncOutcome outcome;
    outcome.pulled = 1;
    return outcome;
}

// A coordinator over the harness's orchestrator, on the same manual executor.
struct CoordinatorHarness : OrchestrationHarness {
    NotificationCenter center{};
    HistoryChangeRoad historyChanges{};
    PopupVisibilityRoad popupVisibility{};
    FakeReachability reachability{};
    FakeWakeSource wake{};
    std::shared_ptr<FakeRemoteChanges> remote = std::make_shared<FakeRemoteChanges>();
    std::vector<std::string> cadence{};
    std::unique_ptr<SyncCoordinator> coordinator{};

    SyncCoordinator& start(SyncDriverMode mode = SyncDriverMode::eventDriven) {
        if (!orchestrator) build();
        SyncCoordinator::Dependencies deps(orchestrator, executor, clock, center, historyChanges);
        deps.mode = mode;
        deps.reachability = &reachability;
        deps.wakeSource = mode == SyncDriverMode::eventDriven ? &wake : nullptr;
        deps.remoteChanges = remote;
        deps.onCadenceLog = [this](const std::string& line) { cadence.push_back(line); };
        deps.popupVisibility = &popupVisibility;
        coordinator = std::make_unique<SyncCoordinator>(std::move(deps));
        coordinator->start();
        executor.runUntilIdle();
        return *coordinator;
    }

    void changeClipboard(HistoryChangeReason reason = HistoryChangeReason::unstated) {
        historyChanges.historyDidChange({reason});
        executor.runUntilIdle();
    }
    void post(const char* name, nlohmann::json info = nlohmann::json::object()) {
        center.post(name, std::move(info));
        executor.runUntilIdle();
    }
    void showPopup(PopupShowing showing = {}) {
        popupVisibility.popupWillShow(showing);
        executor.runUntilIdle();
    }
    void advance(std::chrono::nanoseconds by) { executor.advance(by); }
};

TEST(SyncCoordinatorTest, ObservesTheNamesTheAppPosts) {
    EXPECT_STREQ(SyncCoordinator::vaultDidUnlock, OriginDeviceNameCache::vaultDidUnlock);
    EXPECT_STREQ(SyncCoordinator::vaultDidLock, AccountSessionManager::vaultDidLock);
}

TEST(SyncCoordinatorTest, ABurstOfChangesRunsOnePassTwoSecondsAfterTheFirst) {
    CoordinatorHarness h;
    h.start();
    for (int i = 0; i < 10; ++i) {
        h.changeClipboard();
        h.advance(100ms);
    }
    h.advance(999ms);
    EXPECT_EQ(h.script->runs(), 0);
    h.advance(1ms);
    EXPECT_THAT(h.script->startedAt, ElementsAre(2.0));
    h.advance(59s);
    EXPECT_EQ(h.script->runs(), 1) << "the next pass is the cadence's, a minute after the idle one";
}

TEST(SyncCoordinatorTest, HousekeepingChangesAreIgnored) {
    for (const HistoryChangeReason reason : {HistoryChangeReason::peerSync, HistoryChangeReason::retentionPurge}) {
        SCOPED_TRACE(historyChangeReasonName(reason));
        CoordinatorHarness h;
        h.start();
        h.changeClipboard(reason);
        h.advance(60s);
        EXPECT_EQ(h.script->runs(), 0);
        EXPECT_EQ(h.coordinator->lastCadenceResetReason(), std::nullopt);
        EXPECT_THAT(h.cadence, IsEmpty());
    }
}

TEST(SyncCoordinatorTest, ChangesNameTheirReasonInTheCadenceLine) {
    CoordinatorHarness h;
    h.start();
    h.changeClipboard();
    h.changeClipboard(HistoryChangeReason::edit);
    EXPECT_THAT(h.cadence, ElementsAre("sync cadence reset to 30s \u2014 reason=clipboardDidChange(userCopy)",
                                       "sync cadence reset to 30s \u2014 reason=clipboardDidChange(edit)"));
}

// Deleting clips frees space: a quota halt is lifted before the pass.
TEST(SyncCoordinatorTest, DeletingClipsResumesAQuotaHalt) {
    for (const HistoryChangeReason reason :
         {HistoryChangeReason::userDelete, HistoryChangeReason::syncExclusionToggle, HistoryChangeReason::unstated}) {
        SCOPED_TRACE(historyChangeReasonName(reason));
        CoordinatorHarness h;
        h.script->steps = {failingWith(SyncTransportError::accountStorageQuotaExceeded(1'073'741'824))};
        h.start();
        h.coordinator->noteLaunchReady();
        h.executor.runUntilIdle();
        ASSERT_TRUE(h.orchestrator->scheduler().haltedUntilResumed());
        h.changeClipboard(reason);
        h.advance(2s);
        const bool frees = reason != HistoryChangeReason::unstated;
        EXPECT_EQ(h.script->runs(), frees ? 2 : 1);
    }
}

TEST(SyncCoordinatorTest, ThePopupTriggersAPassAtMostOncePerMinute) {
    CoordinatorHarness h;
    h.start();
    const auto popupPasses = [&h] {
        return std::count(h.cadence.begin(), h.cadence.end(), "sync cadence reset to 30s \u2014 reason=popupOpened");
    };
    h.showPopup();
    h.advance(59s);
    h.showPopup();
    h.showPopup(PopupShowing{.alreadyVisible = true});
    EXPECT_EQ(h.script->runs(), 1);
    EXPECT_EQ(popupPasses(), 1);
    h.advance(1s);
    h.showPopup(PopupShowing{.alreadyVisible = true});
    EXPECT_EQ(popupPasses(), 1) << "an already visible popup never triggers";
    h.showPopup();
    EXPECT_EQ(popupPasses(), 2);
}

TEST(SyncCoordinatorTest, WakeAndUnlockRunAPassAtOnce) {
    CoordinatorHarness h;
    h.start();
    h.wake.wake();
    h.executor.runUntilIdle();
    h.advance(1s);
    h.post(SyncCoordinator::vaultDidUnlock);
    EXPECT_THAT(h.script->startedAt, ElementsAre(0.0, 1.0));
    EXPECT_THAT(h.cadence, ElementsAre("sync cadence reset to 30s \u2014 reason=systemWake",
                                       "sync schedule widened to 60s \u2014 idleStreak=1",
                                       "sync cadence reset to 30s \u2014 reason=vaultUnlocked",
                                       "sync schedule widened to 60s \u2014 idleStreak=1"));
}

// No push channel tells an idle computer of the other computers' changes: it
// pulls on the cadence, which widens while passes move nothing and comes back to
// 30 s when one moves data.
TEST(SyncCoordinatorTest, AnIdleComputerPullsOnTheWideningCadence) {
    CoordinatorHarness h;
    for (int i = 0; i < 5; ++i) h.script->steps.push_back(returning(SyncOutcome{}));
    h.script->steps.push_back(returning(movedOutcome()));
    h.start();
    h.coordinator->noteLaunchReady();
    h.executor.runUntilIdle();
    h.advance(std::chrono::seconds(60 + 120 + 240 + 300 + 300 + 30 + 60));
    EXPECT_THAT(h.script->startedAt, ElementsAre(0, 60, 180, 420, 720, 1020, 1050, 1110));
}

// Well into a long idle stretch (five minutes between pulls), waking from sleep
// or the network coming back pulls at once, and the pulls narrow again.
TEST(SyncCoordinatorTest, WakingAndTheNetworksReturnPullAtOnceAndNarrowTheCadence) {
    for (const bool byWake : {true, false}) {
        SCOPED_TRACE(byWake ? "wake" : "network");
        CoordinatorHarness h;
        h.start();
        h.coordinator->noteLaunchReady();
        h.executor.runUntilIdle();
        h.advance(std::chrono::seconds(60 + 120 + 240 + 100));
        ASSERT_THAT(h.script->startedAt, ElementsAre(0, 60, 180, 420));
        if (byWake) {
            h.wake.wake();
        } else {
            h.reachability.report(false);
            h.reachability.report(true);
        }
        h.executor.runUntilIdle();
        h.advance(59s);
        EXPECT_THAT(h.script->startedAt, ElementsAre(0, 60, 180, 420, 520));
        h.advance(1s);
        EXPECT_THAT(h.script->startedAt, ElementsAre(0, 60, 180, 420, 520, 580));
    }
}

// A pass that a state no timer changes turned away arms nothing, neither a retry
// nor a pull, until a trigger comes; then the pulls resume.
TEST(SyncCoordinatorTest, APassThatCannotRunSchedulesNothingUntilItsStateChanges) {
    enum class Block { signedOut, locked, switchedOff, forbidden };
    const std::vector<std::pair<Block, std::string>> cases = {
        {Block::signedOut, "skipped(notSignedIn)"},
        {Block::locked, "skipped(locked)"},
        {Block::switchedOff, "skipped(disabled)"},
        {Block::forbidden, "skipped(disabled)"},
    };
    for (const auto& [block, skipped] : cases) {
        SCOPED_TRACE(skipped);
        CoordinatorHarness h;
        auto blocked = std::make_shared<bool>(true);
        const bool keyless = block == Block::signedOut || block == Block::locked;
        h.preconditions.vaultKey = [blocked, keyless]() -> Task<std::optional<SymmetricKey>> {
            if (keyless && *blocked) co_return std::nullopt;
            co_return SymmetricKey::random();
        };
        h.preconditions.isSignedIn = [signedIn = block == Block::locked]() -> Task<bool> { co_return signedIn; };
        if (block == Block::switchedOff) h.preconditions.isEnabled = [blocked] { return !*blocked; };
        if (block == Block::forbidden) {
            h.preconditions.isCloudSyncAllowed = [blocked]() -> Task<bool> { co_return !*blocked; };
        }
        h.start();
        h.coordinator->noteLaunchReady();
        h.executor.runUntilIdle();
        h.advance(std::chrono::hours(1));
        EXPECT_EQ(h.eventTexts(), std::vector<std::string>{skipped});

        *blocked = false;
        h.post(SyncCoordinator::vaultDidUnlock);
        EXPECT_EQ(h.script->runs(), 1);
        h.advance(60s);
        EXPECT_EQ(h.script->runs(), 2) << "the pulls resume";
    }
}

// The service ended the session while a failed pass was backing off: the pass at
// the end of the back-off finds no key, and it is the last until a sign-in.
TEST(SyncCoordinatorTest, SignedOutDuringABackOffLeavesNoStreamOfSkippedPasses) {
    CoordinatorHarness h;
    auto signedIn = std::make_shared<bool>(true);
    h.preconditions.vaultKey = [signedIn]() -> Task<std::optional<SymmetricKey>> {
        if (!*signedIn) co_return std::nullopt;
        co_return SymmetricKey::random();
    };
    h.script->steps = {failingWith(SyncTransportError::unreachable("", 5.0))};
    h.start();
    h.coordinator->noteLaunchReady();
    h.executor.runUntilIdle();
    *signedIn = false;
    LogCapture log("AccountSync");
    h.advance(10min);
    EXPECT_EQ(h.eventTexts(),
              (std::vector<std::string>{"syncing",
                                        "failed(" + std::string(SyncTransportError::unreachable("", 5.0).what()) + " Velmora will try again.)",
                                        "skipped(notSignedIn)"}));
    const auto lines = log.lines();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "sync passes wait for a sign-in, an unlock or the network's return"), 1);
}

// Locking or signing out tells the status at once, by a pass that is turned
// away, and ends the pulls.
TEST(SyncCoordinatorTest, LockingShowsAtOnceAndEndsThePulls) {
    CoordinatorHarness h;
    auto signedIn = std::make_shared<bool>(true);
    h.preconditions.vaultKey = [signedIn]() -> Task<std::optional<SymmetricKey>> {
        if (!*signedIn) co_return std::nullopt;
        co_return SymmetricKey::random();
    };
    h.start();
    h.coordinator->noteLaunchReady();
    h.executor.runUntilIdle();
    h.advance(10s);
    *signedIn = false;
    h.post(SyncCoordinator::vaultDidLock);
    EXPECT_EQ(h.eventTexts(), (std::vector<std::string>{"syncing", "succeeded", "skipped(notSignedIn)"}));
    h.advance(std::chrono::hours(1));
    EXPECT_EQ(h.eventTexts().size(), 3u);
    EXPECT_EQ(h.script->runs(), 1);
}

SyncOutcome backlogOutcome(int pushed, int leftToPush, int leftToPull = 0) {
    SyncOutcome outcome;
    outcome.pushed = pushed;
    outcome.leftToPush = leftToPush;
    outcome.leftToPull = leftToPull;
    return outcome;
}

// A pass that left a backlog and moved something is followed at once, without a
// timer (the clock does not move), until the backlog is gone; then the cadence
// takes over: 30 s after the last pass that moved data, widening while idle (in
// periodic mode the last pass took a copy in, so one more follows at once to pass
// it on, and the cadence counts from that idle one). A backlog that nothing moves
// waits for the cadence, so no pass loops on it.
TEST(SyncCoordinatorTest, ABacklogGoesOnAtOnceUntilItIsGoneThenTheCadenceReturns) {
    struct Case {
        const char* name;
        SyncDriverMode mode;
        std::vector<SyncOutcome> outcomes;
        std::vector<double> startedAt;
    };
    const std::vector<SyncOutcome> draining{backlogOutcome(3, 4), backlogOutcome(3, 1, 2), backlogOutcome(1, 0, 2),
                                            movedOutcome()};
    const std::vector<Case> cases{
        {"periodic", SyncDriverMode::periodic, draining, {30, 30, 30, 30, 30, 90}},
        {"event-driven", SyncDriverMode::eventDriven, draining, {0, 0, 0, 0, 30, 90}},
        {"periodic, nothing moved", SyncDriverMode::periodic, {backlogOutcome(0, 5)}, {30, 90}},
        {"event-driven, nothing moved", SyncDriverMode::eventDriven, {backlogOutcome(0, 5)}, {0, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        for (const auto& outcome : c.outcomes) h.script->steps.push_back(returning(outcome));
        LogCapture log("AccountSync");
        h.start(c.mode);
        if (c.mode == SyncDriverMode::eventDriven) h.coordinator->noteLaunchReady();
        h.executor.runUntilIdle();
        h.advance(std::chrono::seconds(static_cast<long>(c.startedAt.back())));
        EXPECT_EQ(h.script->startedAt, c.startedAt);
        const auto lines = log.lines();
        const bool drains = c.outcomes.size() > 1;
        EXPECT_EQ(
            std::count(lines.begin(), lines.end(), "sync pass goes on at once \u2014 4 left to send, 0 left to fetch"),
            drains ? 1 : 0);
    }
}

// A remote change asks for a pass after a quarter of a second, not the two seconds
// a copy here waits (a burst of them, one pass); one that comes while a pass runs
// (it may have come after the pass took its page) runs a follow-up right after it,
// in either mode. A stopped coordinator no longer listens.
TEST(SyncCoordinatorTest, ARemoteChangeAsksForAPassAndOneDuringAPassRunsAFollowUp) {
    for (const auto mode : {SyncDriverMode::periodic, SyncDriverMode::eventDriven}) {
        SCOPED_TRACE(mode == SyncDriverMode::periodic ? "periodic" : "event-driven");
        CoordinatorHarness h;
        h.script->duration = 1s;
        h.start(mode);
        ASSERT_TRUE(h.remote->isWatched());
        h.remote->tell();
        h.executor.runUntilIdle();
        h.advance(100ms);
        h.remote->tell();
        h.executor.runUntilIdle();
        h.advance(149ms);
        EXPECT_EQ(h.script->runs(), 0);
        h.advance(251ms);
        ASSERT_TRUE(h.coordinator->isPassInFlight());
        h.remote->tell();
        h.executor.runUntilIdle();
        h.advance(1500ms);
        EXPECT_THAT(h.script->startedAt, ElementsAre(0.25, 1.25));
        EXPECT_EQ(h.coordinator->lastCadenceResetReason(), "remoteChanged");

        h.coordinator->stop();
        EXPECT_FALSE(h.remote->isWatched());
        h.advance(1h);
        EXPECT_EQ(h.script->runs(), 2);
    }
}

// A remote change right after a copy here (a launch records what the clipboard holds, and the
// paired computer connects a moment later) does not wait out the copy's debounce; a copy after a
// remote change waits no longer than the remote change's pass either. Either way, one pass.
TEST(SyncCoordinatorTest, ARemoteChangeDoesNotWaitBehindTheDebounceOfACopy) {
    for (const auto mode : {SyncDriverMode::periodic, SyncDriverMode::eventDriven}) {
        SCOPED_TRACE(mode == SyncDriverMode::periodic ? "periodic" : "event-driven");
        CoordinatorHarness h;
        h.start(mode);
        h.changeClipboard();
        h.advance(100ms);
        h.remote->tell();
        h.executor.runUntilIdle();
        h.advance(250ms);
        EXPECT_THAT(h.script->startedAt, ElementsAre(0.35));
        h.advance(2s);
        EXPECT_EQ(h.script->runs(), 1) << "the copy's request was served by the same pass";

        h.remote->tell();
        h.executor.runUntilIdle();
        h.changeClipboard();
        h.advance(250ms);
        EXPECT_EQ(h.script->runs(), 2);
        h.advance(3s);
        EXPECT_EQ(h.script->runs(), 2);
    }
}

// A pass that reached nobody backs off; the remote showing itself (a peer pushed or
// came within reach) ends that back-off, so its pass runs at once. A halt stays.
TEST(SyncCoordinatorTest, ARemoteChangeEndsABackOffButNotAHalt) {
    struct Case {
        const char* name;
        SyncTransportError failure;
        std::vector<double> startedAt;
    };
    const std::vector<Case> cases{
        {"backing off", SyncTransportError::unreachable("no peer"), {30, 31.25}},
        {"halted", SyncTransportError::notConfigured(), {30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.jitter = SyncScheduler::noJitter;
        h.script->steps = {failingWith(c.failure)};
        h.start(SyncDriverMode::periodic);
        h.advance(31s);
        h.remote->tell();
        h.executor.runUntilIdle();
        h.advance(2s);
        EXPECT_EQ(h.script->startedAt, c.startedAt);
    }
}

// Triggers during a pass in event-driven mode leave one follow-up, forced
// when any of them was; the forced one runs past a halt.
TEST(SyncCoordinatorTest, TriggersDuringAPassLeaveOneFollowUp) {
    for (const bool anyForced : {false, true}) {
        SCOPED_TRACE(anyForced);
        CoordinatorHarness h;
        h.script->duration = 10s;
        h.script->steps = {failingWith(SyncTransportError::notConfigured())};
        h.start();
        h.coordinator->noteLaunchReady();
        h.executor.runUntilIdle();
        h.advance(1s);
        ASSERT_TRUE(h.coordinator->isPassInFlight());
        h.post(SyncCoordinator::vaultDidUnlock);
        h.showPopup();
        std::optional<JoinHandle<void>> waiting;
        if (anyForced) waiting = spawn(h.executor, h.coordinator->syncNowAndWait());
        h.executor.runUntilIdle();
        h.advance(9s);
        h.advance(10s);
        // Short of the pull 30 s after a forced pass.
        h.advance(29s);
        // The first pass halted; an unforced follow-up is skipped, a forced one runs.
        EXPECT_EQ(h.script->runs(), anyForced ? 2 : 1);
        EXPECT_EQ(h.eventTexts().size(), anyForced ? 4u : 3u);
        if (waiting) {
            EXPECT_TRUE(waiting->isDone()) << "the forced caller waited for the follow-up";
        }
    }
}

TEST(SyncCoordinatorTest, SyncNowAndWaitWaitsForTheFollowUp) {
    CoordinatorHarness h;
    h.script->duration = 10s;
    h.start();
    auto waiting = spawn(h.executor, h.coordinator->syncNowAndWait());
    h.executor.runUntilIdle();
    h.advance(5s);
    h.post(SyncCoordinator::vaultDidUnlock);
    h.advance(5s);
    EXPECT_FALSE(waiting.isDone()) << "the follow-up is still running";
    EXPECT_EQ(h.script->runs(), 2);
    h.advance(10s);
    EXPECT_TRUE(waiting.isDone());
}

TEST(SyncCoordinatorTest, PeriodicModeDropsTriggersDuringAPass) {
    CoordinatorHarness h;
    h.script->duration = 10s;
    h.start(SyncDriverMode::periodic);
    h.advance(31s);
    ASSERT_EQ(h.script->runs(), 1);
    h.changeClipboard();
    h.advance(2s);
    EXPECT_EQ(h.script->runs(), 1);
    h.advance(7s);
    EXPECT_FALSE(h.coordinator->isPassInFlight());
    h.advance(59s);
    EXPECT_EQ(h.script->runs(), 1) << "nothing queued behind the pass; the next poll is 60 s after it";
    h.advance(1s);
    EXPECT_EQ(h.script->runs(), 2);
}

TEST(SyncCoordinatorTest, IdlePollsWidenToFiveMinutesAndDataMovedResets) {
    CoordinatorHarness h;
    for (int i = 0; i < 6; ++i) h.script->steps.push_back(returning(SyncOutcome{}));
    SyncOutcome pushedOne;
    pushedOne.pushed = 1;
    h.script->steps.push_back(returning(pushedOne));
    h.start(SyncDriverMode::periodic);
    h.advance(std::chrono::seconds(30 + 60 + 120 + 240 + 300 + 300 + 300 + 30));
    EXPECT_THAT(h.script->startedAt, ElementsAre(30, 90, 210, 450, 750, 1050, 1350, 1380));
    EXPECT_THAT(h.cadence, ElementsAre("sync schedule widened to 60s \u2014 idleStreak=1",
                                       "sync schedule widened to 120s \u2014 idleStreak=2",
                                       "sync schedule widened to 240s \u2014 idleStreak=3",
                                       "sync schedule widened to 300s \u2014 idleStreak=4",
                                       "sync cadence reset to 30s \u2014 reason=dataMoved(pulled=0,pushed=1,deleted=0)",
                                       "sync schedule widened to 60s \u2014 idleStreak=1"));
}

TEST(SyncCoordinatorTest, TheIdleStreakStopsAtSixteen) {
    CoordinatorHarness h;
    h.start(SyncDriverMode::periodic);
    h.advance(std::chrono::hours(3));
    EXPECT_GT(h.script->runs(), 20);
    EXPECT_EQ(h.coordinator->idleStreak(), 16);
    EXPECT_EQ(h.coordinator->currentInterval(), 300.0);
}

TEST(SyncCoordinatorTest, SkippedPollsStayAtThirtySeconds) {
    CoordinatorHarness h;
    h.preconditions.isEnabled = [] { return false; };
    h.start(SyncDriverMode::periodic);
    h.advance(120s);
    EXPECT_EQ(h.eventTexts(), std::vector<std::string>(4, "skipped(disabled)"));
    EXPECT_EQ(h.coordinator->idleStreak(), 0);
}

TEST(SyncCoordinatorTest, ABackOffArmsOneRetryTimer) {
    CoordinatorHarness h;
    h.script->steps = {failingWith(SyncTransportError::unreachable("", 37.0))};
    h.start();
    h.coordinator->noteLaunchReady();
    h.executor.runUntilIdle();
    h.advance(36s);
    EXPECT_EQ(h.script->runs(), 1);
    h.advance(1s);
    EXPECT_THAT(h.script->startedAt, ElementsAre(0.0, 37.0));
    h.advance(59s);
    EXPECT_EQ(h.script->runs(), 2);
    h.advance(1s);
    EXPECT_THAT(h.script->startedAt, ElementsAre(0.0, 37.0, 97.0)) << "then the cadence's pull";
}

// An item that falls due while a pass runs gets the shortest timer; one that was
// already due when the pass began had that pass as its chance, and never brings a
// pass every 50 ms (its clip may be gone, so no pass would ever clear it).
TEST(SyncCoordinatorTest, ARetryDateThatPassedDuringThePassGivesTheShortestTimer) {
    CoordinatorHarness h;
    h.script->duration = 30s;
    h.build();
    // Recorded now with a 60 s back-off, 40 s on: due in 20 s, while the pass runs.
    h.clock.advance(40s);
    h.ledger->recordOutboundFailure("clip", 1, SyncItemIssue::Reason::pushFailed("x"), h.startDate);
    h.start();
    h.coordinator->noteLaunchReady();
    h.advance(30s);
    ASSERT_EQ(h.script->runs(), 1);
    h.advance(49ms);
    EXPECT_EQ(h.script->runs(), 1);
    h.advance(1ms);
    EXPECT_EQ(h.script->runs(), 2);
    h.advance(30s + 119s);
    EXPECT_EQ(h.script->runs(), 2) << "the item was due when the second pass began: no stream of passes";
    h.advance(1s);
    EXPECT_EQ(h.script->runs(), 3) << "the cadence's pull, two minutes after two idle passes";
}

TEST(SyncCoordinatorTest, ARetryDateDueBeforeThePassBeganArmsNoTimer) {
    CoordinatorHarness h;
    h.build();
    h.clock.advance(10min);
    h.ledger->recordOutboundFailure("clip", 1, SyncItemIssue::Reason::pushFailed("x"), h.startDate);
    h.start();
    h.coordinator->noteLaunchReady();
    h.executor.runUntilIdle();
    h.advance(59s);
    EXPECT_EQ(h.script->runs(), 1);
    h.advance(1s);
    EXPECT_EQ(h.script->runs(), 2) << "the cadence's pull, not the stale retry";
}

// A halted orchestrator with items waiting for their retry arms no timer: no
// stream of passes that are skipped at once.
TEST(SyncCoordinatorTest, AHaltArmsNoRetryTimerForWaitingItems) {
    CoordinatorHarness h;
    h.script->steps = {failingWith(SyncTransportError::notConfigured())};
    h.build();
    h.clock.advance(10min);
    h.ledger->recordOutboundFailure("clip", 1, SyncItemIssue::Reason::pushFailed("x"), h.startDate);
    h.start();
    h.coordinator->noteLaunchReady();
    h.executor.runUntilIdle();
    h.advance(10min);
    EXPECT_EQ(h.eventTexts().size(), 2u) << "syncing, failed; nothing after";
}

TEST(SyncCoordinatorTest, UnfetchedBodiesGetOneMorePass) {
    CoordinatorHarness h;
    SyncOutcome unhydrated;
    unhydrated.unhydratedIDs = {"clip"};
    h.script->steps = {returning(unhydrated), returning(unhydrated), returning(unhydrated)};
    h.start();
    h.coordinator->noteLaunchReady();
    h.executor.runUntilIdle();
    h.advance(10min);
    // Each pass that leaves bodies unfetched gets one more 2 s later, never a
    // third in a row; between them come the cadence's pulls (widening while idle).
    EXPECT_THAT(h.script->startedAt, ElementsAre(0.0, 2.0, 122.0, 124.0, 424.0));
}

TEST(SyncCoordinatorTest, TheNetworksReturnResumesAHaltAndSyncs) {
    CoordinatorHarness h;
    h.script->steps = {failingWith(SyncTransportError::notConfigured())};
    h.start();
    ASSERT_TRUE(h.reachability.isWatched());
    h.reachability.report(true);
    h.executor.runUntilIdle();
    EXPECT_EQ(h.script->runs(), 0) << "the first working network is no return";

    h.coordinator->noteLaunchReady();
    h.executor.runUntilIdle();
    ASSERT_TRUE(h.orchestrator->scheduler().haltedUntilResumed());
    LogCapture log("AccountSync");
    h.reachability.report(false);
    h.reachability.report(true);
    h.reachability.report(true);
    h.executor.runUntilIdle();
    EXPECT_EQ(h.script->runs(), 2);
    EXPECT_THAT(log.lines(), ::testing::Contains("network restored \u2014 clearing backoff and syncing"));
}

TEST(SyncCoordinatorTest, StoppingDuringAPassDropsItsResult) {
    CoordinatorHarness h;
    h.script->duration = 10s;
    h.script->steps = {failingWith(SyncTransportError::unreachable("", 5.0))};
    h.start();
    h.coordinator->noteLaunchReady();
    h.executor.runUntilIdle();
    h.advance(5s);
    h.coordinator->stop();
    EXPECT_FALSE(h.coordinator->isPassInFlight());
    EXPECT_FALSE(h.reachability.isWatched());
    h.advance(10min);
    EXPECT_EQ(h.script->runs(), 1) << "no retry timer was armed";
    EXPECT_EQ(h.coordinator->lastCadenceResetReason(), "launchReady") << "the result was not looked at";
    h.changeClipboard();
    h.advance(1min);
    EXPECT_EQ(h.script->runs(), 1) << "nothing is observed after stop";
}

TEST(SyncCoordinatorTest, AMissingWatchIsSaidOnce) {
    OrchestrationHarness h;
    h.build();
    NotificationCenter center;
    HistoryChangeRoad historyChanges;
    LogCapture log("AccountSync");
    SyncCoordinator coordinator(SyncCoordinator::Dependencies(h.orchestrator, h.executor, h.clock, center, historyChanges));
    coordinator.start();
    EXPECT_THAT(log.lines(), ElementsAre("SyncCoordinator runs without: network watch (the network's return starts no "
                                         "pass); wake source (waking from sleep starts no pass); the popup's showings "
                                         "(opening the popup starts no pass)"));
}

TEST(SyncCoordinatorTest, LaunchAndBackendChangeRunTheFirstPass) {
    CoordinatorHarness h;
    h.start();
    h.coordinator->noteLaunchReady();
    h.executor.runUntilIdle();
    h.coordinator->noteLaunchReady();
    h.executor.runUntilIdle();
    EXPECT_EQ(h.script->runs(), 1) << "only before any pass";
    h.coordinator->noteBackendChanged();
    h.executor.runUntilIdle();
    EXPECT_EQ(h.script->runs(), 2);

    // A polling backend (nearby computers, whose first pass brings up the link to them) does not
    // wait a period for its first poll either.
    CoordinatorHarness periodic;
    periodic.start(SyncDriverMode::periodic);
    periodic.coordinator->noteLaunchReady();
    periodic.executor.runUntilIdle();
    periodic.coordinator->noteLaunchReady();
    periodic.executor.runUntilIdle();
    EXPECT_THAT(periodic.script->startedAt, ElementsAre(0)) << "at once, and only before any pass";
    periodic.advance(1s);
    periodic.coordinator->noteBackendChanged();
    periodic.executor.runUntilIdle();
    EXPECT_THAT(periodic.script->startedAt, ElementsAre(0, 1));
}

// Nearby computers: a copy from one paired computer reaches a third through this one. The pass
// that took it in pushed only what this computer held when it began, so a pass that took copies
// in is followed at once by one that passes them on; one that took nothing in is not, so copies
// that keep arriving make one pass more each, never a loop.
TEST(SyncCoordinatorTest, APeriodicPassThatTookCopiesInIsFollowedAtOnceByOneThatPassesThemOn) {
    CoordinatorHarness h;
    h.script->steps.push_back(returning(movedOutcome()));
    h.start(SyncDriverMode::periodic);
    h.remote->tell();
    h.executor.runUntilIdle();
    h.advance(250ms);
    EXPECT_THAT(h.script->startedAt, ElementsAre(0.25, 0.25));
    h.advance(59s);
    EXPECT_EQ(h.script->runs(), 2) << "the pass that passed them on moved nothing: the cadence takes over";
    h.advance(1s);
    EXPECT_EQ(h.script->runs(), 3);
}

// A computer paired just now is synced with at once: past a back-off (the pass before reached
// nobody), and right after a pass in flight, in periodic mode too (where other triggers during a
// pass are dropped).
TEST(SyncCoordinatorTest, APairingMadeJustNowRunsAPassAtOnce) {
    struct Case {
        const char* name;
        std::function<void(CoordinatorHarness&)> before;
        std::vector<double> startedAt;
    };
    const std::vector<Case> cases{
        {"idle", [](CoordinatorHarness&) {}, {0}},
        {"backing off after reaching nobody",
         [](CoordinatorHarness& h) {
             h.script->steps = {failingWith(SyncTransportError::unreachable("no peer", 60.0))};
             h.coordinator->noteLaunchReady();
             h.executor.runUntilIdle();
         },
         {0, 0}},
        {"a pass in flight",
         [](CoordinatorHarness& h) {
             h.script->duration = 2s;
             h.coordinator->noteLaunchReady();
             h.executor.runUntilIdle();
         },
         {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.jitter = SyncScheduler::noJitter;
        h.start(SyncDriverMode::periodic);
        c.before(h);
        h.coordinator->notePeerPaired();
        h.executor.runUntilIdle();
        h.advance(5s);
        EXPECT_EQ(h.script->startedAt, c.startedAt);
    }
}

// After the account's credentials were refused, signing in again or
// unlocking resumes passes; other halts wait for a forced pass.
TEST(SyncCoordinatorTest, SigningInAgainResumesAfterAnAuthenticationFailure) {
    struct Case {
        SyncTransportError error;
        const char* trigger;
        int runs;
    };
    const std::vector<Case> cases = {
        {SyncTransportError::authenticationFailed(), SyncCoordinator::vaultDidUnlock, 2},
        {SyncTransportError::authenticationFailed(), SyncCoordinator::accountDidSignIn, 2},
        {SyncTransportError::rejected(401, ""), SyncCoordinator::accountDidSignIn, 2},
        {SyncTransportError::notConfigured(), SyncCoordinator::vaultDidUnlock, 1},
        {SyncTransportError::notConfigured(), SyncCoordinator::accountDidSignIn, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.error.what()) + " / " + c.trigger);
        CoordinatorHarness h;
        h.script->steps = {failingWith(c.error)};
        h.start();
        h.coordinator->noteLaunchReady();
        h.executor.runUntilIdle();
        h.changeClipboard();
        h.advance(2s);
        ASSERT_EQ(h.script->runs(), 1) << "halted";
        h.post(c.trigger);
        EXPECT_EQ(h.script->runs(), c.runs);
    }
}

} // namespace
} // namespace velmora
