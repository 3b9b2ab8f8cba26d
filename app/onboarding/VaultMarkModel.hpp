#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/model/color/RGBAColor.hpp"
#include "app/onboarding/OnboardingIllustrationTween.hpp"

#include <array>
#include <string>
#include <vector>

namespace velmora {

class Executor;

// The three poses of the jade vault mark.
enum class VaultMarkPhase { unsealed, sealed, open };

// A pose as five numbers. Lifts are points with negative up; angles are degrees, clockwise
// positive.
struct VaultMarkPose {
    double claspLift = 0;
    double claspRotation = 0;
    double dialRotation = 0;
    double hubScale = 1;
    double hubGlow = 0;  // the opacity of the glow behind the hub

    static VaultMarkPose of(VaultMarkPhase phase);
    bool operator==(const VaultMarkPose&) const = default;
};

// The mark's colours for a colour scheme: the two stops of the jade surfaces (body, hub and
// clasp), the cut colour of the dial face and collar, and the graduations.
struct VaultMarkColors {
    RGBAColor jadeStart;  // top (body, clasp) or top-leading (hub)
    RGBAColor jadeEnd;
    RGBAColor markCut;
    RGBAColor tick;

    // Any scheme other than dark is light.
    static VaultMarkColors of(ColorScheme scheme);
    // The two gradient colours of the jade surfaces: light to mid jade in the dark scheme, a
    // flat deep jade otherwise.
    static std::array<RGBAColor, 2> markJadeStops(ColorScheme scheme);
};

// The mark's shapes on its 172 × 186 canvas (y down, positions are centres).
struct VaultMarkGeometry {
    static constexpr double canvasWidth = 172;
    static constexpr double canvasHeight = 186;

    static constexpr double bodyWidth = 109.779, bodyHeight = 140.008, bodyRadius = 15.91;
    static constexpr double bodyCenterX = 86, bodyCenterY = 104;
    static constexpr double dialCenterX = 86, dialCenterY = 111.1595;
    static constexpr double dialDiameter = 70.7995;
    static constexpr int graduationCount = 12;
    static constexpr double graduationWidth = 3.0229, graduationHeight = 7.955;
    static constexpr double graduationDistance = 25.21735;  // from the dial centre to each capsule's centre
    static constexpr double glowDiameter = 60;
    static constexpr double hubDiameter = 33.7292;
    static constexpr double collarWidth = 71.595, collarHeight = 19.092, collarRadius = 7.1595;
    static constexpr double collarCenterX = 86, collarCenterY = 43.542;
    static constexpr double claspWidth = 62.049, claspHeight = 33.411;
    static constexpr double claspCenterX = 86, claspCenterY = 31.6095;

    // The frame of a mark `size` wide: size × 186 / 172 high.
    static double heightFor(double size);
    // How far the clasp can rise above the canvas (canvas points): lifted 18 with its tab at the
    // top, or lifted, tilted and overshooting on the seating spring.
    static constexpr double claspOverhang = 5;

    // One step of the clasp outline.
    struct PathElement {
        enum class Kind { moveTo, lineTo, cubicTo, close };
        Kind kind = Kind::moveTo;
        // moveTo and lineTo use the first point; cubicTo goes through two controls to the third.
        double x[3] = {0, 0, 0};
        double y[3] = {0, 0, 0};
    };
    // The clasp in its own 62.049 × 33.411 box: the base with rounded corners, the half-disc tab
    // on its top edge and the round hole through the tab, to be filled even-odd so the hole
    // stays open. Curves are cubic quarter circles.
    static std::vector<PathElement> claspPath();
};

// The mark's motion: from its starting pose to its resting one when it comes on screen. With
// `animateEntrance` and no reduce motion, it starts in the pose before the resting one (unsealed
// before sealed, sealed before open; an unsealed mark starts in its own pose) and on appearing
// seats clasp and dial on the seating spring while the hub swells or shrinks and its glow comes
// or goes on an ease-out of 0.5 s that starts 0.25 s later. Otherwise it stands in its resting
// pose from the first frame and never moves.
class VaultMarkModel {
public:
    VaultMarkModel(Executor& main, VaultMarkPhase restingPhase, bool animateEntrance = false,
                   bool reduceMotion = false);

    // On every appearance: moves to the resting pose (at once, or animated as above). A mark
    // already at rest does not move.
    void settle();

    VaultMarkPose pose() const;
    // Whether a frame drawn now can differ from one drawn later.
    bool isMoving() const;

    VaultMarkPhase restingPhase() const { return restingPhase_; }
    std::string accessibilityLabel() const;
    static std::string accessibilityLabel(VaultMarkPhase restingPhase);

    static constexpr double hubDelaySeconds = 0.25;
    static constexpr double hubSeconds = 0.5;

private:
    Executor& main_;
    VaultMarkPhase restingPhase_;
    bool animated_;
    OnboardingIllustrationTween claspLift_;
    OnboardingIllustrationTween claspRotation_;
    OnboardingIllustrationTween dialRotation_;
    OnboardingIllustrationTween hubScale_;
    OnboardingIllustrationTween hubGlow_;
};

} // namespace velmora
