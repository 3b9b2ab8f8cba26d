/*
 * Fixes the texts and the open or closed state of the search help, the stored state of its tip,
 * and the colours and sizes of the popup's badges, rows and container. Whether the help is open is
 * kept in the SearchOperatorHelp object, while the tip's state lives in the defaults store handed
 * to its calls, so a test with a new in-memory store starts with a tip that may show. The style
 * functions get scheme, contrast and flags as arguments and are checked by value.
 */
#include "app/design/VLColors.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/chrome/SearchOperatorHelp.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(SearchOperatorHelpContent, OperatorsInOrder) {
    const std::vector<SearchOperatorHelp::Operator> expected{
        {"is:image", "Only images (also is:text, is:code, is:url, is:file)"},
        {"from:Firefox", "Only items copied from an app"},
        {"size:>1MB", "Filter by size (e.g. size:<10KB)"},
        {"date:>=7d", "In the last 7 days (also date:today, date:2026-08-01)"},
    };
    EXPECT_EQ(SearchOperatorHelp::operators(), expected);
    // Lead and example are joined with nothing in between, so the space after the colon has to
    // belong to one of the two constants.
    EXPECT_EQ(std::string(SearchOperatorHelp::footnoteLead) + SearchOperatorHelp::footnoteExample,
              "Combine with text: size:>1MB invoice");
}

TEST(SearchOperatorHelpState, ToggleTokenOpensAClosedHelpAndClosesAnOpenOne) {
    SearchOperatorHelp help;
    help.toggleTokenChanged(1);
    EXPECT_TRUE(help.isShowing());
    help.toggleTokenChanged(2);
    EXPECT_FALSE(help.isShowing());
    help.toggleTokenChanged(3);
    EXPECT_TRUE(help.isShowing());
    // Closes the help without a new token. The state has to follow, or the next toggle would try
    // to close a help that is already gone.
    help.dismissed();
    EXPECT_FALSE(help.isShowing());
    help.toggleTokenChanged(0); // the counter's starting value never opens the help
    EXPECT_FALSE(help.isShowing());
}

TEST(SearchOperatorHelpState, PressingTheButtonPutsTheTipAwayForGoodAndToggles) {
    auto store = UserDefaults::makeInMemory();
    SearchOperatorHelp help;
    EXPECT_TRUE(SearchFilterSyntaxTip::mayShow(*store));
    help.pressButton(*store);
    EXPECT_TRUE(help.isShowing());
    EXPECT_FALSE(SearchFilterSyntaxTip::mayShow(*store));
    help.pressButton(*store);
    EXPECT_FALSE(help.isShowing());
    // The second press only closes the help. The tip was put away in the store by the first one
    // and does not come back with it.
    EXPECT_FALSE(SearchFilterSyntaxTip::mayShow(*store));
}

TEST(SearchOperatorHelpState, TipStandsBackDuringACopyBurstAndReturnsAfter) {
    auto store = UserDefaults::makeInMemory();
    SearchFilterSyntaxTip::setSuppressedForMultiClipBurst(*store, true);
    EXPECT_FALSE(SearchFilterSyntaxTip::mayShow(*store));
    // A suppression can be taken back, unlike invalidate. It is lifted before invalidate is
    // called, so the last check rests on invalidate alone.
    SearchFilterSyntaxTip::setSuppressedForMultiClipBurst(*store, false);
    EXPECT_TRUE(SearchFilterSyntaxTip::mayShow(*store));
    SearchFilterSyntaxTip::invalidate(*store);
    EXPECT_FALSE(SearchFilterSyntaxTip::mayShow(*store)); // put away stays away
}

TEST(PopupNumberBadge, DigitsOnTheAccentByLuminance) {
    struct Row {
        std::optional<RGBAColor> accent;
        bool black;
    };
    // True means black digits. The brand green comes to a luminance of about 0.153, mostly from
    // its green part (0.7152 * 0.199 is about 0.142), which is below the threshold of 0.1791, so
    // its digits are white.
    const std::vector<Row> rows{
        {RGBAColor{1, 1, 1, 1}, true},
        {RGBAColor{1, 0.8, 0, 1}, true},          // light yellow
        {RGBAColor{0, 0, 0, 1}, false},
        {RGBAColor{0.118, 0.483, 0.38, 1}, false}, // the light scheme's brand green
        {std::nullopt, false},                     // no RGB components: white
    };
    for (const auto& row : rows) EXPECT_EQ(PopupStyles::selectedDigitsAreBlack(row.accent), row.black);
    // The threshold: (L + 0.05)² = 0.0525 at L ≈ 0.1791.
    const auto grey = [](double c) { return RGBAColor{c, c, c, 1}; };
    // At the threshold black and white digits have the same contrast: 1.05 / (L + 0.05) equals (L
    // + 0.05) / 0.05. The two greys lie just on either side, where the better colour leads by
    // roughly 4.75 to 4.4, so even a small change to the formula or its constants flips one of
    // them.
    EXPECT_FALSE(PopupStyles::selectedDigitsAreBlack(grey(0.45)));  // L ≈ 0.171
    EXPECT_TRUE(PopupStyles::selectedDigitsAreBlack(grey(0.47)));   // L ≈ 0.188
}

TEST(PopupNumberBadge, FillAndDigitsBySelectionTransparencyAndContrast) {
    using B = PopupStyles::NumberBadge;
    const RGBAColor dark{0.1, 0.1, 0.4, 1};
    // Selection fills the badge with the accent, and the dark accent gets white digits. Without
    // selection, reduced transparency or increased contrast is enough on its own to replace the
    // glass look with the outlined one.
    EXPECT_EQ(PopupStyles::numberBadge(true, false, ColorSchemeContrast::standard, dark),
              (B{B::Fill::accent, B::Digits::white}));
    EXPECT_EQ(PopupStyles::numberBadge(false, false, ColorSchemeContrast::standard, dark),
              (B{B::Fill::quaternaryFill, B::Digits::glassSecondaryText}));
    EXPECT_EQ(PopupStyles::numberBadge(false, true, ColorSchemeContrast::standard, dark),
              (B{B::Fill::restingOutline, B::Digits::secondaryText}));
    EXPECT_EQ(PopupStyles::numberBadge(false, false, ColorSchemeContrast::increased, dark),
              (B{B::Fill::restingOutline, B::Digits::secondaryText}));
    // The first value, when present, wins in both directions, over a false as well as over a true.
    // Only when it is missing does the second one count.
    EXPECT_TRUE(PopupStyles::effectiveReduceTransparency(true, false));
    EXPECT_FALSE(PopupStyles::effectiveReduceTransparency(false, true));
    EXPECT_TRUE(PopupStyles::effectiveReduceTransparency(std::nullopt, true));
    EXPECT_EQ(PopupStyles::restingStroke(ColorScheme::light, ColorSchemeContrast::increased),
              (RGBAColor{0, 0, 0, 0.24}));
    EXPECT_EQ(PopupStyles::restingStroke(ColorScheme::dark, ColorSchemeContrast::standard),
              (RGBAColor{1, 1, 1, 0.09}));
}

TEST(PopupRowBackground, SelectionWinsOverHoverAndPinLayersOnTop) {
    const auto accent = PopupStyles::resolvedAccent(ColorScheme::light);
    // Hover, selection and pin are all on. The fill and border are the accent at 0.2 and 0.5, so
    // hover does not show through, and the pin adds its tint and leading bar as separate layers
    // without changing the fill.
    const auto all = PopupStyles::rowBackground(true, true, true, ColorScheme::light, ColorSchemeContrast::standard,
                                                false);
    EXPECT_EQ(all.fill, (RGBAColor{accent.red, accent.green, accent.blue, 0.2}));
    EXPECT_EQ(all.border, (RGBAColor{accent.red, accent.green, accent.blue, 0.5}));
    const auto pinned = VLAccent::pinned.resolve(ColorScheme::light);
    ASSERT_TRUE(all.pinnedTint && all.leadingBar);
    EXPECT_DOUBLE_EQ(all.pinnedTint->alpha, 0.06);
    EXPECT_DOUBLE_EQ(all.leadingBar->alpha, 0.7);
    EXPECT_DOUBLE_EQ(all.leadingBar->red, pinned.red);

    const auto rest = PopupStyles::rowBackground(false, false, false, ColorScheme::dark, ColorSchemeContrast::standard,
                                                 false);
    // Hover, increased contrast and reduced motion change together against the resting row, so the
    // border's 1.5 width and 0.15 alpha cannot be put down to hover alone.
    const auto hover = PopupStyles::rowBackground(true, false, false, ColorScheme::dark,
                                                  ColorSchemeContrast::increased, true);
    EXPECT_DOUBLE_EQ(rest.fill.alpha, 0.025);
    EXPECT_DOUBLE_EQ(hover.fill.alpha, 0.08);
    EXPECT_DOUBLE_EQ(rest.border.alpha, 0.06);
    EXPECT_DOUBLE_EQ(hover.border.alpha, 0.15);
    EXPECT_DOUBLE_EQ(rest.borderWidth, 0.5);
    EXPECT_DOUBLE_EQ(hover.borderWidth, 1.5);
    EXPECT_DOUBLE_EQ(rest.animationSeconds, 0.15);
    EXPECT_DOUBLE_EQ(hover.animationSeconds, 0); // reduce motion
    EXPECT_FALSE(rest.pinnedTint.has_value());
}

TEST(PopupContainerLook, OpaqueSurfaceAndHairlinePerScheme) {
    EXPECT_EQ(PopupStyles::containerOpaqueColor(ColorScheme::light), (RGBAColor{0.946, 0.95, 0.954, 1}));
    EXPECT_EQ(PopupStyles::containerOpaqueColor(ColorScheme::dark), (RGBAColor{0.12, 0.12, 0.12, 1}));
    EXPECT_EQ(PopupStyles::containerBorderColor(ColorScheme::light), (RGBAColor{0, 0, 0, 0.12}));
    // The same 9 percent white as the resting stroke of the dark scheme at standard contrast. Dark
    // surfaces get a lighter line, light ones a darker line.
    EXPECT_EQ(PopupStyles::containerBorderColor(ColorScheme::dark), (RGBAColor{1, 1, 1, 0.09}));
    EXPECT_EQ(PopupStyles::pinSlotChipText(3), "Ctrl+Alt+3");
}

} // namespace
} // namespace velmora
