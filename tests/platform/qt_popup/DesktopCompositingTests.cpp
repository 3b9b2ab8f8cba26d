// Whether a compositing manager runs, asked of a real X server (Xvfb under scripts/with-session,
// which runs none): this program takes the manager's selection itself to stand for one.

#include "platform/qt/DesktopCompositing.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <string>

namespace velmora {
namespace {

TEST(DesktopCompositing, AManagerIsSeenExactlyWhileItOwnsItsScreensSelection) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "run under scripts/with-session";
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    if (XGetSelectionOwner(display, selection) != 0) {
        XCloseDisplay(display);
        GTEST_SKIP() << "a compositing manager already runs on this display";
    }
    EXPECT_FALSE(DesktopCompositing::isActive(display));
    // The question sent without waiting, on a connection of its own, reads the same.
    xcb_connection_t* connection = xcb_connect(DisplayString(display), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    EXPECT_EQ(DesktopCompositing::selection(display), selection);
    const auto pendingAnswer = [&] {
        DesktopCompositing::Pending pending(connection, DesktopCompositing::selection(display));
        return pending.answer() && pending.answer();
    };
    EXPECT_FALSE(pendingAnswer());

    // A selection of another screen is no manager of this one.
    const Atom otherScreen = XInternAtom(display, "_NET_WM_CM_S7", False);
    const Window manager = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, otherScreen, manager, CurrentTime);
    XSync(display, False);
    EXPECT_FALSE(DesktopCompositing::isActive(display));
    EXPECT_FALSE(pendingAnswer());

    XSetSelectionOwner(display, selection, manager, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(DesktopCompositing::isActive(display));
    EXPECT_TRUE(pendingAnswer());
    {
        // One never read is dropped with its answer, and the connection goes on.
        DesktopCompositing::Pending unread(connection, selection);
    }
    EXPECT_TRUE(pendingAnswer());

    // The manager quits: its window goes, and the selection with it.
    XDestroyWindow(display, manager);
    XSync(display, False);
    EXPECT_FALSE(DesktopCompositing::isActive(display));
    EXPECT_FALSE(pendingAnswer());
    EXPECT_FALSE(DesktopCompositing::Pending(connection, 0).answer()) << "no selection: no manager";
    xcb_disconnect(connection);
    XCloseDisplay(display);

    EXPECT_TRUE(DesktopCompositing::isActive(nullptr)) << "no X display: the display server composites";
    EXPECT_TRUE(DesktopCompositing::Pending(nullptr, 0).answer()) << "no X connection: the display server composites";
}

} // namespace
} // namespace velmora
