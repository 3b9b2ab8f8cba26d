/*
 * Answers from environment variables and the configured service whether accounts are on and start
 * locked.
 */
#include "core/account/AccountCapability.hpp"

#include "core/account/AccountServiceConfig.hpp"

#include <cstdlib>
#include <cstring>

namespace velmora {

bool AccountCapability::isEnabled() {
    const char* value = std::getenv("DISABLE_ACCOUNT");
    // Only the exact text "1" switches accounts off; unset, empty or "true" leaves them on.
    return !(value && std::strcmp(value, "1") == 0);
}

bool AccountCapability::isEnabled(const UserDefaults& settings) {
    // The environment goes first, so a disabled build never reads the service configuration.
    if (!isEnabled()) return false;
    const auto service = AccountServiceConfig::configured(settings);
    return service.has_value() && service->hasIdentity();
}

bool AccountCapability::startsLocked() {
    const char* value = std::getenv("VELMORA_START_LOCKED");
    return value && std::strcmp(value, "1") == 0;
}

bool AccountCapability::startsLocked(const std::map<std::string, std::string>& environment) {
    const auto found = environment.find("VELMORA_START_LOCKED");
    return found != environment.end() && found->second == "1";
}

} // namespace velmora
