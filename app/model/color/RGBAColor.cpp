/*
 * Builds colours from hex text or HSB values and derives HSL, HSB and luminance from the stored
 * components. fromHex() trims the text, scans its digits into one integer and then picks the
 * channel layout by the trimmed length. Both component conversions deal with greys first, because
 * the hue calculation they share divides by the spread between channels.
 */
#include "app/model/color/RGBAColor.hpp"

#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora {

namespace {

bool isLetterMarkOrNumber(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Drops code points that are not letters, marks or numbers from both ends.
std::string_view trimNonAlphanumerics(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    // U8_NEXT yields a negative value for ill-formed bytes, which are trimmed like punctuation. It
    // advances a copy of the position, so the code point that stops the loop stays in the result.
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c >= 0 && isLetterMarkOrNumber(c)) break;
        start = next;
    }
    std::int32_t end = length;
    // Bounded by start, so a text with nothing to keep ends as an empty view.
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c >= 0 && isLetterMarkOrNumber(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// Reads hex digits from the start, after an optional 0x prefix, up to the first
// other character. Saturates at the largest value instead of wrapping.
std::uint64_t scanHex(std::string_view text) {
    // The prefix goes only when a hex digit follows: "0x1F" reads as 1F, while "0xg" keeps its
    // prefix, reads the 0 and stops at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && hexDigitValue(text[2]) >= 0) {
        text.remove_prefix(2);
    }
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0) break;
        // Tested before the shift, which would otherwise push the top four bits out.
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) return std::numeric_limits<std::uint64_t>::max();
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

double linearised(double c) {
    // Undoes the sRGB transfer curve for one channel; 0.5 becomes about 0.214.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The hue (0 to 1) shared by the HSL and HSB models.
double hueOf(double r, double g, double b, double max, double d) {
    double hue = 0.0;
    if (r == max) {
        // The caller must pass a d other than 0 and a max equal to one of the channels. Adding 6
        // keeps hues on the blue side of red positive: (1, 0, 0.5) gives -0.5 + 6 = 5.5, and 5.5 /
        // 6 is about 0.917, or 330 degrees.
        hue = (g - b) / d + (g < b ? 6.0 : 0.0);
    } else if (g == max) {
        hue = (b - r) / d + 2.0;
    } else if (b == max) {
        hue = (r - g) / d + 4.0;
    }
    return hue / 6.0;
}

} // namespace

RGBAColor RGBAColor::fromHSB(double hue, double saturation, double brightness, double alpha) {
    // Subtracting the floor wraps the hue: -0.25 becomes 0.75 and 1.0 becomes 0. An infinite hue
    // turns into NaN here and is then taken as 0.
    double h = hue - std::floor(hue);
    if (!std::isfinite(h)) h = 0.0;
    const double sector = h * 6.0;
    // A tiny negative hue can round up to exactly 1.0 and give sector 6; the limit keeps it in the
    // last sector, where f = 1 still yields the red end. For a hue of 0.25 at full saturation and
    // brightness, the sector is 1.5, f is 0.5 and the result is (0.5, 1, 0).
    const int index = std::min(5, static_cast<int>(sector));
    const double f = sector - index;
    const double v = brightness;
    const double p = v * (1.0 - saturation);
    const double q = v * (1.0 - saturation * f);
    const double t = v * (1.0 - saturation * (1.0 - f));
    switch (index) {
    case 0: return {v, t, p, alpha};
    case 1: return {q, v, p, alpha};
    case 2: return {p, v, t, alpha};
    case 3: return {p, q, v, alpha};
    case 4: return {t, p, v, alpha};
    default: return {v, p, q, alpha};
    }
}

std::optional<RGBAColor> RGBAColor::fromHex(std::string_view text) {
    const std::string_view trimmed = trimNonAlphanumerics(text);
    const std::uint64_t value = scanHex(trimmed);
    double r = 0, g = 0, b = 0, a = 255;
    // The length counts characters, not digits read. "12G" has three but scans to 0x12, so its
    // channels become 0, 17 and 34.
    switch (Text::characterCount(trimmed)) {
    case 3:
        // Multiplying by 17 doubles a digit: 8 becomes 0x88 and F becomes 0xFF.
        r = static_cast<double>(((value >> 8) & 0xF) * 17);
        g = static_cast<double>(((value >> 4) & 0xF) * 17);
        b = static_cast<double>((value & 0xF) * 17);
        break;
    case 6:
        // No mask is needed on the top channel, since six characters hold at most 24 bits; the
        // same goes for alpha with eight.
        r = static_cast<double>(value >> 16);
        g = static_cast<double>((value >> 8) & 0xFF);
        b = static_cast<double>(value & 0xFF);
        break;
    case 8:
        a = static_cast<double>(value >> 24);
        r = static_cast<double>((value >> 16) & 0xFF);
        g = static_cast<double>((value >> 8) & 0xFF);
        b = static_cast<double>(value & 0xFF);
        break;
    default:
        return std::nullopt;
    }
    return RGBAColor{r / 255.0, g / 255.0, b / 255.0, a / 255.0};
}

RGBAColor::HSLComponents RGBAColor::hslComponents() const {
    const double max = std::max({red, green, blue});
    const double min = std::min({red, green, blue});
    const double d = max - min;
    const double lightness = (max + min) * 0.5;
    // Must precede the divisions: besides the hue, the saturation of pure black or white would
    // divide by 0.
    if (d == 0) return {0.0, 0.0, lightness, alpha};
    // For (1, 0.5, 0.5) the lightness is 0.75, so the saturation is 0.5 / (2 - 1.5) = 1.
    const double saturation = lightness > 0.5 ? d / (2.0 - max - min) : d / (max + min);
    return {hueOf(red, green, blue, max, d), saturation, lightness, alpha};
}

RGBAColor::HSBComponents RGBAColor::hsbComponents() const {
    const double max = std::max({red, green, blue});
    const double min = std::min({red, green, blue});
    const double d = max - min;
    if (d == 0) return {0.0, 0.0, max, alpha};
    // With a non-zero spread, max can be 0 only when some component is negative.
    return {hueOf(red, green, blue, max, d), max == 0 ? 0.0 : d / max, max, alpha};
}

double RGBAColor::wcagRelativeLuminance() const {
    // The weights add up to 1, so white gives 1 and black 0. Alpha plays no part.
    return 0.2126 * linearised(red) + 0.7152 * linearised(green) + 0.0722 * linearised(blue);
}

} // namespace velmora
