/*
 * Pins the onboarding colours to hex values, with one table row per opaque role and one column per
 * variant: light, dark, and both again with increased contrast. Roles are reached through pointers
 * to members, so a single loop reads the same field from all four palettes. Further tests cover
 * how a variant is picked, which palettes are shared objects, the fixed brand colours, and how a
 * hex string becomes a colour. Changing a colour on purpose means editing its row here together
 * with the palette.
 */
#include "app/onboarding/OnboardingPalette.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// The leading mark is added to match the tables. The comparison is on text, so the upper case used
// there matters. Callers check alpha separately, since the six expected digits have no place for
// it.
std::string hexOf(const RGBAColor& color) { return "#" + color.hexString(); }

// One role with its expected colour in each variant. The rows are filled by position, so the
// strings must stay in the order light, dark, light increased, dark increased.
struct RoleRow {
    const char* role;
    // Names a field without an object; `palette.*field` then reads it from whichever palette is at
    // hand.
    RGBAColor OnboardingPalette::*field;
    const char* light;
    const char* dark;
    const char* lightIncreased;
    const char* darkIncreased;
};

// Every opaque role of the four palettes, as the design gives them.
TEST(OnboardingPaletteTest, EveryOpaqueRoleInTheFourVariants) {
    // The loop covers only the roles listed, so a new opaque role needs a row. `swatchBorder` is
    // translucent and has its own test below. Repeated values are intended: surfaces such as
    // `card` and `canvasTop` stay the same under increased contrast, while text and lines such as
    // `muted` and `cardLine` change.
    const RoleRow rows[] = {
        {"canvasTop", &OnboardingPalette::canvasTop, "#F4FBF7", "#152018", "#F4FBF7", "#152018"},
        {"canvasBottom", &OnboardingPalette::canvasBottom, "#EAF7F1", "#101911", "#EAF7F1", "#101911"},
        {"card", &OnboardingPalette::card, "#FFFFFF", "#202E25", "#FFFFFF", "#202E25"},
        {"cardLine", &OnboardingPalette::cardLine, "#E3F0EA", "#31413A", "#5B7A6E", "#7D998B"},
        {"chipFill", &OnboardingPalette::chipFill, "#E6F7ED", "#193A2B", "#E6F7ED", "#193A2B"},
        {"rowLine", &OnboardingPalette::rowLine, "#F1F7F4", "#26332C", "#628275", "#759183"},
        {"brandBorder", &OnboardingPalette::brandBorder, "#8BCEB6", "#3A8E74", "#1E7A61", "#5CE6B8"},
        {"focusRing", &OnboardingPalette::focusRing, "#26987A", "#34CCA0", "#145946", "#5CE6B8"},
        {"heading", &OnboardingPalette::heading, "#1D3B31", "#ECF5F0", "#0C1F19", "#FFFFFF"},
        {"bodyText", &OnboardingPalette::bodyText, "#21201C", "#DDE3DE", "#141411", "#F0F5F2"},
        {"muted", &OnboardingPalette::muted, "#63635E", "#9DB0A5", "#3D423F", "#CEE0D7"},
        {"stepHint", &OnboardingPalette::stepHint, "#8AA79B", "#7F9D90", "#3E524A", "#C2D9CE"},
        {"accent", &OnboardingPalette::accent, "#1E7A61", "#35CFA2", "#145946", "#5CE6B8"},
        {"accentHover", &OnboardingPalette::accentHover, "#1A6F58", "#57DCB4", "#0E4233", "#7DF0CA"},
        {"btnFill", &OnboardingPalette::btnFill, "#208368", "#33C29A", "#145946", "#5CE6B8"},
        {"btnLabel", &OnboardingPalette::btnLabel, "#FFFFFF", "#06251B", "#FFFFFF", "#041A12"},
        {"btnHover", &OnboardingPalette::btnHover, "#1A6F58", "#40CFA6", "#0E4233", "#7DF0CA"},
        {"btnPressed", &OnboardingPalette::btnPressed, "#155C49", "#2AAE89", "#092E23", "#45CCA0"},
        {"amberText", &OnboardingPalette::amberText, "#A55F00", "#FFCE6A", "#7A4600", "#FFE094"},
        {"amberSurface", &OnboardingPalette::amberSurface, "#FEFBE9", "#2B200E", "#FEFBE9", "#2B200E"},
        {"amberBorder", &OnboardingPalette::amberBorder, "#E2A336", "#A67F35", "#9E6914", "#DFAD4E"},
        {"keycapEdge", &OnboardingPalette::keycapEdge, "#DBE9E2", "#0C140F", "#5B7A6E", "#7D998B"},
        {"dotUpcoming", &OnboardingPalette::dotUpcoming, "#CFE7DB", "#31413A", "#5B7A6E", "#7D998B"},
    };
    // Named copies, because the inner loop below takes their addresses and needs them alive for
    // all the rows.
    const OnboardingPalette lightIncreased = OnboardingPalette::lightIncreased();
    const OnboardingPalette darkIncreased = OnboardingPalette::darkIncreased();
    for (const auto& row : rows) {
        EXPECT_EQ(hexOf(OnboardingPalette::light().*row.field), row.light) << row.role;
        EXPECT_EQ(hexOf(OnboardingPalette::dark().*row.field), row.dark) << row.role;
        EXPECT_EQ(hexOf(lightIncreased.*row.field), row.lightIncreased) << row.role;
        EXPECT_EQ(hexOf(darkIncreased.*row.field), row.darkIncreased) << row.role;
        for (const auto* palette : {&OnboardingPalette::light(), &OnboardingPalette::dark(), &lightIncreased,
                                    &darkIncreased}) {
            // Member access binds tighter than `->*`, so `row.field` needs no parentheses but the
            // read of `alpha` does.
            EXPECT_EQ((palette->*row.field).alpha, 1.0) << row.role << " is opaque";
        }
    }
}

TEST(OnboardingPaletteTest, SwatchBorderIsBlackOrWhiteAtItsOpacity) {
    const struct {
        OnboardingPalette palette;
        RGBAColor expected;
    } cases[] = {
        {OnboardingPalette::light(), RGBAColor{0, 0, 0, 0.08}},
        {OnboardingPalette::dark(), RGBAColor{1, 1, 1, 0.14}},
        {OnboardingPalette::lightIncreased(), RGBAColor{0, 0, 0, 0.28}},
        {OnboardingPalette::darkIncreased(), RGBAColor{1, 1, 1, 0.35}},
    };
    // The whole colour is compared, alpha included, as the opacity is what separates the contrast
    // variants: 0.08 rises to 0.28 on light, 0.14 to 0.35 on dark.
    for (const auto& c : cases) EXPECT_EQ(c.palette.swatchBorder, c.expected);
}

TEST(OnboardingPaletteTest, CurrentPicksByContrastThenScheme) {
    // Two schemes and two contrasts give four combinations, and all are listed, so ignoring either
    // argument fails at least one of them.
    EXPECT_EQ(OnboardingPalette::current(ColorScheme::light, ColorSchemeContrast::standard), OnboardingPalette::light());
    EXPECT_EQ(OnboardingPalette::current(ColorScheme::dark, ColorSchemeContrast::standard), OnboardingPalette::dark());
    EXPECT_EQ(OnboardingPalette::current(ColorScheme::light, ColorSchemeContrast::increased),
              OnboardingPalette::lightIncreased());
    EXPECT_EQ(OnboardingPalette::current(ColorScheme::dark, ColorSchemeContrast::increased),
              OnboardingPalette::darkIncreased());
    // The four are distinct, so picking the wrong one cannot pass unnoticed.
    EXPECT_NE(OnboardingPalette::light(), OnboardingPalette::lightIncreased());
    // Only pairs that differ by contrast alone are compared here; the hex table already keeps
    // light apart from dark.
    EXPECT_NE(OnboardingPalette::dark(), OnboardingPalette::darkIncreased());
}

TEST(OnboardingPaletteTest, StandardPalettesAreSharedAndIncreasedOnesBuiltAlike) {
    // The standard palettes are compared by address: both calls must give one object. The
    // increased ones are compared by value only, so nothing here promises that two calls return
    // the same object.
    EXPECT_EQ(&OnboardingPalette::light(), &OnboardingPalette::light());
    EXPECT_EQ(&OnboardingPalette::dark(), &OnboardingPalette::dark());
    EXPECT_EQ(OnboardingPalette::lightIncreased(), OnboardingPalette::lightIncreased());
    EXPECT_EQ(OnboardingPalette::darkIncreased(), OnboardingPalette::darkIncreased());
}

TEST(OnboardingPaletteTest, BrandColours) {
    const struct {
        const char* name;
        const RGBAColor& color;
        const char* hex;
    } cases[] = {
        {"jade", OnboardingPalette::jade(), "#2DD4A7"},
        {"jadeHighlight", OnboardingPalette::jadeHighlight(), "#5FEBC9"},
        {"jadeDeep", OnboardingPalette::jadeDeep(), "#12876A"},
        {"pine", OnboardingPalette::pine(), "#0E4D3C"},
        {"welcomeWash", OnboardingPalette::welcomeWash(), "#5FEBC9"},
        {"markCutLight", OnboardingPalette::markCutLight(), "#04140E"},
        {"markCutDark", OnboardingPalette::markCutDark(), "#0E4D3C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexOf(c.color), c.hex) << c.name;
        EXPECT_EQ(c.color.alpha, 1.0) << c.name;
    }
    EXPECT_EQ(&OnboardingPalette::jade(), &OnboardingPalette::jade()) << "built once";
    // These two checks tie pairs of names to one colour. Changing `pine` alone breaks its hex row
    // above and this equality as well.
    EXPECT_EQ(OnboardingPalette::markCutDark(), OnboardingPalette::pine());
    EXPECT_EQ(OnboardingPalette::welcomeWash(), OnboardingPalette::jadeHighlight());
}

// The palette's hex reading: surrounding punctuation goes, the digits are read as one number up to
// the first character that is not a hex digit (none read gives 0), and the length decides the
// form. A length other than 3, 6 or 8 gives no colour, which the palette draws as clear.
TEST(OnboardingPaletteTest, ColorFromHexForms) {
    // In "#80FF0000" eight digits remain once the mark is gone, so the first pair is alpha, 128 /
    // 255 or about 0.502, and FF, 00, 00 are red, green and blue. In "#abc" each digit is doubled:
    // a is 10, and 10 × 17 = 170, which is AA. Digits are read in either letter case.
    const struct {
        const char* text;
        RGBAColor expected;
    } cases[] = {
        {"#2DD4A7", RGBAColor{0x2D / 255.0, 0xD4 / 255.0, 0xA7 / 255.0, 1}},
        {"GGGGGG", RGBAColor{0, 0, 0, 1}},                       // six characters, no digits: opaque black
        {"#abc", RGBAColor{0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0, 1}}, // nibbles times 17
        {"F0A", RGBAColor{1, 0, 0xAA / 255.0, 1}},
        {"#80FF0000", RGBAColor{1, 0, 0, 0x80 / 255.0}},         // alpha first
        {"#12", RGBAColor::clearColor()},
        {"#12345", RGBAColor::clearColor()},
        {"", RGBAColor::clearColor()},
    };
    for (const auto& c : cases) {
        const RGBAColor color = OnboardingPalette::colorFromHex(c.text);
        // Channels are compared one by one with a tolerance of a few units in the last place, so
        // the parser may reach the same fraction by a different order of arithmetic.
        EXPECT_DOUBLE_EQ(color.red, c.expected.red) << c.text;
        EXPECT_DOUBLE_EQ(color.green, c.expected.green) << c.text;
        EXPECT_DOUBLE_EQ(color.blue, c.expected.blue) << c.text;
        EXPECT_DOUBLE_EQ(color.alpha, c.expected.alpha) << c.text;
    }
}

} // namespace
} // namespace velmora
