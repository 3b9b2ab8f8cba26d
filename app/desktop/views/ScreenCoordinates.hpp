#pragma once

#include "app/desktop/WindowPositioner.hpp"

#include <QList>
#include <QPointF>
#include <QRect>

#include <vector>

class QScreen;

namespace velmora {

// The one place where the shell's global coordinates (y growing upward,
// origin at the bottom-left corner of the primary screen) meet Qt's (y growing
// downward, origin at the top-left corner of the virtual desktop, logical
// pixels). `primary` is the primary screen's geometry in Qt's space.
namespace ScreenCoordinates {

WindowPositioner::Point toGlobal(QPointF point, const QRect& primary);
QPointF toQt(WindowPositioner::Point point, const QRect& primary);
WindowPositioner::Rect toGlobal(const QRect& rect, const QRect& primary);
// Rounded to whole logical pixels.
QRect toQt(const WindowPositioner::Rect& rect, const QRect& primary);
// A screen given by its whole geometry and the part left free by panels.
WindowPositioner::ScreenGeometry screen(const QRect& geometry, const QRect& available, const QRect& primary);

// The same over the running application's screens: the primary one's
// geometry (an empty rectangle without screens) and every screen, the primary first.
QRect primaryGeometry();
std::vector<WindowPositioner::ScreenGeometry> screens();
std::vector<WindowPositioner::ScreenGeometry> screens(const QList<QScreen*>& screens, const QRect& primary);

} // namespace ScreenCoordinates

} // namespace velmora
