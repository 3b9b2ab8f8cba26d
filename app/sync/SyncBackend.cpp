/*
 * Translates between sync backends and their stored text, and reads the backend setting through
 * that same translation, so the spelling of each value is kept in one switch.
 */
#include "app/sync/SyncBackend.hpp"

#include "app/sync/SyncChoice.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

std::string_view rawValue(SyncBackend backend) {
    switch (backend) {
    case SyncBackend::account:
        return "account";
    case SyncBackend::iCloud:
        return "iCloud";
    case SyncBackend::multipeer:
        return "multipeer";
    }
    // Reached only by a value outside the enumerators, since each named case has returned above.
    return "account";
}

std::optional<SyncBackend> syncBackendFromRawValue(std::string_view raw) {
    for (const SyncBackend backend : allSyncBackends) {
        if (rawValue(backend) == raw) return backend;
    }
    return std::nullopt;
}

bool SyncBackendSetting::localPeerEnabled(const UserDefaults& defaults) {
    // An absent value compares unequal to any text, so it gives false.
    return defaults.stringForKey(SyncChoiceKeys::backend) == rawValue(SyncBackend::multipeer);
}

SyncBackend SyncBackendSetting::current(const UserDefaults& defaults) {
    const auto stored = defaults.stringForKey(SyncChoiceKeys::backend);
    if (!stored) return SyncBackend::account;
    return syncBackendFromRawValue(*stored).value_or(SyncBackend::account);
}

} // namespace velmora
