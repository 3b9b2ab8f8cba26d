/*
 * Fills a widget with a rounded rectangle; the colour and the scaled radius are both worked out at
 * paint time.
 */
#include "app/collaboration/views/CollaborationCardFrame.hpp"

#include "app/design/views/DesignStyle.hpp"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

CollaborationCardFrame::CollaborationCardFrame(DynamicColor fill, double cornerRadius, QWidget* parent)
    : QWidget(parent), fill_(fill), cornerRadius_(cornerRadius) {}

// Resolved on every call rather than stored, so a repaint after a scheme change shows the new
// shade.
QColor CollaborationCardFrame::fillColor() const { return DesignStyle::resolve(fill_, this); }

void CollaborationCardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = DesignStyle::points(cornerRadius_);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, fillColor());
}

} // namespace velmora
