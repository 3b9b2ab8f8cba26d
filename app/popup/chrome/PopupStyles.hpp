#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/model/color/RGBAColor.hpp"

#include <optional>
#include <string>

namespace velmora {

// The popup's shared look as data: the shell, row backgrounds, the number badge, the pin slot
// chip, the enlarged hit target and the focus indicator. Views draw what these return.
namespace PopupStyles {

// Small controls answer the pointer over at least this square.
inline constexpr int hitTargetMinimum = 28;
// The focus indicator: an accent outline inside a rounded rectangle.
inline constexpr double focusRingCornerRadius = 6;
inline constexpr double focusRingLineWidth = 2;

// The effective reduce-transparency setting: the override when it holds a value, else the
// system's.
bool effectiveReduceTransparency(std::optional<bool> override, bool systemReduceTransparency);

// The popup shell: the opaque surface and the 1-point hairline inside its edge.
RGBAColor containerOpaqueColor(ColorScheme scheme);
RGBAColor containerBorderColor(ColorScheme scheme);

// A clip row's background layers, back to front.
struct RowBackground {
    RGBAColor fill;                       // the bottom fill
    std::optional<RGBAColor> pinnedTint;  // over the fill, for a pinned row
    std::optional<RGBAColor> leadingBar;  // the 2-point bar at the leading edge, for a pinned row
    RGBAColor border;
    double borderWidth = 0.5;
    double animationSeconds = 0.15;       // of a hover change
    bool operator==(const RowBackground&) const = default;
};
inline constexpr double rowCornerRadius = 6;
RowBackground rowBackground(bool isHovered, bool isSelected, bool isPinned, ColorScheme scheme,
                            ColorSchemeContrast contrast, bool reduceMotion);

// The quick-paste number badge.
struct NumberBadge {
    enum class Fill { accent, restingOutline, quaternaryFill };
    enum class Digits { black, white, secondaryText, glassSecondaryText };
    Fill fill = Fill::quaternaryFill;
    Digits digits = Digits::glassSecondaryText;
    bool operator==(const NumberBadge&) const = default;
};
inline constexpr double badgeFontSize = 10;
inline constexpr double badgeSize = 18;
inline constexpr double badgePadding = 5;
// `accent` absent: the accent could not be turned into device RGB.
NumberBadge numberBadge(bool isSelected, bool effectiveReduceTransparency, ColorSchemeContrast contrast,
                        std::optional<RGBAColor> accent);
// Black digits when they contrast at least as well as white ones on the accent: (L + 0.05)² ≥
// 0.0525 for the accent's WCAG luminance L. An accent without RGB components takes white.
bool selectedDigitsAreBlack(std::optional<RGBAColor> accent);
// The accent the badge and the menu highlight take in `scheme`.
RGBAColor resolvedAccent(ColorScheme scheme);
// The unselected badge's outline with reduced transparency or increased contrast.
RGBAColor restingStroke(ColorScheme scheme, ColorSchemeContrast contrast);

// The shortcut chip of a pinned clip's slot ("Ctrl+Alt+3").
std::string pinSlotChipText(int slot);
inline constexpr double chipFontSize = 10;
inline constexpr double chipHeight = 18;

} // namespace PopupStyles

} // namespace velmora
