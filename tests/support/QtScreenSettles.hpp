#pragma once

#include "tests/support/QtEventPump.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include <chrono>
#include <functional>

namespace velmora::testing {

// Runs the application's events until what the screen shows in `area` (screen coordinates, within
// windows: what the root shows where no window is may change at any time) stays
// the same over three looks 50 ms apart: the windows there are framed and drawn, and a picture of
// the screen shows what they show. False when it never comes to rest within `limit`. `between`
// runs before each look (a model's executors, say).
inline bool pumpQtEventsUntilTheScreenSettles(const QRect& area,
                                               std::chrono::milliseconds limit = std::chrono::milliseconds(5000),
                                               const std::function<void()>& between = {}) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return false;
    QImage last;
    int same = 0;
    QElapsedTimer sinceLook;
    return pumpQtEventsUntil(
        [&] {
            if (sinceLook.isValid() && sinceLook.elapsed() < 50) return false;
            sinceLook.start();
            if (between) between();
            QImage now = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            same = !now.isNull() && now == last ? same + 1 : 0;
            last = std::move(now);
            return same >= 2;
        },
        limit);
}

} // namespace velmora::testing
