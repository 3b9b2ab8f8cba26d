#pragma once

namespace velmora {

// One animation curve as data: how far (0 at the start, 1 at rest) a change has come a given
// time after it began. Views drive their animations from `progress`, so every view animates the
// same kind of change the same way.
struct OnboardingAnimation {
    enum class Kind {
        easeOut,      // the platform's ease-out: a cubic Bézier through (0.0, 0.0) and (0.58, 1.0)
        timingCurve,  // a cubic Bézier with the control points below
        spring,       // a damped spring from 0 to 1
    };

    Kind kind = Kind::easeOut;
    // Seconds, for the two Bézier kinds.
    double duration = 0;
    // The control points of a timing curve (for ease-out, the platform's own).
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // A spring's response (the period of the undamped spring, seconds), damping fraction (the
    // damping ratio) and blend duration.
    double response = 0;
    double dampingFraction = 0;
    double blendDuration = 0;

    static OnboardingAnimation easeOutCurve(double seconds);
    static OnboardingAnimation timingCurveOf(double x1, double y1, double x2, double y2, double seconds);
    static OnboardingAnimation springOf(double response, double dampingFraction);

    // The fraction of the change shown `seconds` after it began: 0 at or before the start, 1 once
    // the curve is done. A spring below critical damping overshoots past 1 before it settles.
    double progress(double seconds) const;
    // How long the curve runs: the duration of a Bézier; for a spring, the time after which it
    // stays within 0.1 % of its rest.
    double settlingDuration() const;

    bool operator==(const OnboardingAnimation&) const = default;
};

// The named curves shared by the onboarding views, each built once on first use.
struct OnboardingMotion {
    // The rows of the demonstration history card coming in: ease-out, 0.35 s.
    static const OnboardingAnimation& entrance();
    // One onboarding step to the next: a Bézier through (0.32, 0.72) and (0.0, 1.0), 0.3 s.
    static const OnboardingAnimation& pageSlide();
    // The current step moving in the progress dots: spring 0.5 s, damping 1.0.
    static const OnboardingAnimation& selection();
    // The feedback when the popup shortcut is detected: spring 0.5 s, damping 0.85.
    static const OnboardingAnimation& life();
    // The vault mark settling: spring 0.6 s, damping 0.58 (overshoots).
    static const OnboardingAnimation& seatBeat();
    // The sealing beat of the security illustration: spring 0.4 s, damping 0.85.
    static const OnboardingAnimation& sealBeat();
    // The item dropping into the first-item card: spring 0.5 s, damping 1.0.
    static const OnboardingAnimation& itemDrop();
};

} // namespace velmora
