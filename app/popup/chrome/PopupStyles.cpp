#include "app/popup/chrome/PopupStyles.hpp"

#include "app/design/DesignColor.hpp"
#include "app/design/VLColors.hpp"

namespace velmora {

namespace {
RGBAColor popupStyleWithAlpha(RGBAColor color, double opacity) {
    color.alpha *= opacity;
    return color;
}
RGBAColor popupStylePrimary(ColorScheme scheme, double opacity) {
    // The primary label colour at full strength, then the layer's opacity.
    return scheme == ColorScheme::dark ? RGBAColor{1, 1, 1, opacity} : RGBAColor{0, 0, 0, opacity};
}
} // namespace

bool PopupStyles::effectiveReduceTransparency(std::optional<bool> override, bool systemReduceTransparency) {
    return override.value_or(systemReduceTransparency);
}

RGBAColor PopupStyles::containerOpaqueColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? RGBAColor{0.12, 0.12, 0.12, 1} : RGBAColor{0.946, 0.95, 0.954, 1};
}

RGBAColor PopupStyles::containerBorderColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? RGBAColor{1, 1, 1, 0.09} : RGBAColor{0, 0, 0, 0.12};
}

PopupStyles::RowBackground PopupStyles::rowBackground(bool isHovered, bool isSelected, bool isPinned,
                                                      ColorScheme scheme, ColorSchemeContrast contrast,
                                                      bool reduceMotion) {
    const RGBAColor accent = resolvedAccent(scheme);
    const RGBAColor pinned = VLAccent::pinned.resolve(scheme);
    RowBackground background;
    background.fill = isSelected ? popupStyleWithAlpha(accent, 0.2) : popupStylePrimary(scheme, isHovered ? 0.08 : 0.025);
    if (isPinned) {
        background.pinnedTint = popupStyleWithAlpha(pinned, 0.06);
        background.leadingBar = popupStyleWithAlpha(pinned, 0.7);
    }
    background.border =
        isSelected ? popupStyleWithAlpha(accent, 0.5) : popupStylePrimary(scheme, isHovered ? 0.15 : 0.06);
    background.borderWidth = contrast == ColorSchemeContrast::increased ? 1.5 : 0.5;
    background.animationSeconds = reduceMotion ? 0 : 0.15;
    return background;
}

bool PopupStyles::selectedDigitsAreBlack(std::optional<RGBAColor> accent) {
    if (!accent) return false;
    const double luminance = accent->wcagRelativeLuminance();
    return (luminance + 0.05) * (luminance + 0.05) >= 0.0525;
}

PopupStyles::NumberBadge PopupStyles::numberBadge(bool isSelected, bool effectiveReduceTransparency,
                                                  ColorSchemeContrast contrast, std::optional<RGBAColor> accent) {
    const bool plain = effectiveReduceTransparency || contrast == ColorSchemeContrast::increased;
    if (isSelected) {
        return {NumberBadge::Fill::accent,
                selectedDigitsAreBlack(accent) ? NumberBadge::Digits::black : NumberBadge::Digits::white};
    }
    if (plain) return {NumberBadge::Fill::restingOutline, NumberBadge::Digits::secondaryText};
    return {NumberBadge::Fill::quaternaryFill, NumberBadge::Digits::glassSecondaryText};
}

RGBAColor PopupStyles::resolvedAccent(ColorScheme scheme) {
    return SettingsTheme::accent(scheme, ColorSchemeContrast::standard);
}

RGBAColor PopupStyles::restingStroke(ColorScheme scheme, ColorSchemeContrast contrast) {
    if (contrast == ColorSchemeContrast::increased) return popupStylePrimary(scheme, 0.24);
    return scheme == ColorScheme::dark ? RGBAColor{1, 1, 1, 0.09} : RGBAColor{0, 0, 0, 0.12};
}

std::string PopupStyles::pinSlotChipText(int slot) { return "Ctrl+Alt+" + std::to_string(slot); }

} // namespace velmora
