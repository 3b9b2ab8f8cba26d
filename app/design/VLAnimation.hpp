#pragma once

namespace velmora {

// A spring as SwiftUI describes one: the response (the period of the undamped spring, in
// seconds), the damping fraction (1 = critically damped) and the blend duration.
struct SpringAnimation {
    double response = 0.3;
    double dampingFraction = 0.7;
    double blendDuration = 0;

    // The spring's position at `seconds` after its start, going from 0 to 1 (it overshoots 1
    // while the damping fraction is below 1). 0 at or before the start.
    double progress(double seconds) const;
    // When the spring has come to rest: the time after which it stays within `tolerance` of 1.
    double settlingDuration(double tolerance = 0.001) const;

    bool operator==(const SpringAnimation&) const = default;
};

// A timed ease-out curve (cubic): fast at first, settling at the end.
struct EaseOutAnimation {
    double duration = 0.2;

    // 0 ... 1 for 0 ... `duration` seconds.
    double progress(double seconds) const;

    bool operator==(const EaseOutAnimation&) const = default;
};

// The animation tokens: list changes use `spring`, selection-like changes `select`.
namespace VLAnimation {
inline constexpr SpringAnimation spring{0.3, 0.7, 0};
inline constexpr SpringAnimation select{0.3, 0.85, 0};
} // namespace VLAnimation

} // namespace velmora
