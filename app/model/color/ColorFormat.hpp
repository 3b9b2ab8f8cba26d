#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// The output formats a colour can be copied in. The raw value is also the
// format's display name.
enum class ColorFormat {
    hex,
    hexWithHash,
    rgb,
    rgba,
    hsl,
    hsla,
    hsb,
    hsba,
    cssRgb,
    cssRgba,
    cssHsl,
    cssHsla,
    swift,
    uikit,
};

inline constexpr std::array<ColorFormat, 14> allColorFormats = {
    ColorFormat::hex,    ColorFormat::hexWithHash, ColorFormat::rgb,    ColorFormat::rgba,    ColorFormat::hsl,
    ColorFormat::hsla,   ColorFormat::hsb,         ColorFormat::hsba,   ColorFormat::cssRgb,  ColorFormat::cssRgba,
    ColorFormat::cssHsl, ColorFormat::cssHsla,     ColorFormat::swift,  ColorFormat::uikit,
};

std::string_view rawValue(ColorFormat format);
template <>
std::optional<ColorFormat> fromRawValue<ColorFormat>(std::string_view raw);

} // namespace velmora
