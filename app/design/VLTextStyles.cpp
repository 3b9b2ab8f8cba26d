/*
 * Chooses text styles from the design environment and turns them into drawable colours. The
 * resolvers pick a fixed colour or a hierarchical level; `ForegroundStyle::resolve` finishes the
 * job once the scheme and the surrounding text colour are known. Splitting the work this way keeps
 * the choice free of any widget or palette.
 */
#include "app/design/VLTextStyles.hpp"

#include "app/design/VLColors.hpp"

namespace velmora {

double ForegroundStyle::levelOpacity(HierarchyLevel level) {
    switch (level) {
    case HierarchyLevel::primary: return 1.0;
    case HierarchyLevel::secondary: return 0.6;
    case HierarchyLevel::tertiary: return 0.3;
    case HierarchyLevel::quaternary: return 0.12;
    }
    return 1.0;
}

RGBAColor ForegroundStyle::resolve(ColorScheme scheme, const RGBAColor& primaryForeground) const {
    if (kind == Kind::color) return color.resolve(scheme);
    // Here the scheme plays no part: the caller has already put it into `primaryForeground`.
    // Secondary, for example, passes on 0.6.
    return ColorMath::withOpacity(primaryForeground, levelOpacity(level));
}

namespace VLSecondaryText {

ForegroundStyle resolve(const DesignEnvironment& environment) {
    if (environment.backgroundProminence == BackgroundProminence::increased) {
        return ForegroundStyle::hierarchical(HierarchyLevel::secondary);
    }
    return ForegroundStyle::of(SettingsTheme::secondaryText(environment.colorScheme, environment.contrast));
}

} // namespace VLSecondaryText

ForegroundStyle VLGlassSecondaryText::resolve(const DesignEnvironment& environment) const {
    if (environment.reduceTransparency) {
        return ForegroundStyle::of(SettingsTheme::secondaryText(environment.colorScheme, environment.contrast));
    }
    if (hierarchical) return ForegroundStyle::hierarchical(HierarchyLevel::secondary);
    return ForegroundStyle::of(SystemColor::secondaryLabel);
}

} // namespace velmora
