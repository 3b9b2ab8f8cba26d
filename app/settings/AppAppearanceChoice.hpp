#pragma once

#include "app/design/AppAppearance.hpp"
#include "app/design/DesignEnvironment.hpp"

#include <optional>

namespace velmora {

class UserDefaults;

// Anything whose appearance can be set: none follows the desktop, a scheme forces it.
class AppAppearanceTarget {
public:
    virtual ~AppAppearanceTarget() = default;

    virtual void setAppearance(std::optional<ColorScheme> appearance) = 0;
};

struct AppAppearanceChoice {
    // The appearance `choice` asks of a target: none for `system`, light or dark.
    static std::optional<ColorScheme> targetAppearance(AppAppearance choice);
    // Stores the choice's raw value under "appAppearance", then sets the target's appearance.
    static void choose(AppAppearance choice, UserDefaults& defaults, AppAppearanceTarget& target);
};

} // namespace velmora
