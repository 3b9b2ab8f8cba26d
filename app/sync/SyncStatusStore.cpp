/*
 * Turns the phase events of a sync backend into two published states and answers the screens'
 * questions from them. An event passes through apply(), which settles the owner and the item
 * issues, works out the new state, reports a fault that begins, and then publishes. The true state
 * changes at once, while the displayed one follows at once or, for a running pass, after a timer.
 * The attention readers look at the displayed state, so they keep answering for the previous state
 * until a running pass is revealed.
 */
#include "app/sync/SyncStatusStore.hpp"

#include "app/sync/SyncChoice.hpp"
#include "app/sync/SyncIssueSummary.hpp"
#include "app/sync/SyncFaultOnset.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>
#include <type_traits>

namespace velmora {

namespace {

// Telemetry has no service in this build: a fault onset is only written to the log.
SyncStatusStore::FaultOnsetReporter unrecordedFaultOnsets() {
    // The callable owns its logger, so it needs nothing from the store that holds it.
    return [logger = Logger("Sync")](const SyncFaultOnset& measurement) {
        logger.info("Sync fault onset {} not recorded: telemetry is unavailable in this build",
                    {pub(std::string(measurement.name()))});
    };
}

using StatusState = SyncStatusStore::State;

// Backing off and halted carry their time or reason over; a disabled sync reads as idle.
StatusState statusStateForSkip(const SyncPhaseEvent::SkipReason& reason) {
    return std::visit(
        [](const auto& skip) -> StatusState {
            using Skip = SyncPhaseEvent::SkipReason;
            using T = std::decay_t<decltype(skip)>;
            // The branches are chosen at compile time, and the last one takes whatever is left,
            // today only Locked. A new skip reason needs its own branch, or it would show as
            // locked.
            if constexpr (std::is_same_v<T, Skip::BackingOff>)
                return StatusState::backingOff(skip.until);
            else if constexpr (std::is_same_v<T, Skip::Halted>)
                return StatusState::halted(skip.reason);
            else if constexpr (std::is_same_v<T, Skip::Disabled>)
                return StatusState::idle();
            else if constexpr (std::is_same_v<T, Skip::NotSignedIn>)
                return StatusState::signedOut();
            else
                return StatusState::locked();
        },
        reason.value);
}

} // namespace

// The executor, clock and defaults are kept by reference and must outlive the store. An empty
// reporter is replaced here, which lets apply() call it without a check.
SyncStatusStore::SyncStatusStore(Executor& main, const Clock& clock, const UserDefaults& accountSyncDefaults,
                                 std::chrono::nanoseconds syncingRevealDelay, FaultOnsetReporter reportFaultOnset)
    : main_(main), clock_(clock), accountSyncDefaults_(accountSyncDefaults), syncingRevealDelay_(syncingRevealDelay),
      reportFaultOnset_(reportFaultOnset ? std::move(reportFaultOnset) : unrecordedFaultOnsets()) {}

// Cancels a pending reveal; a callback that still runs later finds the liveness token expired.
SyncStatusStore::~SyncStatusStore() { syncingReveal_.cancel(); }

void SyncStatusStore::apply(const SyncPhaseEvent& event, SyncBackend backend) {
    // Issues belong to the backend that reported them. The owner starts absent, so the very first
    // event also takes this branch.
    if (owner.get() != backend) {
        owner.set(backend);
        if (!itemIssues.get().empty()) itemIssues.set({});
    }

    const Date now = Date::fromTimePoint(clock_.wallNow());
    const State newState = std::visit(
        [&](const auto& value) -> State {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, SyncPhaseEvent::Succeeded>) {
                if (!itemIssues.get().empty()) itemIssues.set({});
                return State::synced(now);
            } else if constexpr (std::is_same_v<T, SyncPhaseEvent::SucceededWithSkipped>) {
                itemIssues.set(value.issues); // an equal list notifies no one
                return State::syncedWithSkipped(now, value.detail);
            } else if constexpr (std::is_same_v<T, SyncPhaseEvent::Failed>) {
                // The issues stay as they are, so those of the last successful pass still count
                // for attention after a failure.
                return State::failed(value.description);
            } else if constexpr (std::is_same_v<T, SyncPhaseEvent::Skipped>) {
                // Disabled is the one skip reason that empties the issues; backing off, halted,
                // signed out and locked keep them.
                if (std::holds_alternative<SyncPhaseEvent::SkipReason::Disabled>(value.reason.value) &&
                    !itemIssues.get().empty())
                    itemIssues.set({});
                return statusStateForSkip(value.reason);
            } else {
                return State::syncing();
            }
        },
        event.value);

    const State oldState = state.get();
    // Equality covers the payload: two successes at different times differ and refresh the shown
    // time. A repeated syncing event stops here and does not restart the reveal delay.
    if (newState == oldState) return;

    if (newState.stateCase() == State::Case::locked)
        logger_.notice("account sync locked \u2014 passes skip until the Velmora Account is unlocked");
    else if (oldState.stateCase() == State::Case::locked)
        logger_.notice("account sync no longer locked");

    // Runs before the new state is set, so a reporter that reads the store still finds the old
    // one.
    if (auto measurement = faultOnsetEntering(newState, oldState)) reportFaultOnset_(*measurement);

    state.set(newState);
    // With the default delay of 500 ms, a pass that starts at 0 and succeeds at 200 ms has its
    // reveal cancelled here, and the screens go straight from the old state to the new one.
    syncingReveal_.cancel();
    syncingReveal_ = {};
    if (newState.stateCase() == State::Case::syncing) {
        revealSyncingLater();
    } else {
        displayState.set(newState);
    }
}

void SyncStatusStore::revealSyncingLater() {
    // The weak token is tested before any member is touched, because the captured pointer may
    // outlive the store.
    syncingReveal_ = main_.postAfter(syncingRevealDelay_, [this, weak = std::weak_ptr<int>(liveness_)] {
        if (weak.expired()) return;
        // Checks the true state again, so a late callback cannot cover the result of a finished
        // pass.
        if (state.get().stateCase() == State::Case::syncing) displayState.set(State::syncing());
    });
}

// Works on a copy of the list and publishes it only if something was dropped, so an unknown id
// changes nothing.
void SyncStatusStore::removeIssue(const std::string& id) {
    auto remaining = itemIssues.get();
    const auto dropped = std::erase_if(remaining, [&](const SyncItemIssue& issue) { return issue.id == id; });
    if (dropped == 0) return;
    itemIssues.set(remaining);
    const State current = state.get();
    if (const auto* skipped = std::get_if<State::SyncedWithSkipped>(&current.value)) {
        // Keeps the time of the pass. With two issues from a 12:00 pass, removing one rewords the
        // summary, and removing the other gives a plain synced state, still at 12:00.
        const State reworded = remaining.empty()
                                   ? State::synced(skipped->at)
                                   : State::syncedWithSkipped(skipped->at, SyncIssueSummary::text(remaining));
        // Both states are set directly, without apply(): no pass ran, so no fault is reported and
        // no reveal is timed.
        state.set(reworded);
        displayState.set(reworded);
    }
}

// Gives the reason of the first match when an item has several issues.
std::optional<SyncItemIssue::Reason> SyncStatusStore::issueReason(const std::string& id) const {
    for (const auto& issue : itemIssues.get()) {
        if (issue.id == id) return issue.reason;
    }
    return std::nullopt;
}

bool SyncStatusStore::accountSyncSwitchedOff() const {
    return owner.get() == SyncBackend::account && !accountSyncDefaults_.boolForKey(SyncChoiceKeys::accountSyncEnabled);
}

// The setting is read at each call, so switching account sync off withdraws the prompt without
// waiting for an event.
std::optional<SyncStatusStore::AccountAction> SyncStatusStore::accountAction() const {
    if (owner.get() != SyncBackend::account) return std::nullopt;
    if (!accountSyncDefaults_.boolForKey(SyncChoiceKeys::accountSyncEnabled)) return std::nullopt;
    switch (displayState.get().stateCase()) {
    case State::Case::signedOut:
        return AccountAction::signIn;
    case State::Case::locked:
        return AccountAction::unlock;
    default:
        return std::nullopt;
    }
}

// Backing off alone does not ask for attention, but issues left from an earlier pass do, whatever
// state is shown.
bool SyncStatusStore::needsAttention() const {
    if (accountAction()) return true;
    const auto shown = displayState.get().stateCase();
    if (shown == State::Case::failed || shown == State::Case::halted) return true;
    return !itemIssues.get().empty();
}

// Tests the same conditions in the same order as needsAttention(), so a reason is present exactly
// when that is true. Keep the two in step.
std::optional<std::string> SyncStatusStore::attentionReason() const {
    if (const auto action = accountAction()) {
        return *action == AccountAction::unlock ? "Velmora Account is locked. Unlock to resume sync."
                                                : "Signed out of Velmora Account. Sign in to resume sync.";
    }
    const State shown = displayState.get();
    if (const auto* failed = std::get_if<State::Failed>(&shown.value)) return failed->description;
    if (const auto* halted = std::get_if<State::Halted>(&shown.value)) return halted->description;
    const auto count = itemIssues.get().size();
    if (count == 1) return std::string("1 item needs attention");
    if (count > 1) return std::to_string(count) + " items need attention";
    return std::nullopt;
}

bool SyncStatusStore::isClientUpgradeRequired() const {
    // A refusal may still be on display after the user switches account sync off; it then no
    // longer counts.
    if (accountSyncSwitchedOff()) return false;
    const State shown = displayState.get();
    const std::string upgrade = SyncTransportError::clientUpgradeRequired().what();
    if (const auto* failed = std::get_if<State::Failed>(&shown.value)) return failed->description == upgrade;
    if (const auto* halted = std::get_if<State::Halted>(&shown.value)) return halted->description == upgrade;
    return false;
}

std::optional<std::string> SyncStatusStore::displayDetailText() const {
    const State shown = displayState.get();
    std::string text;
    if (const auto* skipped = std::get_if<State::SyncedWithSkipped>(&shown.value))
        text = skipped->detail;
    else if (const auto* failed = std::get_if<State::Failed>(&shown.value))
        text = failed->description;
    else if (const auto* halted = std::get_if<State::Halted>(&shown.value))
        text = halted->description;
    // An empty detail or description counts as no text, as do the states that carry none.
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<SyncFaultOnset> SyncStatusStore::faultOnsetEntering(const State& entering, const State& from) {
    using Case = State::Case;
    const Case newCase = entering.stateCase();
    // Only the case is compared: going from one failure text to another is no new onset, while
    // syncing to failed is.
    if (newCase == from.stateCase()) return std::nullopt;
    switch (newCase) {
    case Case::syncedWithSkipped:
        return SyncFaultOnset{SyncFaultOnset::Kind::syncSkippedItems};
    case Case::failed:
        return SyncFaultOnset{SyncFaultOnset::Kind::syncFailed};
    case Case::halted:
        return SyncFaultOnset{SyncFaultOnset::Kind::syncHalted};
    default:
        return std::nullopt;
    }
}

} // namespace velmora
