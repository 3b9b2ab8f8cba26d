#pragma once

#include "tests/support/QtEventPump.hpp"
#include "tests/support/QtScreenSettles.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace velmora::testing {

// Puts `window` in front and waits until it is on the screen and drawn: shown, raised and
// activated, exposed, and what the screen shows of it no longer changing. A window with a moving
// part (a spinner) never stops changing: it is taken as it is once `settleLimit` has passed.
// `between` runs before each look (a model's executors, so that work the window waits for gets done).
inline ::testing::AssertionResult bringToScreen(QWidget& window, const std::function<void()>& between = {},
                                                std::chrono::milliseconds limit = std::chrono::milliseconds(5000),
                                                std::chrono::milliseconds settleLimit = std::chrono::milliseconds(2000)) {
    window.show();
    window.raise();
    window.activateWindow();
    const bool exposed = pumpQtEventsUntil(
        [&] {
            if (between) between();
            return window.windowHandle() != nullptr && window.windowHandle()->isExposed();
        },
        limit);
    if (!exposed) return ::testing::AssertionFailure() << "the window never came on screen";
    if (between) between();
    // Without a real screen (the offscreen platform) there is nothing more to wait for.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return ::testing::AssertionSuccess();
    pumpQtEventsUntilTheScreenSettles(window.frameGeometry(), settleLimit, between);
    return ::testing::AssertionSuccess();
}

// The same, then a picture of the whole real screen (what a person sees, the window manager's
// frame included) as `file`.
inline ::testing::AssertionResult keepScreenPicture(QWidget& window, const std::string& file,
                                                    const std::function<void()>& between = {}) {
    if (auto shown = bringToScreen(window, between); !shown) return shown << " (" << file << ")";
    const std::string command = "import -window root '" + file + "'";
    if (std::system(command.c_str()) != 0) return ::testing::AssertionFailure() << "failed: " << command;
    return ::testing::AssertionSuccess();
}

} // namespace velmora::testing
