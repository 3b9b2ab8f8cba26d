#include "app/onboarding/OnboardingMotion.hpp"

#include <cmath>
#include <numbers>

namespace velmora {

namespace {

// One coordinate of a cubic Bézier from 0 to 1 with inner control values a and b.
double motionBezierCoordinate(double a, double b, double t) {
    const double u = 1.0 - t;
    return 3.0 * u * u * t * a + 3.0 * u * t * t * b + t * t * t;
}

double motionBezierSlope(double a, double b, double t) {
    const double u = 1.0 - t;
    return 3.0 * u * u * a + 6.0 * u * t * (b - a) + 3.0 * t * t * (1.0 - b);
}

// The curve's y at a given x (time fraction): Newton's method on x(t), bisection when the slope
// is too flat to trust.
double motionBezierValueAt(double x1, double y1, double x2, double y2, double x) {
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = motionBezierCoordinate(x1, x2, t) - x;
        if (std::fabs(error) < 1e-7) return motionBezierCoordinate(y1, y2, t);
        const double slope = motionBezierSlope(x1, x2, t);
        if (std::fabs(slope) < 1e-6) break;
        t -= error / slope;
    }
    double low = 0.0, high = 1.0;
    t = x;
    for (int i = 0; i < 60; ++i) {
        const double value = motionBezierCoordinate(x1, x2, t);
        if (std::fabs(value - x) < 1e-7) break;
        if (value < x) low = t; else high = t;
        t = (low + high) / 2.0;
    }
    return motionBezierCoordinate(y1, y2, t);
}

// A unit step response of a damped spring whose undamped period is `response`.
double motionSpringValueAt(double response, double damping, double seconds) {
    const double omega = 2.0 * std::numbers::pi / response;
    if (damping >= 1.0) {
        if (damping == 1.0) return 1.0 - std::exp(-omega * seconds) * (1.0 + omega * seconds);
        const double root = omega * std::sqrt(damping * damping - 1.0);
        const double fast = -damping * omega - root;
        const double slow = -damping * omega + root;
        return 1.0 - (fast * std::exp(slow * seconds) - slow * std::exp(fast * seconds)) / (fast - slow);
    }
    const double damped = omega * std::sqrt(1.0 - damping * damping);
    const double decay = std::exp(-damping * omega * seconds);
    return 1.0 - decay * (std::cos(damped * seconds) + damping * omega / damped * std::sin(damped * seconds));
}

} // namespace

OnboardingAnimation OnboardingAnimation::easeOutCurve(double seconds) {
    OnboardingAnimation a;
    a.kind = Kind::easeOut;
    a.duration = seconds;
    a.x1 = 0.0; a.y1 = 0.0; a.x2 = 0.58; a.y2 = 1.0;
    return a;
}

OnboardingAnimation OnboardingAnimation::timingCurveOf(double x1, double y1, double x2, double y2, double seconds) {
    OnboardingAnimation a;
    a.kind = Kind::timingCurve;
    a.duration = seconds;
    a.x1 = x1; a.y1 = y1; a.x2 = x2; a.y2 = y2;
    return a;
}

OnboardingAnimation OnboardingAnimation::springOf(double response, double dampingFraction) {
    OnboardingAnimation a;
    a.kind = Kind::spring;
    a.response = response;
    a.dampingFraction = dampingFraction;
    a.blendDuration = 0;
    return a;
}

double OnboardingAnimation::progress(double seconds) const {
    if (!(seconds > 0)) return 0.0;
    if (kind == Kind::spring) {
        if (!(response > 0) || seconds >= settlingDuration()) return 1.0;
        return motionSpringValueAt(response, dampingFraction, seconds);
    }
    if (!(duration > 0) || seconds >= duration) return 1.0;
    return motionBezierValueAt(x1, y1, x2, y2, seconds / duration);
}

double OnboardingAnimation::settlingDuration() const {
    if (kind != Kind::spring) return duration > 0 ? duration : 0.0;
    if (!(response > 0)) return 0.0;
    // Walk forward in small steps; the spring has settled once it stays within the tolerance
    // for a whole period.
    constexpr double tolerance = 0.001;
    constexpr double step = 1.0 / 240.0;
    double settledSince = -1;
    for (double t = step; t < 60.0; t += step) {
        const bool within = std::fabs(motionSpringValueAt(response, dampingFraction, t) - 1.0) <= tolerance;
        if (!within) {
            settledSince = -1;
        } else if (settledSince < 0) {
            settledSince = t;
        } else if (t - settledSince >= response) {
            return settledSince;
        }
    }
    return 60.0;
}

const OnboardingAnimation& OnboardingMotion::entrance() {
    static const OnboardingAnimation curve = OnboardingAnimation::easeOutCurve(0.35);
    return curve;
}

const OnboardingAnimation& OnboardingMotion::pageSlide() {
    static const OnboardingAnimation curve = OnboardingAnimation::timingCurveOf(0.32, 0.72, 0.0, 1.0, 0.3);
    return curve;
}

const OnboardingAnimation& OnboardingMotion::selection() {
    static const OnboardingAnimation curve = OnboardingAnimation::springOf(0.5, 1.0);
    return curve;
}

const OnboardingAnimation& OnboardingMotion::life() {
    static const OnboardingAnimation curve = OnboardingAnimation::springOf(0.5, 0.85);
    return curve;
}

const OnboardingAnimation& OnboardingMotion::seatBeat() {
    static const OnboardingAnimation curve = OnboardingAnimation::springOf(0.6, 0.58);
    return curve;
}

const OnboardingAnimation& OnboardingMotion::sealBeat() {
    static const OnboardingAnimation curve = OnboardingAnimation::springOf(0.4, 0.85);
    return curve;
}

const OnboardingAnimation& OnboardingMotion::itemDrop() {
    static const OnboardingAnimation curve = OnboardingAnimation::springOf(0.5, 1.0);
    return curve;
}

} // namespace velmora
