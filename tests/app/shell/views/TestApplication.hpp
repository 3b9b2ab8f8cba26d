#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace velmora::testing {

// The one QApplication of a view test program, on the offscreen platform unless the
// environment names another. Kept to the end of the process: destroying it during static
// destruction would outlive the style and fonts it refers to.
inline void ensureTestApplication() {
    if (QApplication::instance() != nullptr) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "velmora-tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The same on the session's X display, for tests of what the desktop itself does
// (activation, pointer, keystrokes); nothing without a display.
inline void ensureDesktopTestApplication() {
    if (!std::getenv("DISPLAY") || QApplication::instance() != nullptr) return;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "velmora-tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Runs the application's events for a moment (for what must not happen).
inline void pumpQtEventsFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace velmora::testing
