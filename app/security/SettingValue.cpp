#include "app/security/SettingValue.hpp"

#include <cmath>

namespace velmora::SettingValue {

std::optional<std::int64_t> integer(const UserDefaults& defaults, const std::string& key) {
    const auto value = defaults.objectForKey(key);
    if (!value) return std::nullopt;
    if (const auto* i = value->getIf<std::int64_t>()) return *i;
    if (const auto* d = value->getIf<double>()) {
        if (std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9.0e18) return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

std::optional<bool> boolean(const UserDefaults& defaults, const std::string& key) {
    const auto value = defaults.objectForKey(key);
    if (!value) return std::nullopt;
    if (const auto* b = value->getIf<bool>()) return *b;
    return std::nullopt;
}

} // namespace velmora::SettingValue
