/*
 * Translates the window palette tokens into a `QPalette`. `make` first fills the active, inactive
 * and disabled groups alike, then overwrites the few disabled roles that should look weaker, so
 * the order of the two steps matters. Colours without a palette role, such as the separator, are
 * handed out on their own.
 */
#include "app/design/views/DesignPalette.hpp"

#include "app/design/VLPalette.hpp"
#include "app/design/views/DesignStyle.hpp"

namespace velmora::DesignPalette {

QPalette make(ColorScheme scheme, ColorSchemeContrast contrast) {
    const WindowPalette p = VLPalette::forScheme(scheme, contrast);
    const auto c = [](const RGBAColor& color) { return DesignStyle::toQColor(color); };
    QPalette palette;
    // Inactive gets the active colours, so a window keeps its look, selection included, when it
    // loses the focus.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, c(p.window));
        palette.setColor(group, QPalette::WindowText, c(p.windowText));
        palette.setColor(group, QPalette::Base, c(p.base));
        palette.setColor(group, QPalette::AlternateBase, c(p.alternateBase));
        palette.setColor(group, QPalette::Text, c(p.text));
        palette.setColor(group, QPalette::Button, c(p.button));
        palette.setColor(group, QPalette::ButtonText, c(p.buttonText));
        // `BrightText` has no token of its own and borrows the base colour.
        palette.setColor(group, QPalette::BrightText, c(p.base));
        palette.setColor(group, QPalette::ToolTipBase, c(p.toolTipBase));
        palette.setColor(group, QPalette::ToolTipText, c(p.toolTipText));
        palette.setColor(group, QPalette::PlaceholderText, c(p.placeholderText));
        palette.setColor(group, QPalette::Highlight, c(p.highlight));
        palette.setColor(group, QPalette::HighlightedText, c(p.highlightedText));
        palette.setColor(group, QPalette::Link, c(p.link));
        palette.setColor(group, QPalette::LinkVisited, c(p.linkVisited));
        palette.setColor(group, QPalette::Light, c(p.light));
        palette.setColor(group, QPalette::Midlight, c(p.midlight));
        palette.setColor(group, QPalette::Mid, c(p.mid));
        palette.setColor(group, QPalette::Dark, c(p.dark));
        palette.setColor(group, QPalette::Shadow, c(p.shadow));
    }
    // Has to follow the loop, which would otherwise put the normal text colours back. Roles not
    // named here or below, such as `PlaceholderText` and `HighlightedText`, look the same disabled
    // as enabled.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}) {
        palette.setColor(QPalette::Disabled, role, c(p.disabledText));
    }
    // A disabled selection keeps the accent but loses its strength.
    QColor disabledHighlight = c(p.highlight);
    // Replaces the alpha rather than scaling it: the result is 0.45 whatever alpha the token had.
    disabledHighlight.setAlphaF(0.45);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, disabledHighlight);
    return palette;
}

QColor separator(ColorScheme scheme, ColorSchemeContrast contrast) {
    return DesignStyle::toQColor(VLPalette::forScheme(scheme, contrast).separator);
}

} // namespace velmora::DesignPalette
