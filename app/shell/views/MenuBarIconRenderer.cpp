/*
 * Paints each picture as vector shapes on a transparent square image and erases the holes out of
 * them. A drawing function makes the blank image, wraps it in the flipped 22-unit painter, then
 * fills and cuts in a fixed order, since a cut removes only what is already there. Badged pictures
 * take three steps: the reduced glyph, the well that clears its corner, and the sign inside the
 * well. The icon functions pick the ink once and repeat the drawing for each listed size, so no
 * size is scaled from another.
 */
#include "app/shell/views/MenuBarIconRenderer.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmora {

namespace {

// A painter in the design space: 22 points square, origin at the lower left,
// y growing upwards, scaled to the image's pixels.
class DesignPainter {
public:
    DesignPainter(QImage& image, const QColor& ink) : painter_(&image), ink_(ink) {
        const double scale = image.width() / 22.0;
        painter_.setRenderHint(QPainter::Antialiasing);
        // Moving the origin to the bottom edge and negating y maps design points to pixels: at 44
        // pixels the scale is 2, so (11, 19.2) lands at (22, 44 - 38.4) = (22, 5.6).
        painter_.translate(0, image.height());
        painter_.scale(scale, -scale);
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(ink_);
    }

    void fill(const QPainterPath& path) { painter_.fillPath(path, ink_); }
    void stroke(const QPainterPath& path, double width) {
        painter_.strokePath(path, QPen(ink_, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    // DestinationOut lowers the image's alpha by the alpha of what is painted, so black matters
    // here only for being opaque. Without the save and restore pair the mode would stay on and
    // later fills would erase too.
    void cut(const QPainterPath& path) {
        painter_.save();
        painter_.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter_.fillPath(path, Qt::black);
        painter_.restore();
    }
    void cutStroke(const QPainterPath& path, double width) {
        painter_.save();
        painter_.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter_.strokePath(path, QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter_.restore();
    }

private:
    QPainter painter_;
    QColor ink_;
};

QPainterPath roundedRect(double x, double y, double w, double h, double r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

QPainterPath oval(double x, double y, double w, double h) {
    QPainterPath path;
    path.addEllipse(QRectF(x, y, w, h));
    return path;
}

QPainterPath circle(QPointF centre, double diameter) {
    return oval(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
}

// The list must hold at least one point, because the first is read unchecked. The path is left
// open; a caller that needs the last side closes it.
QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    auto it = points.begin();
    path.moveTo(*it);
    for (++it; it != points.end(); ++it) path.lineTo(*it);
    return path;
}

QImage blank(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The clipboard glyph on the 22-unit grid, fitted square and centred in `rect`.
void drawGlyph(DesignPainter& painter, const QRectF& rect, bool punchDial) {
    // For the badged rect s is 19.6 / 22, about 0.89, and the origin comes out at (0, 2.4). Only
    // coordinates and sizes go through s; the check's stroke width of 1.9 does not shrink with
    // them.
    const double s = std::min(rect.width(), rect.height()) / 22.0;
    const QPointF origin(rect.center().x() - 11 * s, rect.center().y() - 11 * s);
    const auto at = [&](double x, double y) { return origin + QPointF(x * s, y * s); };
    const auto box = [&](double x, double y, double w, double h, double r) {
        const QPointF corner = at(x, y);
        return roundedRect(corner.x(), corner.y(), w * s, h * s, r * s);
    };
    const auto ring = [&](double x, double y, double w, double h) {
        const QPointF corner = at(x, y);
        return oval(corner.x(), corner.y(), w * s, h * s);
    };

    // Each cut has to follow the shape it opens and precede the shape that refills it. The gap
    // spans x 6 to 16 from y 15 up, the clip x 7 to 15 from y 16 up, so one clear unit shows
    // beside and below the clip.
    painter.fill(box(4.5, 2.5, 13, 16, 2));        // the board
    painter.cut(box(6, 15, 10, 4, 1));             // the gap under the clip
    if (punchDial) {
        painter.cut(ring(7, 5.5, 8, 8));
    } else {
        painter.cutStroke(polyline({at(8.75, 9.65), at(10.46, 7.76), at(13.46, 11.45)}), 1.9);
    }
    painter.fill(box(7, 16, 8, 3, 0.5));           // the clip
    painter.fill(ring(9, 17, 4, 4));               // the clip's ring
    // The cut dial is 8 units across and this disc 4, which leaves a clear band 2 units wide
    // between disc and board.
    if (punchDial) painter.fill(ring(9, 7.5, 4, 4)); // the dial shows as a ring
    painter.cut(ring(10.5, 19, 1, 1));             // the hole in the ring
}

// The glyph made room for the badge: shifted up and narrowed by 2.4 points.
QRectF badgedGlyphRect() { return QRectF(0, 2.4, 22 - 2.4, 22 - 2.4); }

// Clears radius 6 around (16.5, 5.5) and strokes a ring from radius 4.4 to 5.6, so 0.4 units stay
// clear between ring and glyph. The glyph must be drawn before this, or it would cover the well.
// The sign goes at the returned centre.
QPointF punchBadgeWell(DesignPainter& painter) {
    const QPointF c(22 - 5.5, 5.5);
    painter.cut(circle(c, 12));
    painter.stroke(circle(c, 10), 1.2);
    return c;
}

QPainterPath bar(double x, double y, double w, double h) {
    QPainterPath path;
    path.addRect(QRectF(x, y, w, h));
    return path;
}

void drawBadgeSign(DesignPainter& painter, StatusBadge badge, QPointF c) {
    const double x = c.x(), y = c.y();
    switch (badge) {
    case StatusBadge::none: break;
    case StatusBadge::paused:
        painter.fill(bar(x - 2.3, y - 2.3, 1.6, 4.6));
        painter.fill(bar(x + 0.7, y - 2.3, 1.6, 4.6));
        break;
    case StatusBadge::stalled:
        // With y upwards the second bar, from y - 2.9 to y - 1.3, is the dot below this stroke,
        // which starts at y - 0.4.
        painter.fill(bar(x - 0.8, y - 0.4, 1.6, 3.4));
        painter.fill(bar(x - 0.8, y - 2.9, 1.6, 1.6));
        break;
    case StatusBadge::degraded:
        painter.stroke(polyline({{x - 3.2, y - 3.2}, {x + 3.2, y + 3.2}}), 1.6);
        break;
    // Radius 5 reaches past the ring's inner edge at 4.4, so ring and fill merge into one solid
    // disc.
    case StatusBadge::keyUnavailable: painter.fill(circle(c, 10)); break;
    case StatusBadge::copyNotSaved:
        painter.stroke(polyline({{x - 2.3, y - 2.3}, {x + 2.3, y + 2.3}}), 1.5);
        painter.stroke(polyline({{x - 2.3, y + 2.3}, {x + 2.3, y - 2.3}}), 1.5);
        break;
    case StatusBadge::syncUnhealthy:
        painter.fill(bar(x - 2.4, y + 0.35, 3.4, 1.2));
        painter.fill(bar(x - 1.0, y - 1.55, 3.4, 1.2));
        break;
    case StatusBadge::updateAvailable: {
        QPainterPath triangle = polyline({{x, y + 3}, {x + 3, y + 0.4}, {x - 3, y + 0.4}});
        triangle.closeSubpath();
        painter.fill(triangle);
        painter.fill(bar(x - 0.9, y - 3, 1.8, 3.6));
        break;
    }
    }
}

// Calls `draw` only before returning, so the lambdas given to it may capture their caller's locals
// by reference.
template <typename Draw>
QIcon iconOf(Draw draw) {
    QIcon icon;
    for (const int pixels : MenuBarIconRenderer::iconSizes) icon.addPixmap(QPixmap::fromImage(draw(pixels)));
    return icon;
}

} // namespace

QColor MenuBarIconRenderer::ink(Panel panel) {
    return panel == Panel::dark ? QColor(242, 242, 245) : QColor(28, 28, 32);
}

QImage MenuBarIconRenderer::statusItemImage(StatusBadge badge, int pixels, const QColor& ink) {
    QImage image = blank(pixels);
    DesignPainter painter(image, ink);
    if (badge == StatusBadge::none) {
        drawGlyph(painter, QRectF(0, 0, 22, 22), true);
    } else {
        drawGlyph(painter, badgedGlyphRect(), true);
        // The well is an argument, so it is cut and ringed before the sign is drawn into it.
        drawBadgeSign(painter, badge, punchBadgeWell(painter));
    }
    image.setText("Description", QString::fromUtf8(accessibilityDescription(badge).data(),
                                                   static_cast<int>(accessibilityDescription(badge).size())));
    return image;
}

QImage MenuBarIconRenderer::copySavedImage(int pixels, const QColor& ink) {
    QImage image = blank(pixels);
    DesignPainter painter(image, ink);
    drawGlyph(painter, badgedGlyphRect(), false);
    const QPointF c = punchBadgeWell(painter);
    painter.stroke(polyline({{c.x() - 2.4, c.y() + 0.1}, {c.x() - 0.7, c.y() - 1.7}, {c.x() + 2.5, c.y() + 2.0}}), 1.5);
    const auto text = accessibilityDescription(StatusFlash::copySaved);
    image.setText("Description", QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    return image;
}

QImage MenuBarIconRenderer::flashImage(StatusFlash flash, int pixels, const QColor& ink) {
    if (flash == StatusFlash::copySaved) return copySavedImage(pixels, ink);
    QImage image = blank(pixels);
    DesignPainter painter(image, ink);
    if (flash == StatusFlash::pasteSucceeded) {
        painter.fill(circle({11, 11}, 18));
        painter.cutStroke(polyline({{6.8, 11.2}, {9.8, 8.0}, {15.4, 14.4}}), 2.4);
    } else {
        QPainterPath triangle = polyline({{11, 19.2}, {20, 3.4}, {2, 3.4}});
        // The stroke below needs this side: without it the left slope would miss the 0.8 units
        // that the outline adds to the other two.
        triangle.closeSubpath();
        painter.fill(triangle);
        painter.stroke(triangle, 1.6); // rounds the corners
        painter.cut(roundedRect(10, 8.6, 2, 7, 1));
        painter.cut(circle({11, 6.2}, 2.1));
    }
    const auto text = accessibilityDescription(flash);
    image.setText("Description", QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    return image;
}

QIcon MenuBarIconRenderer::statusItemIcon(StatusBadge badge, Panel panel) {
    const QColor color = ink(panel);
    return iconOf([&](int pixels) { return statusItemImage(badge, pixels, color); });
}

QIcon MenuBarIconRenderer::flashIcon(StatusFlash flash, Panel panel) {
    const QColor color = ink(panel);
    return iconOf([&](int pixels) { return flashImage(flash, pixels, color); });
}

} // namespace velmora
