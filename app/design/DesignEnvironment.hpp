#pragma once

#include <optional>
#include <string_view>

namespace velmora {

// The inputs every token function and style reads: what SwiftUI keeps in the view
// environment. On the desktop the views keep them on their widgets (app/design/views).

// Light or dark.
enum class ColorScheme { light, dark };
// The desktop's contrast setting.
enum class ColorSchemeContrast { standard, increased };
// Whether the text sits on a prominent (selected or highlighted) background.
enum class BackgroundProminence { standard, increased };

std::string_view rawValue(ColorScheme scheme);
std::optional<ColorScheme> colorSchemeFromRawValue(std::string_view raw);

struct DesignEnvironment {
    ColorScheme colorScheme = ColorScheme::light;
    ColorSchemeContrast contrast = ColorSchemeContrast::standard;
    BackgroundProminence backgroundProminence = BackgroundProminence::standard;
    // The desktop's reduce-transparency setting. Linux desktops offer no glass to drop, so the
    // views report it as on (the opaque path).
    bool reduceTransparency = true;
    // Overrules `reduceTransparency` when given; nothing in the system sets it.
    std::optional<bool> reduceTransparencyOverride;
    // The strength of the content-layer tint, meant to lie in 0 ... 1.
    double liquidGlassTintAmount = 0.5;

    bool operator==(const DesignEnvironment&) const = default;
};

} // namespace velmora
