#include "app/sync/FirstRunAccountSync.hpp"

#include "app/sync/SyncBackend.hpp"

#include "platform/foundation/Logger.hpp"
#include "app/sync/SyncStatusRoad.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

bool FirstRunAccountSync::fulfil(SyncChoiceAccountPhase phase) const {
    if (!defaults.boolForKey(accountChosenAtFirstRunKey)) return false;
    if (phase != SyncChoiceAccountPhase::unlocked) return false;
    // Nearby sync is the "multipeer" backend with both switches off: set up another way too.
    if (currentSyncChoice(defaults) != SyncChoice::off || SyncBackendSetting::localPeerEnabled(defaults)) {
        defaults.removeObject(accountChosenAtFirstRunKey);
        return false;
    }
    if (!availability) {
        // Nothing can say whether account sync is allowed: keep the wish for later.
        Logger("Sync").error("First-run account sync has no availability check; the wish stays pending");
        return false;
    }
    const OnboardingSyncAvailability now = availability();
    if (!now.isCloudSyncAllowedByAdmin || !now.isAccountEnabled) {
        defaults.removeObject(accountChosenAtFirstRunKey);
        return false;
    }
    if (syncChoiceDisabledReason(SyncChoice::account, phase, true)) return false;
    if (currentSyncChoice(defaults) == SyncChoice::account) return false;
    defaults.removeObject(accountChosenAtFirstRunKey);
    applySyncChoice(SyncChoice::account, defaults, syncStatus);
    return true;
}

} // namespace velmora
