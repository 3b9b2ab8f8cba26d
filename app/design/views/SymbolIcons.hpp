#pragma once

#include "app/design/DesignEnvironment.hpp"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <string_view>

class QFont;

namespace velmora {

// Draws the SF Symbol names the models carry with the SVG icons the project ships
// (resources/icons, compiled in under ":/icons/"). A name without an icon of its own takes
// its nearest relative (SymbolNames::resolve: "lock.shield.fill" → "lock.shield"), else the
// fallback "questionmark.square".
//
// Icons are drawn in black with white cut-outs; here they are tinted: black becomes the tint,
// white and transparent become transparent. So one file serves the light and the dark scheme.
class SymbolIcons {
public:
    static bool isShipped(std::string_view name);
    // The icon file's name that draws `name`.
    static QString resolvedName(std::string_view name);
    // An icon of any size in `tint` (disabled: `tint` at 40 %).
    static QIcon icon(std::string_view name, const QColor& tint);
    // In the label colour of `scheme`.
    static QIcon icon(std::string_view name, ColorScheme scheme);
    // One picture of `logicalSize` points for a screen of `devicePixelRatio`.
    static QPixmap pixmap(std::string_view name, const QSize& logicalSize, const QColor& tint,
                          qreal devicePixelRatio = 1.0);
    // The side of the square a symbol is drawn in next to text in `font`: 1.1 of the text's line
    // height, which the icons' own margins bring to the text's visual size; `scale` 1 is the
    // medium image scale.
    static int symbolSize(const QFont& font, double scale = 1.0);
};

} // namespace velmora
