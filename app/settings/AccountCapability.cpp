/*
 * Accounts are on unless one environment variable is exactly "1"; unset, empty or "true" keeps
 * them on.
 */
#include "app/settings/AccountCapability.hpp"

#include <cstdlib>
#include <cstring>

namespace velmora {

bool AccountCapability::isEnabled() {
    const char* value = std::getenv("DISABLE_ACCOUNT");
    return !(value && std::strcmp(value, "1") == 0);
}

} // namespace velmora
