/*
 * Draws a text badge, either as a widget of its own or through static functions on a painter the
 * caller supplies. Both ways measure with sizeFor, so the size a layout reserves matches the box
 * painted.
 */
#include "app/collaboration/views/MemberBadge.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

MemberBadge::MemberBadge(const QString& text, DynamicColor color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MemberBadge::setBadge(const QString& text, DynamicColor color) {
    text_ = text;
    color_ = color;
    setAccessibleName(text_);
    // The size policy is fixed, so the layout must ask for the new size hint or the new text would
    // keep the old width.
    updateGeometry();
    update();
}

QColor MemberBadge::textColor() const { return DesignStyle::resolve(color_, this); }

QFont MemberBadge::badgeFont() { return DesignStyle::font(FontSpec::style(TextStyle::caption, FontWeight::medium)); }

QSize MemberBadge::sizeFor(const QString& text) {
    const QFontMetrics metrics(badgeFont());
    // If a point is one pixel, text 40 wide and 12 high gives a badge of 56 by 20.
    return {metrics.horizontalAdvance(text) + 2 * DesignStyle::points(8),
            metrics.height() + 2 * DesignStyle::points(4)};
}

QSize MemberBadge::paint(QPainter& painter, QPoint origin, const QString& text, const QColor& color) {
    const QSize size = sizeFor(text);
    const QRectF box(origin, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    // Scales the colour's own alpha: 0.5 becomes 0.1.
    fill.setAlphaF(color.alphaF() * 0.2);
    QPainterPath path;
    const qreal radius = DesignStyle::points(6);
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, fill);
    painter.setFont(badgeFont());
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
    return size;
}

QSize MemberBadge::sizeHint() const { return sizeFor(text_); }

void MemberBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSize size = sizeFor(text_);
    // Left-aligned and centred vertically: a 20-high badge in a 30-high widget starts at y = 5.
    paint(painter, QPoint(0, (height() - size.height()) / 2), text_, textColor());
}

bool MemberBadge::event(QEvent* event) {
    // Font and colour are looked up afresh when used, so a restyle needs only a new layout and
    // repaint.
    if (DesignStyle::isRestyleEvent(event)) {
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

} // namespace velmora
