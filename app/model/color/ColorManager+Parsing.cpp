/*
 * Reads a colour from a text by trying hex, rgb, hsl and names in turn, and writes a colour out in
 * a chosen format. Each numeric parser scales its values so that 1.0 is full strength, then hands
 * the colour and its source text to ColorInfo::from. The patterns are anchored at both ends, so a
 * colour inside a sentence is not picked up. They are compiled once, on first use, and a regex
 * error counts as no colour instead of reaching the caller.
 */
#include "app/model/color/ColorManager.hpp"

#include "platform/foundation/Regex.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_map>

namespace velmora {

namespace {

// A pattern that does not compile reads no colour at all.
std::optional<Regex> compile(std::string_view pattern, bool caseInsensitive) {
    try {
        Regex::Options options;
        options.caseInsensitive = caseInsensitive;
        return Regex(pattern, options);
    } catch (const RegexError&) {
        return std::nullopt;
    }
}

std::optional<Regex::Match> firstMatch(const std::optional<Regex>& regex, std::string_view text) {
    if (!regex) return std::nullopt;
    try {
        return regex->firstMatch(text);
    } catch (const RegexError&) {
        return std::nullopt;
    }
}

// The whole text as a floating number ("255", "0.5", "5."); anything else gives nothing.
std::optional<double> parseNumber(std::string_view text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end must be compared: "1.2.3"
    // stops after "1.2" and is refused. A number too large for a double is refused through the
    // error code.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// A group that took no part in the match, such as a missing alpha, has no range. The result is a
// view, so `text` must be the string that was matched and must outlive it.
std::optional<std::string_view> group(const Regex::Match& match, std::size_t index, std::string_view text) {
    if (index >= match.ranges.size() || !match.ranges[index]) return std::nullopt;
    return text.substr(match.ranges[index]->utf8Offset, match.ranges[index]->utf8Length);
}

std::optional<double> numberGroup(const Regex::Match& match, std::size_t index, std::string_view text) {
    const auto part = group(match, index, text);
    return part ? parseNumber(*part) : std::nullopt;
}

// The optional fourth value; absent or unreadable ("1.2.3") means opaque.
double alphaGroup(const Regex::Match& match, std::string_view text) {
    return numberGroup(match, 4, text).value_or(1.0);
}

std::string matchedText(const Regex::Match& match, std::string_view text) {
    return std::string(text.substr(match.range().utf8Offset, match.range().utf8Length));
}

} // namespace

// Surrounding whitespace is trimmed once here, because the anchored patterns and the name lookup
// allow none around the colour.
std::optional<ColorInfo> ColorManager::detectColor(std::string_view text) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (auto color = parseHexColor(trimmed)) return color;
    if (auto color = parseRGBColor(trimmed)) return color;
    if (auto color = parseHSLColor(trimmed)) return color;
    return parseNamedColor(trimmed);
}

std::optional<ColorInfo> ColorManager::parseHexColor(std::string_view text) {
    static const std::optional<Regex> pattern =
        compile("^[0-9A-Fa-f]{6}$|^[0-9A-Fa-f]{3}$|^[0-9A-Fa-f]{8}$", false);
    std::string digits(text);
    // The "#" is optional: "#FF8000" and "FF8000" give the same digits, and a bare word made of
    // hex letters, such as "facade", is read as a colour too. The record still keeps the text as
    // it was passed in.
    std::erase(digits, '#');
    if (!firstMatch(pattern, digits)) return std::nullopt;
    // A match followed by a final line break has a length other than 3, 6 or 8.
    const std::size_t length = Text::characterCount(digits);
    std::uint64_t value = 0;
    // The result needs no check: the pattern has let through hex digits only, and eight of them
    // fill 32 of the 64 bits.
    std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // Moves a channel down to the lowest bits and masks off the rest. For "FF8000", shift 8 gives
    // 0x80, that is 128, and 128 / 255 is about 0.502.
    const auto channel = [&](int shift, std::uint64_t mask) { return static_cast<double>((value >> shift) & mask); };
    RGBAColor color;
    switch (length) {
    // Dividing one digit by 15 equals doubling it and dividing by 255: 8 / 15 and 0x88 / 255 are
    // both about 0.533.
    case 3: color = {channel(8, 0xF) / 15.0, channel(4, 0xF) / 15.0, channel(0, 0xF) / 15.0, 1.0}; break;
    case 6: color = {channel(16, 0xFF) / 255.0, channel(8, 0xFF) / 255.0, channel(0, 0xFF) / 255.0, 1.0}; break;
    // Eight digits are RRGGBBAA here, unlike RGBAColor::fromHex.
    case 8: color = {channel(24, 0xFF) / 255.0, channel(16, 0xFF) / 255.0, channel(8, 0xFF) / 255.0, channel(0, 0xFF) / 255.0}; break;
    default: return std::nullopt;
    }
    return ColorInfo::from(color, std::string(text));
}

// The "a" and the fourth value are independent, so "rgb(0, 0, 0, 0.5)" is read with its alpha.
// Channels are whole numbers: "rgb(255, 128, 0)" becomes 1.0, about 0.502 and 0.0, with alpha 1.0.
std::optional<ColorInfo> ColorManager::parseRGBColor(std::string_view text) {
    static const std::optional<Regex> pattern =
        compile(R"(^rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([\d.]+))?\s*\)$)", true);
    const auto match = firstMatch(pattern, text);
    if (!match) return std::nullopt;
    const auto red = numberGroup(*match, 1, text);
    const auto green = numberGroup(*match, 2, text);
    const auto blue = numberGroup(*match, 3, text);
    if (!red || !green || !blue) return std::nullopt;
    const RGBAColor color{*red / 255.0, *green / 255.0, *blue / 255.0, alphaGroup(*match, text)};
    return ColorInfo::from(color, matchedText(*match, text));
}

// The percent signs are required and the hue is a plain number of degrees, without a unit.
std::optional<ColorInfo> ColorManager::parseHSLColor(std::string_view text) {
    static const std::optional<Regex> pattern =
        compile(R"(^hsla?\(\s*([\d.]+)\s*,\s*([\d.]+)%\s*,\s*([\d.]+)%\s*(?:,\s*([\d.]+))?\s*\)$)", true);
    const auto match = firstMatch(pattern, text);
    if (!match) return std::nullopt;
    const auto hue = numberGroup(*match, 1, text);
    const auto saturation = numberGroup(*match, 2, text);
    const auto lightness = numberGroup(*match, 3, text);
    // The pattern accepts runs of digits and dots, so a value like "1.2.3" gets this far and is
    // refused here.
    if (!hue || !saturation || !lightness) return std::nullopt;
    const double h = *hue / 360.0;
    const double s = *saturation / 100.0;
    const double l = *lightness / 100.0;
    // CSS lightness model to the brightness model.
    const double brightness = l + s * std::min(l, 1.0 - l);
    // Black has brightness 0, and without this case the division would be 0 / 0.
    const double brightnessSaturation = brightness == 0.0 ? 0.0 : 2.0 * (1.0 - l / brightness);
    const RGBAColor color = RGBAColor::fromHSB(h, brightnessSaturation, brightness, alphaGroup(*match, text));
    return ColorInfo::from(color, matchedText(*match, text));
}

std::optional<ColorInfo> ColorManager::parseNamedColor(std::string_view text) {
    // Keys must be lower-case because the text is lower-cased for the lookup. The whole text has
    // to be the name: "Red" is found, "dark red" is not.
    static const std::unordered_map<std::string, RGBAColor> names{
        {"black", RGBAColor::blackColor()},     {"white", RGBAColor::whiteColor()},
        {"red", RGBAColor::redColor()},         {"green", RGBAColor::greenColor()},
        {"blue", RGBAColor::blueColor()},       {"yellow", RGBAColor::yellowColor()},
        {"orange", RGBAColor::orangeColor()},   {"purple", RGBAColor::purpleColor()},
        {"cyan", RGBAColor::cyanColor()},       {"magenta", RGBAColor::magentaColor()},
        {"gray", RGBAColor::grayColor()},       {"grey", RGBAColor::grayColor()},
        {"brown", RGBAColor::brownColor()},     {"pink", RGBAColor::systemPinkColor()},
        {"clear", RGBAColor::clearColor()},     {"transparent", RGBAColor::clearColor()},
    };
    const auto found = names.find(Text::lowercased(text));
    if (found == names.end()) return std::nullopt;
    return ColorInfo::from(found->second, std::string(text));
}

// Picks the matching formatter of RGBAColor; the formats themselves are defined there. A new
// enumerator needs a case here, or it falls through to the plain hex text.
std::string ColorManager::convertColor(const RGBAColor& color, ColorFormat format) {
    switch (format) {
    case ColorFormat::hex: return color.hexString();
    case ColorFormat::hexWithHash: return "#" + color.hexString();
    case ColorFormat::rgb: return color.rgbString();
    case ColorFormat::rgba: return color.rgbaString();
    case ColorFormat::hsl: return color.hslString();
    case ColorFormat::hsla: return color.hslaString();
    case ColorFormat::hsb: return color.hsbString();
    case ColorFormat::hsba: return color.hsbaString();
    case ColorFormat::cssRgb: return color.cssRgbString();
    case ColorFormat::cssRgba: return color.cssRgbaString();
    case ColorFormat::cssHsl: return color.cssHslString();
    case ColorFormat::cssHsla: return color.cssHslaString();
    case ColorFormat::swift: return color.swiftColorString();
    case ColorFormat::uikit: return color.uikitColorString();
    }
    return color.hexString();
}

} // namespace velmora
