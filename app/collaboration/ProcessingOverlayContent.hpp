#pragma once

#include <string>

namespace velmora {

// The overlay that dims a window while one of its service calls runs: black at
// 30 % over everything, clicks taken away, and a panel with a spinner over the
// message. The panel's fill for reduced transparency depends on the colour
// scheme; otherwise the widget draws its translucent glass.
struct ProcessingOverlayContent {
    enum class ColorScheme { light, dark };
    struct Rgb {
        double red = 0;
        double green = 0;
        double blue = 0;
        friend bool operator==(const Rgb&, const Rgb&) = default;
    };

    static constexpr double dimmingOpacity = 0.3;
    static constexpr double spinnerScale = 1.2;
    static constexpr int spacing = 16;
    static constexpr int padding = 24;
    static constexpr int cornerRadius = 16;
    static constexpr bool blocksClicks = true;

    std::string message;
    Rgb opaquePanelFill;

    static ProcessingOverlayContent of(std::string message, ColorScheme scheme);

    friend bool operator==(const ProcessingOverlayContent&, const ProcessingOverlayContent&) = default;
};

} // namespace velmora
