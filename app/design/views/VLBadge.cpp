#include "app/design/views/VLBadge.hpp"

#include "app/design/views/DesignStyle.hpp"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace velmora {

VLBadge::VLBadge(const QString& text, DynamicColor color, VLBadgeStyle::Variant variant, QWidget* parent)
    : QWidget(parent), text_(text), color_(color), variant_(variant) {
    setFont(DesignStyle::font(VLBadgeStyle::font));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

VLBadgeStyle::Look VLBadge::look() const {
    return VLBadgeStyle::look(variant_, color_.resolve(DesignStyle::colorSchemeOf(this)));
}

QSize VLBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    const int horizontal = static_cast<int>(std::lround(VLBadgeStyle::horizontalPadding));
    const int vertical = static_cast<int>(std::lround(VLBadgeStyle::verticalPadding));
    return {metrics.horizontalAdvance(text_) + 2 * horizontal, metrics.height() + 2 * vertical};
}

void VLBadge::paintEvent(QPaintEvent*) {
    const auto badge = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const qreal radius = bounds.height() / 2.0;
    if (badge.fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignStyle::toQColor(*badge.fill));
        painter.drawRoundedRect(bounds, radius, radius);
    }
    if (badge.outline) {
        // Drawn inside the bounds: the stroke is inset by half its width.
        const qreal inset = VLBadgeStyle::outlineWidth / 2.0;
        QPen pen(DesignStyle::toQColor(*badge.outline), VLBadgeStyle::outlineWidth, Qt::SolidLine, Qt::FlatCap,
                 Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    }
    painter.setPen(DesignStyle::toQColor(badge.text));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

bool VLBadge::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ApplicationFontChange) {
        setFont(DesignStyle::font(VLBadgeStyle::font));
        updateGeometry();
    }
    if (DesignStyle::isRestyleEvent(event)) update();
    return handled;
}

} // namespace velmora
