#pragma once

#include "app/model/color/RGBAColor.hpp"

#include <optional>

namespace velmora {

struct OnboardingPalette;

// The backdrop of the onboarding window as data: a vertical gradient from the palette's
// `canvasTop` at the top edge to `canvasBottom` at the bottom edge and, on the welcome step, a
// jade wash over it, a radial gradient centred on the middle of the top edge from `welcomeWash`
// at 8 % to clear at 260 points.
struct OnboardingWarmBackground {
    struct Wash {
        double centerX = 0;
        double centerY = 0;
        double radius = 0;
        RGBAColor inner;  // at the centre
        RGBAColor outer;  // at `radius` and beyond
    };

    static constexpr double washRadius = 260.0;
    static constexpr double washOpacity = 0.08;

    double width = 0;
    double height = 0;
    RGBAColor top;
    RGBAColor bottom;
    std::optional<Wash> wash;

    static OnboardingWarmBackground of(const OnboardingPalette& palette, bool showWelcomeWash, double width,
                                       double height);

    // The colour the backdrop shows at a point (the wash composited over the gradient), for
    // checking a drawn backdrop.
    RGBAColor colorAt(double x, double y) const;
};

} // namespace velmora
