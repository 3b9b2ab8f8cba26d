/*
 * Derives the sync choice from two switches and a backend text in the user defaults, writes a new
 * choice back to them, and words the reason a choice is unavailable. The defaults are the only
 * state, so each read works the choice out afresh. Storing a choice does not consult the reason; a
 * caller that wants it honoured asks first.
 */
#include "app/sync/SyncChoice.hpp"

#include "app/sync/SyncStatusRoad.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

SyncChoice currentSyncChoice(const UserDefaults& defaults) {
    const bool account = defaults.boolForKey(SyncChoiceKeys::accountSyncEnabled);
    const bool cloud = defaults.boolForKey(SyncChoiceKeys::iCloudSyncEnabled);
    if (!account) return cloud ? SyncChoice::iCloud : SyncChoice::off;
    if (!cloud) return SyncChoice::account;
    // With both switches on the text decides: "iCloud" gives iCloud, while an absent text or
    // "multipeer" gives account.
    return defaults.stringForKey(SyncChoiceKeys::backend) == SyncChoiceKeys::iCloudBackend ? SyncChoice::iCloud
                                                                                          : SyncChoice::account;
}

void applySyncChoice(SyncChoice choice, UserDefaults& defaults, SyncStatusListener& syncStatus) {
    switch (choice) {
    case SyncChoice::account:
        defaults.set(SyncChoiceKeys::accountSyncEnabled, true);
        defaults.set(SyncChoiceKeys::iCloudSyncEnabled, false);
        defaults.set(SyncChoiceKeys::backend, std::string(SyncChoiceKeys::accountBackend));
        break;
    case SyncChoice::iCloud:
        // The new switch goes on before the old one goes off, so a read between the writes never
        // finds off. Coming from account, both are on for a moment and the text still says
        // "account", which reads as account.
        defaults.set(SyncChoiceKeys::iCloudSyncEnabled, true);
        defaults.set(SyncChoiceKeys::accountSyncEnabled, false);
        defaults.set(SyncChoiceKeys::backend, std::string(SyncChoiceKeys::iCloudBackend));
        break;
    case SyncChoice::off:
        defaults.set(SyncChoiceKeys::accountSyncEnabled, false);
        defaults.set(SyncChoiceKeys::iCloudSyncEnabled, false);
        break;
    }
    // Told last, so a listener that reads the defaults in this call finds the whole choice stored.
    syncStatus.syncBackendDidChange();
}

std::optional<std::string> syncChoiceDisabledReason(SyncChoice choice, SyncChoiceAccountPhase phase,
                                                    bool cloudSyncAllowedByAdmin) {
    switch (choice) {
    case SyncChoice::iCloud:
        return "iCloud sync has been removed.";
    case SyncChoice::off:
        return std::nullopt;
    case SyncChoice::account:
        break;
    }
    // Checked before the phase: with consent missing, a locked account gets the policy text, not
    // advice to unlock that would not help.
    if (!cloudSyncAllowedByAdmin) return "Turned off by your organization's admin policy.";
    switch (phase) {
    case SyncChoiceAccountPhase::locked:
    case SyncChoiceAccountPhase::needsVaultKey:
        return "Unlock your account above to turn this on.";
    case SyncChoiceAccountPhase::needsMasterPassword:
        return "Create your master password above to turn this on.";
    case SyncChoiceAccountPhase::signedOut:
    case SyncChoiceAccountPhase::working:
    case SyncChoiceAccountPhase::recoveryRequest:
    case SyncChoiceAccountPhase::recoveryRedeem:
        return "Sign in to your Velmora account above to turn this on.";
    case SyncChoiceAccountPhase::unlocked:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace velmora
