// A paste into a field of the settings window, against the real executable on a desktop of the
// test's own: while the clipboard's owner stalls, the paste is read off the main thread and the
// window goes on answering the keyboard; with an owner that answers, the text arrives whole.
// Every step waits for a line of the application, the owner's own record or the clipboard.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/StallingX11Owner.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace velmora::testing {
namespace {

class SettingsFieldPasteRoadTest : public DesktopProcessTest {};

TEST_F(SettingsFieldPasteRoadTest, APasteDuringAStallLeavesTheWindowAnsweringAndAnAnsweredOneArrivesWhole) {
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    VelmoraProcess link(executable, environment(), {"velmora://settings"});
    ASSERT_TRUE(app->waitForLine("Settings window shows", 15s)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return !desktop->activeWindowTitle().empty(); }));
    // The keyboard in the settings search field.
    pressChord(desktop->display(), {XK_Control_L, XK_f});

    {
        StallingX11Owner owner(desktop->name(), "UTF8_STRING");
        // The capture asks for the copy first, and is held.
        ASSERT_TRUE(waitUntil([&] { return owner.held() > 0; }, 20s)) << app->timedOutput();
        pressChord(desktop->display(), {XK_Control_L, XK_v});
        // The window answers the keys typed after the paste while the owner still holds every read.
        typeText(desktop->display(), "export history");
        pressChord(desktop->display(), {XK_Return});
        ASSERT_TRUE(app->waitForLine("Settings search opened History & Storage", 15s)) << app->timedOutput();
        // Qt's own read, on the main thread, names its own property; none came.
        const auto properties = owner.requestProperties();
        EXPECT_EQ(std::count(properties.begin(), properties.end(), "_QT_SELECTION"), 0) << app->timedOutput();
    }
    // The owner gone, the held reads end: the paste's, with nothing to put in, and the capture's.
    ASSERT_TRUE(app->waitForLine("A paste landed in its field", 20s)) << app->timedOutput();
    ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s)) << app->timedOutput();

    // Another program's copy of a text with letters beyond ASCII, pasted over the search words once
    // it lands and copied back out of the field: the same bytes.
    const std::string copied = "Gr\xc3\xbc\xc3\x9f"
                               "e aus \xc3\x86r\xc3\xb8sk\xc3\xb8"
                               "bing \xe2\x80\x94 na\xc3\xafve caf\xc3\xa9";
    ASSERT_TRUE(copyText(copied)) << app->timedOutput();
    pressChord(desktop->display(), {XK_Control_L, XK_a});
    const auto landed = app->count("A paste landed in its field");
    pressChord(desktop->display(), {XK_Control_L, XK_v});
    ASSERT_TRUE(app->waitForLine("A paste landed in its field", 20s, landed + 1)) << app->timedOutput();
    pressChord(desktop->display(), {XK_Control_L, XK_a});
    pressChord(desktop->display(), {XK_Control_L, XK_c});
    EXPECT_TRUE(waitUntil([&] { return clipboardTextWithXclip(desktop->name()) == copied; }, 20s))
        << clipboardTextWithXclip(desktop->name()) << "\n"
        << app->timedOutput();
    EXPECT_TRUE(quit(*app)) << app->timedOutput();
}

} // namespace
} // namespace velmora::testing
