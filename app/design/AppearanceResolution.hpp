#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/design/AppAppearance.hpp"

#include <cstdint>
#include <optional>

namespace velmora {

// The desktop's answer to org.freedesktop.portal.Settings Read("org.freedesktop.appearance",
// "color-scheme"): 0 no preference, 1 prefer dark, 2 prefer light; the portal asks that any other
// value be taken as no preference.
enum class PortalColorScheme { noPreference = 0, preferDark = 1, preferLight = 2 };
PortalColorScheme portalColorScheme(std::uint32_t raw);

// What the desktop says about its appearance: the portal's colour scheme and contrast ("contrast":
// 0 no preference, 1 higher contrast) when a portal answered, and the lightness (0 ... 255) of the
// window colour of the desktop's own palette as Qt read it at start, when there is one.
struct DesktopAppearance {
    std::optional<PortalColorScheme> colorScheme;
    std::optional<std::uint32_t> contrast;
    std::optional<int> paletteWindowLightness;
};

namespace AppearanceResolution {
// Below this window lightness a palette is dark.
inline constexpr int darkPaletteLightness = 128;

// The scheme the application draws in. The user's choice `light` or `dark` wins; `system` takes
// the portal's preference, and when the portal gave none (no portal, no answer, no preference)
// the lightness of the desktop palette's window colour; with nothing at all, light.
ColorScheme colorScheme(AppAppearance choice, const DesktopAppearance& desktop);
// Increased when the portal asks for higher contrast.
ColorSchemeContrast contrast(const DesktopAppearance& desktop);
} // namespace AppearanceResolution

} // namespace velmora
