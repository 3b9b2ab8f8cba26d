#pragma once

#include "app/history/HistoryChangeRoad.hpp"
#include "app/model/PopupVisibilityRoad.hpp"
#include "app/sync/FreshPairingPass.hpp"
#include "app/sync/NetworkReachability.hpp"
#include "app/sync/SyncOrchestrator.hpp"
#include "app/sync/SyncRemoteChangeSource.hpp"
#include "app/sync/SystemWakeSource.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Task.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// How passes are driven: by a polling timer alone (the nearby backend), or by
// events first, with retry timers and a pull on the cadence between them (the
// account backend: no push channel tells this computer of the others' changes).
enum class SyncDriverMode { periodic, eventDriven };

// Decides when a sync pass is tried. It listens for what makes a pass
// worthwhile (a history change, the vault unlocking, the popup opening, the
// computer waking, the network coming back), debounces bursts, keeps one pass
// in flight and queues one follow-up, arms retry timers from the orchestrator's
// back-off, and polls on a timer whose period doubles while passes find nothing
// to do (from 30 s to 5 min). A pass that a state no timer changes turned away
// (signed out, locked, halted, switched off) arms nothing: the next pass waits
// for a trigger. Whether a pass may run is the orchestrator's call.
//
// A pass that left a backlog (its batch was full) and moved something is
// followed at once by the next pass, in either mode, until the backlog is gone;
// the scheduler still has its say (after a success it lets a pass start at
// once; a failure's back-off holds), and the cadence takes over again after the
// last of them. A remote change (a paired computer pushed something new, or came
// within reach) ends a back-off (the remote is there after all) and requests a
// debounced pass; one that comes during a pass does the same right after it,
// without the debounce, in either mode. In periodic mode (nearby computers, where
// one computer's copies reach a third through this one) a pass that took copies
// in is followed at once by one that passes them on.
//
// Runs on the main executor: notification and road handlers hop there, timers are the
// executor's. Tasks and timers hold the coordinator weakly, so destroying it
// never waits for a pass. A stopped coordinator is not started again.
class SyncCoordinator : public FreshPairingPass {
public:
    // The names this coordinator observes, as the account layer posts them.
    static constexpr const char* vaultDidUnlock = "ai.velmora.vaultDidUnlock";
    // Posted when the vault key is dropped (locked, signed out, the session ended).
    static constexpr const char* vaultDidLock = "ai.velmora.vaultDidLock";
    // Posted by the account layer when an account has signed in.
    static constexpr const char* accountDidSignIn = "ai.velmora.accountDidSignIn";

    struct Timing {
        double debounce{2.0};
        double period{30.0};
        double maxPeriod{300.0};
        double popupOpenCooldown{60.0};
        // A remote change is already the other side's own debounced pass: this
        // only gathers what arrives together (a connection and its first push).
        double remoteChangeDebounce{0.25};
    };

    struct Dependencies {
        Dependencies(std::shared_ptr<SyncOrchestrator> orchestratorIn, Executor& mainExecutor, const Clock& clockIn,
                     NotificationCenter& center, HistoryChangeRoad& historyChangesIn)
            : orchestrator(std::move(orchestratorIn)), main(mainExecutor), clock(clockIn), notificationCenter(center),
              historyChanges(historyChangesIn) {}

        std::shared_ptr<SyncOrchestrator> orchestrator;
        Executor& main;
        const Clock& clock;
        NotificationCenter& notificationCenter;
        // The history's changes, each a reason for a pass unless it is housekeeping (retention,
        // another computer's clips); one that freed sync space lifts a quota halt first.
        HistoryChangeRoad& historyChanges;
        SyncDriverMode mode{SyncDriverMode::eventDriven};
        Timing timing{};
        // Wakes from sleep; none: waking starts no pass (the polling backends).
        SystemWakeSource* wakeSource{};
        // The network watch; none: the return of the network is not noticed.
        NetworkReachability* reachability{};
        // What the remote side says between passes; none: only the cadence pulls.
        std::shared_ptr<SyncRemoteChangeSource> remoteChanges{};
        // Receives each cadence log line.
        std::function<void(const std::string&)> onCadenceLog{};
        // The popup's showings, each a reason for a pass (event-driven only); none: the popup opening
        // starts no pass (logged).
        PopupVisibilityRoad* popupVisibility{};
    };

    explicit SyncCoordinator(Dependencies dependencies);
    ~SyncCoordinator();
    SyncCoordinator(const SyncCoordinator&) = delete;
    SyncCoordinator& operator=(const SyncCoordinator&) = delete;

    // Registers the observers and starts the watches; runs no pass itself. In
    // periodic mode the first poll comes one period later.
    void start();
    // Removes every observer, drops the debounced pass, the timer and the network
    // watch, and cancels the pass in flight: its result is dropped.
    void stop();
    // The launch-time restore of the vault key has ended: the first pass runs,
    // unless one already has (in periodic mode too, rather than a period later).
    void noteLaunchReady();
    // This coordinator replaced one of another backend: a pass runs.
    void noteBackendChanged();
    // A nearby computer was paired just now: a back-off ends and a pass runs at
    // once (right after the one in flight), so that the new link comes up now.
    void notePeerPaired() override;
    // A paired nearby computer refused this one (it forgot the pairing), or such a refusal ended:
    // a pass runs at once (right after the one in flight), so that the status says what the link
    // now knows instead of the last pass's success until the next poll.
    void noteNearbyRefusalsChanged();
    // Runs a forced pass and waits until no pass is in flight (follow-ups too).
    Task<void> syncNowAndWait();

    SyncDriverMode mode() const { return mode_; }
    int idleStreak() const { return idleStreak_; }
    const std::optional<std::string>& lastCadenceResetReason() const { return lastCadenceResetReason_; }
    bool isPassInFlight() const { return inFlight_.has_value(); }
    // The polling period that follows the current idle streak.
    double currentInterval() const;

private:
    struct InFlight {
        JoinHandle<void> handle{};
        std::shared_ptr<bool> cancelled{};
    };

    void performOnMain(std::function<void()> body);
    void handleClipboardChange(const HistoryChange& change);
    void handleVaultUnlock();
    void handleVaultLock();
    void handleAccountSignIn();
    void handlePopupWillShow(const PopupShowing& showing);
    void handleWake();
    void handleReachability(bool satisfied);
    void handleRemoteChange();

    // A pass after `debounce` seconds, unless one already requested runs as soon or sooner.
    void requestSync(double debounce);
    // Ends a back-off and runs a pass at once, or right after the one in flight.
    void passAtOnce();
    void runPass(bool force);
    // The coroutines below are spawned on the main executor and start later: each looks at
    // `alive` before it touches anything of the coordinator.
    Task<void> syncNowAndWaitWhileAlive(Executor& main, std::weak_ptr<bool> alive);
    Task<void> pass(std::weak_ptr<bool> alive, std::shared_ptr<bool> cancelled, bool force);
    Task<void> resumeThenRequest(std::weak_ptr<bool> alive, std::string reason);
    Task<void> resumeThenRun(std::weak_ptr<bool> alive, std::string cadenceReason, bool requireResume);
    Task<void> resumeAfterNetworkReturn(std::weak_ptr<bool> alive);
    // Ends a back-off, then asks for a pass: debounced, or at once after a pass
    // during which the remote changed.
    Task<void> resumeAfterRemoteChange(std::weak_ptr<bool> alive, bool atOnce);
    void resetCadence(const std::string& reason);
    void updateCadence(const std::optional<SyncOutcome>& outcome, bool force);
    void scheduleNextPass();
    void scheduleOneShotRetry(double seconds);
    void startConnectivityWatch();
    void cancelTimer();
    bool isStarted() const { return !observers_.empty(); }
    Date now() const;

    std::shared_ptr<SyncOrchestrator> orchestrator_;
    Executor& main_;
    const Clock& clock_;
    NotificationCenter& notificationCenter_;
    HistoryChangeRoad& historyChanges_;
    const SyncDriverMode mode_;
    const Timing timing_;
    SystemWakeSource* wakeSource_;
    NetworkReachability* reachability_;
    std::shared_ptr<SyncRemoteChangeSource> remoteChanges_;
    std::function<void(const std::string&)> onCadenceLog_;
    PopupVisibilityRoad* popupVisibility_;

    // Outlive the observers, whose tokens end their connections.
    std::unique_ptr<HistoryChangeCallback> historyChangeHearing_;
    std::unique_ptr<PopupVisibilityCallbacks> popupShowings_;
    std::vector<ObservationToken> observers_;
    std::vector<ObservationToken> workspaceObservers_;
    std::optional<TimerHandle> timer_;
    bool pending_{};
    // When the debounced pass waiting in pendingWorkItem_ runs.
    std::chrono::steady_clock::time_point pendingDue_{};
    std::optional<TimerHandle> pendingWorkItem_;
    bool followUpNeeded_{};
    bool followUpForce_{};
    // The remote changed while a pass was in flight.
    bool remoteChangedDuringPass_{};
    bool unhydratedFollowUpArmed_{};
    std::optional<Date> lastPopupTriggerDate_{};
    bool hasStartedAnyPass_{};
    std::optional<InFlight> inFlight_{};
    ObservationToken pathMonitor_{};
    ObservationToken remoteChangeWatch_{};
    bool wasReachable_{true};
    // The last pass was blocked and no timer is armed (said once in the log).
    bool waitingForChange_{};
    int idleStreak_{};
    std::optional<std::string> lastCadenceResetReason_{};
    Logger logger_{"AccountSync"};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
