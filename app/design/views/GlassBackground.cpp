/*
 * Paints a shaped background in one of three looks, chosen at each paint from the layer and the
 * widget's design environment. Look, tint and colour are worked out anew every time, so a restyle
 * event needs nothing more than a repaint.
 */
#include "app/design/views/GlassBackground.hpp"

#include "app/design/views/DesignStyle.hpp"

#include <QPainter>

namespace velmora {

// An empty `shape` is replaced by the rectangle, so paintEvent can call shape_ unchecked; calling
// an empty std::function throws. An empty `standard` is kept and tested when painting.
GlassBackground::GlassBackground(Shape shape, DynamicColor opaque, VLSurfaceLayer layer, Standard standard,
                                 QWidget* parent)
    : QWidget(parent), shape_(shape ? std::move(shape) : rectangle()), opaque_(opaque), layer_(layer),
      standard_(std::move(standard)) {
    setAttribute(Qt::WA_StyledBackground, false);
}

GlassBackground::Shape GlassBackground::rectangle() {
    return [](const QRectF& bounds) {
        QPainterPath path;
        path.addRect(bounds);
        return path;
    };
}

GlassBackground::Shape GlassBackground::roundedRectangle(qreal radius) {
    return [radius](const QRectF& bounds) {
        QPainterPath path;
        path.addRoundedRect(bounds, radius, radius);
        return path;
    };
}

GlassBackgroundStyle::Look GlassBackground::look() const {
    return GlassBackgroundStyle::look(layer_, DesignStyle::environmentOf(this));
}

double GlassBackground::overlayOpacity() const {
    return GlassBackgroundStyle::overlayOpacity(layer_, DesignStyle::environmentOf(this));
}

QColor GlassBackground::opaqueColor() const { return DesignStyle::resolve(opaque_, this); }

void GlassBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = shape_(QRectF(rect()));
    const QColor opaque = opaqueColor();
    switch (look()) {
    case GlassBackgroundStyle::Look::opaqueFill: painter.fillPath(shape, opaque); break;
    case GlassBackgroundStyle::Look::glass: {
        QColor standIn = opaque;
        // Scales the colour's own alpha instead of overwriting it: an alpha of 0.5 becomes 0.5 ×
        // 0.9 = 0.45.
        standIn.setAlphaF(standIn.alphaF() * glassStandInOpacity);
        painter.fillPath(shape, standIn);
        break;
    }
    case GlassBackgroundStyle::Look::standardWithTint: {
        if (standard_) {
            // The callback may change the painter as it likes; save and restore keep its changes
            // and the clip away from the tint drawn next.
            painter.save();
            painter.setClipPath(shape);
            standard_(painter, shape);
            painter.restore();
        } else {
            painter.fillPath(shape, palette().color(QPalette::Window));
        }
        const double tint = overlayOpacity();
        if (tint > 0) {
            QColor overlay = opaque;
            overlay.setAlphaF(overlay.alphaF() * tint);
            painter.fillPath(shape, overlay);
        }
        break;
    }
    }
}

bool GlassBackground::event(QEvent* event) {
    // The base class handles the event first, and its result is returned unchanged: the repaint is
    // an addition, not a replacement.
    const bool handled = QWidget::event(event);
    if (DesignStyle::isRestyleEvent(event)) update();
    return handled;
}

} // namespace velmora
