/*
 * Converts points and rectangles between Qt's y-down space and the y-up global space by mirroring
 * y about the primary screen's bottom edge and shifting x by its left edge. The screen functions
 * send whole and available geometries through the same conversion. A value converted there and
 * back needs the same primary rectangle both times.
 */
#include "app/desktop/views/ScreenCoordinates.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace velmora::ScreenCoordinates {

namespace {

// Qt's y of the primary screen's bottom edge: the y-up origin.
double originY(const QRect& primary) { return double(primary.y()) + double(primary.height()); }

} // namespace

WindowPositioner::Point toGlobal(QPointF point, const QRect& primary) {
    return {point.x() - primary.x(), originY(primary) - point.y()};
}

QPointF toQt(WindowPositioner::Point point, const QRect& primary) {
    return {point.x + primary.x(), originY(primary) - point.y};
}

// A y-up rectangle starts at its bottom edge, so the height is subtracted too: with a primary of
// 1920x1080 at 0,0, a rectangle at y 50 and 200 high gets y 1080 - 50 - 200 = 830.
WindowPositioner::Rect toGlobal(const QRect& rect, const QRect& primary) {
    return {double(rect.x()) - primary.x(), originY(primary) - rect.y() - rect.height(), double(rect.width()),
            double(rect.height())};
}

// The way back starts from the top edge: y 830 and height 200 give maxY 1030, hence Qt's y 50.
// Position and size are rounded separately, and a negative size loses its sign.
QRect toQt(const WindowPositioner::Rect& rect, const QRect& primary) {
    const double left = rect.minX() + primary.x();
    const double top = originY(primary) - rect.maxY();
    return QRect(int(std::lround(left)), int(std::lround(top)), int(std::lround(std::abs(rect.width))),
                 int(std::lround(std::abs(rect.height))));
}

WindowPositioner::ScreenGeometry screen(const QRect& geometry, const QRect& available, const QRect& primary) {
    return {toGlobal(geometry, primary), toGlobal(available, primary)};
}

QRect primaryGeometry() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect();
}

// Two passes put the primary first and keep the list's order for the others; a list without the
// primary yields just the others.
std::vector<WindowPositioner::ScreenGeometry> screens(const QList<QScreen*>& list, const QRect& primary) {
    std::vector<WindowPositioner::ScreenGeometry> result;
    const QScreen* primaryScreen = QGuiApplication::primaryScreen();
    for (const QScreen* each : list) {
        if (each == primaryScreen) result.push_back(screen(each->geometry(), each->availableGeometry(), primary));
    }
    for (const QScreen* each : list) {
        if (each != primaryScreen) result.push_back(screen(each->geometry(), each->availableGeometry(), primary));
    }
    return result;
}

std::vector<WindowPositioner::ScreenGeometry> screens() {
    return screens(QGuiApplication::screens(), primaryGeometry());
}

} // namespace velmora::ScreenCoordinates
