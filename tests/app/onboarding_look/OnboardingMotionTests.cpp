/*
 * Holds the onboarding animation curves to their parameters and to the shape those parameters
 * imply. `progress` maps seconds since the start to a fraction of the movement, 0 at the start and
 * 1 at the target, and an underdamped spring passes 1 on the way. Bezier curves end at their
 * `duration`; springs are asked for a `settlingDuration` instead. No clock or event loop takes
 * part, so the tests can sample a curve at any time they like.
 */
#include "app/onboarding/OnboardingMotion.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

using Kind = OnboardingAnimation::Kind;

TEST(OnboardingMotionTest, NamedCurvesAndTheirParameters) {
    EXPECT_EQ(OnboardingMotion::entrance().kind, Kind::easeOut);
    EXPECT_DOUBLE_EQ(OnboardingMotion::entrance().duration, 0.35);

    const auto& page = OnboardingMotion::pageSlide();
    EXPECT_EQ(page.kind, Kind::timingCurve);
    EXPECT_DOUBLE_EQ(page.duration, 0.3);
    EXPECT_DOUBLE_EQ(page.x1, 0.32);
    EXPECT_DOUBLE_EQ(page.y1, 0.72);
    EXPECT_DOUBLE_EQ(page.x2, 0.0);
    EXPECT_DOUBLE_EQ(page.y2, 1.0);

    const struct {
        const char* name;
        const OnboardingAnimation& curve;
        // Time scale of the spring in seconds; a shorter one is stiffer.
        double response;
        // 1.0 is critical damping, the smallest value without overshoot.
        double damping;
    } springs[] = {
        {"selection", OnboardingMotion::selection(), 0.5, 1.0},
        {"life", OnboardingMotion::life(), 0.5, 0.85},
        {"seatBeat", OnboardingMotion::seatBeat(), 0.6, 0.58},
        {"sealBeat", OnboardingMotion::sealBeat(), 0.4, 0.85},
        {"itemDrop", OnboardingMotion::itemDrop(), 0.5, 1.0},
    };
    for (const auto& s : springs) {
        EXPECT_EQ(s.curve.kind, Kind::spring) << s.name;
        EXPECT_DOUBLE_EQ(s.curve.response, s.response) << s.name;
        EXPECT_DOUBLE_EQ(s.curve.dampingFraction, s.damping) << s.name;
        EXPECT_DOUBLE_EQ(s.curve.blendDuration, 0.0) << s.name;
    }
}

TEST(OnboardingMotionTest, EachCurveIsBuiltOnce) {
    // Addresses are compared, not values: a new but equal curve on each call would pass a check by
    // value.
    EXPECT_EQ(&OnboardingMotion::entrance(), &OnboardingMotion::entrance());
    EXPECT_EQ(&OnboardingMotion::pageSlide(), &OnboardingMotion::pageSlide());
    EXPECT_EQ(&OnboardingMotion::seatBeat(), &OnboardingMotion::seatBeat());
    EXPECT_EQ(&OnboardingMotion::itemDrop(), &OnboardingMotion::itemDrop());
}

TEST(OnboardingMotionTest, BezierCurvesRunFromZeroToOneOverTheirDuration) {
    for (const auto* curve : {&OnboardingMotion::entrance(), &OnboardingMotion::pageSlide()}) {
        // Compared exactly: at and beyond both ends the result must be 0 or 1 itself, as a curve
        // stopping at 0.9999 would leave a view just off its place.
        EXPECT_EQ(curve->progress(-0.1), 0.0);
        EXPECT_EQ(curve->progress(0.0), 0.0);
        EXPECT_EQ(curve->progress(curve->duration), 1.0);
        EXPECT_EQ(curve->progress(curve->duration + 1), 1.0);
        EXPECT_DOUBLE_EQ(curve->settlingDuration(), curve->duration);
        double previous = 0;
        // Samples in steps of 5 % of the duration; equal neighbours pass, so only a step back
        // fails.
        for (int i = 1; i <= 20; ++i) {
            const double value = curve->progress(curve->duration * i / 20.0);
            EXPECT_GE(value, previous) << "never runs backwards";
            previous = value;
        }
        // Both decelerate: past half way at half the time.
        EXPECT_GT(curve->progress(curve->duration / 2), 0.5);
    }
    // The page slide's first control point (0.32, 0.72) makes it leave faster than the ease-out.
    EXPECT_GT(OnboardingMotion::pageSlide().progress(0.3 * 0.2), OnboardingMotion::entrance().progress(0.35 * 0.2));
    // The platform's ease-out at half time: y(t) where x(t) = 0.5 for (0, 0) and (0.58, 1), t ≈ 0.6255.
    EXPECT_NEAR(OnboardingAnimation::easeOutCurve(1.0).progress(0.5), 0.6843, 0.002);
}

// Highest progress in the first three seconds, sampled 600 times a second. The window is long
// enough for the springs measured here, as the settling test below keeps their settling times
// under 3.0.
double peakOf(const OnboardingAnimation& curve) {
    double peak = 0;
    for (double t = 0; t <= 3.0; t += 1.0 / 600) peak = std::max(peak, curve.progress(t));
    return peak;
}

TEST(OnboardingMotionTest, SpringsOvershootOnlyBelowCriticalDamping) {
    EXPECT_LE(peakOf(OnboardingMotion::selection()), 1.0);
    EXPECT_LE(peakOf(OnboardingMotion::itemDrop()), 1.0);
    // A damping ratio of 0.58 overshoots by e^(-πζ/√(1−ζ²)), about 10 %.
    EXPECT_NEAR(peakOf(OnboardingMotion::seatBeat()), 1.107, 0.01);
    // At a damping of 0.85 the same formula gives only about 0.6 %, so these two are held to pass
    // 1 at all, not to a figure.
    EXPECT_GT(peakOf(OnboardingMotion::life()), 1.0);
    EXPECT_GT(peakOf(OnboardingMotion::sealBeat()), 1.0);
}

TEST(OnboardingMotionTest, SpringsSettleAndStayAtRest) {
    for (const auto* curve : {&OnboardingMotion::selection(), &OnboardingMotion::life(), &OnboardingMotion::seatBeat(),
                              &OnboardingMotion::sealBeat(), &OnboardingMotion::itemDrop()}) {
        const double settle = curve->settlingDuration();
        EXPECT_GT(settle, curve->response * 0.5);
        EXPECT_LT(settle, 3.0);
        EXPECT_EQ(curve->progress(0), 0.0);
        // Exact, although a spring in theory only nears its target: at the settling time the curve
        // has to land on 1.
        EXPECT_EQ(curve->progress(settle), 1.0);
        // Just before that the value may be at most 0.002 off, so a movement of 500 units ends
        // with a step of no more than one.
        EXPECT_NEAR(curve->progress(settle * 0.999), 1.0, 0.002) << "no jump when the spring is called done";
    }
    // A stiffer spring (shorter response) settles sooner at the same damping.
    EXPECT_LT(OnboardingMotion::sealBeat().settlingDuration(), OnboardingMotion::life().settlingDuration());
}

} // namespace
} // namespace velmora
