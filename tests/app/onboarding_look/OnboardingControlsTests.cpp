/*
 * Checks the values behind the onboarding buttons and progress dots: which colours, scale, curves,
 * labels and widths follow from a palette and a state, with no widget created. Expected colours
 * are read from the palette itself, so these tests hold the choice of role and not its hex value.
 * The larger ones run a table of cases through one loop and name the failing row in the message.
 */
#include "app/onboarding/OnboardingControls.hpp"
#include "app/onboarding/OnboardingPalette.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Surface = OnboardingPressStyle::Surface;
using Look = OnboardingPressStyle::Look;

TEST(OnboardingPressStyleTest, SurfaceFillsAndStrokesByState) {
    const auto& p = OnboardingPalette::light();
    // An empty optional means that nothing is painted, which is not the same as a clear colour.
    // For ghost the press picks the fill and the hover picks the stroke, independently, so all
    // four combinations are listed.
    const struct {
        Surface surface;
        bool hovering;
        bool pressed;
        std::optional<RGBAColor> fill;
        std::optional<RGBAColor> stroke;
    } cases[] = {
        {Surface::primary, false, false, p.btnFill, std::nullopt},
        {Surface::primary, true, false, p.btnHover, std::nullopt},
        {Surface::primary, true, true, p.btnPressed, std::nullopt},  // pressed wins over hovered
        {Surface::primary, false, true, p.btnPressed, std::nullopt},
        {Surface::ghost, false, false, p.card, p.brandBorder},
        {Surface::ghost, true, false, p.card, p.accent},
        {Surface::ghost, true, true, p.chipFill, p.accent},
        {Surface::ghost, false, true, p.chipFill, p.brandBorder},
        {Surface::none, true, true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The fourth member is reduce motion, left off here; the next test compares a pressed fill
        // with it on.
        const Look look = OnboardingPressStyle{p, c.surface, c.hovering, false}.look(c.pressed);
        const auto where = ::testing::Message() << static_cast<int>(c.surface) << " hover " << c.hovering
                                                << " pressed " << c.pressed;
        EXPECT_EQ(look.fill, c.fill) << where;
        EXPECT_EQ(look.stroke, c.stroke) << where;
        // The width follows the stroke: 1 in all four ghost states, 0 wherever the stroke is
        // empty.
        EXPECT_EQ(look.strokeWidth, c.stroke ? 1.0 : 0.0) << where;
    }
}

TEST(OnboardingPressStyleTest, PressScalesAndAnimatesOnlyWithoutReduceMotion) {
    const auto& p = OnboardingPalette::dark();
    for (Surface surface : {Surface::primary, Surface::ghost, Surface::none}) {
        const OnboardingPressStyle moving{p, surface, false, false};
        EXPECT_DOUBLE_EQ(moving.look(true).scale, 0.97);
        EXPECT_DOUBLE_EQ(moving.look(false).scale, 1.0);
        // Fatal checks, because the lines below dereference both optionals and reading an empty
        // one is undefined behaviour.
        ASSERT_TRUE(moving.pressAnimation());
        ASSERT_TRUE(moving.hoverAnimation());
        EXPECT_EQ(*moving.pressAnimation(), OnboardingAnimation::easeOutCurve(0.12));
        EXPECT_EQ(*moving.hoverAnimation(), OnboardingAnimation::easeOutCurve(0.16));

        const OnboardingPressStyle still{p, surface, false, true};
        EXPECT_DOUBLE_EQ(still.look(true).scale, 1.0);
        EXPECT_FALSE(still.pressAnimation());
        EXPECT_FALSE(still.hoverAnimation());
        // For `Surface::none` both sides are empty optionals, which compare equal.
        EXPECT_EQ(still.look(true).fill, moving.look(true).fill) << "the colours still change";
    }
}

TEST(OnboardingButtonMetricsTest, LabelColourFollowsKindAndHover) {
    const auto p = OnboardingPalette::lightIncreased();
    using Kind = OnboardingButtonKind;
    // Only the text kind is checked in both hover states, going from muted at rest to accent.
    EXPECT_EQ(OnboardingButtonMetrics::labelColor(Kind::primary, p, true), p.btnLabel);
    EXPECT_EQ(OnboardingButtonMetrics::labelColor(Kind::ghost, p, false), p.accent);
    EXPECT_EQ(OnboardingButtonMetrics::labelColor(Kind::text, p, false), p.muted);
    EXPECT_EQ(OnboardingButtonMetrics::labelColor(Kind::text, p, true), p.accent);
    EXPECT_EQ(OnboardingButtonMetrics::of(Kind::primary).shortcut, OnboardingButtonMetrics::Shortcut::defaultAction);
    EXPECT_EQ(OnboardingButtonMetrics::of(Kind::ghost).shortcut, OnboardingButtonMetrics::Shortcut::cancelBracket);
    EXPECT_EQ(OnboardingButtonMetrics::of(Kind::text).shortcut, OnboardingButtonMetrics::Shortcut::none);
}

// One indicator of `total` dots at the zero-based step `current`, where an empty `current` means
// everything is done. In {8, 2, 2, 3} dot 2 is the pill, dots 0 to 2 are jade, 3 to 7 are
// upcoming, and the label counts from one: "Step 3 of 8".
struct DotsCase {
    int total;
    std::optional<int> current;
    int pill;      // index of the full-width dot, -1 for none
    int jadeUpTo;  // dots 0 ... jadeUpTo - 1 are jade, the rest upcoming
    const char* label;
};

TEST(OnboardingProgressDotsTest, PillColoursAndLabel) {
    const auto& p = OnboardingPalette::light();
    const DotsCase cases[] = {
        {8, 0, 0, 1, "Step 1 of 8"},
        {8, 2, 2, 3, "Step 3 of 8"},
        {8, 7, 7, 8, "Step 8 of 8"},                     // the last step: all jade, last one the pill
        {8, 8, -1, 8, "Step 9 of 8"},                    // beyond the end: jade circles, no pill
        {8, std::nullopt, -1, 8, "All 8 steps complete"},
        {1, 0, 0, 1, "Step 1 of 1"},
        {0, std::nullopt, -1, 0, "All 0 steps complete"},
    };
    for (const auto& c : cases) {
        const auto dots = OnboardingProgressDots::dots(c.total, c.current, p);
        // Fatal on a wrong size, since the loop below indexes `dots` up to `total`.
        ASSERT_EQ(dots.size(), static_cast<std::size_t>(c.total)) << c.label;
        for (int i = 0; i < c.total; ++i) {
            EXPECT_EQ(dots[i].fill, i < c.jadeUpTo ? OnboardingPalette::jade() : p.dotUpcoming) << c.label << " dot " << i;
            // Each dot keeps a 22-wide slot; a circle is that slot squeezed to 7, a scale of about
            // 0.318.
            EXPECT_DOUBLE_EQ(dots[i].horizontalScale, i == c.pill ? 1.0 : 7.0 / 22.0) << c.label << " dot " << i;
        }
        EXPECT_EQ(OnboardingProgressDots::accessibilityLabel(c.total, c.current), c.label);
    }
    // A negative total gives an empty list, as zero does. It stays out of the table because the
    // cast to an unsigned size would turn it into a huge expected count.
    EXPECT_TRUE(OnboardingProgressDots::dots(-1, 0, p).empty());
}

TEST(OnboardingProgressDotsTest, RowKeepsTheFullWidthPerDot) {
    // n dots have n − 1 gaps of 4, so 8 dots take 176 + 28 = 204. Zero needs care: the formula
    // taken literally would give −4.
    EXPECT_DOUBLE_EQ(OnboardingProgressDots::rowWidth(8), 22 * 8 + 4 * 7);
    EXPECT_DOUBLE_EQ(OnboardingProgressDots::rowWidth(1), 22);
    EXPECT_DOUBLE_EQ(OnboardingProgressDots::rowWidth(0), 0);
}

} // namespace
} // namespace velmora
