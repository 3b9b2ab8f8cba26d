/*
 * Gives the device a lasting sync identity: the first call stores what it creates, and later calls
 * return the stored text.
 */
#include "app/model/AccountSyncSetting.hpp"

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

} // namespace velmora
