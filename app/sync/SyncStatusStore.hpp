#pragma once

#include "app/sync/SyncBackend.hpp"
#include "app/sync/SyncCacheStatus.hpp"
#include "app/sync/SyncPhaseEvent.hpp"
#include "core/sync/SyncItemIssue.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

class Clock;
class Executor;
class UserDefaults;
struct SyncFaultOnset;

// The one observable model of sync health that every screen reads. It turns the
// orchestrator's phase events into a state, keeps the per-item issues of the last
// pass, remembers which backend reported, and derives the texts, symbols and
// attention flags shown to the user. It never starts or stops anything itself.
//
// Main executor only: apply(), removeIssue() and every reader run there, and the
// published fields notify their observers when they change. When a pass starts,
// `displayState` keeps the previous state until the pass has run for the reveal
// delay, so a short pass never flashes "Syncing…".
class SyncStatusStore {
public:
    struct State {
        // The last pass succeeded at that time.
        struct Synced {
            Date at{};
            bool operator==(const Synced&) const = default;
        };
        // The last pass succeeded but skipped items; `detail` summarises them.
        struct SyncedWithSkipped {
            Date at{};
            std::string detail{};
            bool operator==(const SyncedWithSkipped&) const = default;
        };
        // The last pass failed: the failure's description.
        struct Failed {
            std::string description{};
            bool operator==(const Failed&) const = default;
        };
        struct BackingOff {
            Date until{};
            bool operator==(const BackingOff&) const = default;
        };
        // Passes are halted: the description of the failure that halted them.
        struct Halted {
            std::string description{};
            bool operator==(const Halted&) const = default;
        };
        // Sync is off or nothing has happened yet.
        struct Idle {
            bool operator==(const Idle&) const = default;
        };
        struct SignedOut {
            bool operator==(const SignedOut&) const = default;
        };
        struct Locked {
            bool operator==(const Locked&) const = default;
        };
        struct Syncing {
            bool operator==(const Syncing&) const = default;
        };
        using Value =
            std::variant<Synced, SyncedWithSkipped, Failed, BackingOff, Halted, Idle, SignedOut, Locked, Syncing>;

        // The cases, in the order of Value's alternatives.
        enum class Case { synced, syncedWithSkipped, failed, backingOff, halted, idle, signedOut, locked, syncing };

        Value value{Idle{}};

        static State synced(Date at) { return {Synced{at}}; }
        static State syncedWithSkipped(Date at, std::string detail) {
            return {SyncedWithSkipped{at, std::move(detail)}};
        }
        static State failed(std::string description) { return {Failed{std::move(description)}}; }
        static State backingOff(Date until) { return {BackingOff{until}}; }
        static State halted(std::string description) { return {Halted{std::move(description)}}; }
        static State idle() { return {Idle{}}; }
        static State signedOut() { return {SignedOut{}}; }
        static State locked() { return {Locked{}}; }
        static State syncing() { return {Syncing{}}; }

        Case stateCase() const { return static_cast<Case>(value.index()); }
        // Same case and equal values (instants exactly).
        bool operator==(const State&) const = default;
    };

    // What the user must do before the account can sync.
    enum class AccountAction { unlock, signIn };

    using FaultOnsetReporter = std::function<void(const SyncFaultOnset&)>;

    static constexpr std::chrono::milliseconds defaultSyncingRevealDelay{500};

    // `main` runs the reveal timer; `clock` gives the times of "synced" states;
    // "sync.accountSyncEnabled" is read from `accountSyncDefaults`. Without a
    // reporter, fault onsets are logged as unrecorded (no telemetry service here).
    SyncStatusStore(Executor& main, const Clock& clock, const UserDefaults& accountSyncDefaults,
                    std::chrono::nanoseconds syncingRevealDelay = defaultSyncingRevealDelay,
                    FaultOnsetReporter reportFaultOnset = {});
    ~SyncStatusStore();
    SyncStatusStore(const SyncStatusStore&) = delete;
    SyncStatusStore& operator=(const SyncStatusStore&) = delete;

    // The true state.
    Published<State> state{State::idle()};
    // What the screens show; lags `state` while a pass has run for less than the reveal delay.
    Published<State> displayState{State::idle()};
    // The backend whose events the store last received.
    Published<std::optional<SyncBackend>> owner{std::nullopt};
    // The per-item issues of the last successful pass.
    Published<std::vector<SyncItemIssue>> itemIssues{{}};
    // The latest report of a backend's cache of remote records. No backend of this
    // build measures one, so it stays absent until one publishes here.
    Published<std::optional<CloudKitCacheStatus>> cacheStatus{std::nullopt};

    // Takes one event of `backend`. The first event of another backend empties
    // the item issues before it is applied.
    void apply(const SyncPhaseEvent& event, SyncBackend backend);
    // Drops every issue of the item (after the user deleted it or excluded it
    // from sync) and rewords or clears a "synced with skipped" state.
    void removeIssue(const std::string& id);

    std::optional<SyncItemIssue::Reason> issueReason(const std::string& id) const;
    std::optional<AccountAction> accountAction() const;
    bool needsAttention() const;
    std::optional<std::string> attentionReason() const;
    bool isClientUpgradeRequired() const;
    // The text of a shown "synced with skipped", "failed" or "halted" state, when not empty.
    std::optional<std::string> displayDetailText() const;

    // "Synced 5 minutes ago", "Sync failed", "Retrying in 2 minutes"…, with relative
    // times measured from `now` in `locale` (empty: the process's locale).
    static std::string statusText(const State& state, Date now, const std::string& locale = {});
    // The name of the symbol that stands for the state ("checkmark.circle.fill"…);
    // the views map the names to their icons.
    static std::string systemImage(const State& state);

    // The fault that begins when the state becomes `entering` after `from`: present exactly when
    // `entering` is "synced with skipped", "failed" or "halted" and `from` is a different case;
    // its kind follows the new case.
    static std::optional<SyncFaultOnset> faultOnsetEntering(const State& entering, const State& from);

private:
    bool accountSyncSwitchedOff() const;
    void revealSyncingLater();

    Executor& main_;
    const Clock& clock_;
    const UserDefaults& accountSyncDefaults_;
    std::chrono::nanoseconds syncingRevealDelay_;
    FaultOnsetReporter reportFaultOnset_;
    Logger logger_{"Sync"};
    // The pending reveal of "syncing"; cancelled by every other state.
    TimerHandle syncingReveal_{};
    // Reveal timers hold this weakly: a store that is gone is never touched.
    std::shared_ptr<int> liveness_ = std::make_shared<int>(0);
};

} // namespace velmora
