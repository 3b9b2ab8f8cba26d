#include "app/account/UnsavedEmergencyKit.hpp"

#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

void UnsavedEmergencyKit::owe(const std::string& email) { settings_.set(settingsKey, email); }

void UnsavedEmergencyKit::settle() { settings_.removeObject(settingsKey); }

std::optional<std::string> UnsavedEmergencyKit::owedFor() const {
    auto owed = settings_.stringForKey(settingsKey);
    if (owed && owed->empty()) return std::nullopt;
    return owed;
}

} // namespace velmora
