#pragma once

#include "app/onboarding/OnboardingMotion.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

// One animated number of an illustration: where it was, where it is going, on which curve and
// from when. A view asks for the value at the current time of its main executor on every frame,
// so the whole motion is a function of time that a test can step through on a manual executor.
//
// A new target taken while a change is still running starts from the value shown at that moment
// (the change before it is dropped), so a retarget never jumps.
class OnboardingIllustrationTween {
public:
    using TimePoint = Executor::TimePoint;

    explicit OnboardingIllustrationTween(double value = 0);

    // Shows `to` at once.
    void jump(double to);
    // Moves to `to` on `curve`, starting `delaySeconds` after `now` (the value stands still until
    // then). A delay that is not above zero starts at `now`.
    void animate(double to, const OnboardingAnimation& curve, TimePoint now, double delaySeconds = 0);

    // The value shown at `now`. A spring that overshoots gives values past the target.
    double value(TimePoint now) const;
    double target() const { return to_; }
    // Whether the value at `now` can still differ from the target.
    bool isMoving(TimePoint now) const;

private:
    double from_;
    double to_;
    OnboardingAnimation curve_;
    TimePoint start_{};
    bool animating_ = false;
};

} // namespace velmora
