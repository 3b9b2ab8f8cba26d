/*
 * Maps colour formats to their raw texts and back; the way back compares against the same texts,
 * so each is spelled in one place.
 */
#include "app/model/color/ColorFormat.hpp"

namespace velmora {

std::string_view rawValue(ColorFormat format) {
    // With no default case, compilers can warn about a format left out.
    switch (format) {
    case ColorFormat::hex: return "HEX";
    case ColorFormat::hexWithHash: return "HEX with #";
    case ColorFormat::rgb: return "RGB";
    case ColorFormat::rgba: return "RGBA";
    case ColorFormat::hsl: return "HSL";
    case ColorFormat::hsla: return "HSLA";
    case ColorFormat::hsb: return "HSB";
    case ColorFormat::hsba: return "HSBA";
    case ColorFormat::cssRgb: return "CSS RGB";
    case ColorFormat::cssRgba: return "CSS RGBA";
    case ColorFormat::cssHsl: return "CSS HSL";
    case ColorFormat::cssHsla: return "CSS HSLA";
    case ColorFormat::swift: return "Swift Color";
    case ColorFormat::uikit: return "UIKit Color";
    }
    return {};
}

template <>
std::optional<ColorFormat> fromRawValue<ColorFormat>(std::string_view raw) {
    // A format missing from allColorFormats would never be found here, even if it has a text.
    for (ColorFormat format : allColorFormats) {
        if (rawValue(format) == raw) return format;
    }
    return std::nullopt;
}

} // namespace velmora
