#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/model/color/RGBAColor.hpp"

#include <string_view>

namespace velmora {

// The onboarding window's own look: 24 colour roles, in a light and a dark variant and an
// increased-contrast version of each. Every onboarding view and control takes its colours from
// a palette value handed in by its owner, so a change of appearance or contrast redraws the
// window consistently.
struct OnboardingPalette {
    RGBAColor canvasTop;     // top of the backdrop gradient
    RGBAColor canvasBottom;  // bottom of the backdrop gradient
    RGBAColor card;          // card fill; ghost button fill; keycap face
    RGBAColor cardLine;      // card border; keycap border
    RGBAColor chipFill;      // ghost button fill while pressed
    RGBAColor rowLine;
    RGBAColor brandBorder;   // ghost button border
    RGBAColor focusRing;     // keyboard focus ring of every control
    RGBAColor heading;       // keycap symbol
    RGBAColor bodyText;
    RGBAColor muted;         // text button label
    RGBAColor stepHint;
    RGBAColor accent;        // ghost button label and hovered border; hovered text button label
    RGBAColor accentHover;
    RGBAColor btnFill;       // primary button fill
    RGBAColor btnLabel;      // primary button label
    RGBAColor btnHover;      // primary button fill while hovered
    RGBAColor btnPressed;    // primary button fill while pressed
    RGBAColor amberText;
    RGBAColor amberSurface;
    RGBAColor amberBorder;
    RGBAColor keycapEdge;    // the lower edge under a keycap
    RGBAColor swatchBorder;  // the only translucent role
    RGBAColor dotUpcoming;   // progress dots of steps not yet reached

    // The shared standard palettes, built once on first use (thread-safe).
    static const OnboardingPalette& light();
    static const OnboardingPalette& dark();
    // The increased-contrast palettes: a new value on every call.
    static OnboardingPalette lightIncreased();
    static OnboardingPalette darkIncreased();
    // The palette for a view's colour scheme and contrast. Any scheme other than dark is light.
    static OnboardingPalette current(ColorScheme scheme, ColorSchemeContrast contrast);

    // The brand colours, the same in every appearance, each built once on first use.
    static const RGBAColor& jade();
    static const RGBAColor& jadeHighlight();
    static const RGBAColor& jadeDeep();
    static const RGBAColor& pine();
    static const RGBAColor& welcomeWash();
    static const RGBAColor& markCutLight();
    static const RGBAColor& markCutDark();  // the colour of `pine`

    // A palette colour from its hexadecimal text (`RGBAColor::fromHex`): "#RRGGBB",
    // "#AARRGGBB" or "#RGB". A text that gives no colour (any other length) gives clear.
    static RGBAColor colorFromHex(std::string_view hex);

    bool operator==(const OnboardingPalette&) const = default;
};

} // namespace velmora
