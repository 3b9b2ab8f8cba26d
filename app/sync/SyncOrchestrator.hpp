#pragma once

#include "app/sync/SyncFailureText.hpp"
#include "app/sync/SyncPhaseEvent.hpp"
#include "app/sync/TravellingKeySyncCodec.hpp"
#include "core/sync/SyncItemRetryLedger.hpp"
#include "core/sync/SyncOutcome.hpp"
#include "core/sync/SyncRunning.hpp"
#include "core/sync/SyncScheduler.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Task.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Decides whether a sync pass may run now, picks the keys the pass seals with,
// builds an engine for them, runs the pass and turns its result or failure into
// scheduler state, phase events and log lines. It knows nothing of the backend:
// everything backend-specific comes in through the closures it is built with.
//
// An actor on the executor it is given: every member that touches its state
// hops there first, so one request runs at a time (other requests may run while
// a pass waits on the engine, as with any actor). syncNow never fails: a pass
// failure becomes a phase event, a back-off or a halt, and one log line.
class SyncOrchestrator {
public:
    // What must hold before a pass runs, asked afresh at every pass.
    struct Preconditions {
        // Whether the user has switched this backend on.
        std::function<bool()> isEnabled{[] { return false; }};
        // The account's travelling key for this pass; none when there is none to
        // seal with. May fail (a keychain error).
        std::function<Task<std::optional<SymmetricKey>>()> vaultKey{};
        // Per-peer wrapping keys; empty for the backends that have none.
        std::function<Task<std::optional<SyncRecipientKeys>>()> perRecipientKeys{};
        // Whether an account is signed in; words the skip when there is no key.
        std::function<Task<bool>()> isSignedIn{[]() -> Task<bool> { co_return false; }};
        // Whether the administrator's policy allows cloud sync.
        std::function<Task<bool>()> isCloudSyncAllowed{[]() -> Task<bool> { co_return true; }};
    };

    using MakeEngine = std::function<std::unique_ptr<SyncRunning>(const SyncSealingMaterial&)>;
    using NowSource = std::function<Date()>;

    // Where the orchestrator reports. Each may be empty.
    struct Callbacks {
        // Every phase event (the status store).
        std::function<void(const SyncPhaseEvent&)> onPhaseChange{};
        // After a pass that counts as a success, full or partial.
        std::function<void()> onPassCompleted{};
        // The one-line summary of a successful pass.
        std::function<void(const std::string&)> onLogPass{};
        // The server demands a newer client.
        std::function<void()> onClientUpgradeRequired{};
        // Whom a pass talks to, which words a failure in the phase event (the log keeps the error's own text).
        SyncFailureText::Counterpart failureCounterpart{SyncFailureText::Counterpart::accountService};
    };

    // `makeEngine` must be set; `retryLedger` may be null. `now` is the clock
    // every scheduler decision reads; `jitter` draws the back-off of a
    // retryable failure from its ceiling.
    SyncOrchestrator(Executor& executor, Preconditions preconditions, MakeEngine makeEngine, Callbacks callbacks,
                     std::shared_ptr<SyncItemRetryLedger> retryLedger, SyncPolicy policy, NowSource now,
                     SyncScheduler::Jitter jitter = SyncScheduler::fullJitter);

    SyncOrchestrator(const SyncOrchestrator&) = delete;
    SyncOrchestrator& operator=(const SyncOrchestrator&) = delete;

    // Runs one pass unless a precondition or the scheduler says no. Answers the
    // outcome of a pass that finished without error; none for every skip,
    // failure and partial success. Never fails.
    Task<std::optional<SyncOutcome>> syncNow(bool force);

    // What stands before the next pass, as the last attempt left it.
    struct NextAttempt {
        // A state that no timer changes holds every pass back: the backend switched
        // off or forbidden, a halt, or no key to seal with (signed out or locked).
        // Only a change of that state (a sign-in, an unlock, the network's return,
        // a forced pass) is worth a pass.
        bool blocked{false};
        // While backing off: when the back-off ends; no pass may run before.
        std::optional<Date> backoffUntil{};
        // Otherwise the earliest retry an item waits for.
        std::optional<Date> itemRetry{};
        bool operator==(const NextAttempt&) const = default;
    };
    Task<NextAttempt> nextAttempt();

    // When the next pass should be tried: none while halted or blocked; the end
    // of the back-off while backing off; otherwise the retry ledger's earliest
    // retry.
    Task<std::optional<Date>> nextScheduledRetryDate();
    // Lifts any halt or back-off (the network came back).
    Task<void> resumeAfterHalt();
    // Lifts a halt that a full storage quota caused; nothing otherwise.
    Task<void> resumeAfterSpaceFreed();
    // The remote has shown itself reachable (it pushed, or came within reach): a
    // back-off ends; a halt stays until what lifts it.
    Task<void> resumeAfterRemoteChange();
    // Lifts a halt that a refused sign-in caused (a new sign-in or an unlocked
    // vault); other halts stay. Answers whether a halt was lifted.
    Task<bool> resumeAfterAuthentication();

    // The user text for a travelling key that could not be read.
    static std::string keyUnavailableReason(const std::exception& error);
    // Whether a failed pass's error means the account's credentials were
    // refused: an expired session, or an HTTP 401 from the server.
    static bool isAuthenticationFailure(const std::exception& error);

    // Read on the orchestrator's executor (tests).
    const SyncScheduler& scheduler() const { return scheduler_; }
    bool haltedOnStorageQuota() const { return haltedOnStorageQuota_; }
    bool haltedOnAuthentication() const { return haltedOnAuthentication_; }
    const std::string& lastHaltReason() const { return lastHaltReason_; }

private:
    Task<std::optional<SyncSealingMaterial>> sealingMaterial();
    NextAttempt nextAttemptNow() const;
    std::optional<SyncOutcome> finishPass(const SyncOutcome& outcome);
    void finishPartialSuccess(const std::string& description);
    // `description` is the error's own text, for the log; `shown` the sentence the screens show.
    void recordFailedPass(const std::exception* error, const std::string& description, const std::string& shown);
    void resumeScheduler();
    void emit(SyncPhaseEvent event) const;

    Executor& executor_;
    Preconditions preconditions_;
    MakeEngine makeEngine_;
    Callbacks callbacks_;
    std::shared_ptr<SyncItemRetryLedger> retryLedger_;
    NowSource now_;
    SyncScheduler::Jitter jitter_;
    Logger logger_{"Sync"};
    SyncScheduler scheduler_;
    bool haltedOnStorageQuota_{};
    // The halt came from refused credentials: a sign-in or an unlock lifts it.
    bool haltedOnAuthentication_{};
    std::string lastHaltReason_{};
    std::optional<std::string> lastKeyUnavailableReason_{};
    // When the last syncNow began, pass or skip.
    std::optional<Date> lastAttemptAt_{};
    // The last syncNow was turned away by a state no timer changes.
    bool lastAttemptBlocked_{};
};

} // namespace velmora
