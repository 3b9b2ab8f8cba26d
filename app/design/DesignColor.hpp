#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/model/color/RGBAColor.hpp"

#include <optional>
#include <string_view>

namespace velmora {

// A colour that has a value for each appearance and is resolved when it is drawn: the
// stand-in for the platform's dynamic colours (system red, the secondary label colour, the
// named status colours). A fixed colour has the same value twice.
struct DynamicColor {
    // The platform's colour name ("VLStatusPositive"); empty for an unnamed colour.
    std::string_view name;
    RGBAColor light;
    RGBAColor dark;

    static constexpr DynamicColor fixed(RGBAColor color) { return DynamicColor{{}, color, color}; }

    RGBAColor resolve(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }
    // The provider of a named colour: the appearance's best match among light (aqua) and dark
    // (dark aqua); a dark match gives the dark value, a light match or none the light value.
    // Contrast variants of an appearance follow their base.
    RGBAColor resolveForBestMatch(std::optional<ColorScheme> bestMatch) const {
        return bestMatch == ColorScheme::dark ? dark : light;
    }
    // This colour with its alpha multiplied by `opacity`, in both appearances.
    DynamicColor opacity(double opacity) const;

    bool operator==(const DynamicColor&) const = default;
};

// An sRGB colour from 0–255 channels.
constexpr RGBAColor srgb255(double red, double green, double blue, double alpha = 1.0) {
    return RGBAColor{red / 255.0, green / 255.0, blue / 255.0, alpha};
}
constexpr RGBAColor srgbWhite(double white, double alpha = 1.0) { return RGBAColor{white, white, white, alpha}; }

// The platform's standard named colours, which follow the appearance by themselves. Linux has
// none, so these are the values macOS gives them (the design leaves them to the platform).
namespace SystemColor {
inline constexpr DynamicColor red{"systemRed", srgb255(255, 59, 48), srgb255(255, 69, 58)};
inline constexpr DynamicColor orange{"systemOrange", srgb255(255, 149, 0), srgb255(255, 159, 10)};
inline constexpr DynamicColor yellow{"systemYellow", srgb255(255, 204, 0), srgb255(255, 214, 10)};
inline constexpr DynamicColor green{"systemGreen", srgb255(40, 205, 65), srgb255(50, 215, 75)};
inline constexpr DynamicColor mint{"systemMint", srgb255(0, 199, 190), srgb255(102, 212, 207)};
inline constexpr DynamicColor teal{"systemTeal", srgb255(89, 173, 196), srgb255(106, 196, 220)};
inline constexpr DynamicColor cyan{"systemCyan", srgb255(85, 190, 240), srgb255(90, 200, 245)};
inline constexpr DynamicColor blue{"systemBlue", srgb255(0, 122, 255), srgb255(10, 132, 255)};
inline constexpr DynamicColor indigo{"systemIndigo", srgb255(88, 86, 214), srgb255(94, 92, 230)};
inline constexpr DynamicColor purple{"systemPurple", srgb255(175, 82, 222), srgb255(191, 90, 242)};
inline constexpr DynamicColor pink{"systemPink", srgb255(255, 45, 85), srgb255(255, 55, 95)};
inline constexpr DynamicColor brown{"systemBrown", srgb255(162, 132, 94), srgb255(172, 142, 104)};
inline constexpr DynamicColor gray{"systemGray", srgb255(142, 142, 147), srgb255(152, 152, 157)};

// The label colours: text at four levels of emphasis.
inline constexpr DynamicColor label{"labelColor", RGBAColor{0, 0, 0, 0.85}, RGBAColor{1, 1, 1, 0.85}};
// The secondary colour.
inline constexpr DynamicColor secondaryLabel{"secondaryLabelColor", RGBAColor{0, 0, 0, 0.5},
                                             RGBAColor{1, 1, 1, 0.55}};
inline constexpr DynamicColor tertiaryLabel{"tertiaryLabelColor", RGBAColor{0, 0, 0, 0.26},
                                            RGBAColor{1, 1, 1, 0.25}};
inline constexpr DynamicColor quaternaryLabel{"quaternaryLabelColor", RGBAColor{0, 0, 0, 0.1},
                                              RGBAColor{1, 1, 1, 0.1}};
} // namespace SystemColor

// Colour arithmetic on sRGB components.
namespace ColorMath {
// Each of red, green, blue moved `amount` of the way to white; alpha kept.
RGBAColor towardsWhite(const RGBAColor& color, double amount);
// Each of red, green, blue scaled by (1 − amount), towards black; alpha kept.
RGBAColor towardsBlack(const RGBAColor& color, double amount);
// The platform's colour blend: every component, alpha included, moved `fraction` of the way to
// `other`. A fraction outside 0 ... 1 is clamped.
RGBAColor blended(const RGBAColor& color, double fraction, const RGBAColor& other);
RGBAColor withOpacity(const RGBAColor& color, double opacity);
// `top` drawn over `bottom` (source-over), as an opaque colour when `bottom` is opaque.
RGBAColor compositedOver(const RGBAColor& top, const RGBAColor& bottom);
// The WCAG 2.0 contrast ratio of two opaque colours, 1 ... 21.
double contrastRatio(const RGBAColor& a, const RGBAColor& b);
} // namespace ColorMath

} // namespace velmora
