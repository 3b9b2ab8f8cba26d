/*
 * Turns the stored sync settings, the account's phase and the administrator's policy into what the
 * sync section shows, and writes a new choice back to the defaults. selection() folds the stored
 * keys into one value, which rows() and below() take as an argument and choose() reads for itself
 * before it writes. The status line functions decide whether the full status row appears, and
 * statusRow() then builds it from the colour and title helpers. No result is cached, so a caller
 * has to ask again after a write.
 */
#include "app/account/AccountSyncChoice.hpp"

#include "app/desktop/LocalPairingCapability.hpp"
#include "app/security/policy/AdminPolicy.hpp"
#include "app/sync/FirstRunAccountSync.hpp"
#include "app/sync/SyncStatusRoad.hpp"
#include "core/account/AccountCapability.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

namespace {

using Case = SyncStatusStore::State::Case;

bool backendIsNearby(const UserDefaults& defaults) { return SyncBackendSetting::localPeerEnabled(defaults); }

// The two switches have to be off as well as the backend set: selection() asks currentSyncChoice()
// first, so "multipeer" beside an account switch that is on would still read as the account
// choice. The listener is told last, when all three keys already hold the new choice.
void storeNearby(UserDefaults& defaults, SyncStatusListener& syncStatus) {
    defaults.set(SyncChoiceKeys::accountSyncEnabled, false);
    defaults.set(SyncChoiceKeys::iCloudSyncEnabled, false);
    defaults.set(SyncChoiceKeys::backend, std::string(rawValue(SyncBackend::multipeer)));
    syncStatus.syncBackendDidChange();
}

// Clearing the switches is not enough when the backend is "multipeer": selection() would go on
// answering nearby, and a second press of "Off" would write again.
void storeOff(UserDefaults& defaults, SyncStatusListener& syncStatus) {
    defaults.set(SyncChoiceKeys::accountSyncEnabled, false);
    defaults.set(SyncChoiceKeys::iCloudSyncEnabled, false);
    // The nearby sync runs whatever the two switches say: "Off" must end it too.
    if (backendIsNearby(defaults)) defaults.removeObject(SyncChoiceKeys::backend);
    syncStatus.syncBackendDidChange();
}

bool isFailure(const SyncStatusStore::State& shown) {
    return shown.stateCase() == Case::failed || shown.stateCase() == Case::halted;
}

} // namespace

AccountSyncChoice::Offer AccountSyncChoice::offerOfThisRun(const UserDefaults& settings) {
    // Both members are bool and filled by position, accounts first and nearby second; a swap would
    // still compile.
    return {AccountCapability::isEnabled(settings), LocalPairingCapability::isEnabled()};
}

SyncChoiceAccountPhase AccountSyncChoice::phaseOf(const AccountPhase& phase) {
    using Kind = AccountPhase::Kind;
    switch (phase.kind) {
    case Kind::locked:
        return SyncChoiceAccountPhase::locked;
    case Kind::needsMasterPassword:
        return SyncChoiceAccountPhase::needsMasterPassword;
    case Kind::signedOut:
        return SyncChoiceAccountPhase::signedOut;
    case Kind::working:
        return SyncChoiceAccountPhase::working;
    case Kind::unlocked:
        return SyncChoiceAccountPhase::unlocked;
    case Kind::recoveryRequest:
        return SyncChoiceAccountPhase::recoveryRequest;
    case Kind::recoveryRedeem:
        return SyncChoiceAccountPhase::recoveryRedeem;
    case Kind::needsVaultKey:
        return SyncChoiceAccountPhase::needsVaultKey;
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler that checks enum switches can point out a new kind that is not mapped here.
    return SyncChoiceAccountPhase::signedOut;
}

OnboardingSyncAvailability AccountSyncChoice::availability(const AdminPolicy& effectivePolicy, bool accountsEnabled) {
    OnboardingSyncAvailability result;
    // allowCloudSync counts only while the policy is in force: isEnabled false with allowCloudSync
    // false still gives true.
    result.isCloudSyncAllowedByAdmin = !effectivePolicy.isEnabled || effectivePolicy.allowCloudSync;
    result.isAccountEnabled = accountsEnabled;
    result.isSyncAlreadyOn = false;
    return result;
}

AccountSyncChoice::Selection AccountSyncChoice::selection(const UserDefaults& defaults) {
    switch (currentSyncChoice(defaults)) {
    case SyncChoice::account:
        return Selection::account;
    case SyncChoice::iCloud:
        return Selection::iCloud;
    case SyncChoice::off:
        break;
    }
    // The backend decides only once both switches read as off. An account switch that is on with
    // "multipeer" stored has already returned account above.
    return backendIsNearby(defaults) ? Selection::nearby : Selection::off;
}

std::optional<std::string> AccountSyncChoice::accountDisabledReason(SyncChoiceAccountPhase phase,
                                                                    const OnboardingSyncAvailability& availability) {
    return syncChoiceDisabledReason(SyncChoice::account, phase, availability.isCloudSyncAllowedByAdmin);
}

std::vector<AccountSyncChoice::ChoiceRow> AccountSyncChoice::rows(const Offer& offer, Selection selection,
                                                                  SyncChoiceAccountPhase phase,
                                                                  const OnboardingSyncAvailability& availability) {
    std::vector<ChoiceRow> result;
    // The offer decides whether the row exists, the disabled reason only whether it can be
    // pressed. An account that is offered but blocked therefore stays visible with its reason.
    if (offer.accounts) {
        ChoiceRow row;
        row.row = Row::account;
        row.title = accountTitle;
        row.subtitle = accountSubtitle;
        row.disabledReason = accountDisabledReason(phase, availability);
        row.info = accountInfo;
        // Selected and enabled are independent: a stored account choice still shows as chosen
        // while the policy or the phase disables the row.
        row.isSelected = selection == Selection::account;
        row.isEnabled = !row.disabledReason.has_value();
        row.identifier = "settings.sync.choice-account";
        result.push_back(std::move(row));
    }
    // This row and "Off" keep the default isEnabled of true, which matches choose(), where neither
    // has a reason to be refused.
    if (offer.nearby) {
        ChoiceRow row;
        row.row = Row::nearby;
        row.title = nearbyTitle;
        row.subtitle = nearbySubtitle;
        row.isSelected = selection == Selection::nearby;
        row.identifier = "settings.sync.choice-nearby";
        result.push_back(std::move(row));
    }
    ChoiceRow off;
    off.row = Row::off;
    off.title = offTitle;
    off.subtitle = offSubtitle;
    off.isSelected = selection == Selection::off;
    off.identifier = "settings.sync.choice-off";
    result.push_back(std::move(off));
    return result;
}

bool AccountSyncChoice::choose(Row row, SyncChoiceAccountPhase phaseNow, const OnboardingSyncAvailability& availability,
                               UserDefaults& defaults, SyncStatusListener& syncStatus) {
    const Selection now = selection(defaults);
    switch (row) {
    case Row::account:
        // Checked again at the press because the phase may have moved on since rows() was drawn.
        // The refusal comes before any write, so the stored choice and the first-run wish both
        // survive it.
        if (accountDisabledReason(phaseNow, availability)) return false;
        if (now == Selection::account) return false;
        defaults.removeObject(FirstRunAccountSync::accountChosenAtFirstRunKey);
        applySyncChoice(SyncChoice::account, defaults, syncStatus);
        return true;
    case Row::nearby:
        if (now == Selection::nearby) return false;
        // Removed before storeNearby() notifies the listener, so that the wish is already gone
        // when the change is announced.
        defaults.removeObject(FirstRunAccountSync::accountChosenAtFirstRunKey);
        storeNearby(defaults, syncStatus);
        return true;
    case Row::off:
        // A stored iCloud choice is not off, so pressing "Off" then does write and clears the
        // iCloud switch. When the choice is off already, the wish is left alone too;
        // withdrawFirstRunWish() is the way to end it.
        if (now == Selection::off) return false;
        defaults.removeObject(FirstRunAccountSync::accountChosenAtFirstRunKey);
        storeOff(defaults, syncStatus);
        return true;
    }
    return false;
}

AccountSyncChoice::Below AccountSyncChoice::below(Selection selection, const OnboardingSyncAvailability& availability,
                                                  bool chosenAtFirstRun, SyncChoiceAccountPhase phase) {
    switch (selection) {
    case Selection::account:
        return availability.isCloudSyncAllowedByAdmin ? Below::accountStatus : Below::nothing;
    case Selection::nearby:
        return Below::nearbyStatus;
    case Selection::iCloud:
        return Below::nothing;
    case Selection::off:
        break;
    }
    // Only an off selection gets here. With accounts offered, cloud sync allowed and the wish set,
    // a locked phase gives firstRunPending and an unlocked one gives nothing.
    const bool pending = availability.isAccountEnabled && availability.isCloudSyncAllowedByAdmin && chosenAtFirstRun &&
                         phase != SyncChoiceAccountPhase::unlocked;
    return pending ? Below::firstRunPending : Below::nothing;
}

AccountSyncChoice::StatusLine AccountSyncChoice::accountStatusLine(bool accountSyncEnabled,
                                                                   const std::optional<std::string>& backendRaw,
                                                                   std::optional<SyncBackend> owner) {
    if (!accountSyncEnabled) return {};
    const std::optional<SyncBackend> stored =
        backendRaw ? syncBackendFromRawValue(*backendRaw) : std::optional<SyncBackend>{};
    // Tested before the owner, so a stored rival hides the waiting line: "multipeer" gives "Using
    // Local Peer Sync" and the rest of that sentence. An absent value, or one that maps to no
    // backend, leaves this empty and falls through.
    if (stored && *stored != SyncBackend::account) {
        return {StatusLine::Kind::label, supersededText(*stored), supersededSymbol};
    }
    // An empty owner is not another backend, so it leads to the status row and not to the waiting
    // line.
    if (owner && *owner != SyncBackend::account) return {StatusLine::Kind::label, waitingText, waitingSymbol};
    return {StatusLine::Kind::statusRow, {}, {}};
}

AccountSyncChoice::StatusLine AccountSyncChoice::nearbyStatusLine(std::optional<SyncBackend> owner) {
    if (owner && *owner != SyncBackend::multipeer) return {StatusLine::Kind::label, waitingText, waitingSymbol};
    return {StatusLine::Kind::statusRow, {}, {}};
}

std::string AccountSyncChoice::backendName(SyncBackend backend) {
    switch (backend) {
    case SyncBackend::account:
        return "Account Sync";
    case SyncBackend::iCloud:
        return "iCloud Sync";
    case SyncBackend::multipeer:
        return "Local Peer Sync";
    }
    return "Account Sync";
}

std::string AccountSyncChoice::supersededText(SyncBackend backend) {
    return "Using " + backendName(backend) + " \u2014 only one sync method runs at a time.";
}

void AccountSyncChoice::withdrawFirstRunWish(UserDefaults& defaults) {
    // Stores false where choose() removes the key, and calls no listener because the chosen
    // backend does not change.
    defaults.set(FirstRunAccountSync::accountChosenAtFirstRunKey, false);
}

bool AccountSyncChoice::updateRequired(const std::optional<std::string>& displayDetailText) {
    // The match is on the exact text, so the detail must arrive unaltered; a prefix or a
    // translation would make it read as an ordinary failure.
    return displayDetailText && *displayDetailText == SyncTransportError::clientUpgradeRequired().what();
}

AccountSyncChoice::StatusColour AccountSyncChoice::statusColour(const SyncStatusStore::State& shown,
                                                                bool updateRequired) {
    switch (shown.stateCase()) {
    case Case::synced:
        return StatusColour::positive;
    case Case::syncedWithSkipped:
        return StatusColour::attention;
    case Case::failed:
    case Case::halted:
        // A required update softens only these two states; syncing, for example, stays info
        // whatever the flag says.
        return updateRequired ? StatusColour::attention : StatusColour::critical;
    case Case::backingOff:
    case Case::syncing:
        return StatusColour::info;
    case Case::idle:
    case Case::signedOut:
        return StatusColour::secondaryText;
    case Case::locked:
        return StatusColour::attention;
    }
    return StatusColour::secondaryText;
}

std::string AccountSyncChoice::syncNowTitle(const SyncStatusStore::State& shown, bool updateRequired,
                                            DistributionChannel channel, bool isSyncingNow) {
    // Comes before the busy test, so with both flags true the title names the update, while
    // statusRow() still disables the button.
    if (updateRequired)
        return channel == DistributionChannel::macAppStore ? "Open App Store" : "Check for Updates\u2026";
    if (isSyncingNow) return "Syncing\u2026";
    return isFailure(shown) ? "Retry" : "Sync Now";
}

AccountSyncChoice::SyncNowAction AccountSyncChoice::syncNowAction(bool updateRequired, bool hasUpdateCallback,
                                                                  DistributionChannel channel) {
    // Needs the same flag that syncNowTitle() was given, or the button would do something other
    // than its label says. A supplied callback outranks the channel.
    if (!updateRequired) return SyncNowAction::syncPass;
    if (hasUpdateCallback) return SyncNowAction::updateCallback;
    return channel == DistributionChannel::macAppStore ? SyncNowAction::openAppStore : SyncNowAction::directUpdate;
}

AccountSyncChoice::StatusRow AccountSyncChoice::statusRow(const SyncStatusStore::State& shown,
                                                          const std::optional<std::string>& detail,
                                                          std::size_t issueCount, Date now, DistributionChannel channel,
                                                          bool isSyncingNow, const std::string& locale) {
    // Worked out once, so that the colour and the button title cannot disagree about the update.
    const bool upgrade = updateRequired(detail);
    StatusRow row;
    row.text = SyncStatusStore::statusText(shown, now, locale);
    row.symbol = SyncStatusStore::systemImage(shown);
    row.colour = statusColour(shown, upgrade);
    row.buttonTitle = syncNowTitle(shown, upgrade, channel, isSyncingNow);
    row.buttonEnabled = !isSyncingNow;
    row.detail = detail;
    row.showsIssues = issueCount > 0;
    return row;
}

bool AccountSyncChoice::showsRetirementNotice(const UserDefaults& retirementDefaults) {
    return retirementDefaults.boolForKey(retirementNoticePendingKey);
}

} // namespace velmora
