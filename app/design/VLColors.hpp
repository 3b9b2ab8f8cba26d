#pragma once

#include "app/design/DesignColor.hpp"
#include "app/design/DesignEnvironment.hpp"
#include "app/model/ClipboardContentType.hpp"

#include <string_view>

namespace velmora {

// The colour tokens. Each family is a namespace without instances; the
// constants are made at compile time and the functions are pure.

// Tint of a file's symbol by its extension.
namespace VLFileTint {
// The extension is lower-cased and compared whole (no dot removed, no space trimmed);
// anything unknown, the empty string included, gives the secondary colour.
DynamicColor forExtension(std::string_view ext);
} // namespace VLFileTint

// Tint of a clip's content type.
namespace VLContentTint {
// Whether the type has a tint of its own (its "tinted kind").
bool isTinted(ClipboardContentType type);
// The base tint by type; with increased contrast a tinted kind gives `VLAccent::highContrast`
// of it and an untinted kind the increased-contrast secondary grey (fixed colours then).
DynamicColor forType(ClipboardContentType type, ColorScheme scheme, ColorSchemeContrast contrast);
} // namespace VLContentTint

// The status colours: named dynamic colours, except `info`.
namespace VLStatus {
inline constexpr DynamicColor positive{"VLStatusPositive", srgb255(27, 103, 46), SystemColor::green.dark};
inline constexpr DynamicColor attention{"VLStatusAttention", srgb255(133, 73, 21), SystemColor::orange.dark};
inline constexpr DynamicColor critical{"VLStatusCritical", srgb255(158, 35, 37), RGBAColor{1.0, 0.424, 0.443, 1.0}};
inline constexpr DynamicColor info = SystemColor::blue;
} // namespace VLStatus

namespace VLAccent {
inline constexpr DynamicColor pinned = SystemColor::orange;
inline constexpr DynamicColor data = SystemColor::green;
// A stronger variant of any colour for increased contrast: the colour's value for `scheme`,
// moved towards white by 0.25 (dark) or towards black by 0.3 (light); alpha kept.
RGBAColor highContrast(const DynamicColor& color, ColorScheme scheme);
inline constexpr double darkAmount = 0.25;
inline constexpr double lightAmount = 0.3;
} // namespace VLAccent

// The settings palette (the brand accent and the secondary text grey).
namespace SettingsTheme {
inline constexpr RGBAColor lightAccent{0.118, 0.483, 0.38, 1.0};
inline constexpr RGBAColor darkAccent{0.2, 0.76, 0.6, 1.0};
// Destructive controls and error texts: full-opacity sRGB, lighter in the dark appearance.
inline constexpr DynamicColor destructive{{}, RGBAColor{0.753, 0.157, 0.169, 1.0}, RGBAColor{1.0, 0.424, 0.443, 1.0}};
// The brand accent: links, prominent buttons, selected marks.
RGBAColor accent(ColorScheme scheme, ColorSchemeContrast contrast);
// The standard accent blended towards white by 0.14 (dark) or black by 0.25 (light), opaque.
RGBAColor accentHighContrast(ColorScheme scheme);
// The opaque grey of secondary text: 107/255 and 74/255 (light), 156/255 and 188/255 (dark),
// for standard and increased contrast.
RGBAColor secondaryText(ColorScheme scheme, ColorSchemeContrast contrast);
} // namespace SettingsTheme

} // namespace velmora
