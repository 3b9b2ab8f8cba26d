/*
 * Decides how a glass background is drawn and how strong its tint is, and reads the stored tint
 * amount. Reduced transparency settles the look before the layer is considered. overlayOpacity
 * asks for that look first, so the amount matters only on a content layer with transparency
 * allowed.
 */
#include "app/design/GlassBackgroundStyle.hpp"

#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace GlassBackgroundStyle {

bool reducesTransparency(bool systemSetting, std::optional<bool> override) {
    // An override of false counts as given, so it allows transparency even when the system setting
    // reduces it.
    return override.value_or(systemSetting);
}

Look look(VLSurfaceLayer layer, bool systemReduceTransparency, std::optional<bool> override) {
    if (reducesTransparency(systemReduceTransparency, override)) return Look::opaqueFill;
    return layer == VLSurfaceLayer::functional ? Look::glass : Look::standardWithTint;
}

Look look(VLSurfaceLayer layer, const DesignEnvironment& environment) {
    return look(layer, environment.reduceTransparency, environment.reduceTransparencyOverride);
}

double tintOpacity(double tintAmount) {
    // Written so that NaN fails the first comparison and gives 0.
    if (!(tintAmount > 0.5)) return 0;
    if (tintAmount > 1.0) return maximumTintOpacity;
    // An amount of 0.75 gives 0.25 × 2 × 0.65 = 0.325. The ramp meets 0 at 0.5 and the maximum at
    // 1, so the tint never jumps.
    return (tintAmount - 0.5) * 2.0 * maximumTintOpacity;
}

double overlayOpacity(VLSurfaceLayer layer, const DesignEnvironment& environment) {
    if (look(layer, environment) != Look::standardWithTint) return 0;
    return tintOpacity(environment.liquidGlassTintAmount);
}

} // namespace GlassBackgroundStyle

namespace LiquidGlassPreference {

std::optional<double> rawAmount(const UserDefaults& defaults) {
    const auto object = defaults.objectForKey(defaultsKey);
    if (!object) return std::nullopt;
    double value = 0;
    if (const auto* number = object->getIf<double>()) {
        value = *number;
    } else if (const auto* integer = object->getIf<std::int64_t>()) {
        value = static_cast<double>(*integer);
    } else if (const auto* flag = object->getIf<bool>()) {
        value = *flag ? 1.0 : 0.0;
    } else {
        return std::nullopt;
    }
    // Must come before the clamp, which would turn an infinity into a plausible 0 or 1.
    if (!std::isfinite(value)) return std::nullopt;
    return std::clamp(value, 0.0, 1.0);
}

double hostedAmount(const UserDefaults& defaults) {
    // With nothing stored this gives 0.5, for which tintOpacity returns 0, so no tint shows by
    // default.
    return std::clamp(rawAmount(defaults).value_or(GlassBackgroundStyle::defaultTintAmount), 0.0, 1.0);
}

} // namespace LiquidGlassPreference

} // namespace velmora
