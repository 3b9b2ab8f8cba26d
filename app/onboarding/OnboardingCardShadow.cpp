/*
 * Gives the two shadow layers of a card for a colour scheme and, from the same numbers, the room
 * they need around it, so changing a layer also changes the reach.
 */
#include "app/onboarding/OnboardingCardShadow.hpp"

#include "app/onboarding/OnboardingPalette.hpp"

#include <algorithm>

namespace velmora {

RGBAColor OnboardingCardShadow::inkGreen() { return RGBAColor{29.0 / 255.0, 59.0 / 255.0, 49.0 / 255.0, 1.0}; }

std::array<OnboardingCardShadow::Layer, 2> OnboardingCardShadow::layers(const OnboardingPalette& /*palette*/,
                                                                         ColorScheme scheme) {
    if (scheme == ColorScheme::dark) {
        return {Layer{RGBAColor{0, 0, 0, 0.45}, 1, 1}, Layer{RGBAColor{0, 0, 0, 0.32}, 15, 10}};
    }
    // The ink is opaque, so each layer takes a copy and sets its own alpha.
    RGBAColor inner = inkGreen();
    inner.alpha = 0.10;
    RGBAColor outer = inkGreen();
    outer.alpha = 0.06;
    return {Layer{inner, 11, 8}, Layer{outer, 3, 2}};
}

OnboardingCardShadow::Reach OnboardingCardShadow::reach(ColorScheme scheme) {
    Reach r;
    // The second layer blurs the first too, so their radii add up.
    const auto pair = layers(OnboardingPalette::light(), scheme);
    const double blur = pair[0].radius + pair[1].radius;
    r.sides = blur;
    // Downward offsets pull the shadow away from the top edge, and the floor stops this going
    // negative. Dark: blur 1 + 15 = 16 and offsets 1 + 10 = 11 give 16 at the sides, 5 above and
    // 27 below.
    r.above = std::max(0.0, blur - pair[0].offsetY - pair[1].offsetY);
    r.below = blur + pair[0].offsetY + pair[1].offsetY;
    return r;
}

} // namespace velmora
