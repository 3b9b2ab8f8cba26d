/*
 * Checks the font roles and the two motion curves of the design kit. A font role is a spec, either
 * a text style or a fixed size, which FontScaling turns into points relative to the desktop's
 * default font, with a floor that keeps small text readable. The animation tests sample progress
 * over time and check the shape of the curve, not exact values between its ends. Each test works
 * on constants only.
 */
#include "app/design/VLAnimation.hpp"
#include "app/design/VLFont.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

TEST(VLFontTest, TheRolesOfPart11101) {
    EXPECT_EQ(VLFont::sheetTitle, FontSpec::style(TextStyle::title2, FontWeight::semibold));
    EXPECT_EQ(VLFont::body, FontSpec::style(TextStyle::callout));
    EXPECT_EQ(VLFont::help, FontSpec::style(TextStyle::caption));
    EXPECT_EQ(VLFont::helpEmphasis, FontSpec::style(TextStyle::caption, FontWeight::semibold));
    // Compared member by member because the role adds the monospaced flag to the caption style.
    EXPECT_TRUE(VLFont::helpMonospaced.monospaced);
    EXPECT_EQ(VLFont::helpMonospaced.textStyle, TextStyle::caption);
    EXPECT_EQ(VLFont::metadata, FontSpec::style(TextStyle::subheadline));
    EXPECT_EQ(VLFont::aboutAppName, FontSpec::style(TextStyle::title, FontWeight::bold));
    EXPECT_EQ(VLFont::lockupGlyph, FontSpec::style(TextStyle::title2));
    // With no text style there is nothing to look up, so the point size comes from fixedPointSize.
    EXPECT_FALSE(VLFont::pairingCode.textStyle.has_value()) << "the one fixed size";
    EXPECT_EQ(VLFont::pairingCode.fixedPointSize, 28);
    EXPECT_EQ(VLFont::pairingCode.weight, FontWeight::semibold);
    EXPECT_TRUE(VLFont::pairingCode.monospaced);
    EXPECT_EQ(VLFont::popoverTitle, FontSpec::style(TextStyle::headline));
    // The spec for popoverTitle names no weight, so the style's own weight applies: bold for
    // headline, regular for callout. A weight in the spec wins, as the semibold of sheetTitle
    // shows.
    EXPECT_EQ(FontScaling::effectiveWeight(VLFont::popoverTitle), FontWeight::bold) << "headline is bold";
    EXPECT_EQ(FontScaling::effectiveWeight(VLFont::body), FontWeight::regular);
    EXPECT_EQ(FontScaling::effectiveWeight(VLFont::sheetTitle), FontWeight::semibold);
}

// The desktop's default font plays the part of the 13-point body text of macOS.
TEST(FontScalingTest, SizesFollowTheDesktopFont) {
    // The size is the macOS size times desktop / 13, so title 2 at a desktop size of 10 is 17 * 10
    // / 13 = 13.08. For text styles the result never drops below 0.85 of the desktop size: a
    // caption would be 7.69 and is raised to 8.5. The last row shows a fixed 8 staying at 8, where
    // that floor would have made it 11.05.
    const struct {
        FontSpec spec;
        double desktop;
        double expected;
    } cases[] = {
        {FontSpec::style(TextStyle::body), 10, 10},
        {FontSpec::style(TextStyle::body), 13, 13},
        {FontSpec::style(TextStyle::headline), 11, 11},
        {VLFont::body, 13, 12},                // callout
        {VLFont::body, 10, 120.0 / 13},        // 9.23
        {VLFont::sheetTitle, 10, 170.0 / 13},  // title 2: 13.08
        {VLFont::sheetTitle, 13, 17},
        {VLFont::aboutAppName, 10, 220.0 / 13},
        {FontSpec::style(TextStyle::largeTitle), 13, 26},
        {FontSpec::style(TextStyle::title3), 13, 15},
        // Below the body the sizes stop at 85 % of the desktop size.
        {VLFont::help, 13, 11.05},             // caption 10 → 11.05
        {VLFont::help, 10, 8.5},
        {VLFont::metadata, 10, 8.5},           // subheadline 11 → 8.46 → 8.5
        {VLFont::metadata, 20, 17},
        {FontSpec::style(TextStyle::caption2), 10, 8.5},
        {FontSpec::style(TextStyle::footnote), 12, 10.2},
        // A fixed size scales by the same ratio, without the floor.
        {VLFont::pairingCode, 13, 28},
        {VLFont::pairingCode, 10, 280.0 / 13},
        {FontSpec{std::nullopt, 8, std::nullopt, false}, 13, 8},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(FontScaling::pointSize(c.spec, c.desktop), c.expected, 1e-9)
            << "desktop " << c.desktop << " mac size "
            << (c.spec.textStyle ? FontScaling::macPointSize(*c.spec.textStyle) : c.spec.fixedPointSize);
    }
}

TEST(FontScalingTest, AnUnusableDesktopSizeFallsBackToTenPoints) {
    // NaN compares false with everything and infinity is greater than zero, so a simple sign check
    // would let one of them through and spoil every size derived from it.
    for (double unusable : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()}) {
        EXPECT_DOUBLE_EQ(FontScaling::pointSize(FontSpec::style(TextStyle::body), unusable), 10.0);
    }
}

TEST(FontScalingTest, TheHierarchyIsKept) {
    for (double desktop : {8.0, 9.0, 10.0, 11.0, 12.0, 16.0}) {
        // Captures the desktop size by value, so only the style varies in the comparisons below.
        const auto size = [desktop](TextStyle style) { return FontScaling::pointSize(FontSpec::style(style), desktop); };
        EXPECT_GT(size(TextStyle::largeTitle), size(TextStyle::title));
        EXPECT_GT(size(TextStyle::title), size(TextStyle::title2));
        EXPECT_GT(size(TextStyle::title2), size(TextStyle::title3));
        EXPECT_GT(size(TextStyle::title3), size(TextStyle::body));
        EXPECT_GT(size(TextStyle::body), size(TextStyle::callout));
        EXPECT_GE(size(TextStyle::callout), size(TextStyle::subheadline));
        // Not strict, because both styles can reach the floor: at a desktop size of 10,
        // subheadline (8.46) and caption (7.69) both end at 8.5.
        EXPECT_GE(size(TextStyle::subheadline), size(TextStyle::caption));
    }
}

TEST(VLAnimationTest, TheSprings) {
    // The second value is the damping: 0.7 is the livelier spring, and 0.85 the firmer one used
    // for selection.
    EXPECT_EQ(VLAnimation::spring, (SpringAnimation{0.3, 0.7, 0}));
    EXPECT_EQ(VLAnimation::select, (SpringAnimation{0.3, 0.85, 0}));
}

TEST(VLAnimationTest, ASpringStartsAtZeroOvershootsAndComesToRest) {
    const auto& spring = VLAnimation::spring;
    EXPECT_DOUBLE_EQ(spring.progress(0), 0.0);
    // A time before the start counts as the start, so a negative offset cannot move the value
    // backwards.
    EXPECT_DOUBLE_EQ(spring.progress(-1), 0.0);
    double peak = 0;
    // The peak is found by sampling, so it can fall slightly short of the true maximum. The bounds
    // leave room for that: for a damping ratio of 0.7 the textbook overshoot is about 4.6 percent,
    // well inside 1.0 to 1.1.
    for (double t = 0; t < 1.0; t += 0.005) peak = std::max(peak, spring.progress(t));
    EXPECT_GT(peak, 1.0) << "damping 0.7 overshoots";
    EXPECT_LT(peak, 1.1);
    const double rest = spring.settlingDuration();
    EXPECT_GT(rest, 0.3);
    EXPECT_LT(rest, 0.8);
    // settlingDuration() must be late enough that stopping there leaves no visible jump: the value
    // is within 0.001 of the target.
    EXPECT_NEAR(spring.progress(rest), 1.0, 0.001);

    // The firmer selection spring settles sooner and overshoots less.
    double selectPeak = 0;
    for (double t = 0; t < 1.0; t += 0.005) selectPeak = std::max(selectPeak, VLAnimation::select.progress(t));
    EXPECT_LT(selectPeak, peak);
    EXPECT_LT(VLAnimation::select.settlingDuration(), rest);
}

TEST(VLAnimationTest, ACriticallyDampedSpringNeverOvershoots) {
    // A damping of 1.0 is the limit between swinging past the target and creeping up to it, so the
    // curve may approach 1 but must not cross it.
    const SpringAnimation critical{0.3, 1.0, 0};
    for (double t = 0; t < 2.0; t += 0.01) EXPECT_LE(critical.progress(t), 1.0);
    EXPECT_NEAR(critical.progress(2.0), 1.0, 1e-6);
}

TEST(VLAnimationTest, EaseOut) {
    const EaseOutAnimation easeOut{0.2};
    EXPECT_DOUBLE_EQ(easeOut.progress(0), 0);
    EXPECT_DOUBLE_EQ(easeOut.progress(0.2), 1);
    // Past its duration the curve holds at 1, so a late frame does not overshoot.
    EXPECT_DOUBLE_EQ(easeOut.progress(0.5), 1);
    // Half of the time must cover more than half of the way; a linear curve would give exactly 0.5
    // and fail.
    EXPECT_GT(easeOut.progress(0.1), 0.5) << "fast at first";
}

} // namespace
} // namespace velmora
