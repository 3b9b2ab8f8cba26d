/*
 * Writes colours as display, CSS and source-code text. The forms are put together from shared
 * helpers, integer() for whole channels, degrees and percentages and fixed() for decimals, so
 * rounding and the treatment of non-finite numbers are decided in one place.
 */
#include "app/model/color/RGBAColor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora {

namespace {

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// value × scale rounded half away from zero, kept within a range that prints safely.
long long scaled(double value, double scale) {
    // With a scale of 255, 0.5 gives 127.5 and rounds to 128. The clamp must come before the cast,
    // since converting a double outside the range of long long is undefined; it also catches a
    // product that overflowed to infinity.
    const double rounded = std::round(finiteOrZero(value) * scale);
    return static_cast<long long>(std::clamp(rounded, -1e15, 1e15));
}

std::string integer(double value, double scale) {
    return std::to_string(scaled(value, scale));
}

std::string fixed(double value, int decimals) {
    // The clamp bounds the length: a sign, 16 digits, a point and 3 decimals take 21 characters.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::clamp(finiteOrZero(value), -1e15, 1e15));
    return buffer;
}

std::string channels(const RGBAColor& c) {
    return integer(c.red, 255) + ", " + integer(c.green, 255) + ", " + integer(c.blue, 255);
}

// The hue is rounded after scaling, so 0.999 prints as 360 rather than 0.
std::string hsl(const RGBAColor::HSLComponents& c, const char* degreeMark) {
    return integer(c.hue, 360) + degreeMark + ", " + integer(c.saturation, 100) + "%, " + integer(c.lightness, 100) + "%";
}

} // namespace

std::string RGBAColor::hexString() const {
    // Room for six digits and the terminator. Clamping holds each channel to two digits: a red of
    // 1.2 scales to 306 and is written as FF. Alpha is left out.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02llX%02llX%02llX", std::clamp(scaled(red, 255), 0LL, 255LL),
                  std::clamp(scaled(green, 255), 0LL, 255LL), std::clamp(scaled(blue, 255), 0LL, 255LL));
    return buffer;
}

std::string RGBAColor::rgbString() const {
    return channels(*this);
}

std::string RGBAColor::rgbaString() const {
    return channels(*this) + ", " + fixed(alpha, 2);
}

std::string RGBAColor::hslString() const {
    return hsl(hslComponents(), "°");
}

std::string RGBAColor::hslaString() const {
    const auto components = hslComponents();
    return hsl(components, "°") + ", " + fixed(components.alpha, 2);
}

std::string RGBAColor::hsbString() const {
    const auto c = hsbComponents();
    return integer(c.hue, 360) + "°, " + integer(c.saturation, 100) + "%, " + integer(c.brightness, 100) + "%";
}

std::string RGBAColor::hsbaString() const {
    return hsbString() + ", " + fixed(alpha, 2);
}

std::string RGBAColor::cssRgbString() const {
    return "rgb(" + channels(*this) + ")";
}

std::string RGBAColor::cssRgbaString() const {
    return "rgba(" + channels(*this) + ", " + fixed(alpha, 2) + ")";
}

std::string RGBAColor::cssHslString() const {
    return "hsl(" + hsl(hslComponents(), "") + ")";
}

std::string RGBAColor::cssHslaString() const {
    const auto components = hslComponents();
    return "hsla(" + hsl(components, "") + ", " + fixed(components.alpha, 2) + ")";
}

std::string RGBAColor::swiftColorString() const {
    std::string text = "Color(.sRGB, red: " + fixed(red, 3) + ", green: " + fixed(green, 3) + ", blue: " + fixed(blue, 3);
    // Opacity appears only below 1, so 0.5 adds ", opacity: 0.500" and an opaque colour gets the
    // shorter form.
    if (alpha < 1.0) text += ", opacity: " + fixed(alpha, 3);
    return text + ")";
}

std::string RGBAColor::uikitColorString() const {
    // The alpha argument is present in every case; 1 or more is written as the fixed text "1.0".
    const std::string alphaText = alpha < 1.0 ? fixed(alpha, 3) : "1.0";
    return "UIColor(red: " + fixed(red, 3) + ", green: " + fixed(green, 3) + ", blue: " + fixed(blue, 3) + ", alpha: " +
           alphaText + ")";
}

} // namespace velmora
