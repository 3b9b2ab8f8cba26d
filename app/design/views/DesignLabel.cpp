/*
 * Shows texts and symbols whose font and colour follow the design environment. A label writes its
 * resolved font and colour into its own font and palette, and does so again in `restyle` on each
 * relevant event; the thin subclasses only pick a role and a style. A symbol stores no colour or
 * size: it works them out while painting or being measured, so for it a repaint and a new layout
 * are enough.
 */
#include "app/design/views/DesignLabel.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"

#include <QPainter>
#include <QStyle>
#include <QPalette>

namespace velmora {

DesignLabel::DesignLabel(const QString& text, FontSpec font, StyleSource style, QWidget* parent)
    : QLabel(parent), fontSpec_(font), style_(std::move(style)) {
    // Inside a button a label would take the button's text colour; the kit's texts take the
    // window's, as on any other background.
    setForegroundRole(QPalette::WindowText);
    // Set before the text, so markup in it is never interpreted, even for a moment.
    setTextFormat(Qt::PlainText);
    setText(text);
    restyle();
}

void DesignLabel::setFontSpec(FontSpec font) {
    fontSpec_ = font;
    restyle();
}

void DesignLabel::setStyleSource(StyleSource style) {
    style_ = std::move(style);
    restyle();
}

QColor DesignLabel::textColor() const {
    // Reads the palette rather than the style, so it also answers for a label without a style,
    // whose colour is inherited.
    return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole());
}

bool DesignLabel::event(QEvent* event) {
    const bool handled = QLabel::event(event);
    // Polish comes before the first show, when the parent chain may hold environment values that
    // were not there at construction.
    if (event->type() == QEvent::Polish || DesignStyle::isRestyleEvent(event)) restyle();
    return handled;
}

void DesignLabel::restyle() {
    // `setFont` and `setPalette` below send change events at once, which come back here through
    // `event`. Without the guard each would start a nested pass.
    if (restyling_) return;
    restyling_ = true;
    const QFont wanted = DesignStyle::font(fontSpec_);
    if (font() != wanted) setFont(wanted);
    if (style_) {
        // The colour is derived from the parent's palette, not this label's, which already holds
        // the last result; a level would otherwise weaken its own output.
        const QColor color = DesignStyle::foreground(style_(DesignStyle::environmentOf(this)), this);
        QPalette palette = this->palette();
        bool changed = false;
        // All three groups get the same colour, so a styled label doesn't change when its window
        // loses focus or it is disabled.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            if (palette.color(group, QPalette::WindowText) != color) {
                palette.setColor(group, QPalette::WindowText, color);
                changed = true;
            }
        }
        // Setting the palette only on a difference spares a palette change, and the repaint it
        // brings, on each pass that alters nothing.
        if (changed) setPalette(palette);
    }
    restyling_ = false;
}

SettingsSheetTitle::SettingsSheetTitle(const QString& text, QWidget* parent)
    : DesignLabel(text, VLFont::sheetTitle, {}, parent) {
    setWordWrap(true);
}

SettingsHelpText::SettingsHelpText(const QString& text, QWidget* parent)
    : DesignLabel(text, VLFont::help, [](const DesignEnvironment& e) { return VLSecondaryText::resolve(e); }, parent) {
    setWordWrap(true);
}

SettingsBodyText::SettingsBodyText(const QString& text, bool secondary, QWidget* parent)
    : DesignLabel(text, VLFont::body,
                  secondary ? StyleSource([](const DesignEnvironment& e) { return VLSecondaryText::resolve(e); })
                            : StyleSource([](const DesignEnvironment&) {
                                  // Not the same as no style: this level takes the highlighted
                                  // text colour on a prominent background, whereas an empty style
                                  // leaves the inherited one.
                                  return ForegroundStyle::hierarchical(HierarchyLevel::primary);
                              }),
                  parent),
      secondary_(secondary) {
    setWordWrap(true);
}

SymbolView::SymbolView(std::string_view symbolName, FontSpec font, DesignLabel::StyleSource style, QWidget* parent,
                       double scale)
    : QWidget(parent), symbolName_(QString::fromUtf8(symbolName.data(), static_cast<qsizetype>(symbolName.size()))),
      font_(font), style_(std::move(style)), scale_(scale) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbolName(std::string_view symbolName) {
    symbolName_ = QString::fromUtf8(symbolName.data(), static_cast<qsizetype>(symbolName.size()));
    // A repaint is enough: the size depends on the font role and scale, not on the name.
    update();
}

void SymbolView::setStyleSource(DesignLabel::StyleSource style) {
    style_ = std::move(style);
    update();
}

void SymbolView::setGlyphAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

int SymbolView::glyphSize() const { return SymbolIcons::symbolSize(DesignStyle::font(font_), scale_); }

QColor SymbolView::glyphColor() const {
    const ForegroundStyle style = style_ ? style_(DesignStyle::environmentOf(this))
                                         : ForegroundStyle::hierarchical(HierarchyLevel::primary);
    return DesignStyle::foreground(style, this);
}

QSize SymbolView::sizeHint() const {
    const int side = glyphSize();
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent*) {
    const int side = glyphSize();
    QRect glyph(0, 0, side, side);
    // Matters when a layout gives more room than the glyph needs: a glyph of 16 in a 24 by 20
    // widget, centred, lands at 4, 2. Passing the layout direction mirrors left and right
    // alignment in right-to-left layouts.
    glyph = QStyle::alignedRect(layoutDirection(), alignment_, glyph.size(), rect());
    QPainter painter(this);
    painter.drawPixmap(glyph, SymbolIcons::pixmap(symbolName_.toStdString(), glyph.size(), glyphColor(),
                                                  devicePixelRatioF()));
}

bool SymbolView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (DesignStyle::isRestyleEvent(event)) {
        // A font change can alter the glyph's side, so the layout must ask again before the
        // repaint.
        updateGeometry();
        update();
    }
    return handled;
}

DesignLabel::StyleSource secondaryTextStyle() {
    return [](const DesignEnvironment& environment) { return VLSecondaryText::resolve(environment); };
}

} // namespace velmora
