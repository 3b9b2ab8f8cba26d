/*
 * Maps the appearance choice to an optional colour scheme, and on a new choice stores it before
 * applying it to the target.
 */
#include "app/settings/AppAppearanceChoice.hpp"

#include "platform/foundation/UserDefaults.hpp"

#include <string>

namespace velmora {

std::optional<ColorScheme> AppAppearanceChoice::targetAppearance(AppAppearance choice) {
    switch (choice) {
    case AppAppearance::system: return std::nullopt;
    case AppAppearance::light: return ColorScheme::light;
    case AppAppearance::dark: return ColorScheme::dark;
    }
    // Reached only by a value outside the enumerators, which then follows the desktop as `system`
    // does.
    return std::nullopt;
}

void AppAppearanceChoice::choose(AppAppearance choice, UserDefaults& defaults, AppAppearanceTarget& target) {
    defaults.set(AppAppearanceSetting::key, std::string(rawValue(choice)));
    target.setAppearance(targetAppearance(choice));
}

} // namespace velmora
