#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A colour as red, green, blue and alpha components, nominally 0 to 1.
// Components are kept as given: values outside 0 to 1 (an rgb() text with
// 300, an alpha of 1.2) pass through every text form unclamped, except the
// hex form, which always writes six digits.
struct RGBAColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;

    struct HSLComponents {
        double hue = 0.0;
        double saturation = 0.0;
        double lightness = 0.0;
        double alpha = 1.0;
    };
    struct HSBComponents {
        double hue = 0.0;
        double saturation = 0.0;
        double brightness = 0.0;
        double alpha = 1.0;
    };

    // Hue, saturation and brightness in the 0 to 1 range; a hue outside it wraps around.
    static RGBAColor fromHSB(double hue, double saturation, double brightness, double alpha);

    // Reads "RGB", "RRGGBB" or "AARRGGBB" hex digits. Characters that are not letters,
    // marks or numbers are trimmed from both ends first ("#fff", " ffffff "); an optional
    // 0x prefix is skipped. Any trimmed length other than 3, 6 or 8 gives no colour; a
    // non-hex character inside keeps the digits read before it.
    static std::optional<RGBAColor> fromHex(std::string_view text);

    // The named colours of the desktop palette.
    static RGBAColor blackColor() { return {0, 0, 0, 1}; }
    static RGBAColor whiteColor() { return {1, 1, 1, 1}; }
    static RGBAColor grayColor() { return {0.5, 0.5, 0.5, 1}; }
    static RGBAColor redColor() { return {1, 0, 0, 1}; }
    static RGBAColor greenColor() { return {0, 1, 0, 1}; }
    static RGBAColor blueColor() { return {0, 0, 1, 1}; }
    static RGBAColor yellowColor() { return {1, 1, 0, 1}; }
    static RGBAColor orangeColor() { return {1, 0.5, 0, 1}; }
    static RGBAColor purpleColor() { return {0.5, 0, 0.5, 1}; }
    static RGBAColor cyanColor() { return {0, 1, 1, 1}; }
    static RGBAColor magentaColor() { return {1, 0, 1, 1}; }
    static RGBAColor brownColor() { return {0.6, 0.4, 0.2, 1}; }
    static RGBAColor clearColor() { return {0, 0, 0, 0}; }
    static RGBAColor systemPinkColor() { return {1.0, 45.0 / 255.0, 85.0 / 255.0, 1}; }
    static RGBAColor systemBlueColor() { return {0.0, 122.0 / 255.0, 1.0, 1}; }

    HSLComponents hslComponents() const;
    HSBComponents hsbComponents() const;
    // WCAG 2.0 relative luminance (linear below 0.03928).
    double wcagRelativeLuminance() const;

    // Text forms. Channels are component × 255 rounded half away from zero, degrees and
    // percentages likewise; a component that is not a finite number is written as 0.
    std::string hexString() const;       // "FF0000"
    std::string rgbString() const;       // "255, 0, 0"
    std::string rgbaString() const;      // "255, 0, 0, 1.00"
    std::string hslString() const;       // "0°, 100%, 50%"
    std::string hslaString() const;      // "0°, 100%, 50%, 1.00"
    std::string hsbString() const;       // "0°, 100%, 100%"
    std::string hsbaString() const;      // "0°, 100%, 100%, 1.00"
    std::string cssRgbString() const;    // "rgb(255, 0, 0)"
    std::string cssRgbaString() const;   // "rgba(255, 0, 0, 1.00)"
    std::string cssHslString() const;    // "hsl(0, 100%, 50%)"
    std::string cssHslaString() const;   // "hsla(0, 100%, 50%, 1.00)"
    std::string swiftColorString() const;  // "Color(.sRGB, red: 1.000, green: 0.000, blue: 0.000)"
    std::string uikitColorString() const;  // "UIColor(red: 1.000, green: 0.000, blue: 0.000, alpha: 1.0)"

    bool operator==(const RGBAColor&) const = default;
};

} // namespace velmora
