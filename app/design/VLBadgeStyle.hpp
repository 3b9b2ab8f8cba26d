#pragma once

#include "app/design/DesignColor.hpp"
#include "app/design/VLFont.hpp"

#include <optional>

namespace velmora {

// The `VLBadge` capsule: text in a capsule, filled (`state`) or outlined
// (`classification`). The widget is app/design/views/VLBadge.
namespace VLBadgeStyle {
enum class Variant { state, classification };

inline constexpr FontSpec font = VLFont::help.withWeight(FontWeight::semibold);
inline constexpr double horizontalPadding = 8;
inline constexpr double verticalPadding = 3;
inline constexpr double fillOpacity = 0.15;
inline constexpr double outlineOpacity = 0.5;
inline constexpr double outlineWidth = 1;

struct Look {
    RGBAColor text;
    // The capsule's fill (`state` only).
    std::optional<RGBAColor> fill;
    // The capsule's outline, drawn inside its bounds (`classification` only).
    std::optional<RGBAColor> outline;
};

Look look(Variant variant, const RGBAColor& color);
} // namespace VLBadgeStyle

} // namespace velmora
