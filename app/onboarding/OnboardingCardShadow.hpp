#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/model/color/RGBAColor.hpp"

#include <array>

namespace velmora {

struct OnboardingPalette;

// The lift of every onboarding card: two stacked drop shadows, chosen by the colour scheme,
// both straight down. The first lies directly under the content; the second shadows the content
// and the first together.
struct OnboardingCardShadow {
    struct Layer {
        RGBAColor color;   // with the shadow's opacity as its alpha
        double radius = 0; // blur radius, points
        double offsetY = 0; // points down
        bool operator==(const Layer&) const = default;
    };

    // The ink green of the light scheme's shadows, #1D3B31.
    static RGBAColor inkGreen();

    // Inner first, outer second. The palette does not change the result (increased contrast
    // casts the same shadows); any scheme other than dark is light.
    static std::array<Layer, 2> layers(const OnboardingPalette& palette, ColorScheme scheme);

    // How far the shadows reach beyond the card, in blur radii and offsets: to the sides (the
    // two radii together, since the second blurs the first), above and below (the radii plus
    // both offsets).
    struct Reach {
        double sides = 0;
        double above = 0;
        double below = 0;
    };
    static Reach reach(ColorScheme scheme);
};

} // namespace velmora
