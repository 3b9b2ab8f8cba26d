/*
 * Decides between light and dark and between the two contrasts from the user's choice and the
 * desktop's reported settings, using plain functions that keep no state.
 */
#include "app/design/AppearanceResolution.hpp"

namespace velmora {

PortalColorScheme portalColorScheme(std::uint32_t raw) {
    switch (raw) {
    case 1: return PortalColorScheme::preferDark;
    case 2: return PortalColorScheme::preferLight;
    default: return PortalColorScheme::noPreference;
    }
}

namespace AppearanceResolution {

ColorScheme colorScheme(AppAppearance choice, const DesktopAppearance& desktop) {
    switch (choice) {
    case AppAppearance::light: return ColorScheme::light;
    case AppAppearance::dark: return ColorScheme::dark;
    case AppAppearance::system: break;
    }
    // noPreference matches neither test and moves on to the palette, just like an absent answer.
    if (desktop.colorScheme == PortalColorScheme::preferDark) return ColorScheme::dark;
    if (desktop.colorScheme == PortalColorScheme::preferLight) return ColorScheme::light;
    // A lightness of 127 is dark, 128 is light.
    if (desktop.paletteWindowLightness && *desktop.paletteWindowLightness < darkPaletteLightness) {
        return ColorScheme::dark;
    }
    return ColorScheme::light;
}

ColorSchemeContrast contrast(const DesktopAppearance& desktop) {
    // An empty optional never equals 1, so a missing answer gives standard contrast.
    return desktop.contrast == 1u ? ColorSchemeContrast::increased : ColorSchemeContrast::standard;
}

} // namespace AppearanceResolution

} // namespace velmora
