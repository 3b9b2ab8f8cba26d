#include "app/sync/SyncChoice.hpp"

#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

SyncChoice currentSyncChoice(const UserDefaults& defaults) {
    const bool account = defaults.boolForKey(SyncChoiceKeys::accountSyncEnabled);
    const bool cloud = defaults.boolForKey(SyncChoiceKeys::iCloudSyncEnabled);
    if (!account) return cloud ? SyncChoice::iCloud : SyncChoice::off;
    if (!cloud) return SyncChoice::account;
    return defaults.stringForKey(SyncChoiceKeys::backend) == SyncChoiceKeys::iCloudBackend ? SyncChoice::iCloud
                                                                                          : SyncChoice::account;
}

} // namespace velmora
