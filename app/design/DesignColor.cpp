/*
 * Computes new colours from given ones, component by component, and leaves the inputs unchanged. A
 * dynamic colour's opacity is applied to both appearances, so the result can still be resolved for
 * either scheme. Only blended limits its fraction; the other functions use their amounts as given.
 */
#include "app/design/DesignColor.hpp"

#include <algorithm>

namespace velmora {

DynamicColor DynamicColor::opacity(double value) const {
    return DynamicColor{name, ColorMath::withOpacity(light, value), ColorMath::withOpacity(dark, value)};
}

namespace ColorMath {

RGBAColor towardsWhite(const RGBAColor& color, double amount) {
    // With an amount of 0.25, a channel of 0.2 becomes 0.2 + 0.8 × 0.25 = 0.4.
    const auto lift = [amount](double c) { return c + (1.0 - c) * amount; };
    return RGBAColor{lift(color.red), lift(color.green), lift(color.blue), color.alpha};
}

RGBAColor towardsBlack(const RGBAColor& color, double amount) {
    const auto lower = [amount](double c) { return c * (1.0 - amount); };
    return RGBAColor{lower(color.red), lower(color.green), lower(color.blue), color.alpha};
}

RGBAColor blended(const RGBAColor& color, double fraction, const RGBAColor& other) {
    const double f = std::clamp(fraction, 0.0, 1.0);
    const auto mix = [f](double a, double b) { return a + (b - a) * f; };
    return RGBAColor{mix(color.red, other.red), mix(color.green, other.green), mix(color.blue, other.blue),
                     mix(color.alpha, other.alpha)};
}

RGBAColor withOpacity(const RGBAColor& color, double opacity) {
    RGBAColor result = color;
    // Scales the existing alpha instead of replacing it: 0.5 at opacity 0.25 ends at 0.125.
    result.alpha = color.alpha * opacity;
    return result;
}

RGBAColor compositedOver(const RGBAColor& top, const RGBAColor& bottom) {
    const double alpha = top.alpha + bottom.alpha * (1.0 - top.alpha);
    // Two fully transparent colours would make the division below one by zero.
    if (alpha <= 0.0) return RGBAColor{0, 0, 0, 0};
    const auto channel = [&](double t, double b) {
        // Channels are weighted by alpha, then divided by the combined alpha. White at 0.5 over
        // opaque black gives 0.5 / 1 = 0.5.
        return (t * top.alpha + b * bottom.alpha * (1.0 - top.alpha)) / alpha;
    };
    return RGBAColor{channel(top.red, bottom.red), channel(top.green, bottom.green), channel(top.blue, bottom.blue),
                     alpha};
}

double contrastRatio(const RGBAColor& a, const RGBAColor& b) {
    const double la = a.wcagRelativeLuminance();
    const double lb = b.wcagRelativeLuminance();
    // Putting the lighter one on top makes the argument order irrelevant. White and black give
    // 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace ColorMath

} // namespace velmora
