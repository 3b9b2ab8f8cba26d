/*
 * Exercises the vault mark, security seal and shortcut demo models without any widget, on an
 * executor whose virtual time moves only when a test advances it. The motion tests follow one
 * path: build a model, check its pose before anything has started, start it with settle, appear or
 * setOpen, advance the time, and compare poses partway and at rest. The other tests pin fixed
 * data: the mark's proportions and clasp outline, its colours in each scheme, the seal's opacity
 * limits and the demo's rows.
 */
#include "DemoTestSupport.hpp"

#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/SecuritySealModel.hpp"
#include "app/onboarding/ShortcutDemoModel.hpp"
#include "app/onboarding/VaultMarkModel.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

using testing::advanceSeconds;

// Each field gets a tolerance of 1e-6, so floating-point residue passes while a visible difference
// fails. A failure is reported at a line inside this helper, so the text in when is what tells
// which of a test's calls it came from.
void expectPose(const VaultMarkPose& actual, const VaultMarkPose& expected, const char* when) {
    EXPECT_NEAR(actual.claspLift, expected.claspLift, 1e-6) << when;
    EXPECT_NEAR(actual.claspRotation, expected.claspRotation, 1e-6) << when;
    EXPECT_NEAR(actual.dialRotation, expected.dialRotation, 1e-6) << when;
    EXPECT_NEAR(actual.hubScale, expected.hubScale, 1e-6) << when;
    EXPECT_NEAR(actual.hubGlow, expected.hubGlow, 1e-6) << when;
}

TEST(VaultMarkMotion, AStillOrReducedMarkStandsInItsRestingPoseFromTheFirstFrame) {
    struct Case {
        VaultMarkPhase resting;
        bool animate;
        bool reduceMotion;
    };
    // The first two cases ask for animation and reduced motion together, so they also show that
    // reduced motion wins. The middle two simply do not animate.
    const Case cases[] = {
        {VaultMarkPhase::sealed, true, true},     {VaultMarkPhase::open, true, true},
        {VaultMarkPhase::sealed, false, false},   {VaultMarkPhase::open, false, false},
        {VaultMarkPhase::unsealed, true, false},  // no earlier pose: it starts in its own
    };
    for (const auto& c : cases) {
        ManualExecutor main;
        VaultMarkModel mark(main, c.resting, c.animate, c.reduceMotion);
        const auto rest = VaultMarkPose::of(c.resting);
        expectPose(mark.pose(), rest, "before it appears");
        // Settling has nothing to move here, but it is still called because it must not start a
        // motion either.
        mark.settle();
        EXPECT_FALSE(mark.isMoving());
        // At 0.3 s an animated mark is in mid-flight: the welcome mark's hub has just passed its
        // 0.25 s wait. A motion started by mistake would therefore show in the pose.
        advanceSeconds(main, 0.3);
        expectPose(mark.pose(), rest, "while an animated one would move");
    }
}

TEST(VaultMarkMotion, TheWelcomeMarkDropsItsClaspWithAnOvershootAndItsHubSwellsOnlyAfterAQuarterSecond) {
    ManualExecutor main;
    // A mark that is to rest sealed begins one phase earlier, in the unsealed pose, when it is
    // animated.
    VaultMarkModel mark(main, VaultMarkPhase::sealed, true, false);
    expectPose(mark.pose(), VaultMarkPose::of(VaultMarkPhase::unsealed), "starting pose");

    mark.settle();
    EXPECT_TRUE(mark.isMoving());
    // Stopping 0.01 s short of the hub's delay allows exact comparisons: the hub has not begun,
    // while the dial has no such wait.
    advanceSeconds(main, 0.24);
    EXPECT_DOUBLE_EQ(mark.pose().hubScale, 1.0) << "the hub waits 0.25 s";
    EXPECT_DOUBLE_EQ(mark.pose().hubGlow, 0.0);
    EXPECT_GT(mark.pose().dialRotation, 0.0) << "the dial has started turning";

    // The seating spring (damping 0.58) carries the dial past 22 degrees before it settles.
    double widest = 0;
    // The overshoot is a brief peak that a single look could miss, so one second is sampled in
    // sixtieths, from 0.24 s to about 1.24 s, and the largest angle kept.
    for (int frame = 0; frame < 60; ++frame) {
        advanceSeconds(main, 1.0 / 60);
        widest = std::max(widest, mark.pose().dialRotation);
    }
    // The half degree above 22 keeps rounding at the resting angle from passing as an overshoot.
    EXPECT_GT(widest, 22.5);
    EXPECT_GT(mark.pose().hubScale, 1.0);

    advanceSeconds(main, 3);
    EXPECT_FALSE(mark.isMoving());
    expectPose(mark.pose(), VaultMarkPose::of(VaultMarkPhase::sealed), "at rest");

    // A second settle must not replay the drop. Had it gone back to the unsealed pose, the mark
    // would still be off its resting pose 0.1 s later.
    mark.settle();  // shown again: already at rest
    advanceSeconds(main, 0.1);
    expectPose(mark.pose(), VaultMarkPose::of(VaultMarkPhase::sealed), "shown again");
}

TEST(VaultMarkMotion, TheFinishMarkStartsSealedAndEndsWithItsClaspLiftedAndTilted) {
    ManualExecutor main;
    VaultMarkModel mark(main, VaultMarkPhase::open, true, false);
    expectPose(mark.pose(), VaultMarkPose::of(VaultMarkPhase::sealed), "starting pose");
    mark.settle();
    advanceSeconds(main, 0.35);
    // Negative lift is upwards. The final lift is -16, so a value below -8 is already more than
    // half of it.
    EXPECT_LT(mark.pose().claspLift, -8.0) << "the clasp is on its way up";
    EXPECT_GT(mark.pose().hubGlow, 0.0) << "the glow fades only on the later ease-out";
    advanceSeconds(main, 3);
    const auto pose = mark.pose();
    // These checks allow only a few units in the last place, so the springs have to land on their
    // targets and not merely come close.
    EXPECT_DOUBLE_EQ(pose.claspLift, -16);
    EXPECT_DOUBLE_EQ(pose.claspRotation, -8) << "anticlockwise";
    EXPECT_DOUBLE_EQ(pose.dialRotation, -20);
    EXPECT_DOUBLE_EQ(pose.hubScale, 1.0);
    EXPECT_DOUBLE_EQ(pose.hubGlow, 0.0);
}

TEST(VaultMarkGeometryTest, TheFrameKeepsTheCanvasProportionsAndTheClaspOutlineFillsItsBox) {
    // Both widths share one ratio, 186 / 172: a width of 92 gives 92 * 186 / 172 = 99.488, inside
    // the tolerance around 99.49.
    EXPECT_NEAR(VaultMarkGeometry::heightFor(92), 99.49, 0.005);
    EXPECT_NEAR(VaultMarkGeometry::heightFor(172), 186, 1e-9);

    // The limits start far outside any real coordinate and the wrong way round, so the first point
    // replaces all four.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    int subpaths = 0;
    for (const auto& element : VaultMarkGeometry::claspPath()) {
        using Kind = VaultMarkGeometry::PathElement::Kind;
        if (element.kind == Kind::close) continue;
        if (element.kind == Kind::moveTo) ++subpaths;
        // A cubic element ends at its third point, index 2, and its first two are control points,
        // which may lie off the curve and would distort the box. The other kinds that get here
        // keep their point at index 0.
        const int last = element.kind == Kind::cubicTo ? 2 : 0;
        minX = std::min(minX, element.x[last]);
        maxX = std::max(maxX, element.x[last]);
        minY = std::min(minY, element.y[last]);
        maxY = std::max(maxY, element.y[last]);
    }
    EXPECT_EQ(subpaths, 2) << "the outline and the hole";
    EXPECT_NEAR(minX, 0, 1e-9);
    EXPECT_NEAR(maxX, VaultMarkGeometry::claspWidth, 1e-9);
    EXPECT_NEAR(minY, 0, 1e-9) << "the tab reaches the top of the box";
    EXPECT_NEAR(maxY, VaultMarkGeometry::claspHeight, 1e-9);
}

TEST(VaultMarkColorsTest, LightIsAFlatDeepJadeOnNearBlackAndDarkRunsLightToMidJadeOnPine) {
    const auto light = VaultMarkColors::of(ColorScheme::light);
    // Equal start and end colours are what make the light mark flat, although it uses the same two
    // fields as the dark gradient.
    EXPECT_EQ(light.jadeStart, OnboardingPalette::colorFromHex("#12876A"));
    EXPECT_EQ(light.jadeEnd, OnboardingPalette::colorFromHex("#12876A"));
    EXPECT_EQ(light.markCut, OnboardingPalette::colorFromHex("#04140E"));
    const auto dark = VaultMarkColors::of(ColorScheme::dark);
    EXPECT_EQ(dark.jadeStart, OnboardingPalette::colorFromHex("#5FEBC9"));
    EXPECT_EQ(dark.jadeEnd, OnboardingPalette::colorFromHex("#2DD4A7"));
    EXPECT_EQ(dark.markCut, OnboardingPalette::colorFromHex("#0E4D3C"));
    EXPECT_EQ(dark.tick, OnboardingPalette::jade());
}

TEST(SecuritySealMotion, WithReduceMotionTheSealIsClosedFromTheFirstFrame) {
    ManualExecutor main;
    SecuritySealModel seal(main, true);
    EXPECT_TRUE(seal.sealed());
    EXPECT_EQ(seal.pose(), SecuritySealPose::at(1.0));
    seal.appear();
    advanceSeconds(main, 0.1);
    EXPECT_FALSE(seal.isMoving());
    EXPECT_EQ(seal.pose(), SecuritySealPose::at(1.0));
}

TEST(SecuritySealMotion, TheItemAndPadlockWaitInvisibleAboveTheirPlacesThenSpringInOnce) {
    ManualExecutor main;
    SecuritySealModel seal(main, false);
    EXPECT_FALSE(seal.sealed());
    seal.appear();
    // The motion waits 0.2 s, so at 0.19 s both pieces must still be exactly in their starting
    // places. The next step reaches 0.34 s, well into the spring.
    advanceSeconds(main, 0.19);
    auto pose = seal.pose();
    EXPECT_EQ(pose.itemOpacity, 0.0);
    EXPECT_EQ(pose.padlockOpacity, 0.0);
    EXPECT_DOUBLE_EQ(pose.itemOffsetY, -34);
    EXPECT_DOUBLE_EQ(pose.padlockOffsetY, -6);
    EXPECT_DOUBLE_EQ(pose.padlockScale, 0.8);

    advanceSeconds(main, 0.15);
    pose = seal.pose();
    EXPECT_GT(pose.itemOpacity, 0.0);
    EXPECT_GT(pose.itemOffsetY, -34);
    advanceSeconds(main, 2);
    EXPECT_FALSE(seal.isMoving());
    EXPECT_EQ(seal.pose(), SecuritySealPose::at(1.0));
    EXPECT_DOUBLE_EQ(seal.pose().padlockScale, 1.0);

    seal.appear();  // shown again without being rebuilt: nothing moves
    EXPECT_FALSE(seal.isMoving());
}

TEST(SecuritySealPoseTest, OpacityStaysWithinRangeWhileTheSpringOvershoots) {
    // Progress 1.04 is 4 % past the end, as an overshooting spring delivers it. Opacity is held at
    // 1, while the offset crosses zero to the other side; below zero, opacity is held at 0.
    const auto past = SecuritySealPose::at(1.04);
    EXPECT_EQ(past.itemOpacity, 1.0);
    EXPECT_GT(past.itemOffsetY, 0.0) << "the offset itself overshoots";
    EXPECT_EQ(SecuritySealPose::at(-0.1).padlockOpacity, 0.0);
}

TEST(ShortcutDemoMotion, HiddenUntilOpenedThenRisesOnTheFeedbackSpring) {
    ManualExecutor main;
    ShortcutDemoModel demo(main, false);
    EXPECT_FALSE(demo.isShown());
    // The three numbers are opacity, scale and vertical offset, so the hidden demo is transparent,
    // slightly small and 8 below its place.
    EXPECT_EQ(demo.pose(), (ShortcutDemoPose{0, 0.97, 8}));

    demo.setOpen(true);
    EXPECT_TRUE(demo.isShown());
    advanceSeconds(main, 0.1);
    const auto midway = demo.pose();
    EXPECT_GT(midway.opacity, 0.0);
    EXPECT_LT(midway.offsetY, 8.0);
    EXPECT_GT(midway.scale, 0.97);
    advanceSeconds(main, 2);
    EXPECT_FALSE(demo.isMoving());
    EXPECT_EQ(demo.pose(), (ShortcutDemoPose{1, 1, 0}));
}

TEST(ShortcutDemoMotion, WithReduceMotionItIsShownWhateverItIsToldAndNeverMoves) {
    ManualExecutor main;
    ShortcutDemoModel demo(main, true, false);
    EXPECT_TRUE(demo.isShown());
    EXPECT_EQ(demo.pose(), (ShortcutDemoPose{1, 1, 0}));
    demo.setOpen(true);
    // The last request is to close, and under reduced motion the demo must still be shown at its
    // final pose.
    demo.setOpen(false);
    EXPECT_FALSE(demo.isMoving());
    EXPECT_EQ(demo.pose(), (ShortcutDemoPose{1, 1, 0}));
}

TEST(ShortcutDemoRows, TheFirstRowIsSelectedAndEachHintIsThePopupsQuickPasteKey) {
    const auto& rows = ShortcutDemoModel::rows();
    // The size is asserted, not just expected, because the lines below index up to rows[2] and
    // would read past the end of a shorter list.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].isSelected);
    EXPECT_FALSE(rows[1].isSelected);
    EXPECT_EQ(rows[0].keyHint, "Ctrl+1");
    EXPECT_EQ(rows[2].keyHint, "Ctrl+3");
    EXPECT_EQ(rows[2].text.find("https://"), std::string::npos) << "a bare link";
    EXPECT_TRUE(rows[2].text.ends_with(".app/security"));
}

} // namespace
} // namespace velmora
