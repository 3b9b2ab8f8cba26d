/*
 * Turns the stored reveal timeout into a usable one: 5000 becomes 3600, and -5 becomes 0, which
 * sets no time limit.
 */
#include "app/security/auth/RevealTimeoutPolicy.hpp"

#include "app/security/SettingValue.hpp"

#include <algorithm>

namespace velmora {

std::int64_t RevealTimeoutPolicy::currentSeconds(const UserDefaults& defaults) {
    const auto stored = SettingValue::integer(defaults, key);
    if (!stored) return defaultSeconds;
    return std::clamp<std::int64_t>(*stored, 0, maximumSeconds);
}

} // namespace velmora
