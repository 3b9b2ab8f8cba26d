/*
 * Maps file extensions, clip content types and the settings roles to colours, as pure functions of
 * their arguments. At standard contrast the content tints stay dynamic, so the light or dark value
 * is chosen later. At increased contrast they are resolved for the given scheme and returned as
 * fixed colours, which a caller has to ask for again when the scheme changes. Tinted types then go
 * through VLAccent and untinted ones through SettingsTheme, whose accent has blend amounts of its
 * own.
 */
#include "app/design/VLColors.hpp"

#include <array>
#include <string>

namespace velmora {

namespace {

std::string lowercasedAscii(std::string_view text) {
    std::string result(text);
    for (auto& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// N has to equal the number of names given: a spare array element would be an empty view, and an
// empty extension would match it.
template <std::size_t N>
bool isOneOf(std::string_view value, const std::array<std::string_view, N>& names) {
    for (auto name : names) {
        if (value == name) return true;
    }
    return false;
}

} // namespace

namespace VLFileTint {

DynamicColor forExtension(std::string_view ext) {
    // Lower-casing goes over ASCII letters only: every extension of the table is ASCII, and a
    // letter outside ASCII matches none of them either way.
    const std::string lowered = lowercasedAscii(ext);
    using Names2 = std::array<std::string_view, 2>;
    // The comparisons use the lowered copy, so "PDF" and "Pdf" also give red.
    if (lowered == "pdf") return SystemColor::red;
    if (isOneOf(lowered, Names2{"doc", "docx"})) return SystemColor::blue;
    if (isOneOf(lowered, Names2{"xls", "xlsx"})) return SystemColor::green;
    if (isOneOf(lowered, Names2{"ppt", "pptx"})) return SystemColor::orange;
    if (isOneOf(lowered, std::array<std::string_view, 5>{"zip", "rar", "7z", "tar", "gz"})) return SystemColor::purple;
    if (isOneOf(lowered, std::array<std::string_view, 7>{"jpg", "jpeg", "png", "gif", "bmp", "tiff", "heic"})) {
        return SystemColor::green;
    }
    if (isOneOf(lowered, std::array<std::string_view, 4>{"mp4", "mov", "avi", "mkv"})) return SystemColor::purple;
    if (isOneOf(lowered, std::array<std::string_view, 4>{"mp3", "wav", "aac", "flac"})) return SystemColor::pink;
    if (isOneOf(lowered, Names2{"html", "htm"})) return SystemColor::cyan;
    if (isOneOf(lowered, Names2{"xml", "json"})) return SystemColor::orange;
    return SystemColor::secondaryLabel;
}

} // namespace VLFileTint

namespace VLContentTint {

namespace {

DynamicColor baseTint(ClipboardContentType type) {
    // There is no default label, so a compiler that checks enum switches can point out a new
    // content type that has no case here. The types that break share the secondary colour returned
    // below.
    switch (type) {
    case ClipboardContentType::html:
    case ClipboardContentType::webLink:
    case ClipboardContentType::url: return SystemColor::blue;
    case ClipboardContentType::image: return SystemColor::pink;
    case ClipboardContentType::file: return SystemColor::brown;
    case ClipboardContentType::code: return SystemColor::purple;
    case ClipboardContentType::color: return SystemColor::orange;
    case ClipboardContentType::text:
    case ClipboardContentType::rtf:
    case ClipboardContentType::richText:
    case ClipboardContentType::custom:
    case ClipboardContentType::mixed:
    case ClipboardContentType::unknown: break;
    }
    return SystemColor::secondaryLabel;
}

} // namespace

bool isTinted(ClipboardContentType type) {
    // Being tinted is derived from the base tint rather than listed a second time, so giving a
    // type a colour in baseTint is enough to change both. A type whose tint is secondaryLabel
    // counts as untinted.
    return !(baseTint(type) == SystemColor::secondaryLabel);
}

DynamicColor forType(ClipboardContentType type, ColorScheme scheme, ColorSchemeContrast contrast) {
    const DynamicColor base = baseTint(type);
    if (contrast == ColorSchemeContrast::standard) return base;
    if (isTinted(type)) return DynamicColor::fixed(VLAccent::highContrast(base, scheme));
    // An untinted type takes the settings grey instead of a strengthened secondaryLabel: 188/255
    // in dark, 74/255 in light.
    return DynamicColor::fixed(SettingsTheme::secondaryText(scheme, ColorSchemeContrast::increased));
}

} // namespace VLContentTint

namespace VLAccent {

RGBAColor highContrast(const DynamicColor& color, ColorScheme scheme) {
    // Resolving for the requested scheme fixes the colour's light or dark value whatever the
    // window's own appearance is.
    const RGBAColor resolved = color.resolve(scheme);
    // Each scheme moves away from its own background: lighter on dark, darker on light.
    return scheme == ColorScheme::dark ? ColorMath::towardsWhite(resolved, darkAmount)
                                       : ColorMath::towardsBlack(resolved, lightAmount);
}

} // namespace VLAccent

namespace SettingsTheme {

RGBAColor accent(ColorScheme scheme, ColorSchemeContrast contrast) {
    if (contrast == ColorSchemeContrast::increased) return accentHighContrast(scheme);
    return scheme == ColorScheme::dark ? darkAccent : lightAccent;
}

RGBAColor accentHighContrast(ColorScheme scheme) {
    RGBAColor result = scheme == ColorScheme::dark ? ColorMath::towardsWhite(darkAccent, 0.14)
                                                   : ColorMath::towardsBlack(lightAccent, 0.25);
    // Makes the result opaque whatever alpha the blend returned.
    result.alpha = 1.0;
    return result;
}

RGBAColor secondaryText(ColorScheme scheme, ColorSchemeContrast contrast) {
    const bool increased = contrast == ColorSchemeContrast::increased;
    // Increased contrast brightens the grey in dark, from about 0.61 to 0.74, and darkens it in
    // light, from about 0.42 to 0.29.
    const double grey = scheme == ColorScheme::dark ? (increased ? 188.0 : 156.0) : (increased ? 74.0 : 107.0);
    return srgbWhite(grey / 255.0);
}

} // namespace SettingsTheme

} // namespace velmora
