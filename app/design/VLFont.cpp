/*
 * Turns a font role into a weight and a point size for the current desktop. The size starts from
 * the macOS table or the role's fixed size and is scaled by the desktop font over 13.
 */
#include "app/design/VLFont.hpp"

#include <algorithm>
#include <cmath>

namespace velmora::FontScaling {

double macPointSize(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle: return 26;
    case TextStyle::title: return 22;
    case TextStyle::title2: return 17;
    case TextStyle::title3: return 15;
    case TextStyle::headline: return 13;
    case TextStyle::subheadline: return 11;
    case TextStyle::body: return 13;
    case TextStyle::callout: return 12;
    case TextStyle::footnote: return 10;
    case TextStyle::caption: return 10;
    case TextStyle::caption2: return 10;
    }
    return macBodyPointSize;
}

FontWeight defaultWeight(TextStyle style) {
    return style == TextStyle::headline ? FontWeight::bold : FontWeight::regular;
}

FontWeight effectiveWeight(const FontSpec& spec) {
    // An explicit weight wins, even over the bold of a headline.
    if (spec.weight) return *spec.weight;
    return spec.textStyle ? defaultWeight(*spec.textStyle) : FontWeight::regular;
}

double pointSize(const FontSpec& spec, double desktopPointSize) {
    // The finite check also rejects infinity, which would pass the test for a positive size.
    const double desktop =
        std::isfinite(desktopPointSize) && desktopPointSize > 0 ? desktopPointSize : fallbackDesktopPointSize;
    const double ratio = desktop / macBodyPointSize;
    if (!spec.textStyle) return spec.fixedPointSize * ratio;
    // On a 10 pt desktop, caption scales to 7.7 and is raised to 8.5, while title2 becomes 13.1.
    return std::max(macPointSize(*spec.textStyle) * ratio, desktop * legibilityFloor);
}

} // namespace velmora::FontScaling
