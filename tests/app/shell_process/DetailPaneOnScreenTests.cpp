// The detail pane as the screen shows it, against the real executable on a display of the
// test's own with a window manager and no compositor: a text and a picture copied, a quit and
// a second launch, the popup, and the pane opened with → on each clip. What the pane's body
// shows is read back from the screen itself (the root window), not from the widgets.

#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"
#include "tests/support/PollUntil.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fstream>
#include <map>
#include <memory>

namespace velmora::testing {
namespace {

// The pane's width as the popup lays it out beside the list.
constexpr int detailPaneWidthOnScreen = 365;

// The share of pure black pixels in an area of the screen as it is shown now.
double blackShareOnScreen(Display* display, const ScreenArea& area) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                              static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (image == nullptr) return 1.0;
    std::size_t black = 0;
    for (int row = 0; row < area.height; ++row) {
        for (int column = 0; column < area.width; ++column) {
            if ((XGetPixel(image, column, row) & 0xFFFFFF) == 0) ++black;
        }
    }
    XDestroyImage(image);
    return static_cast<double>(black) / static_cast<double>(area.width * area.height);
}

class DetailPaneOnScreenTest : public DesktopProcessTest {
protected:
    // The show-history shortcut, until the popup is the active window.
    unsigned long showPopup() {
        pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
        unsigned long popup = 0;
        waitUntil([&] {
            popup = desktop->activeWindow();
            return popup != 0;
        });
        return popup;
    }

    template <typename Condition>
    static bool waitUntil(Condition condition, std::chrono::milliseconds timeout = 10s) {
        return pollUntil(condition, timeout, 20ms);
    }

    // → opens the pane: the window widens by it. The pane's body (under its heading, above
    // its foot) must come to show something, never stay black; the share of black is returned.
    double openPaneAndMeasureItsBody(unsigned long popup) {
        const auto closed = windowArea(desktop->display(), popup);
        if (!closed) return 1.0;
        pressChord(desktop->display(), {XK_Right});
        std::optional<ScreenArea> open;
        const bool widened = waitUntil([&] {
            open = windowArea(desktop->display(), popup);
            return open && open->width >= closed->width + detailPaneWidthOnScreen - 20;
        });
        if (!widened) {
            ADD_FAILURE() << "the pane did not open\n" << app->output();
            return 1.0;
        }
        const ScreenArea body{open->x + open->width - detailPaneWidthOnScreen + 16, open->y + 90,
                              detailPaneWidthOnScreen - 32, open->height / 2 - 90};
        double share = 1.0;
        // The pane fades in; its body must show within moments and stay shown.
        waitUntil([&] {
            share = blackShareOnScreen(desktop->display(), body);
            return share < 0.2;
        });
        return share;
    }

};

TEST_F(DetailPaneOnScreenTest, ThePaneBodyShowsForATextAndForAPictureAfterARestart) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    startOnDesktop();
    if (HasFatalFailure()) return;
    std::ofstream(data.path() / "note.txt") << "Meeting notes from Tuesday\nRoom 4, ten o'clock";
    copyWithXclip("text/plain", data.path() / "note.txt", desktop->name());
    ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, 1)) << app->output();
    copyWithXclip("image/png", std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/data/picture-300x200.png",
                  desktop->name());
    ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, 2)) << app->output();
    ASSERT_TRUE(quit(*app)) << app->output();

    // The second launch reads both clips back.
    startOnDesktop();
    if (HasFatalFailure()) return;
    const unsigned long popup = showPopup();
    ASSERT_NE(popup, 0u) << app->output();
    ASSERT_TRUE(app->waitForLine("Popup list shows 2 of 2 clips", 10s)) << app->output();

    // The first pane of the session, on the text (the older clip, second in the list).
    pressChord(desktop->display(), {XK_Down});
    EXPECT_LT(openPaneAndMeasureItsBody(popup), 0.2) << "the text's pane body is black\n" << app->output();
    // ← closes it: the window narrows again.
    const auto open = windowArea(desktop->display(), popup);
    ASSERT_TRUE(open);
    pressChord(desktop->display(), {XK_Left});
    ASSERT_TRUE(waitUntil([&] {
        const auto now = windowArea(desktop->display(), popup);
        return now && now->width <= open->width - detailPaneWidthOnScreen + 20;
    })) << app->output();

    // Then the picture read back at launch.
    pressChord(desktop->display(), {XK_Up});
    EXPECT_LT(openPaneAndMeasureItsBody(popup), 0.2) << "the picture's pane body is black\n" << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
