#pragma once

#include "app/design/DesignColor.hpp"
#include "app/design/DesignEnvironment.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QVariant>

class QWidget;

namespace velmora {

// The bridge from the tokens (plain C++, app/design) to Qt: colours, fonts and the design
// environment of a widget.
//
// The environment stands in for SwiftUI's: a value set on a widget holds for every widget
// below it, unless one in between sets its own. Values are kept as dynamic properties under
// the keys below; `setEnvironmentValue` tells the subtree, whose kit widgets then restyle.
namespace DesignStyle {

namespace Keys {
inline constexpr const char* colorScheme = "vlColorScheme";              // "light" / "dark"
inline constexpr const char* contrast = "vlContrast";                    // "standard" / "increased"
inline constexpr const char* backgroundProminence = "vlBackgroundProminence"; // "standard" / "increased"
inline constexpr const char* reduceTransparencyOverride = "vlReduceTransparencyOverride"; // bool
inline constexpr const char* liquidGlassTintAmount = "liquidGlassTintAmount"; // double
} // namespace Keys

QColor toQColor(const RGBAColor& color);
RGBAColor fromQColor(const QColor& color);

// The application-wide part of the environment, kept by the appearance controller: the
// desktop's contrast and reduce-transparency settings (Linux: no glass, so reduced).
void setApplicationContrast(ColorSchemeContrast contrast);
ColorSchemeContrast applicationContrast();
void setSystemReduceTransparency(bool reduce);
bool systemReduceTransparency();

// The nearest value set on `widget` or above it.
QVariant environmentValue(const QWidget* widget, const char* key);
// Sets (an invalid value: removes) a value on `widget` and tells it and every widget below.
void setEnvironmentValue(QWidget* widget, const char* key, const QVariant& value);
// The event type that tells a widget its environment changed.
QEvent::Type environmentChangeEvent();
// Whether `event` may change what a kit widget looks like (palette, fonts, environment, parent).
bool isRestyleEvent(const QEvent* event);

// Everything the tokens read, for `widget`. The colour scheme is the nearest one set, else
// judged from the lightness of the widget's window colour.
DesignEnvironment environmentOf(const QWidget* widget);
ColorScheme colorSchemeOf(const QWidget* widget);

// The font of a role, scaled from the desktop font (`QApplication::font()` by default).
QFont font(const FontSpec& spec);
QFont font(const FontSpec& spec, const QFont& desktopFont);

// A length of the kit's metrics in whole pixels.
int points(double value);

// The colour a foreground style draws with on `widget`: the hierarchical levels weaken the
// widget's own text colour (the selection's text colour on a prominent background).
QColor foreground(const ForegroundStyle& style, const QWidget* widget);
QColor resolve(const DynamicColor& color, const QWidget* widget);

} // namespace DesignStyle

} // namespace velmora
