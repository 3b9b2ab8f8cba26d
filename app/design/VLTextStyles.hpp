#pragma once

#include "app/design/DesignColor.hpp"
#include "app/design/DesignEnvironment.hpp"

namespace velmora {

// The levels of the hierarchical foreground style: the colour of the text around, weakened by
// level. On a selected row the text around is the selection's text colour, so a hierarchical
// style follows the prominent background.
enum class HierarchyLevel { primary, secondary, tertiary, quaternary };

// A foreground style: a fixed colour, or a level of the hierarchical style.
struct ForegroundStyle {
    enum class Kind { color, hierarchical };
    Kind kind = Kind::hierarchical;
    DynamicColor color{};
    HierarchyLevel level = HierarchyLevel::primary;

    static ForegroundStyle of(DynamicColor color) { return ForegroundStyle{Kind::color, color, HierarchyLevel::primary}; }
    static ForegroundStyle of(RGBAColor color) { return of(DynamicColor::fixed(color)); }
    static ForegroundStyle hierarchical(HierarchyLevel level) { return ForegroundStyle{Kind::hierarchical, {}, level}; }

    // The opacity a level applies to the foreground around it.
    static double levelOpacity(HierarchyLevel level);
    // The colour to draw with, given the scheme and the primary foreground around the text.
    RGBAColor resolve(ColorScheme scheme, const RGBAColor& primaryForeground) const;

    bool operator==(const ForegroundStyle&) const = default;
};

// Secondary text in the settings kit.
namespace VLSecondaryText {
// On a prominent background the hierarchical secondary level; otherwise
// `SettingsTheme::secondaryText` for the scheme and contrast.
ForegroundStyle resolve(const DesignEnvironment& environment);
} // namespace VLSecondaryText

// Secondary text on glass.
struct VLGlassSecondaryText {
    bool hierarchical = false;

    // With the system's reduce transparency on (the transparency override is not read here):
    // `SettingsTheme::secondaryText`; otherwise the hierarchical secondary level when
    // `hierarchical`, else the secondary colour.
    ForegroundStyle resolve(const DesignEnvironment& environment) const;
};

} // namespace velmora
