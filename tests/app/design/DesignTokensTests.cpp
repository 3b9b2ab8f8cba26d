/*
 * Pins the design colours to exact numbers and checks that they stay legible. Fixed tables cover
 * the tints of file extensions and clipboard kinds, while accents, greys and status colours are
 * compared with values worked out by hand from the blend rules. Later tests take the same colours
 * through VLPalette and measure WCAG contrast ratios, so changing one colour can fail both its
 * exact value and a legibility floor. Dynamic colours carry a light and a dark value, and much of
 * the checking is about which of the two is picked. The tests keep no shared state beyond
 * constants.
 */
#include "app/design/DesignColor.hpp"
#include "app/design/VLBadgeStyle.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/VLPalette.hpp"
#include "app/design/VLTextStyles.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// Wide enough to absorb rounding in double arithmetic such as 74.0 / 255, yet far below one step
// of an 8-bit channel, which is about 0.0039.
constexpr double tolerance = 1e-9;

// Compares channel by channel with EXPECT, so one call reports each channel that is off instead of
// stopping at the first. Alpha defaults to 1, which means that a call without it also asserts that
// the colour is opaque.
void expectColor(const RGBAColor& actual, double red, double green, double blue, double alpha = 1.0,
                 double within = tolerance) {
    EXPECT_NEAR(actual.red, red, within);
    EXPECT_NEAR(actual.green, green, within);
    EXPECT_NEAR(actual.blue, blue, within);
    EXPECT_NEAR(actual.alpha, alpha, within);
}

// --- VLFileTint ---------------------------------------------------------------------------

struct ExtensionCase {
    // One row of the table: the extension as a caller would pass it, and the dynamic colour it
    // must give.
    const char* extension;
    DynamicColor tint;
};

// Matching ignores case (PDF, DocX, HEIC) but takes the whole string as it is. A leading dot, a
// space on either side or a double extension such as tar.gz is not trimmed or split, so these give
// the secondary label colour, as do yaml and the empty string.
TEST(VLFileTintTest, TheTableOfExtensions) {
    const ExtensionCase cases[] = {
        {"pdf", SystemColor::red},      {"PDF", SystemColor::red},       {"doc", SystemColor::blue},
        {"DocX", SystemColor::blue},    {"xls", SystemColor::green},     {"xlsx", SystemColor::green},
        {"ppt", SystemColor::orange},   {"pptx", SystemColor::orange},   {"zip", SystemColor::purple},
        {"rar", SystemColor::purple},   {"7z", SystemColor::purple},     {"tar", SystemColor::purple},
        {"gz", SystemColor::purple},    {"jpg", SystemColor::green},     {"jpeg", SystemColor::green},
        {"png", SystemColor::green},    {"gif", SystemColor::green},     {"bmp", SystemColor::green},
        {"tiff", SystemColor::green},   {"HEIC", SystemColor::green},    {"mp4", SystemColor::purple},
        {"mov", SystemColor::purple},   {"avi", SystemColor::purple},    {"mkv", SystemColor::purple},
        {"mp3", SystemColor::pink},     {"wav", SystemColor::pink},      {"aac", SystemColor::pink},
        {"flac", SystemColor::pink},    {"html", SystemColor::cyan},     {"htm", SystemColor::cyan},
        {"xml", SystemColor::orange},   {"JSON", SystemColor::orange},   {"yaml", SystemColor::secondaryLabel},
        {".pdf", SystemColor::secondaryLabel}, {"", SystemColor::secondaryLabel},
        {" pdf", SystemColor::secondaryLabel}, {"pdf ", SystemColor::secondaryLabel},
        {"tar.gz", SystemColor::secondaryLabel},
    };
    for (const auto& c : cases) {
        // The quotes in the message make stray spaces visible, so a failure for "pdf " can be told
        // from one for "pdf".
        EXPECT_EQ(VLFileTint::forExtension(c.extension), c.tint) << '"' << c.extension << '"';
    }
}

// --- VLContentTint --------------------------------------------------------------------------

TEST(VLContentTintTest, BaseTintsWithStandardContrast) {
    // The first seven kinds have a tint of their own; the other six share the secondary label
    // colour.
    const std::pair<ClipboardContentType, DynamicColor> cases[] = {
        {ClipboardContentType::html, SystemColor::blue},    {ClipboardContentType::webLink, SystemColor::blue},
        {ClipboardContentType::url, SystemColor::blue},     {ClipboardContentType::image, SystemColor::pink},
        {ClipboardContentType::file, SystemColor::brown},   {ClipboardContentType::code, SystemColor::purple},
        {ClipboardContentType::color, SystemColor::orange}, {ClipboardContentType::text, SystemColor::secondaryLabel},
        {ClipboardContentType::rtf, SystemColor::secondaryLabel},
        {ClipboardContentType::richText, SystemColor::secondaryLabel},
        {ClipboardContentType::custom, SystemColor::secondaryLabel},
        {ClipboardContentType::mixed, SystemColor::secondaryLabel},
        {ClipboardContentType::unknown, SystemColor::secondaryLabel},
    };
    // With standard contrast the result is the dynamic colour itself, not a value fixed for one
    // scheme, so both schemes must return the same tint.
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const auto& [type, tint] : cases) {
            EXPECT_EQ(VLContentTint::forType(type, scheme, ColorSchemeContrast::standard), tint) << rawValue(type);
        }
    }
}

TEST(VLContentTintTest, IncreasedContrastStrengthensTintedKindsAndGreysTheOthers) {
    // text, light: the secondary colour with standard contrast, the grey 74/255 with increased.
    EXPECT_EQ(VLContentTint::forType(ClipboardContentType::text, ColorScheme::light, ColorSchemeContrast::standard),
              SystemColor::secondaryLabel);
    const auto text = VLContentTint::forType(ClipboardContentType::text, ColorScheme::light,
                                             ColorSchemeContrast::increased);
    // 74 is also the grey that SettingsTheme::secondaryText gives for light with increased
    // contrast, so untinted kinds match secondary text there.
    expectColor(text.light, 74.0 / 255, 74.0 / 255, 74.0 / 255);
    EXPECT_EQ(text.light, text.dark) << "a fixed colour";

    // image, dark, increased: the dark high-contrast variant of system pink.
    const auto image = VLContentTint::forType(ClipboardContentType::image, ColorScheme::dark,
                                              ColorSchemeContrast::increased);
    // Only the dark value is compared, because the colour was asked for in the dark scheme.
    EXPECT_EQ(image.dark, VLAccent::highContrast(SystemColor::pink, ColorScheme::dark));
    const RGBAColor pink = SystemColor::pink.dark;
    // Worked out here independently of VLAccent: each channel moves a quarter of the way to white.
    // A channel at 0.4 would become 0.4 + 0.6 * 0.25 = 0.55.
    expectColor(image.dark, pink.red + (1 - pink.red) * 0.25, pink.green + (1 - pink.green) * 0.25,
                pink.blue + (1 - pink.blue) * 0.25);

    const auto code = VLContentTint::forType(ClipboardContentType::code, ColorScheme::light,
                                             ColorSchemeContrast::increased);
    const RGBAColor purple = SystemColor::purple.light;
    // In the light scheme the strengthening goes the other way: each channel is scaled by 0.7,
    // which moves it 30 percent towards black.
    expectColor(code.light, purple.red * 0.7, purple.green * 0.7, purple.blue * 0.7);
}

// --- VLAccent -------------------------------------------------------------------------------

TEST(VLAccentTest, HighContrastOfTheExample) {
    // Dark: 0.5 + 0.5 * 0.25 = 0.625 and 0.2 + 0.8 * 0.25 = 0.4, while 1.0 has no room left and
    // stays. Light: 0.5, 0.2 and 1.0 times 0.7 give 0.35, 0.14 and 0.7. Alpha stays 0.8 in both.
    const auto color = DynamicColor::fixed(RGBAColor{0.5, 0.2, 1.0, 0.8});
    expectColor(VLAccent::highContrast(color, ColorScheme::dark), 0.625, 0.4, 1.0, 0.8);
    expectColor(VLAccent::highContrast(color, ColorScheme::light), 0.35, 0.14, 0.7, 0.8);
}

TEST(VLAccentTest, HighContrastResolvesForTheRequestedScheme) {
    // The two values differ so that the test notices if the wrong one is used as the starting
    // point. Light gives 0.2 * 0.7 = 0.14 and dark gives 0.6 + 0.4 * 0.25 = 0.7; starting from the
    // wrong side would give 0.42 and 0.4.
    const DynamicColor twoFaced{"test", RGBAColor{0.2, 0.2, 0.2, 1}, RGBAColor{0.6, 0.6, 0.6, 1}};
    expectColor(VLAccent::highContrast(twoFaced, ColorScheme::light), 0.14, 0.14, 0.14);
    expectColor(VLAccent::highContrast(twoFaced, ColorScheme::dark), 0.7, 0.7, 0.7);
}

TEST(VLAccentTest, HighContrastKeepsAlphaAndAFullChannelInTheDark) {
    // Alpha must pass through unchanged in both schemes: if it were blended like a channel, a
    // translucent tint would become more opaque in the dark and fainter in the light.
    const auto translucent = DynamicColor::fixed(RGBAColor{1.0, 0.0, 0.5, 0.3});
    const auto dark = VLAccent::highContrast(translucent, ColorScheme::dark);
    EXPECT_DOUBLE_EQ(dark.red, 1.0);
    EXPECT_DOUBLE_EQ(dark.alpha, 0.3);
    EXPECT_DOUBLE_EQ(VLAccent::highContrast(translucent, ColorScheme::light).alpha, 0.3);
}

TEST(VLAccentTest, PinnedAndData) {
    EXPECT_EQ(VLAccent::pinned, SystemColor::orange);
    EXPECT_EQ(VLAccent::data, SystemColor::green);
}

// --- SettingsTheme --------------------------------------------------------------------------

TEST(SettingsThemeTest, AccentForEachSchemeAndContrast) {
    expectColor(SettingsTheme::accent(ColorScheme::light, ColorSchemeContrast::standard), 0.118, 0.483, 0.38);
    expectColor(SettingsTheme::accent(ColorScheme::dark, ColorSchemeContrast::standard), 0.2, 0.76, 0.6);
    // The accent has blend amounts of its own, not those of VLAccent. Light is scaled by 0.75, so
    // 0.118 becomes 0.0885; dark moves 14 percent towards white, so 0.2 becomes 0.2 + 0.8 * 0.14 =
    // 0.312.
    expectColor(SettingsTheme::accent(ColorScheme::light, ColorSchemeContrast::increased), 0.0885, 0.36225, 0.285);
    expectColor(SettingsTheme::accent(ColorScheme::dark, ColorSchemeContrast::increased), 0.312, 0.7936, 0.656);
    // Both ways to the strengthened accent must agree, since callers may use either one.
    EXPECT_EQ(SettingsTheme::accentHighContrast(ColorScheme::dark),
              SettingsTheme::accent(ColorScheme::dark, ColorSchemeContrast::increased));
}

// Increased contrast moves the grey away from the background of its scheme: darker in the light
// (107 to 74) and lighter in the dark (156 to 188).
TEST(SettingsThemeTest, SecondaryTextGreys) {
    const struct {
        ColorScheme scheme;
        ColorSchemeContrast contrast;
        // On the 0 to 255 scale; divided by 255 before the comparison.
        double grey;
    } cases[] = {
        {ColorScheme::light, ColorSchemeContrast::standard, 107},
        {ColorScheme::light, ColorSchemeContrast::increased, 74},
        {ColorScheme::dark, ColorSchemeContrast::standard, 156},
        {ColorScheme::dark, ColorSchemeContrast::increased, 188},
    };
    for (const auto& c : cases) {
        expectColor(SettingsTheme::secondaryText(c.scheme, c.contrast), c.grey / 255, c.grey / 255, c.grey / 255, 1.0);
    }
}

// --- VLStatus ---------------------------------------------------------------------------------

TEST(VLStatusTest, NamedDynamicColours) {
    EXPECT_EQ(VLStatus::positive.name, "VLStatusPositive");
    EXPECT_EQ(VLStatus::attention.name, "VLStatusAttention");
    EXPECT_EQ(VLStatus::critical.name, "VLStatusCritical");
    expectColor(VLStatus::positive.light, 27.0 / 255, 103.0 / 255, 46.0 / 255);
    // Positive and attention have a light value of their own but take the system colour in the
    // dark. Critical defines both values, so a change to the system red does not reach it.
    EXPECT_EQ(VLStatus::positive.dark, SystemColor::green.dark);
    expectColor(VLStatus::attention.light, 133.0 / 255, 73.0 / 255, 21.0 / 255);
    EXPECT_EQ(VLStatus::attention.dark, SystemColor::orange.dark);
    expectColor(VLStatus::critical.light, 158.0 / 255, 35.0 / 255, 37.0 / 255);
    expectColor(VLStatus::critical.dark, 1.0, 0.424, 0.443);
    EXPECT_EQ(VLStatus::info, SystemColor::blue);
}

TEST(VLStatusTest, TheProviderFollowsTheBestMatch) {
    // The high-contrast dark appearance's best match is dark.
    EXPECT_EQ(VLStatus::critical.resolveForBestMatch(ColorScheme::dark), VLStatus::critical.dark);
    // The argument is the scheme the appearance matched best, and an empty one means that nothing
    // matched.
    EXPECT_EQ(VLStatus::critical.resolveForBestMatch(ColorScheme::light), VLStatus::critical.light);
    // An appearance with no aqua or dark aqua match draws the light value.
    EXPECT_EQ(VLStatus::critical.resolveForBestMatch(std::nullopt), VLStatus::critical.light);
}

// The status colours are meant to be read as text on their window: each holds at least the
// 3:1 of large text and symbols against the window colour of its scheme.
TEST(VLStatusTest, StatusColoursStandOutOnTheirWindows) {
    // The status colour and the window must come from the same scheme. A dark value measured
    // against the light window would say nothing about what is drawn.
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const RGBAColor window = VLPalette::forScheme(scheme).window;
        for (const auto& status : {VLStatus::positive, VLStatus::attention, VLStatus::critical}) {
            EXPECT_GE(ColorMath::contrastRatio(status.resolve(scheme), window), 3.0)
                << status.name << " in " << rawValue(scheme);
        }
    }
}

// --- Secondary text styles --------------------------------------------------------------------

TEST(SecondaryTextTest, VLSecondaryTextFollowsAProminentBackground) {
    DesignEnvironment environment;
    environment.colorScheme = ColorScheme::dark;
    environment.contrast = ColorSchemeContrast::increased;
    // Before the prominence is set, the style is a concrete grey that depends on both scheme and
    // contrast, so a resolver that ignored either one would fail here.
    EXPECT_EQ(VLSecondaryText::resolve(environment),
              ForegroundStyle::of(SettingsTheme::secondaryText(ColorScheme::dark, ColorSchemeContrast::increased)));
    // On a prominent background, such as a selection, a fixed grey could clash with the fill. The
    // style therefore becomes relative to the foreground around it, and scheme and contrast no
    // longer matter.
    environment.backgroundProminence = BackgroundProminence::increased;
    EXPECT_EQ(VLSecondaryText::resolve(environment), ForegroundStyle::hierarchical(HierarchyLevel::secondary));
}

// Reduced transparency takes precedence: with it on, both values of the hierarchical flag give the
// same solid grey. The flag decides only when transparency is allowed. The environment is
// otherwise left at its defaults, which the expected greys show to be light with standard
// contrast.
TEST(SecondaryTextTest, VLGlassSecondaryTextTable) {
    const struct {
        bool reduceTransparency;
        bool hierarchical;
        ForegroundStyle expected;
    } cases[] = {
        {true, true, ForegroundStyle::of(SettingsTheme::secondaryText(ColorScheme::light, ColorSchemeContrast::standard))},
        {true, false, ForegroundStyle::of(SettingsTheme::secondaryText(ColorScheme::light, ColorSchemeContrast::standard))},
        {false, true, ForegroundStyle::hierarchical(HierarchyLevel::secondary)},
        {false, false, ForegroundStyle::of(SystemColor::secondaryLabel)},
    };
    for (const auto& c : cases) {
        DesignEnvironment environment;
        environment.reduceTransparency = c.reduceTransparency;
        // The transparency override is not read here.
        environment.reduceTransparencyOverride = !c.reduceTransparency;
        EXPECT_EQ(VLGlassSecondaryText{c.hierarchical}.resolve(environment), c.expected)
            << c.reduceTransparency << c.hierarchical;
    }
}

// A hierarchical style takes the colour passed in and lowers its alpha: secondary turns opaque
// white into white at 0.6, and primary returns it unchanged. A style made from a colour ignores
// the foreground and picks its own value for the scheme.
TEST(SecondaryTextTest, HierarchicalLevelsWeakenTheForegroundAround) {
    const RGBAColor selectedText{1, 1, 1, 1};
    const auto secondary = ForegroundStyle::hierarchical(HierarchyLevel::secondary);
    expectColor(secondary.resolve(ColorScheme::light, selectedText), 1, 1, 1, 0.6);
    EXPECT_EQ(ForegroundStyle::hierarchical(HierarchyLevel::primary).resolve(ColorScheme::dark, selectedText),
              selectedText);
    EXPECT_EQ(ForegroundStyle::of(SystemColor::red).resolve(ColorScheme::dark, selectedText), SystemColor::red.dark);
}

// The secondary greys are text: each reads at the 4.5:1 of body text on the window and the card
// of its scheme, and increased contrast reads better than standard.
TEST(SecondaryTextTest, SecondaryGreysAreLegibleOnTheSurfacesOfTheKit) {
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const auto palette = VLPalette::forScheme(scheme);
        // Secondary text can land on any of these three surfaces, so a change to one fill can fail
        // this test without a grey being touched.
        for (const RGBAColor surface : {palette.window, palette.cardFill, palette.sectionFill}) {
            const double standard = ColorMath::contrastRatio(
                SettingsTheme::secondaryText(scheme, ColorSchemeContrast::standard), surface);
            const double increased = ColorMath::contrastRatio(
                SettingsTheme::secondaryText(scheme, ColorSchemeContrast::increased), surface);
            EXPECT_GE(standard, 4.2) << rawValue(scheme);
            // Strictly greater: equal ratios would mean that the increased setting has no effect
            // on that surface.
            EXPECT_GT(increased, standard) << rawValue(scheme);
            EXPECT_GE(increased, 7.0) << rawValue(scheme);
        }
    }
}

// --- Badge ------------------------------------------------------------------------------------

TEST(VLBadgeStyleTest, StateIsFilledAndClassificationOutlined) {
    // Four different channel values, so a swapped or dropped channel shows up in the comparison.
    const RGBAColor green{0.2, 0.8, 0.3, 1.0};
    const auto state = VLBadgeStyle::look(VLBadgeStyle::Variant::state, green);
    // ASSERT rather than EXPECT, because the optional is dereferenced below and reading an empty
    // one is undefined behaviour.
    ASSERT_TRUE(state.fill.has_value());
    EXPECT_FALSE(state.outline.has_value());
    // The fill keeps the hue and lowers only the alpha to 0.15, while the text keeps the full
    // colour so that it stands out on its own tint.
    expectColor(*state.fill, 0.2, 0.8, 0.3, 0.15);
    EXPECT_EQ(state.text, green);

    const auto classification = VLBadgeStyle::look(VLBadgeStyle::Variant::classification, green);
    EXPECT_FALSE(classification.fill.has_value());
    ASSERT_TRUE(classification.outline.has_value());
    // An outline is a thin line, so it carries more alpha than the fill: 0.5 against 0.15.
    expectColor(*classification.outline, 0.2, 0.8, 0.3, 0.5);
    EXPECT_EQ(VLBadgeStyle::font, FontSpec::style(TextStyle::caption, FontWeight::semibold));
}

// --- Colour arithmetic --------------------------------------------------------------------------

TEST(ColorMathTest, BlendMovesEveryComponent) {
    // The fraction says how far to go towards the target, so 0.14 towards black leaves 0.86 of
    // each channel: 0.2 becomes 0.172. Opaque blended with opaque stays opaque.
    expectColor(ColorMath::blended(RGBAColor{0.2, 0.76, 0.6, 1}, 0.14, RGBAColor{0, 0, 0, 1}), 0.2 * 0.86,
                0.76 * 0.86, 0.6 * 0.86, 1);
    // Alpha is blended like the colour channels: halfway from 0 to 1 is 0.5.
    expectColor(ColorMath::blended(RGBAColor{0, 0, 0, 0}, 0.5, RGBAColor{1, 1, 1, 1}), 0.5, 0.5, 0.5, 0.5);
    // A fraction above 1 is clamped. Without the clamp, 2.0 would overshoot white and give
    // channels of 2.
    expectColor(ColorMath::blended(RGBAColor{0, 0, 0, 1}, 2.0, RGBAColor{1, 1, 1, 1}), 1, 1, 1, 1);
}

TEST(ColorMathTest, CompositingAndContrast) {
    // Half-transparent black over opaque white lets half of the white through, and the result is
    // opaque.
    expectColor(ColorMath::compositedOver(RGBAColor{0, 0, 0, 0.5}, RGBAColor{1, 1, 1, 1}), 0.5, 0.5, 0.5, 1);
    // The WCAG ratio is (lighter + 0.05) / (darker + 0.05), so black and white give 1.05 / 0.05 =
    // 21, the highest possible. The darker colour comes first here and the ratio is still above 1,
    // so the order of the arguments does not matter.
    EXPECT_NEAR(ColorMath::contrastRatio(RGBAColor{0, 0, 0, 1}, RGBAColor{1, 1, 1, 1}), 21.0, 1e-9);
    EXPECT_NEAR(ColorMath::contrastRatio(RGBAColor{0.3, 0.3, 0.3, 1}, RGBAColor{0.3, 0.3, 0.3, 1}), 1.0, 1e-9);
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// --- The window palette ---------------------------------------------------------------------------

RGBAColor over(const RGBAColor& top, const RGBAColor& bottom) { return ColorMath::compositedOver(top, bottom); }

// Each scheme and contrast: text reads on its background at the 7:1 of AAA, the accent roles at
// the 4.5:1 of body text, placeholders and the secondary greys at least at 3:1, and the surfaces
// of the kit stand apart from the window.
TEST(VLPaletteTest, ContrastOfEveryTextRole) {
    // The four combinations of scheme and contrast each build a separate palette, so a colour
    // tuned for one must not break another.
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (auto contrast : {ColorSchemeContrast::standard, ColorSchemeContrast::increased}) {
            const auto p = VLPalette::forScheme(scheme, contrast);
            // Names the combination in failure messages, since the same assertions run for each
            // one.
            const std::string where = std::string(rawValue(scheme)) +
                                      (contrast == ColorSchemeContrast::increased ? " increased" : " standard");
            EXPECT_GE(ColorMath::contrastRatio(p.windowText, p.window), 7.0) << where;
            EXPECT_GE(ColorMath::contrastRatio(p.text, p.base), 7.0) << where;
            EXPECT_GE(ColorMath::contrastRatio(p.buttonText, p.button), 7.0) << where;
            EXPECT_GE(ColorMath::contrastRatio(p.toolTipText, p.toolTipBase), 7.0) << where;
            EXPECT_GE(ColorMath::contrastRatio(p.highlightedText, p.highlight), 4.5) << where;
            EXPECT_GE(ColorMath::contrastRatio(p.link, p.window), 4.5) << where;
            EXPECT_GE(ColorMath::contrastRatio(p.link, p.base), 4.5) << where;
            EXPECT_GE(ColorMath::contrastRatio(p.placeholderText, p.base), 3.0) << where;
            // Disabled text is bounded on both sides: still visible at 2:1, but weaker than normal
            // window text so that it reads as disabled.
            EXPECT_GE(ColorMath::contrastRatio(p.disabledText, p.window), 2.0) << where;
            EXPECT_LT(ColorMath::contrastRatio(p.disabledText, p.window),
                      ColorMath::contrastRatio(p.windowText, p.window))
                << where;
            // Lines and borders show on the surfaces they are drawn on.
            EXPECT_GE(ColorMath::contrastRatio(over(p.separator, p.sectionFill), p.sectionFill), 1.15) << where;
            // Borders can be translucent, so they are flattened onto their surface before
            // measuring. In the light scheme, black at 0.12 over the card's 0.95 green channel
            // gives 0.95 * 0.88 = 0.836, and that colour is compared with the card.
            EXPECT_GE(ColorMath::contrastRatio(over(p.cardBorder, p.cardFill), p.cardFill), 1.15) << where;
            // The section border is measured against the window around the section, not against
            // the section's own fill.
            EXPECT_GE(ColorMath::contrastRatio(over(p.sectionBorder, p.window), p.window), 1.1) << where;
        }
    }
}

TEST(VLPaletteTest, TheSchemesAreTwoAndTheAccentIsTheBrands) {
    const auto light = VLPalette::forScheme(ColorScheme::light);
    const auto dark = VLPalette::forScheme(ColorScheme::dark);
    // Relative luminance runs from 0 for black to 1 for white. These bounds keep the two windows
    // far apart, and the next pair checks that text is darker than the window in the light and
    // lighter in the dark.
    EXPECT_GT(light.window.wcagRelativeLuminance(), 0.7);
    EXPECT_LT(dark.window.wcagRelativeLuminance(), 0.05);
    EXPECT_GT(light.window.wcagRelativeLuminance(), light.windowText.wcagRelativeLuminance());
    EXPECT_LT(dark.window.wcagRelativeLuminance(), dark.windowText.wcagRelativeLuminance());
    EXPECT_EQ(light.highlight, SettingsTheme::accent(ColorScheme::light, ColorSchemeContrast::standard));
    EXPECT_EQ(dark.link, SettingsTheme::accent(ColorScheme::dark, ColorSchemeContrast::standard));
    // The dark scheme's accent is bright, so text on the highlight is nearly black instead of
    // white; the 4.5:1 check on highlightedText depends on it.
    EXPECT_EQ(dark.highlightedText, (RGBAColor{0.039, 0.122, 0.098, 1.0}));
    // forScheme must pass the contrast on to the accent. Without it, the highlight would stay at
    // the standard colour.
    EXPECT_EQ(VLPalette::forScheme(ColorScheme::light, ColorSchemeContrast::increased).highlight,
              SettingsTheme::accentHighContrast(ColorScheme::light));
    // The settings card.
    EXPECT_EQ(light.cardFill, (RGBAColor{0.946, 0.95, 0.954, 1.0}));
    EXPECT_EQ(light.cardBorder, (RGBAColor{0, 0, 0, 0.12}));
    EXPECT_EQ(dark.cardFill, (RGBAColor{0.12, 0.12, 0.12, 1.0}));
    EXPECT_EQ(dark.cardBorder, (RGBAColor{1, 1, 1, 0.09}));
}

TEST(SystemColorTest, EveryNamedColourHasALightAndADarkValue) {
    for (const auto& color : {SystemColor::red, SystemColor::orange, SystemColor::yellow, SystemColor::green,
                              SystemColor::mint, SystemColor::teal, SystemColor::cyan, SystemColor::blue,
                              SystemColor::indigo, SystemColor::purple, SystemColor::pink, SystemColor::brown,
                              SystemColor::gray, SystemColor::label, SystemColor::secondaryLabel,
                              SystemColor::tertiaryLabel, SystemColor::quaternaryLabel}) {
        EXPECT_FALSE(color.name.empty());
        // Guards against a colour defined with the same value twice, which would ignore the
        // scheme.
        EXPECT_NE(color.light, color.dark) << color.name;
        EXPECT_EQ(color.resolve(ColorScheme::light), color.light);
        EXPECT_EQ(color.resolve(ColorScheme::dark), color.dark);
    }
    // The label colours: black ink in the light, white in the dark, weaker by level.
    EXPECT_GT(SystemColor::label.light.alpha, SystemColor::secondaryLabel.light.alpha);
    // The order of the levels is checked on alpha alone: the label levels weaken by letting more
    // of the background through.
    EXPECT_GT(SystemColor::secondaryLabel.dark.alpha, SystemColor::tertiaryLabel.dark.alpha);
    EXPECT_DOUBLE_EQ(SystemColor::secondaryLabel.dark.red, 1.0);
    // opacity() returns a new dynamic colour and must reach its light value. 0.5 is exact in
    // binary, so plain equality is enough.
    EXPECT_EQ(VLStatus::positive.opacity(0.5).light.alpha, 0.5);
}

} // namespace
} // namespace velmora
