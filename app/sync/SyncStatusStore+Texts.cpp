/*
 * Derives the words and the symbol name that stand for a sync state. Both functions are pure
 * switches over the state's case: they read no member of the store, so a caller passes the state
 * and, for relative times, the moment to measure from. A refused client has no case of its own and
 * is recognised by its description.
 */
#include "app/sync/SyncRelativeDateText.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "core/sync/SyncTransportError.hpp"

namespace velmora {

namespace {

// A state carries only the failure's text, so the match is on exact equality with the transport
// error's message. A description with anything added around that message gets the ordinary failed
// or halted wording.
bool isClientUpgradeStatusText(const std::string& description) {
    return description == SyncTransportError::clientUpgradeRequired().what();
}

} // namespace

std::string SyncStatusStore::statusText(const State& state, Date now, const std::string& locale) {
    using Case = State::Case;
    switch (state.stateCase()) {
    case Case::synced:
        return "Synced " + SyncRelativeDateText::format(std::get<State::Synced>(state.value).at, now, locale);
    case Case::syncedWithSkipped:
        return "Synced " +
               SyncRelativeDateText::format(std::get<State::SyncedWithSkipped>(state.value).at, now, locale);
    case Case::failed:
        return isClientUpgradeStatusText(std::get<State::Failed>(state.value).description) ? "Update required"
                                                                                           : "Sync failed";
    case Case::backingOff: {
        const Date until = std::get<State::BackingOff>(state.value).until;
        // A retry time that is reached or past would be worded as a past moment, such as "Retrying
        // 1 minute ago". With 120 seconds left, the line below gives "Retrying in 2 minutes" in
        // English.
        if (!(until > now)) return "Retrying shortly";
        return "Retrying " + SyncRelativeDateText::format(until, now, locale);
    }
    case Case::halted:
        return isClientUpgradeStatusText(std::get<State::Halted>(state.value).description) ? "Update required"
                                                                                           : "Sync paused";
    case Case::idle:
        return "Not syncing";
    case Case::signedOut:
        return "Sign in to sync";
    case Case::locked:
        return "Unlock to sync";
    case Case::syncing:
        return "Syncing\u2026";
    }
    // Each enumerator returns above. With no default label, a compiler can warn when a new case is
    // left out.
    return "Not syncing";
}

std::string SyncStatusStore::systemImage(const State& state) {
    using Case = State::Case;
    switch (state.stateCase()) {
    case Case::synced:
    case Case::syncedWithSkipped:
        return "checkmark.circle.fill";
    case Case::failed:
        return isClientUpgradeStatusText(std::get<State::Failed>(state.value).description)
                   ? "arrow.up.circle.fill"
                   : "exclamationmark.triangle.fill";
    case Case::backingOff:
        return "clock.arrow.circlepath";
    case Case::halted:
        return isClientUpgradeStatusText(std::get<State::Halted>(state.value).description) ? "arrow.up.circle.fill"
                                                                                           : "pause.circle.fill";
    case Case::idle:
        return "arrow.triangle.2.circlepath";
    case Case::signedOut:
        return "person.crop.circle.badge.exclamationmark";
    case Case::locked:
        return "lock.fill";
    case Case::syncing:
        return "arrow.triangle.2.circlepath";
    }
    return "arrow.triangle.2.circlepath";
}

} // namespace velmora
