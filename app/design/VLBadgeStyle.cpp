/*
 * Keeps the given colour for the text and derives from it either the fill or the outline, leaving
 * the other one empty.
 */
#include "app/design/VLBadgeStyle.hpp"

namespace velmora::VLBadgeStyle {

Look look(Variant variant, const RGBAColor& color) {
    Look result{color, std::nullopt, std::nullopt};
    if (variant == Variant::state) {
        result.fill = ColorMath::withOpacity(color, fillOpacity);
    } else {
        result.outline = ColorMath::withOpacity(color, outlineOpacity);
    }
    return result;
}

} // namespace velmora::VLBadgeStyle
