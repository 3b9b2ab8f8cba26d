#pragma once

#include "app/onboarding/OnboardingIllustrationTween.hpp"

#include <string>

namespace velmora {

class Executor;

// Where the sealing item and the padlock stand, between unsealed and sealed. Offsets are points,
// negative up; opacities stay within 0 and 1 even while the spring overshoots.
struct SecuritySealPose {
    double itemOffsetY = 0;
    double itemOpacity = 1;
    double padlockOffsetY = 0;
    double padlockScale = 1;
    double padlockOpacity = 1;

    // The pose a fraction of the way from unsealed (0) to sealed (1).
    static SecuritySealPose at(double sealedFraction);
    bool operator==(const SecuritySealPose&) const = default;
};

// The shapes of the seal picture, in points, y down, centred in the 120 × 96 frame unless moved.
struct SecuritySealGeometry {
    static constexpr double width = 120, height = 96;
    static constexpr double outlineWidth = 84, outlineHeight = 66, outlineRadius = 14, outlineLine = 4;
    static constexpr double pinRowAbove[2] = {25, 9};  // each row's distance above the centre
    static constexpr double pinRowWidth = 104, pinWidth = 10, pinHeight = 3;
    static constexpr double itemWidth = 36, itemHeight = 24, itemRadius = 6, itemLine = 2.5;
    static constexpr double padlockWidth = 16;
    static constexpr double shackleRadius = 6, shackleLine = 2.5, shackleBoxUp = 7;
    static constexpr double bodyHeight = 12, bodyRadius = 2.5, bodyDown = 4;
    static constexpr double unsealedItemUp = 34;
    static constexpr double unsealedPadlockUp = 6;
    static constexpr double unsealedPadlockScale = 0.8;
};

// The seal picture's one beat: shown with reduce motion it is sealed from the first frame and
// never moves; otherwise it starts unsealed and, when it first comes on screen, springs sealed
// (the sealing spring, 0.2 s after it appeared). It only ever goes from unsealed to sealed; an
// appearance once sealed changes nothing.
class SecuritySealModel {
public:
    SecuritySealModel(Executor& main, bool reduceMotion);

    void appear();

    bool sealed() const { return sealed_; }
    SecuritySealPose pose() const;
    bool isMoving() const;

    // What assistive technology reads for the whole picture.
    static std::string accessibilityLabel();

    static constexpr double sealDelaySeconds = 0.2;

private:
    Executor& main_;
    bool reduceMotion_;
    bool sealed_;
    OnboardingIllustrationTween progress_;
};

} // namespace velmora
