/*
 * Converts a colour scheme to its text and back; the match is exact, so "Dark" gives no scheme.
 */
#include "app/design/DesignEnvironment.hpp"

namespace velmora {

std::string_view rawValue(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? "dark" : "light";
}

std::optional<ColorScheme> colorSchemeFromRawValue(std::string_view raw) {
    if (raw == "light") return ColorScheme::light;
    if (raw == "dark") return ColorScheme::dark;
    return std::nullopt;
}

} // namespace velmora
