#pragma once

#include <optional>

namespace velmora {

// The platform's text styles, each with a size of its own.
enum class TextStyle { largeTitle, title, title2, title3, headline, subheadline, body, callout, footnote, caption, caption2 };
enum class FontWeight { regular, medium, semibold, bold };

// A font role: a text style (which follows the desktop's font size) or a fixed size, with a
// weight and a design. Sizes are given in macOS points.
struct FontSpec {
    std::optional<TextStyle> textStyle;
    double fixedPointSize = 0;
    // None: the text style's own weight (bold for `headline`, regular for the others).
    std::optional<FontWeight> weight;
    bool monospaced = false;

    static constexpr FontSpec style(TextStyle textStyle, std::optional<FontWeight> weight = std::nullopt) {
        return FontSpec{textStyle, 0, weight, false};
    }
    constexpr FontSpec withWeight(FontWeight newWeight) const {
        FontSpec copy = *this;
        copy.weight = newWeight;
        return copy;
    }
    constexpr FontSpec withMonospaced() const {
        FontSpec copy = *this;
        copy.monospaced = true;
        return copy;
    }
    bool operator==(const FontSpec&) const = default;
};

// The font roles.
namespace VLFont {
inline constexpr FontSpec sheetTitle = FontSpec::style(TextStyle::title2, FontWeight::semibold);
inline constexpr FontSpec body = FontSpec::style(TextStyle::callout);
inline constexpr FontSpec help = FontSpec::style(TextStyle::caption);
inline constexpr FontSpec helpEmphasis = FontSpec::style(TextStyle::caption, FontWeight::semibold);
inline constexpr FontSpec helpMonospaced = FontSpec::style(TextStyle::caption).withMonospaced();
inline constexpr FontSpec metadata = FontSpec::style(TextStyle::subheadline);
inline constexpr FontSpec aboutAppName = FontSpec::style(TextStyle::title, FontWeight::bold);
inline constexpr FontSpec lockupGlyph = FontSpec::style(TextStyle::title2);
inline constexpr FontSpec pairingCode = FontSpec{std::nullopt, 28, FontWeight::semibold, true};
inline constexpr FontSpec popoverTitle = FontSpec::style(TextStyle::headline);
} // namespace VLFont

// How the roles become sizes on a Linux desktop. The roles' sizes are macOS points, where the
// body text is 13; a desktop's default font (QApplication's, 10 pt on most desktops) plays the
// body's part. So a role's size is its macOS size × desktop size / 13: the whole kit grows and
// shrinks with the user's font setting and keeps the platform's proportions. Text styles smaller
// than the body stop at 85 % of the desktop size, below which text at 96 dpi is hard to read;
// a fixed size (`pairingCode`) scales by the same ratio without that floor.
namespace FontScaling {
inline constexpr double macBodyPointSize = 13.0;
inline constexpr double legibilityFloor = 0.85;
// Used when the desktop reports no usable size (0, negative, not a number).
inline constexpr double fallbackDesktopPointSize = 10.0;

// The macOS size of a text style.
double macPointSize(TextStyle style);
FontWeight defaultWeight(TextStyle style);
FontWeight effectiveWeight(const FontSpec& spec);
// The role's point size for a desktop font of `desktopPointSize` points.
double pointSize(const FontSpec& spec, double desktopPointSize);
} // namespace FontScaling

} // namespace velmora
