#include "app/sync/AccountSyncSetting.hpp"

#include "app/sync/SyncBackend.hpp"
#include "app/sync/SyncChoice.hpp"
#include "platform/foundation/Uuid.hpp"

namespace velmora {

std::string AccountSyncSetting::deviceID(UserDefaults& defaults) {
    if (auto stored = defaults.stringForKey(deviceIDKey)) {
        return *stored;
    }
    std::string created = Uuid::random().uuidString();
    defaults.set(deviceIDKey, created);
    return created;
}

SyncDeletionReach AccountSyncSetting::deletionReach(const UserDefaults& defaults) {
    const bool accountSync = defaults.boolForKey(SyncChoiceKeys::accountSyncEnabled);
    if (!accountSync && !SyncBackendSetting::localPeerEnabled(defaults)) return SyncDeletionReach::notSyncing;
    const auto backend = defaults.stringForKey(SyncChoiceKeys::backend);
    if (backend == std::string(rawValue(SyncBackend::iCloud))) return SyncDeletionReach::staysLocal;
    if (backend == std::string(rawValue(SyncBackend::multipeer))) return SyncDeletionReach::propagates;
    return accountSync ? SyncDeletionReach::propagates : SyncDeletionReach::staysLocal;
}

} // namespace velmora
