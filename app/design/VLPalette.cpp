/*
 * Builds the full set of window colours by value for a scheme and contrast. forScheme starts from
 * the complete light or dark set and, for increased contrast, overwrites selected roles on that
 * copy. Roles it does not touch, such as the backgrounds and the card, are the same at both
 * contrasts. The accents come from SettingsTheme, so a change there reaches selection and links
 * here.
 */
#include "app/design/VLPalette.hpp"

#include "app/design/VLColors.hpp"

namespace velmora::VLPalette {

namespace {

WindowPalette lightPalette() {
    WindowPalette p;
    p.window = srgb255(240, 240, 242);
    p.windowText = srgb255(29, 29, 31);
    p.base = srgb255(255, 255, 255);
    p.alternateBase = srgb255(245, 245, 247);
    // Copies the value, so windowText must already be set; the same holds for buttonText and
    // toolTipText below.
    p.text = p.windowText;
    p.button = srgb255(250, 250, 251);
    p.buttonText = p.windowText;
    p.toolTipBase = srgb255(255, 255, 255);
    p.toolTipText = p.windowText;
    p.placeholderText = srgb255(128, 128, 134);
    p.highlight = SettingsTheme::lightAccent;
    p.highlightedText = srgb255(255, 255, 255);
    p.link = SettingsTheme::lightAccent;
    p.linkVisited = ColorMath::towardsBlack(SettingsTheme::lightAccent, 0.2);
    p.light = srgb255(255, 255, 255);
    p.midlight = srgb255(246, 246, 248);
    p.mid = srgb255(190, 190, 195);
    p.dark = srgb255(160, 160, 166);
    p.shadow = srgb255(110, 110, 116);
    p.disabledText = srgb255(160, 160, 165);
    // Translucent black darkens whatever surface the line is drawn on, so one value serves several
    // backgrounds; the dark set uses white in the same way.
    p.separator = RGBAColor{0, 0, 0, 0.12};
    p.sectionFill = srgb255(250, 250, 251);
    p.sectionBorder = RGBAColor{0, 0, 0, 0.08};
    // the settings card.
    p.cardFill = RGBAColor{0.946, 0.95, 0.954, 1.0};
    p.cardBorder = RGBAColor{0, 0, 0, 0.12};
    return p;
}

WindowPalette darkPalette() {
    WindowPalette p;
    p.window = srgb255(37, 38, 43);
    p.windowText = srgb255(232, 232, 236);
    p.base = srgb255(28, 29, 33);
    p.alternateBase = srgb255(44, 45, 50);
    p.text = p.windowText;
    p.button = srgb255(52, 54, 61);
    p.buttonText = p.windowText;
    // In dark, tooltips share the background of text fields, so base has to be assigned first.
    p.toolTipBase = p.base;
    p.toolTipText = p.windowText;
    p.placeholderText = srgb255(150, 152, 160);
    p.highlight = SettingsTheme::darkAccent;
    // The near-black green of the prominent button's label.
    p.highlightedText = RGBAColor{0.039, 0.122, 0.098, 1.0};
    p.link = SettingsTheme::darkAccent;
    p.linkVisited = ColorMath::towardsBlack(SettingsTheme::darkAccent, 0.15);
    p.light = srgb255(70, 72, 80);
    p.midlight = srgb255(60, 62, 69);
    p.mid = srgb255(70, 72, 80);
    p.dark = srgb255(22, 23, 26);
    p.shadow = srgb255(10, 10, 12);
    p.disabledText = srgb255(120, 122, 130);
    p.separator = RGBAColor{1, 1, 1, 0.15};
    p.sectionFill = srgb255(46, 47, 53);
    p.sectionBorder = RGBAColor{1, 1, 1, 0.07};
    // the settings card.
    p.cardFill = srgbWhite(0.12);
    p.cardBorder = RGBAColor{1, 1, 1, 0.09};
    return p;
}

} // namespace

WindowPalette forScheme(ColorScheme scheme, ColorSchemeContrast contrast) {
    WindowPalette p = scheme == ColorScheme::dark ? darkPalette() : lightPalette();
    if (contrast == ColorSchemeContrast::increased) {
        const bool dark = scheme == ColorScheme::dark;
        // Text on ordinary surfaces goes to pure white or black. highlightedText is left alone
        // because it sits on the accent, not on a window surface.
        p.windowText = p.text = p.buttonText = p.toolTipText = dark ? srgb255(255, 255, 255) : srgb255(0, 0, 0);
        p.placeholderText = SettingsTheme::secondaryText(scheme, contrast);
        p.disabledText = dark ? srgb255(150, 152, 160) : srgb255(118, 118, 124);
        // Selection and links change together; linkVisited keeps the shade derived from the
        // standard accent.
        p.highlight = p.link = SettingsTheme::accentHighContrast(scheme);
        // The separator and section border are computed from the values the base set gave them, so
        // this has to run after that set is built, and only once.
        p.separator = ColorMath::withOpacity(p.separator, 2.0);
        p.sectionBorder = ColorMath::withOpacity(p.sectionBorder, 3.0);
        // Moves the mid shade away from the window background: from 190 down to 140 in light, and
        // from 70 up to 110 in dark, taking the red channel.
        p.mid = dark ? srgb255(110, 112, 120) : srgb255(140, 140, 146);
    }
    return p;
}

} // namespace velmora::VLPalette
