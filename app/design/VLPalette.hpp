#pragma once

#include "app/design/DesignColor.hpp"
#include "app/design/DesignEnvironment.hpp"

namespace velmora {

// The colours of the application's windows, one set per scheme and contrast: the one source
// of the desktop palette (app/design/views/DesignPalette turns it into a QPalette) and of the
// surfaces the settings kit draws. The accent roles (selection, links) are the brand accent of
// `SettingsTheme`.
struct WindowPalette {
    RGBAColor window;            // window background
    RGBAColor windowText;        // text on the window
    RGBAColor base;              // background of text fields and lists
    RGBAColor alternateBase;     // every other row of a list
    RGBAColor text;              // text on `base`
    RGBAColor button;            // background of plain buttons
    RGBAColor buttonText;
    RGBAColor toolTipBase;
    RGBAColor toolTipText;
    RGBAColor placeholderText;
    RGBAColor highlight;         // selection
    RGBAColor highlightedText;   // text on the selection
    RGBAColor link;
    RGBAColor linkVisited;
    RGBAColor light;             // bevel shades of the Fusion style
    RGBAColor midlight;
    RGBAColor mid;
    RGBAColor dark;
    RGBAColor shadow;
    RGBAColor disabledText;      // disabled text of every kind
    RGBAColor separator;         // thin lines between rows and menu items (translucent)
    // The grouped form's sections (their look is ours).
    RGBAColor sectionFill;
    RGBAColor sectionBorder;     // translucent
    // The free-standing settings card.
    RGBAColor cardFill;
    RGBAColor cardBorder;        // translucent

    bool operator==(const WindowPalette&) const = default;
};

namespace VLPalette {
WindowPalette forScheme(ColorScheme scheme, ColorSchemeContrast contrast = ColorSchemeContrast::standard);
} // namespace VLPalette

} // namespace velmora
