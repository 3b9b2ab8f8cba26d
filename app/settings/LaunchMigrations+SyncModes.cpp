/*
 * Switches off two retired sync arrangements at launch, Local-Only Mode and iCloud sync, by
 * rewriting the settings that stood for them. Both runs write the sync switches first and tell the
 * sync status listener afterwards, so a listener that reads the settings during the call finds
 * sync already off. Each keeps its own flag: Local-Only Mode uses it to run once, iCloud sync only
 * to limit the notice, which consumeNotice later hands out.
 */
#include "app/settings/LaunchMigrations.hpp"

#include "app/sync/SyncChoice.hpp"
#include "app/sync/SyncStatusRoad.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

namespace {

bool backendIsICloud(const UserDefaults& defaults) {
    return defaults.stringForKey(SyncChoiceKeys::backend) == SyncChoiceKeys::iCloudBackend;
}

// The backend is removed only when it names iCloud, so a choice of another backend survives.
void forgetICloudChoice(UserDefaults& defaults) {
    defaults.removeObject(SyncChoiceKeys::iCloudSyncEnabled);
    if (backendIsICloud(defaults)) defaults.removeObject(SyncChoiceKeys::backend);
}

} // namespace

LaunchMigrations::Outcome LaunchMigrations::LocalOnlyRetirement::run(UserDefaults& defaults,
                                                                     SyncStatusListener& syncStatus) {
    // Once this flag is set, a mode switched on again is ignored, and settings the user has since
    // turned back on are not switched off a second time.
    if (defaults.boolForKey(doneKey)) return Outcome::unchanged;
    // The done flag is written only once the mode was found on and undone.
    if (!defaults.boolForKey(localOnlyModeKey)) return Outcome::unchanged;

    defaults.set(SyncChoiceKeys::accountSyncEnabled, false);
    defaults.set(SyncChoiceKeys::iCloudSyncEnabled, false);
    syncStatus.syncBackendDidChange();
    defaults.set(agentsAllowedKey, false);
    defaults.set(automaticUpdateChecksKey, false);
    defaults.set(usageConsentKey, false);
    defaults.set(crashConsentKey, false);
    defaults.removeObject(localOnlyModeKey);
    defaults.set(doneKey, true);
    return Outcome::retired;
}

LaunchMigrations::ICloudSyncRetirement::Notice LaunchMigrations::ICloudSyncRetirement::Notice::removed() {
    return {"iCloud sync has been removed",
            "Your clipboard history on this computer wasn't touched, and sync is now Off. To sync between your "
            "computers, select Velmora Account. Older encrypted items in iCloud weren't deleted — if you'd like to "
            "remove them, open system settings › Apple Account › iCloud.",
            "Dismiss"};
}

LaunchMigrations::Outcome LaunchMigrations::ICloudSyncRetirement::run(UserDefaults& defaults,
                                                                      SyncStatusListener& syncStatus) {
    // Presence is what counts for the iCloud switch below, not its value: a stored false is also a
    // leftover and is removed.
    if (currentSyncChoice(defaults) != SyncChoice::iCloud) {
        // Leftovers of an earlier choice go quietly.
        if (defaults.objectForKey(SyncChoiceKeys::iCloudSyncEnabled) || backendIsICloud(defaults)) {
            forgetICloudChoice(defaults);
        }
        return Outcome::unchanged;
    }

    // Account sync is switched off too, so that removing the iCloud choice leaves sync off, as the
    // notice says, rather than moving the user to another backend.
    defaults.set(SyncChoiceKeys::accountSyncEnabled, false);
    defaults.set(SyncChoiceKeys::iCloudSyncEnabled, false);
    syncStatus.syncBackendDidChange();
    // The iCloud keys go only after the listener was told, so during that call the switch is still
    // an explicit false.
    forgetICloudChoice(defaults);
    // One notice per user: a later retirement (an old preference brought back) is silent.
    if (defaults.boolForKey(completedKey)) return Outcome::retired;
    defaults.set(noticePendingKey, true);
    defaults.set(completedKey, true);
    return Outcome::retired;
}

std::optional<LaunchMigrations::ICloudSyncRetirement::Notice> LaunchMigrations::ICloudSyncRetirement::consumeNotice(
    UserDefaults& defaults) {
    if (!defaults.boolForKey(noticePendingKey)) return std::nullopt;
    // Clearing the flag before returning makes a second call give nothing. completedKey stays, so
    // a later retirement does not set the flag again.
    defaults.removeObject(noticePendingKey);
    return Notice::removed();
}

} // namespace velmora
