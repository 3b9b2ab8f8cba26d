/*
 * Keeps the address a kit is owed for in one settings entry and mirrors its presence in a
 * published flag.
 */
#include "app/account/UnsavedEmergencyKit.hpp"

#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

UnsavedEmergencyKit::UnsavedEmergencyKit(UserDefaults& settings)
    : settings_(settings), owed_(owedFor().has_value()) {}

void UnsavedEmergencyKit::owe(const std::string& email) {
    settings_.set(settingsKey, email);
    owed_.set(owedFor().has_value());
}

void UnsavedEmergencyKit::settle() {
    settings_.removeObject(settingsKey);
    owed_.set(false);
}

std::optional<std::string> UnsavedEmergencyKit::owedFor() const {
    auto owed = settings_.stringForKey(settingsKey);
    // An empty address counts as none, so owe("") leaves the flag false.
    if (owed && owed->empty()) return std::nullopt;
    return owed;
}

} // namespace velmora
