/*
 * Compares RGBAColor with literal expected values: display, CSS, Swift and UIKit strings, HSL
 * components, WCAG relative luminance, and colors built from hex text or from hue, saturation and
 * brightness. Components are doubles in which 1.0 stands for a full channel, so 1.0 is written as
 * 255. Hex text clamps each channel to one byte, while the decimal forms let out-of-range channels
 * through. Each test builds its own colors, so the tests share no state and can run in any order.
 */
#include "app/model/color/RGBAColor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

TEST(ColorStrings, OpaqueRed) {
    const RGBAColor red{1, 0, 0, 1};
    EXPECT_EQ(red.hexString(), "FF0000");
    EXPECT_EQ(red.rgbString(), "255, 0, 0");
    EXPECT_EQ(red.rgbaString(), "255, 0, 0, 1.00");
    EXPECT_EQ(red.hslString(), "0°, 100%, 50%");
    EXPECT_EQ(red.hslaString(), "0°, 100%, 50%, 1.00");
    // Red has max 1 and min 0, so HSL lightness is (1 + 0) / 2 = 50% while HSB brightness is the
    // max, 100%.
    EXPECT_EQ(red.hsbString(), "0°, 100%, 100%");
    EXPECT_EQ(red.hsbaString(), "0°, 100%, 100%, 1.00");
    EXPECT_EQ(red.cssRgbString(), "rgb(255, 0, 0)");
    EXPECT_EQ(red.cssRgbaString(), "rgba(255, 0, 0, 1.00)");
    EXPECT_EQ(red.cssHslString(), "hsl(0, 100%, 50%)");
    EXPECT_EQ(red.cssHslaString(), "hsla(0, 100%, 50%, 1.00)");
    // The Swift form leaves the opacity argument out for an opaque color. The UIKit form keeps
    // alpha but writes it as 1.0, not with three decimals.
    EXPECT_EQ(red.swiftColorString(), "Color(.sRGB, red: 1.000, green: 0.000, blue: 0.000)");
    EXPECT_EQ(red.uikitColorString(), "UIColor(red: 1.000, green: 0.000, blue: 0.000, alpha: 1.0)");
}

TEST(ColorStrings, HalfAlphaRed) {
    const RGBAColor red{1, 0, 0, 0.5};
    EXPECT_EQ(red.swiftColorString(), "Color(.sRGB, red: 1.000, green: 0.000, blue: 0.000, opacity: 0.500)");
    EXPECT_EQ(red.uikitColorString(), "UIColor(red: 1.000, green: 0.000, blue: 0.000, alpha: 0.500)");
    EXPECT_EQ(red.rgbaString(), "255, 0, 0, 0.50");
    // Six-digit hex has no place for alpha, so a half transparent red gives the same text as an
    // opaque one.
    EXPECT_EQ(red.hexString(), "FF0000");
}

TEST(ColorStrings, RoundingHalvesAwayFromZero) {
    // 0.5 * 255 = 127.5, exactly halfway. It has to become 128 (hex 80); truncating would give 127
    // (hex 7F).
    const RGBAColor half{0.5, 0.5, 0.5, 1};
    EXPECT_EQ(half.hexString(), "808080");
    EXPECT_EQ(half.rgbString(), "128, 128, 128");
    // Pure green has hue 1/3: 120 degrees.
    EXPECT_EQ((RGBAColor{0, 1, 0, 1}.hslString()), "120°, 100%, 50%");
    // Blue has hue 2/3 of a turn, 240 degrees. The CSS form writes the bare number, without the
    // degree sign of the display form.
    EXPECT_EQ((RGBAColor{0, 0, 1, 1}.cssHslString()), "hsl(240, 100%, 50%)");
    // Magenta-ish: red is max and green < blue, so 6 is added before dividing.
    EXPECT_EQ((RGBAColor{1, 0, 0.5, 1}.hslString()), "330°, 100%, 50%");
}

TEST(ColorStrings, GreysHaveNoHueOrSaturation) {
    // Black and white are in the list because max + min is 0 for black and 2 - max - min is 0 for
    // white. A saturation formula that divides by either would give NaN unless equal channels are
    // handled first.
    for (double level : {0.0, 0.25, 0.5, 1.0}) {
        const RGBAColor grey{level, level, level, 1};
        const auto hsl = grey.hslComponents();
        EXPECT_EQ(hsl.hue, 0.0);
        EXPECT_EQ(hsl.saturation, 0.0);
        EXPECT_DOUBLE_EQ(hsl.lightness, level);
        EXPECT_TRUE(grey.hslString().starts_with("0°, 0%, "));
        EXPECT_TRUE(grey.cssHslaString().starts_with("hsla(0, 0%, "));
        EXPECT_TRUE(grey.hsbString().starts_with("0°, 0%, "));
    }
}

TEST(ColorStrings, LightSaturationUsesTheUpperFormula) {
    // Lightness above 0.5: saturation = d / (2 - max - min).
    const auto hsl = RGBAColor{1, 0.6, 0.6, 1}.hslComponents();
    // Max is 1 and min is 0.6, so lightness is 1.6 / 2 = 0.8. The saturation below is then 0.4 /
    // (2 - 1.6) = 1.
    EXPECT_DOUBLE_EQ(hsl.lightness, 0.8);
    EXPECT_DOUBLE_EQ(hsl.saturation, 0.4 / 0.4);
}

TEST(ColorStrings, OutOfRangeAndNonFiniteComponentsStillWrite) {
    // Red scales to 300 and green to -0.2 * 255 = -51. The decimal strings keep both, and hex
    // clamps them to FF and 00.
    const RGBAColor wide{300.0 / 255.0, -0.2, 0.5, 1.2};
    EXPECT_EQ(wide.rgbString(), "300, -51, 128");
    EXPECT_EQ(wide.hexString(), "FF0080");
    EXPECT_EQ(wide.cssRgbaString(), "rgba(300, -51, 128, 1.20)");
    // An alpha of 1.2 gets the same 1.0 text as an opaque color, although the CSS form above
    // writes it as 1.20.
    EXPECT_EQ(wide.uikitColorString(), "UIColor(red: 1.176, green: -0.200, blue: 0.500, alpha: 1.0)");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Converting NaN or infinity to an integer is undefined in C++, so such channels must become 0
    // before the conversion. The HSL and Swift strings are only required to be non-empty.
    const RGBAColor broken{nan, std::numeric_limits<double>::infinity(), 0, nan};
    EXPECT_EQ(broken.hexString(), "000000");
    EXPECT_EQ(broken.rgbaString(), "0, 0, 0, 0.00");
    EXPECT_FALSE(broken.hslString().empty());
    EXPECT_FALSE(broken.swiftColorString().empty());
}

TEST(Luminance, Wcag20) {
    // The three channel weights add up to 1, so white lands on 1.0.
    EXPECT_DOUBLE_EQ(RGBAColor::whiteColor().wcagRelativeLuminance(), 1.0);
    EXPECT_DOUBLE_EQ(RGBAColor::blackColor().wcagRelativeLuminance(), 0.0);
    // 0.03928 takes the linear branch; just above it, the power branch.
    EXPECT_DOUBLE_EQ((RGBAColor{0.03928, 0.03928, 0.03928, 1}.wcagRelativeLuminance()), 0.03928 / 12.92);
    // Power branch for one channel: (0.5 + 0.055) / 1.055 = 0.555 / 1.055, raised to 2.4 and
    // weighted by red's 0.2126.
    EXPECT_DOUBLE_EQ((RGBAColor{0.5, 0, 0, 1}.wcagRelativeLuminance()), 0.2126 * std::pow(0.555 / 1.055, 2.4));
    EXPECT_DOUBLE_EQ((RGBAColor{0, 1, 0, 1}.wcagRelativeLuminance()), 0.7152);
}

// One row of the fromHex table. A color without a value means the text must be rejected.
struct HexCase {
    const char* text;
    std::optional<RGBAColor> color;
};

TEST(ColorFromHex, Table) {
    const RGBAColor white{1, 1, 1, 1};
    // Length decides first, counted after blanks and punctuation around the text are dropped: 3, 6
    // or 8 characters give a color, and 0, 4, 5 or 7 give none. Three digits are doubled, so abc
    // becomes AA, BB, CC. Bad digits do not reject a text of the right length.
    const HexCase cases[] = {
        {"#FFF", white},
        {"fff", white},
        {"  #ffffff  ", white},
        {"#ff000080", RGBAColor{0, 0, 128.0 / 255.0, 1}},  // AARRGGBB: alpha ff, blue 80
        {"00FF0000", RGBAColor{1, 0, 0, 0}},               // a leading 00 is full transparency
        {"#12345678", RGBAColor{0x34 / 255.0, 0x56 / 255.0, 0x78 / 255.0, 0x12 / 255.0}},
        {"0xF", RGBAColor{0, 0, 1, 1}},                    // the 0x prefix is skipped
        {"zzz", RGBAColor{0, 0, 0, 1}},                    // right length, no digits: black
        {"fgf", RGBAColor{0, 0, 1, 1}},                    // stops at g: value 0xf
        {"(#abc)", RGBAColor{0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0, 1}},
        {"#ffff", std::nullopt},
        {"fffff", std::nullopt},
        {"#fffffff", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto color = RGBAColor::fromHex(c.text);
        // A mismatch ends the whole test here, which keeps the lines below from reading an
        // optional that holds nothing.
        ASSERT_EQ(color.has_value(), c.color.has_value()) << c.text;
        if (!color) continue;
        EXPECT_DOUBLE_EQ(color->red, c.color->red) << c.text;
        EXPECT_DOUBLE_EQ(color->green, c.color->green) << c.text;
        EXPECT_DOUBLE_EQ(color->blue, c.color->blue) << c.text;
        EXPECT_DOUBLE_EQ(color->alpha, c.color->alpha) << c.text;
    }
}

TEST(ColorFromHSB, Sectors) {
    EXPECT_EQ(RGBAColor::fromHSB(0, 1, 1, 1).hexString(), "FF0000");
    // Hue is a fraction of a full turn, so 1/6 is 60 degrees, where red and green are both at
    // full: yellow.
    EXPECT_EQ(RGBAColor::fromHSB(1.0 / 6, 1, 1, 1).hexString(), "FFFF00");
    EXPECT_EQ(RGBAColor::fromHSB(0.5, 1, 1, 1).hexString(), "00FFFF");
    EXPECT_EQ(RGBAColor::fromHSB(2.0 / 3, 1, 1, 1).hexString(), "0000FF");
    EXPECT_EQ(RGBAColor::fromHSB(1.0, 1, 1, 1).hexString(), "FF0000");  // a full turn wraps
    // With zero saturation the hue has no effect, and all three channels equal the brightness: 0.5
    // gives 80.
    EXPECT_EQ(RGBAColor::fromHSB(0.3, 0, 0.5, 1).hexString(), "808080");
}

} // namespace
} // namespace velmora
