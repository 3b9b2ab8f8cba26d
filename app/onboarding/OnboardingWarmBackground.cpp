#include "app/onboarding/OnboardingWarmBackground.hpp"

#include "app/design/DesignColor.hpp"
#include "app/onboarding/OnboardingPalette.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

RGBAColor backdropMixedColor(const RGBAColor& from, const RGBAColor& to, double t) {
    return RGBAColor{from.red + (to.red - from.red) * t, from.green + (to.green - from.green) * t,
                     from.blue + (to.blue - from.blue) * t, from.alpha + (to.alpha - from.alpha) * t};
}

} // namespace

OnboardingWarmBackground OnboardingWarmBackground::of(const OnboardingPalette& palette, bool showWelcomeWash,
                                                      double width, double height) {
    OnboardingWarmBackground backdrop;
    backdrop.width = width;
    backdrop.height = height;
    backdrop.top = palette.canvasTop;
    backdrop.bottom = palette.canvasBottom;
    if (showWelcomeWash) {
        RGBAColor outer = OnboardingPalette::welcomeWash();
        outer.alpha = 0;
        backdrop.wash = Wash{width / 2.0, 0.0, washRadius,
                             ColorMath::withOpacity(OnboardingPalette::welcomeWash(), washOpacity), outer};
    }
    return backdrop;
}

RGBAColor OnboardingWarmBackground::colorAt(double x, double y) const {
    const double t = height > 0 ? std::clamp(y / height, 0.0, 1.0) : 0.0;
    const RGBAColor base = backdropMixedColor(top, bottom, t);
    if (!wash) return base;
    const double distance = std::hypot(x - wash->centerX, y - wash->centerY);
    const double fraction = wash->radius > 0 ? std::clamp(distance / wash->radius, 0.0, 1.0) : 1.0;
    return ColorMath::compositedOver(backdropMixedColor(wash->inner, wash->outer, fraction), base);
}

} // namespace velmora
