#include "app/onboarding/OnboardingIllustrationTween.hpp"

#include <chrono>

namespace velmora {

namespace {

double tweenSecondsSince(Executor::TimePoint start, Executor::TimePoint now) {
    return std::chrono::duration<double>(now - start).count();
}

} // namespace

OnboardingIllustrationTween::OnboardingIllustrationTween(double value) : from_(value), to_(value) {}

void OnboardingIllustrationTween::jump(double to) {
    from_ = to;
    to_ = to;
    animating_ = false;
}

void OnboardingIllustrationTween::animate(double to, const OnboardingAnimation& curve, TimePoint now,
                                          double delaySeconds) {
    const double shown = value(now);
    from_ = shown;
    to_ = to;
    curve_ = curve;
    start_ = now;
    if (delaySeconds > 0) {
        start_ += std::chrono::duration_cast<Executor::Clock::duration>(std::chrono::duration<double>(delaySeconds));
    }
    animating_ = true;
}

double OnboardingIllustrationTween::value(TimePoint now) const {
    if (!animating_) return to_;
    const double seconds = tweenSecondsSince(start_, now);
    if (seconds <= 0) return from_;
    if (seconds >= curve_.settlingDuration()) return to_;
    return from_ + (to_ - from_) * curve_.progress(seconds);
}

bool OnboardingIllustrationTween::isMoving(TimePoint now) const {
    if (!animating_ || from_ == to_) return false;
    return tweenSecondsSince(start_, now) < curve_.settlingDuration();
}

} // namespace velmora
