#include "app/sync/SyncCoordinator.hpp"

#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace velmora {

namespace {

constexpr int maxIdleStreak = 16;
constexpr double leastRetryDelay = 0.05;
constexpr double unhydratedRetryDelay = 2.0;

std::chrono::nanoseconds coordinatorDelay(double seconds) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(std::max(seconds, 0.0)));
}

} // namespace

SyncCoordinator::SyncCoordinator(Dependencies dependencies)
    : orchestrator_(std::move(dependencies.orchestrator)), main_(dependencies.main), clock_(dependencies.clock),
      notificationCenter_(dependencies.notificationCenter), historyChanges_(dependencies.historyChanges), mode_(dependencies.mode), timing_(dependencies.timing),
      wakeSource_(dependencies.wakeSource), reachability_(dependencies.reachability),
      remoteChanges_(std::move(dependencies.remoteChanges)), onCadenceLog_(std::move(dependencies.onCadenceLog)),
      popupVisibility_(dependencies.popupVisibility) {
    MissingCollaborators missing;
    missing.note(reachability_ != nullptr, "network watch", "the network's return starts no pass");
    missing.note(mode_ != SyncDriverMode::eventDriven || wakeSource_ != nullptr, "wake source",
                 "waking from sleep starts no pass");
    missing.note(mode_ != SyncDriverMode::eventDriven || popupVisibility_ != nullptr, "the popup's showings",
                 "opening the popup starts no pass");
    missing.report(logger_, "SyncCoordinator");
}

SyncCoordinator::~SyncCoordinator() {
    // The observers first: removing one waits for a delivery under way on another thread, which
    // still reads this coordinator on its way to the main executor.
    observers_.clear();
    workspaceObservers_.clear();
    pathMonitor_.cancel();
    *alive_ = false;
    remoteChangeWatch_.cancel();
    cancelTimer();
    if (pendingWorkItem_) pendingWorkItem_->cancel();
    if (inFlight_) *inFlight_->cancelled = true;
}

Date SyncCoordinator::now() const { return Date::fromTimePoint(clock_.wallNow()); }

double SyncCoordinator::currentInterval() const {
    return std::min(timing_.maxPeriod, timing_.period * std::ldexp(1.0, idleStreak_));
}

void SyncCoordinator::performOnMain(std::function<void()> body) {
    if (Executor::current() == &main_) {
        body();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    main_.post([alive, body = std::move(body)] {
        if (alive.lock()) body();
    });
}

// --- lifecycle -----------------------------------------------------------------------

void SyncCoordinator::start() {
    std::weak_ptr<bool> alive = alive_;
    historyChangeHearing_ = std::make_unique<HistoryChangeCallback>([this, alive](const HistoryChange& change) {
        if (!alive.lock()) return;
        performOnMain([this, change] { handleClipboardChange(change); });
    });
    observers_.push_back(historyChanges_.connect(*historyChangeHearing_));
    if (mode_ == SyncDriverMode::eventDriven) {
        observers_.push_back(notificationCenter_.addObserver(vaultDidUnlock, [this, alive](const Notification&) {
            if (!alive.lock()) return;
            performOnMain([this] { handleVaultUnlock(); });
        }));
        observers_.push_back(notificationCenter_.addObserver(vaultDidLock, [this, alive](const Notification&) {
            if (!alive.lock()) return;
            performOnMain([this] { handleVaultLock(); });
        }));
        observers_.push_back(notificationCenter_.addObserver(accountDidSignIn, [this, alive](const Notification&) {
            if (!alive.lock()) return;
            performOnMain([this] { handleAccountSignIn(); });
        }));
        popupShowings_ = std::make_unique<PopupVisibilityCallbacks>([this, alive](const PopupShowing& showing) {
            if (!alive.lock()) return;
            performOnMain([this, showing] { handlePopupWillShow(showing); });
        });
        if (popupVisibility_ != nullptr) observers_.push_back(popupVisibility_->connect(*popupShowings_));
        if (wakeSource_) {
            workspaceObservers_.push_back(wakeSource_->observeWake([this, alive] {
                if (!alive.lock()) return;
                performOnMain([this] { handleWake(); });
            }));
        }
    } else {
        scheduleNextPass();
    }
    if (remoteChanges_) {
        remoteChangeWatch_ = remoteChanges_->observeRemoteChanges([this, alive] {
            if (!alive.lock()) return;
            performOnMain([this] { handleRemoteChange(); });
        });
    }
    startConnectivityWatch();
}

void SyncCoordinator::stop() {
    observers_.clear();
    workspaceObservers_.clear();
    if (pendingWorkItem_) pendingWorkItem_->cancel();
    pendingWorkItem_.reset();
    pending_ = false;
    followUpNeeded_ = false;
    followUpForce_ = false;
    unhydratedFollowUpArmed_ = false;
    remoteChangedDuringPass_ = false;
    cancelTimer();
    pathMonitor_.cancel();
    remoteChangeWatch_.cancel();
    if (inFlight_) *inFlight_->cancelled = true;
    inFlight_.reset();
}

// In either mode: a polling backend's first pass is what brings up its link to the other
// computers, so it does not wait a whole period for the first poll.
void SyncCoordinator::noteLaunchReady() {
    if (hasStartedAnyPass_) return;
    resetCadence("launchReady");
    runPass(false);
}

void SyncCoordinator::noteBackendChanged() {
    resetCadence("backendChanged");
    runPass(false);
}

void SyncCoordinator::notePeerPaired() {
    if (!isStarted()) return;
    logger_.info("a computer was paired just now \u2014 syncing with it");
    passAtOnce();
}

void SyncCoordinator::noteNearbyRefusalsChanged() {
    if (!isStarted()) return;
    logger_.info("a paired computer refused this one, or no longer does \u2014 syncing to say so");
    passAtOnce();
}

void SyncCoordinator::passAtOnce() {
    if (inFlight_) {
        remoteChangedDuringPass_ = true;
        return;
    }
    spawn(main_, resumeAfterRemoteChange(alive_, true));
}

Task<void> SyncCoordinator::syncNowAndWait() { return syncNowAndWaitWhileAlive(main_, alive_); }

// Started later on the main executor: by then this coordinator may be gone (replaced by one of
// another backend), so nothing of it is touched before `alive` says it still stands.
Task<void> SyncCoordinator::syncNowAndWaitWhileAlive(Executor& main, std::weak_ptr<bool> alive) {
    co_await resumeOn(main);
    if (!alive.lock()) co_return;
    runPass(true);
    std::optional<std::shared_ptr<bool>> awaited;
    while (alive.lock() && inFlight_) {
        // The same pass still recorded after it ended (its executor dropped it):
        // nothing more will end it.
        if (awaited && *awaited == inFlight_->cancelled) co_return;
        awaited = inFlight_->cancelled;
        JoinHandle<void> handle = inFlight_->handle;
        try {
            co_await handle;
        } catch (const std::exception&) {
            // A pass dropped with its executor; the loop looks at what is in flight now.
        }
    }
}

// --- notification handlers ---------------------------------------------------------

void SyncCoordinator::handleClipboardChange(const HistoryChange& change) {
    const std::string reason(historyChangeReasonName(change.reason));
    switch (change.reason) {
    case HistoryChangeReason::retentionPurge:
    case HistoryChangeReason::peerSync:
        // Housekeeping, not the user's: no pass follows.
        return;
    case HistoryChangeReason::userDelete:
    case HistoryChangeReason::syncExclusionToggle:
        // Frees sync space: a quota halt is lifted first.
        spawn(main_, resumeThenRequest(alive_, reason));
        return;
    case HistoryChangeReason::unstated:
    case HistoryChangeReason::edit:
    case HistoryChangeReason::annotation:
    case HistoryChangeReason::pinToggle:
    case HistoryChangeReason::promote: break;
    }
    resetCadence("clipboardDidChange(" + reason + ")");
    requestSync(timing_.debounce);
}

Task<void> SyncCoordinator::resumeThenRequest(std::weak_ptr<bool> alive, std::string reason) {
    if (!alive.lock()) co_return;
    auto orchestrator = orchestrator_;
    auto resume = orchestrator->resumeAfterSpaceFreed();
    co_await std::move(resume);
    if (!alive.lock() || !isStarted()) co_return;
    resetCadence("clipboardDidChange(" + reason + ")");
    requestSync(timing_.debounce);
}

void SyncCoordinator::handleVaultUnlock() { spawn(main_, resumeThenRun(alive_, "vaultUnlocked", false)); }

// The key is gone: one pass, which is turned away, tells the status that sync is
// signed out or locked now and leaves no timer armed.
void SyncCoordinator::handleVaultLock() { runPass(false); }

void SyncCoordinator::handleAccountSignIn() { spawn(main_, resumeThenRun(alive_, "accountSignedIn", true)); }

// A halt that refused credentials caused is lifted before the pass, so the new
// sign-in or unlock is not answered by a "halted" skip.
Task<void> SyncCoordinator::resumeThenRun(std::weak_ptr<bool> alive, std::string cadenceReason, bool requireResume) {
    if (!alive.lock()) co_return;
    auto orchestrator = orchestrator_;
    auto resume = orchestrator->resumeAfterAuthentication();
    const bool resumed = co_await std::move(resume);
    if (!alive.lock() || !isStarted()) co_return;
    if (requireResume && !resumed) co_return;
    resetCadence(cadenceReason);
    runPass(false);
}

void SyncCoordinator::handlePopupWillShow(const PopupShowing& showing) {
    if (showing.alreadyVisible) return;
    const Date current = now();
    if (lastPopupTriggerDate_ && current.timeIntervalSince(*lastPopupTriggerDate_) < timing_.popupOpenCooldown) return;
    lastPopupTriggerDate_ = current;
    resetCadence("popupOpened");
    runPass(false);
}

void SyncCoordinator::handleWake() {
    resetCadence("systemWake");
    runPass(false);
}

void SyncCoordinator::startConnectivityWatch() {
    if (!reachability_) return;
    std::weak_ptr<bool> alive = alive_;
    pathMonitor_ = reachability_->watch([this, alive](bool satisfied) {
        if (!alive.lock()) return;
        performOnMain([this, satisfied] { handleReachability(satisfied); });
    });
}

void SyncCoordinator::handleReachability(bool satisfied) {
    if (!satisfied || wasReachable_) {
        wasReachable_ = satisfied;
        return;
    }
    // Set at once, so a repeated report while the resume is under way adds nothing.
    wasReachable_ = true;
    logger_.info("network restored \u2014 clearing backoff and syncing");
    spawn(main_, resumeAfterNetworkReturn(alive_));
}

Task<void> SyncCoordinator::resumeAfterNetworkReturn(std::weak_ptr<bool> alive) {
    if (!alive.lock()) co_return;
    auto orchestrator = orchestrator_;
    auto resume = orchestrator->resumeAfterHalt();
    co_await std::move(resume);
    if (!alive.lock()) co_return;
    resetCadence("networkRestored");
    runPass(false);
}

// Something new waits on the remote side. During a pass it may have come after the
// pass took its page, so the pass's end takes it up (in either mode).
void SyncCoordinator::handleRemoteChange() {
    if (!isStarted()) return;
    if (inFlight_) {
        remoteChangedDuringPass_ = true;
        logger_.debug("sync pass deferred \u2014 the remote changed while a pass was in flight");
        return;
    }
    spawn(main_, resumeAfterRemoteChange(alive_, false));
}

// A pass that failed to reach the remote drew a back-off; the remote has now shown
// itself, so a pass need not wait it out (the pass before it reached nobody).
Task<void> SyncCoordinator::resumeAfterRemoteChange(std::weak_ptr<bool> alive, bool atOnce) {
    if (!alive.lock()) co_return;
    auto orchestrator = orchestrator_;
    auto resume = orchestrator->resumeAfterRemoteChange();
    co_await std::move(resume);
    if (!alive.lock() || !isStarted()) co_return;
    resetCadence("remoteChanged");
    if (atOnce) {
        runPass(false);
    } else {
        requestSync(timing_.remoteChangeDebounce);
    }
}

// --- passes ------------------------------------------------------------------------

void SyncCoordinator::requestSync(double debounce) {
    const auto due = clock_.monotonicNow() + coordinatorDelay(debounce);
    // A request already waiting absorbs this one, unless this one is due sooner (a remote change
    // does not wait out the debounce of a copy made here just before).
    if (pending_ && due >= pendingDue_) return;
    pending_ = true;
    pendingDue_ = due;
    if (pendingWorkItem_) pendingWorkItem_->cancel();
    std::weak_ptr<bool> alive = alive_;
    pendingWorkItem_ = main_.postAfter(coordinatorDelay(debounce), [this, alive] {
        if (!alive.lock()) return;
        pendingWorkItem_.reset();
        pending_ = false;
        runPass(false);
    });
}

void SyncCoordinator::runPass(bool force) {
    if (inFlight_) {
        if (mode_ == SyncDriverMode::eventDriven) {
            followUpNeeded_ = true;
            if (force) followUpForce_ = true;
            logger_.debug("sync pass deferred \u2014 another pass is already in flight");
        } else {
            logger_.debug("sync pass skipped \u2014 one already in flight");
        }
        return;
    }
    hasStartedAnyPass_ = true;
    // The pass arms the next timer when it ends.
    if (mode_ == SyncDriverMode::eventDriven) cancelTimer();
    auto cancelled = std::make_shared<bool>(false);
    InFlight record;
    record.cancelled = cancelled;
    inFlight_ = std::move(record);
    inFlight_->handle = spawn(main_, pass(alive_, cancelled, force));
}

Task<void> SyncCoordinator::pass(std::weak_ptr<bool> alive, std::shared_ptr<bool> cancelled, bool force) {
    // Spawned, the pass starts when the main executor next runs its work: a coordinator stopped or
    // destroyed meanwhile (the backend changed) is not touched, and its pass does not run.
    if (!alive.lock() || *cancelled) co_return;
    auto orchestrator = orchestrator_;
    auto attempt = orchestrator->syncNow(force);
    const std::optional<SyncOutcome> outcome = co_await std::move(attempt);
    if (!alive.lock() || *cancelled) co_return;

    inFlight_.reset();
    updateCadence(outcome, force);

    // A full batch left more to send or fetch: the next pass goes on at once. Only a
    // pass that moved something goes on, so work no pass can move waits for the cadence.
    if (outcome && outcome->hasBacklog() && (outcome->pushed > 0 || outcome->pulled > 0)) {
        cancelTimer();
        // A trigger that came meanwhile is served by this pass too, forced if it was.
        const bool followUpForce = followUpForce_;
        followUpNeeded_ = false;
        followUpForce_ = false;
        remoteChangedDuringPass_ = false;
        logger_.info("sync pass goes on at once \u2014 {} left to send, {} left to fetch",
                     {pub(outcome->leftToPush), pub(outcome->leftToPull)});
        runPass(followUpForce);
        co_return;
    }

    const bool remoteChanged = std::exchange(remoteChangedDuringPass_, false);
    if (mode_ == SyncDriverMode::periodic) {
        scheduleNextPass();
        if (remoteChanged) {
            spawn(main_, resumeAfterRemoteChange(alive_, true));
        } else if (outcome && outcome->pulled > 0) {
            // What came in from one computer goes on to the others: a pass pushes only what
            // this computer held when it began, so the next one runs now, not a period later.
            logger_.debug("sync pass goes on at once \u2014 {} taken in to pass on", {pub(outcome->pulled)});
            runPass(false);
        }
        co_return;
    }

    cancelTimer();
    if (remoteChanged && !followUpNeeded_) {
        spawn(main_, resumeAfterRemoteChange(alive_, true));
        co_return;
    }
    if (followUpNeeded_) {
        const bool followUpForce = followUpForce_;
        followUpNeeded_ = false;
        followUpForce_ = false;
        runPass(followUpForce);
        co_return;
    }

    auto nextQuery = orchestrator->nextAttempt();
    const SyncOrchestrator::NextAttempt next = co_await std::move(nextQuery);
    if (!alive.lock() || *cancelled) co_return;

    if (next.blocked) {
        // Nothing a timer brings could run: the triggers that change the blocking
        // state (a sign-in, an unlock, the network's return, Sync Now) start the next pass.
        unhydratedFollowUpArmed_ = false;
        if (!waitingForChange_) logger_.info("sync passes wait for a sign-in, an unlock or the network's return");
        waitingForChange_ = true;
        co_return;
    }
    waitingForChange_ = false;
    // No push channel tells this computer of the other computers' changes: when
    // nothing sooner is due, it pulls on the cadence.
    const double cadence = currentInterval();
    if (next.backoffUntil) {
        unhydratedFollowUpArmed_ = false;
        scheduleOneShotRetry(next.backoffUntil->timeIntervalSince(now()));
    } else if (next.itemRetry) {
        unhydratedFollowUpArmed_ = false;
        scheduleOneShotRetry(std::min(next.itemRetry->timeIntervalSince(now()), cadence));
    } else if (outcome && !outcome->unhydratedIDs.empty() && !unhydratedFollowUpArmed_) {
        unhydratedFollowUpArmed_ = true;
        scheduleOneShotRetry(unhydratedRetryDelay);
    } else {
        unhydratedFollowUpArmed_ = false;
        scheduleNextPass();
    }
}

// --- cadence -----------------------------------------------------------------------

void SyncCoordinator::resetCadence(const std::string& reason) {
    lastCadenceResetReason_ = reason;
    idleStreak_ = 0;
    const std::string line = "sync cadence reset to 30s \u2014 reason=" + reason;
    logger_.notice("{}", {pub(line)});
    if (onCadenceLog_) onCadenceLog_(line);
}

void SyncCoordinator::updateCadence(const std::optional<SyncOutcome>& outcome, bool force) {
    if (force) {
        resetCadence("manualSyncNow");
        return;
    }
    if (!outcome) {
        resetCadence("passSkippedOrFailed");
        return;
    }
    if (outcome->pulled != 0 || outcome->pushed != 0 || outcome->deleted != 0) {
        resetCadence("dataMoved(pulled=" + std::to_string(outcome->pulled) + ",pushed=" +
                     std::to_string(outcome->pushed) + ",deleted=" + std::to_string(outcome->deleted) + ")");
        return;
    }
    const double old = currentInterval();
    idleStreak_ = std::min(idleStreak_ + 1, maxIdleStreak);
    double widened = timing_.period * std::ldexp(1.0, idleStreak_);
    if (widened > timing_.maxPeriod) {
        if (old == timing_.maxPeriod) return;
        widened = timing_.maxPeriod;
    }
    if (widened == old) return;
    const std::string line = "sync schedule widened to " + std::to_string(static_cast<long long>(widened)) +
                             "s \u2014 idleStreak=" + std::to_string(idleStreak_);
    logger_.notice("{}", {pub(line)});
    if (onCadenceLog_) onCadenceLog_(line);
}

// --- timers ------------------------------------------------------------------------

void SyncCoordinator::cancelTimer() {
    if (timer_) timer_->cancel();
    timer_.reset();
}

void SyncCoordinator::scheduleNextPass() {
    cancelTimer();
    std::weak_ptr<bool> alive = alive_;
    timer_ = main_.postAfter(coordinatorDelay(currentInterval()), [this, alive] {
        if (!alive.lock()) return;
        runPass(false);
    });
}

void SyncCoordinator::scheduleOneShotRetry(double seconds) {
    cancelTimer();
    std::weak_ptr<bool> alive = alive_;
    timer_ = main_.postAfter(coordinatorDelay(std::max(leastRetryDelay, seconds)), [this, alive] {
        if (!alive.lock()) return;
        runPass(false);
    });
}

} // namespace velmora
