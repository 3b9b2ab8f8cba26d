#pragma once

#include <QApplication>

#include <cstdlib>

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

} // namespace velmora::testing
