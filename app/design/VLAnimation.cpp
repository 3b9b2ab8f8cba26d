/*
 * Computes animation curves in closed form from the elapsed seconds. No state is kept between
 * calls, so frames may be skipped or asked for in any order. The spring uses an oscillating
 * formula below damping 1 and the critical one from 1 upwards, and settlingDuration splits at the
 * same point.
 */
#include "app/design/VLAnimation.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora {

double SpringAnimation::progress(double seconds) const {
    // Written as negated comparisons so that NaN also lands here; a spring without a positive
    // response jumps straight to its end.
    if (!(seconds > 0) || !(response > 0)) return seconds > 0 ? 1.0 : 0.0;
    const double omega = 2.0 * std::numbers::pi / response;
    const double zeta = std::max(dampingFraction, 0.0);
    if (zeta < 1.0) {
        const double damped = omega * std::sqrt(1.0 - zeta * zeta);
        const double envelope = std::exp(-zeta * omega * seconds);
        return 1.0 - envelope * (std::cos(damped * seconds) + (zeta * omega / damped) * std::sin(damped * seconds));
    }
    return 1.0 - std::exp(-omega * seconds) * (1.0 + omega * seconds);
}

double SpringAnimation::settlingDuration(double tolerance) const {
    if (!(response > 0)) return 0;
    const double omega = 2.0 * std::numbers::pi / response;
    // The floor of 0.05 keeps zeta * omega, the divisor below, above zero.
    const double zeta = std::max(dampingFraction, 0.05);
    const double tol = std::max(tolerance, 1e-9);
    if (zeta < 1.0) {
        // The distance to rest stays below the envelope e^(−ζωt) / √(1 − ζ²).
        return std::log(1.0 / (tol * std::sqrt(1.0 - zeta * zeta))) / (zeta * omega);
    }
    // Critically (or over-) damped: the distance e^(−ωt)(1 + ωt) falls steadily.
    double t = 0;
    while (std::exp(-omega * t) * (1.0 + omega * t) > tol && t < 60.0) t += 0.001;
    return t;
}

double EaseOutAnimation::progress(double seconds) const {
    if (!(duration > 0)) return seconds > 0 ? 1.0 : 0.0;
    const double t = std::clamp(seconds / duration, 0.0, 1.0);
    const double rest = 1.0 - t;
    // Halfway through the duration, rest is 0.5 and the result is 1 - 0.125 = 0.875.
    return 1.0 - rest * rest * rest;
}

} // namespace velmora
