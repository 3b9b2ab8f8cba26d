/*
 * Checks the onboarding backdrop and card shadow as plain values, without painting anything. The
 * backdrop is built for a 520 by 480 area and sampled with colorAt, and the washed version is
 * compared with the plain one to isolate the tint. The shadow layers are compared with a table of
 * palettes and schemes.
 */
#include "app/onboarding/OnboardingCardShadow.hpp"
#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/OnboardingWarmBackground.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Compares channel by channel, so blended colours may differ by rounding and a failure names the
// channel.
void expectColorNear(const RGBAColor& actual, const RGBAColor& expected, const char* where) {
    EXPECT_NEAR(actual.red, expected.red, 1e-9) << where;
    EXPECT_NEAR(actual.green, expected.green, 1e-9) << where;
    EXPECT_NEAR(actual.blue, expected.blue, 1e-9) << where;
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-9) << where;
}

TEST(OnboardingWarmBackgroundTest, WithoutTheWashIsAPureVerticalGradient) {
    const auto& palette = OnboardingPalette::dark();
    const auto backdrop = OnboardingWarmBackground::of(palette, false, 520, 480);
    EXPECT_FALSE(backdrop.wash);
    expectColorNear(backdrop.colorAt(260, 0), palette.canvasTop, "top");
    expectColorNear(backdrop.colorAt(0, 480), palette.canvasBottom, "bottom");
    // Across a row the colour does not change; down the middle it is half way.
    expectColorNear(backdrop.colorAt(0, 240), backdrop.colorAt(519, 240), "one row");
    const RGBAColor middle = backdrop.colorAt(100, 240);
    // Row 240 is half of 480, so each channel should be the mean of the top and bottom colours;
    // red stands for them all.
    EXPECT_NEAR(middle.red, (palette.canvasTop.red + palette.canvasBottom.red) / 2, 1e-9);
}

TEST(OnboardingWarmBackgroundTest, TheWashTintsTheTopCentreWithin260Points) {
    const auto& palette = OnboardingPalette::light();
    const auto plain = OnboardingWarmBackground::of(palette, false, 520, 480);
    const auto washed = OnboardingWarmBackground::of(palette, true, 520, 480);
    // Asserted because the lines below dereference wash, which is empty when no wash was asked
    // for.
    ASSERT_TRUE(washed.wash);
    // Half of the 520 width, so the circle is centred on the top edge and its radius of 260 just
    // reaches both top corners.
    EXPECT_DOUBLE_EQ(washed.wash->centerX, 260);
    EXPECT_DOUBLE_EQ(washed.wash->centerY, 0);
    EXPECT_DOUBLE_EQ(washed.wash->radius, 260);
    EXPECT_DOUBLE_EQ(washed.wash->inner.alpha, 0.08);
    EXPECT_DOUBLE_EQ(washed.wash->outer.alpha, 0.0);

    // At the centre: jade at 8 % over the canvas top.
    const RGBAColor centre = washed.colorAt(260, 0);
    const RGBAColor& jade = OnboardingPalette::welcomeWash();
    // Ordinary alpha blending: 92 % of the canvas colour plus 8 % of the jade.
    EXPECT_NEAR(centre.green, palette.canvasTop.green * 0.92 + jade.green * 0.08, 1e-9);
    EXPECT_NE(centre, plain.colorAt(260, 0));
    // Beyond 260 points from the top centre nothing changes.
    expectColorNear(washed.colorAt(0, 0), plain.colorAt(0, 0), "a top corner is 260 away");
    expectColorNear(washed.colorAt(260, 300), plain.colorAt(260, 300), "300 below the centre");
    // The tint fades with distance.
    const double nearTint = plain.colorAt(260, 50).red - washed.colorAt(260, 50).red;
    // The wash lowers red, so plain minus washed measures its strength. At 200 of 260 points it
    // must be weaker than at 50, but not yet gone.
    const double farTint = plain.colorAt(260, 200).red - washed.colorAt(260, 200).red;
    EXPECT_GT(nearTint, farTint);
    EXPECT_GT(farTint, 0);
}

TEST(OnboardingCardShadowTest, LayersBySchemeWhateverThePalette) {
    using Layer = OnboardingCardShadow::Layer;
    // Written as 29, 59 and 49 out of 255, which is 1D, 3B and 31 in hex, the string checked at
    // the end.
    const RGBAColor ink{29.0 / 255, 59.0 / 255, 49.0 / 255, 1};
    const struct {
        OnboardingPalette palette;
        ColorScheme scheme;
        Layer inner;
        Layer outer;
    } cases[] = {
        {OnboardingPalette::dark(), ColorScheme::dark, {{0, 0, 0, 0.45}, 1, 1}, {{0, 0, 0, 0.32}, 15, 10}},
        {OnboardingPalette::darkIncreased(), ColorScheme::dark, {{0, 0, 0, 0.45}, 1, 1}, {{0, 0, 0, 0.32}, 15, 10}},
        {OnboardingPalette::light(), ColorScheme::light,
         {{ink.red, ink.green, ink.blue, 0.10}, 11, 8}, {{ink.red, ink.green, ink.blue, 0.06}, 3, 2}},
        {OnboardingPalette::lightIncreased(), ColorScheme::light,
         {{ink.red, ink.green, ink.blue, 0.10}, 11, 8}, {{ink.red, ink.green, ink.blue, 0.06}, 3, 2}},
        // The scheme decides, not the palette handed in.
        {OnboardingPalette::light(), ColorScheme::dark, {{0, 0, 0, 0.45}, 1, 1}, {{0, 0, 0, 0.32}, 15, 10}},
    };
    for (const auto& c : cases) {
        const auto layers = OnboardingCardShadow::layers(c.palette, c.scheme);
        // Index 0 is the inner layer and index 1 the outer. The larger numbers belong to the outer
        // layer in dark and to the inner one in light, so the order matters in both schemes.
        EXPECT_EQ(layers[0], c.inner);
        EXPECT_EQ(layers[1], c.outer);
    }
    EXPECT_EQ(OnboardingCardShadow::inkGreen().hexString(), "1D3B31");
}

} // namespace
} // namespace velmora
