/*
 * Paints the brand buttons from style values and tracks the pointer for them. The base class feeds
 * enter, leave and hide events into one hover state, whose answer says whether the cursor changes,
 * and then repaints. The paint methods read `interaction()` and the design environment afresh each
 * time, so no colour is stored that could go stale. A new subclass needs its own `sizeHint`, since
 * the minimum size follows it.
 */
#include "app/design/views/BrandButtons.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velmora {

namespace {

// The cursor "stack" of one widget: a push sets the pointing hand, the matching pop takes it off.
void applyCursor(QWidget& widget, HoverCursorState::CursorChange change) {
    // `none` has to leave the cursor alone: it reports that nothing changed, so a pointing hand
    // already set must stay.
    switch (change) {
    case HoverCursorState::CursorChange::push: widget.setCursor(Qt::PointingHandCursor); break;
    case HoverCursorState::CursorChange::pop: widget.unsetCursor(); break;
    case HoverCursorState::CursorChange::none: break;
    }
}

} // namespace

void drawKeyboardFocusRing(QPainter& painter, const QWidget& widget, const QRectF& shape, qreal radius) {
    // The policy is checked as well, because a widget with `Qt::NoFocus` can still be given the
    // focus from code.
    if (!widget.hasFocus() || widget.focusPolicy() == Qt::NoFocus) return;
    const DesignEnvironment environment = DesignStyle::environmentOf(&widget);
    QColor ring = DesignStyle::toQColor(SettingsTheme::accent(environment.colorScheme, environment.contrast));
    ring.setAlphaF(0.6);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on the path, so moving the path in by 1 puts the stroke
    // between 0 and 2 inside `shape`, where the widget's edge doesn't cut it.
    painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

// --- BrandButton ------------------------------------------------------------------------------------

BrandButton::BrandButton(const QString& text, QWidget* parent, FontSpec font)
    : QPushButton(text, parent), fontSpec_(font) {
    setFont(DesignStyle::font(fontSpec_));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void BrandButton::setFontRole(FontSpec font) {
    fontSpec_ = font;
    // The role is stored as well as the font made from it, because `event` must build the font
    // again when the desktop font changes.
    setFont(DesignStyle::font(fontSpec_));
}

ButtonInteraction BrandButton::interaction() const {
    return ButtonInteraction{isEnabled(), isDown(), hover_.isHovering()};
}

void BrandButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    // The enabled state goes along with the pointer's, so the hover state can withhold the hand
    // cursor from a disabled button.
    apply(hover_.pointerMoved(true, isEnabled()));
}

void BrandButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    apply(hover_.pointerMoved(false, isEnabled()));
}

void BrandButton::hideEvent(QHideEvent* event) {
    QPushButton::hideEvent(event);
    // A button can be hidden while the pointer is over it; dropping the hover here means it
    // doesn't depend on a leave event to look right when shown again.
    apply(hover_.disappeared());
}

bool BrandButton::event(QEvent* event) {
    const bool handled = QPushButton::event(event);
    // Only the application's font change rebuilds the font, since the role is scaled from that
    // font. `FontChange` is what `setFont` itself causes, so answering it the same way would feed
    // back.
    if (event->type() == QEvent::ApplicationFontChange) setFont(DesignStyle::font(fontSpec_));
    // The size hints are measured from the font, so the layout has to ask for them again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) updateGeometry();
    if (DesignStyle::isRestyleEvent(event)) update();
    return handled;
}

void BrandButton::apply(HoverCursorState::CursorChange change) {
    applyCursor(*this, change);
    // Repaints even when the cursor stays as it is, because the hover look is drawn from the same
    // state.
    update();
}

// --- BrandLinkButton --------------------------------------------------------------------------------

BrandLinkButton::BrandLinkButton(const QString& text, QWidget* parent, BrandLinkButtonStyle style)
    : BrandButton(text, parent, VLFont::body), style_(std::move(style)) {
    setFlat(true);
}

void BrandLinkButton::setLinkStyle(BrandLinkButtonStyle style) {
    style_ = std::move(style);
    update();
}

void BrandLinkButton::setFontSpec(FontSpec font) { setFontRole(font); }

QColor BrandLinkButton::foregroundColor() const {
    const DesignEnvironment environment = DesignStyle::environmentOf(this);
    return DesignStyle::toQColor(style_.foreground(environment.colorScheme, environment.contrast, interaction()));
}

QSize BrandLinkButton::sizeHint() const {
    // A text 40 wide and 16 high gives 46 by 20: 3 free at each side and 2 above and below, enough
    // for a ring 2 thick.
    const QFontMetrics metrics(font());
    // Room for the focus ring around the text.
    return {metrics.horizontalAdvance(text()) + 6, metrics.height() + 4};
}

void BrandLinkButton::paintEvent(QPaintEvent*) {
    const ButtonInteraction state = interaction();
    QPainter painter(this);
    // Drawn before the opacity is set, so a pressed or disabled look doesn't fade the ring.
    drawKeyboardFocusRing(painter, *this, rect(), 4);
    painter.setOpacity(BrandLinkButtonStyle::opacity(state));
    // The underline goes on a copy. Calling `setFont` on the widget here would send a font change,
    // and with it a new layout and repaint, from inside painting.
    QFont textFont = font();
    textFont.setUnderline(BrandLinkButtonStyle::underlined(state));
    painter.setFont(textFont);
    painter.setPen(foregroundColor());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// --- BrandProminentButton -----------------------------------------------------------------------------

BrandProminentButton::BrandProminentButton(const QString& text, QWidget* parent)
    : BrandButton(text, parent, BrandProminentButtonStyle::font) {}

QColor BrandProminentButton::fillColor() const {
    const DesignEnvironment environment = DesignStyle::environmentOf(this);
    return DesignStyle::toQColor(
        BrandProminentButtonStyle::fill(environment.colorScheme, environment.contrast, interaction()));
}

QColor BrandProminentButton::labelColor() const {
    return DesignStyle::toQColor(BrandProminentButtonStyle::label(DesignStyle::colorSchemeOf(this), interaction()));
}

QSize BrandProminentButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The padding is rounded once and then doubled, which keeps both sides equal.
    const int horizontal = static_cast<int>(std::lround(BrandProminentButtonStyle::horizontalPadding));
    const int vertical = static_cast<int>(std::lround(BrandProminentButtonStyle::verticalPadding));
    return {metrics.horizontalAdvance(text()) + 2 * horizontal, metrics.height() + 2 * vertical};
}

void BrandProminentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    const qreal radius = BrandProminentButtonStyle::cornerRadius;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(shape, radius, radius);
    // The shape is grown by 0.5 and the ring's path moves in by 1, so the path runs 0.5 inside the
    // edge. The stroke then reaches from 0.5 outside, which the widget clips, to 1.5 inside,
    // covering the antialiased rim of the fill.
    drawKeyboardFocusRing(painter, *this, shape.adjusted(-0.5, -0.5, 0.5, 0.5), radius);
    painter.setPen(labelColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace velmora
