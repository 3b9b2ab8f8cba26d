/*
 * Connects the design tokens to Qt widgets. Environment values are dynamic properties on widgets,
 * found by climbing the parent chain, so a value set on a container holds for its whole subtree
 * until a descendant sets its own. Contrast and reduced transparency also have application-wide
 * settings. Setting a property sends a custom event down the subtree; widgets answer events
 * accepted by `isRestyleEvent` by resolving fonts and colours again through `font` and
 * `foreground`. The shared state has no locking and belongs to the GUI thread, like the widgets.
 */
#include "app/design/views/DesignStyle.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace velmora::DesignStyle {

namespace {

ColorSchemeContrast& contrastSetting() {
    static ColorSchemeContrast contrast = ColorSchemeContrast::standard;
    return contrast;
}

bool& reduceTransparencySetting() {
    // Transparency counts as reduced until `setSystemReduceTransparency` says otherwise.
    static bool reduce = true;
    return reduce;
}

int channel(double component) {
    // Rounds, then clamps, because `QColor` takes only 0 to 255: 0.12 gives 30.6 and so 31, while
    // 1.2 gives 306 and is held at 255.
    return std::clamp(static_cast<int>(std::lround(component * 255.0)), 0, 255);
}

void tellSubtree(QWidget* widget) {
    QEvent event(environmentChangeEvent());
    QCoreApplication::sendEvent(widget, &event);
    // Direct children only, since the recursion covers the deeper levels; a full search here would
    // tell deep widgets many times over.
    for (auto* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) tellSubtree(child);
}

} // namespace

QColor toQColor(const RGBAColor& color) {
    return QColor(channel(color.red), channel(color.green), channel(color.blue), channel(color.alpha));
}

RGBAColor fromQColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return RGBAColor{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

// Stores the value without telling any widget. It shows at the next restyle, so a caller sets it
// before the palette change that triggers one.
void setApplicationContrast(ColorSchemeContrast contrast) { contrastSetting() = contrast; }
ColorSchemeContrast applicationContrast() { return contrastSetting(); }
void setSystemReduceTransparency(bool reduce) { reduceTransparencySetting() = reduce; }
bool systemReduceTransparency() { return reduceTransparencySetting(); }

QVariant environmentValue(const QWidget* widget, const char* key) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant value = w->property(key);
        // The nearest widget wins. An invalid value means the property isn't set there, so the
        // search goes on upwards.
        if (value.isValid()) return value;
    }
    return {};
}

void setEnvironmentValue(QWidget* widget, const char* key, const QVariant& value) {
    if (widget == nullptr) return;
    // Stored before the subtree is told, because the receivers look the value up while handling
    // the event. An invalid `value` removes the property, and the widget inherits again.
    widget->setProperty(key, value);
    tellSubtree(widget);
}

QEvent::Type environmentChangeEvent() {
    // Registered once and kept: each registration returns a new number, so a second one would no
    // longer match events already using the first.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool isRestyleEvent(const QEvent* event) {
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::ParentChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange: return true;
    // The custom type is only known at run time and so can't be a case label.
    default: return event->type() == environmentChangeEvent();
    }
}

ColorScheme colorSchemeOf(const QWidget* widget) {
    const QVariant set = environmentValue(widget, Keys::colorScheme);
    if (set.isValid()) {
        // A name that isn't recognised falls through to the palette, as if nothing were set.
        if (const auto scheme = colorSchemeFromRawValue(set.toString().toStdString())) return *scheme;
    }
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    // Lightness runs from 0 to 255, so the split is at the middle: a window grey of 30 is dark,
    // one of 128 is light.
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

DesignEnvironment environmentOf(const QWidget* widget) {
    DesignEnvironment environment;
    environment.colorScheme = colorSchemeOf(widget);
    const QVariant contrast = environmentValue(widget, Keys::contrast);
    // A value set on the chain beats the application's contrast, even to lower it: anything other
    // than "increased" counts as standard.
    environment.contrast = contrast.isValid() ? (contrast.toString() == QLatin1String("increased")
                                                     ? ColorSchemeContrast::increased
                                                     : ColorSchemeContrast::standard)
                                              : applicationContrast();
    // An unset value reads as an empty string here and so gives standard; there is no
    // application-wide fallback.
    environment.backgroundProminence = environmentValue(widget, Keys::backgroundProminence).toString() ==
                                               QLatin1String("increased")
                                           ? BackgroundProminence::increased
                                           : BackgroundProminence::standard;
    environment.reduceTransparency = systemReduceTransparency();
    const QVariant override = environmentValue(widget, Keys::reduceTransparencyOverride);
    // Assigned only when set, so an absent override stays distinct from one set to false.
    if (override.isValid()) environment.reduceTransparencyOverride = override.toBool();
    const QVariant tint = environmentValue(widget, Keys::liquidGlassTintAmount);
    if (tint.isValid()) environment.liquidGlassTintAmount = tint.toDouble();
    return environment;
}

QFont font(const FontSpec& spec) { return font(spec, QApplication::font()); }

namespace {

// The desktop's fixed-pitch font, or, where its "monospace" resolves to a proportional face (a
// desktop whose default fonts have no mono member), the first installed fixed-pitch family of a
// few well-known ones and then of any: a code or a key set in it keeps its columns.
QFont fixedPitchFont() {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // `QFontInfo` describes the face actually matched, whereas the `QFont` only repeats what was
    // asked for.
    if (QFontInfo(fixed).fixedPitch()) return fixed;
    // The search through the installed families runs once, on first need, and its result is kept
    // for the life of the process.
    static const QString chosen = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* known : {"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Ubuntu Mono",
                                  "Cantarell Mono", "Hack", "Source Code Pro", "Monospace"}) {
            const QString family = QString::fromLatin1(known);
            if (installed.contains(family) && QFontDatabase::isFixedPitch(family)) return family;
        }
        for (const QString& family : installed) {
            if (QFontDatabase::isFixedPitch(family)) return family;
        }
        return QString();
    }();
    // With no fixed-pitch family installed the desktop's font stays, and the hints below are all
    // that steer the matching.
    if (!chosen.isEmpty()) fixed.setFamilies({chosen});
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    return fixed;
}

} // namespace

QFont font(const FontSpec& spec, const QFont& desktopFont) {
    QFont result = spec.monospaced ? fixedPitchFont() : desktopFont;
    // The size the desktop asked for (a font given in pixels: the size it came out at).
    const double desktopPoints =
        desktopFont.pointSizeF() > 0 ? desktopFont.pointSizeF() : QFontInfo(desktopFont).pointSizeF();
    // The size is scaled from the desktop font for monospaced roles too, so code and text of one
    // role match in size.
    result.setPointSizeF(FontScaling::pointSize(spec, desktopPoints));
    switch (FontScaling::effectiveWeight(spec)) {
    case FontWeight::regular: result.setWeight(QFont::Normal); break;
    case FontWeight::medium: result.setWeight(QFont::Medium); break;
    case FontWeight::semibold: result.setWeight(QFont::DemiBold); break;
    case FontWeight::bold: result.setWeight(QFont::Bold); break;
    }
    return result;
}

QColor foreground(const ForegroundStyle& style, const QWidget* widget) {
    const DesignEnvironment environment = environmentOf(widget);
    // The text colour around the widget: its parent's, since a kit label keeps its own
    // resolved colour in its palette.
    const QWidget* around_ = widget && widget->parentWidget() ? widget->parentWidget() : widget;
    const QPalette palette = around_ ? around_->palette() : QApplication::palette();
    // On a selected row the surrounding text is drawn in the highlighted colour, so a secondary
    // level there weakens that colour and not the window's.
    const QColor around = environment.backgroundProminence == BackgroundProminence::increased
                              ? palette.color(QPalette::HighlightedText)
                              : palette.color(QPalette::WindowText);
    return toQColor(style.resolve(environment.colorScheme, fromQColor(around)));
}

QColor resolve(const DynamicColor& color, const QWidget* widget) {
    return toQColor(color.resolve(colorSchemeOf(widget)));
}

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int points(double value) { return static_cast<int>(std::lround(value)); }

} // namespace velmora::DesignStyle
