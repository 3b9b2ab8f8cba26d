/*
 * Converts the appearance choice to and from its stored text and reads it from the user defaults,
 * falling back to `system`.
 */
#include "app/design/AppAppearance.hpp"

#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

std::string_view rawValue(AppAppearance appearance) {
    switch (appearance) {
    case AppAppearance::system: return "system";
    case AppAppearance::light: return "light";
    case AppAppearance::dark: return "dark";
    }
    // Reached only by a value outside the enum, such as one made by a cast.
    return "system";
}

template <>
std::optional<AppAppearance> fromRawValue<AppAppearance>(std::string_view raw) {
    return memberWithRawValue<AppAppearance>(allAppAppearances, raw);
}

AppAppearance AppAppearanceSetting::stored(const UserDefaults& defaults) {
    const auto text = defaults.stringForKey(key);
    if (!text) return AppAppearance::system;
    return fromRawValue<AppAppearance>(*text).value_or(AppAppearance::system);
}

} // namespace velmora
