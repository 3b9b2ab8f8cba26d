/*
 * Looks the support address up in the settings at each call, keeping no copy, and returns it
 * trimmed or falls back to the built-in one.
 */
#include "core/account/service/AccountSupportContact.hpp"

#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

std::string AccountSupportContact::email(const UserDefaults& defaults) {
    if (const auto configured = defaults.stringForKey(settingKey)) {
        std::string trimmed = Text::trimmingSpacesAndNewlines(*configured);
        if (!trimmed.empty()) return trimmed;
    }
    return std::string(defaultEmail);
}

} // namespace velmora
