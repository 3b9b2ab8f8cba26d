#pragma once

#include "platform/foundation/UserDefaults.hpp"

#include <string>

namespace velmora {

// How far a deletion on this computer reaches.
enum class SyncDeletionReach {
    notSyncing,
    // The same clips go from the other computers when they next sync.
    propagates,
    // Copies already synced to the other computers stay there.
    staysLocal,
};

// The sync settings the sync parts share.
class AccountSyncSetting {
public:
    static constexpr const char* deviceIDKey = "sync.deviceID";

    // The text stored under "sync.deviceID"; when none is stored, a new random UUID is
    // stored there in upper-case text and returned.
    static std::string deviceID(UserDefaults& defaults);
    static SyncDeletionReach deletionReach(const UserDefaults& defaults);
};

} // namespace velmora
