#pragma once

#include "platform/foundation/UserDefaults.hpp"

#include <string>

namespace velmora {

// The sync identity of this device, kept in the settings.
class AccountSyncSetting {
public:
    static constexpr const char* deviceIDKey = "sync.deviceID";

    // The text stored under "sync.deviceID"; when none is stored, a new random UUID is
    // stored there in upper-case text and returned.
    static std::string deviceID(UserDefaults& defaults);
};

} // namespace velmora
