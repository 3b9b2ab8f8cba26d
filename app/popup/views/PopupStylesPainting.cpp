/*
 * Paints the popup's surface, focus outline, row layers and number badges from the values in
 * PopupStyles. Fills cover the whole rectangle, while outlines follow a path moved inwards by half
 * the pen width, because a pen is centred on its path and would otherwise spill over the edge.
 * Measuring and painting a badge go through the same font helper, so the width reserved matches
 * the digits drawn.
 */
#include "app/popup/views/PopupStylesPainting.hpp"

#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmora {

namespace {
QFont popupStylesBadgeFont() {
    return DesignStyle::font(FontSpec{std::nullopt, PopupStyles::badgeFontSize, FontWeight::medium, false});
}
} // namespace

void PopupStylesPainting::paintContainer(QPainter& painter, const QRectF& rect, double cornerRadius,
                                         ColorScheme scheme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(shape, DesignStyle::toQColor(PopupStyles::containerOpaqueColor(scheme)));
    painter.setPen(QPen(DesignStyle::toQColor(PopupStyles::containerBorderColor(scheme)), 1));
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks with the inset so that the line stays parallel to the filled corner: a
    // corner of 12 is stroked at 11.5, half a unit inside.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.restore();
}

void PopupStylesPainting::paintFocusRing(QPainter& painter, const QRectF& rect, ColorScheme scheme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // With a line width of 2 the inset is 1, so the stroke reaches from the rectangle's edge to 2
    // units inside it.
    const qreal inset = PopupStyles::focusRingLineWidth / 2;
    painter.setPen(QPen(DesignStyle::toQColor(PopupStyles::resolvedAccent(scheme)), PopupStyles::focusRingLineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), PopupStyles::focusRingCornerRadius,
                            PopupStyles::focusRingCornerRadius);
    painter.restore();
}

void PopupStylesPainting::paintRowBackground(QPainter& painter, const QRectF& rect,
                                             const PopupStyles::RowBackground& background) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = PopupStyles::rowCornerRadius;
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, DesignStyle::toQColor(background.fill));
    // The layers go from the bottom up: fill, pinned tint, leading bar, border. The tint shares
    // the fill's path, so both have the same corners.
    if (background.pinnedTint) painter.fillPath(shape, DesignStyle::toQColor(*background.pinnedTint));
    if (background.leadingBar) {
        // The bar is 2 wide and leaves 3 free at the top and bottom: a row 40 high gets a bar of
        // 34. The lower bound of 0 keeps a row under 6 high from giving a negative height.
        const QRectF bar(rect.left(), rect.top() + 3, 2, std::max<qreal>(0, rect.height() - 6));
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignStyle::toQColor(*background.leadingBar));
        painter.drawRoundedRect(bar, 1, 1);
    }
    const qreal half = background.borderWidth / 2;
    painter.setPen(QPen(DesignStyle::toQColor(background.border), background.borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
    painter.restore();
}

QSizeF PopupStylesPainting::numberBadgeSize(int number) {
    const QFontMetricsF metrics(popupStylesBadgeFont());
    // The padding counts on both sides. With a badge size of 18 and a padding of 4, for example,
    // digits 7 wide need 15 and get 18, while digits 16 wide get 24.
    const qreal width = metrics.horizontalAdvance(QString::number(number)) + 2 * PopupStyles::badgePadding;
    return {std::max<qreal>(width, PopupStyles::badgeSize), PopupStyles::badgeSize};
}

void PopupStylesPainting::paintNumberBadge(QPainter& painter, const QRectF& rect, int number,
                                           const PopupStyles::NumberBadge& badge, const QWidget& widget) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto environment = DesignStyle::environmentOf(&widget);
    // Half the height as the radius makes a square badge a circle and a wider one a capsule.
    const qreal radius = rect.height() / 2;
    using Badge = PopupStyles::NumberBadge;
    switch (badge.fill) {
    case Badge::Fill::accent:
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignStyle::toQColor(PopupStyles::resolvedAccent(environment.colorScheme)));
        painter.drawRoundedRect(rect, radius, radius);
        break;
    case Badge::Fill::restingOutline:
        painter.setPen(
            QPen(DesignStyle::toQColor(PopupStyles::restingStroke(environment.colorScheme, environment.contrast)), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        break;
    case Badge::Fill::quaternaryFill:
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignStyle::foreground(ForegroundStyle::hierarchical(HierarchyLevel::quaternary), &widget));
        painter.drawRoundedRect(rect, radius, radius);
        break;
    }
    QColor digits;
    // The digit colour is chosen apart from the fill, so a caller has to pass a pair that reads
    // well together.
    switch (badge.digits) {
    case Badge::Digits::black: digits = Qt::black; break;
    case Badge::Digits::white: digits = Qt::white; break;
    case Badge::Digits::secondaryText:
        digits = DesignStyle::foreground(VLSecondaryText::resolve(environment), &widget);
        break;
    case Badge::Digits::glassSecondaryText:
        digits = DesignStyle::foreground(VLGlassSecondaryText{true}.resolve(environment), &widget);
        break;
    }
    painter.setPen(digits);
    painter.setFont(popupStylesBadgeFont());
    painter.drawText(rect, Qt::AlignCenter, QString::number(number));
    painter.restore();
}

} // namespace velmora
