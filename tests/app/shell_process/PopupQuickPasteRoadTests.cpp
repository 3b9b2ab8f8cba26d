// The popup's numbered paste against the real executable on a desktop of the test's own: with
// Ctrl held, X11 types a control character for the digit keys 2 to 8 (Ctrl+3 types ESC), and
// Ctrl+3 still pastes the third clip of the list.

#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace velmora::testing {
namespace {

class PopupQuickPasteRoadTest : public DesktopProcessTest {};

TEST_F(PopupQuickPasteRoadTest, CtrlAndADigitThatTypesAControlCharacterPastesThatClip) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    int copies = 0;
    // Newest first in the list: the third row is the first copy.
    for (const char* text : {"Orchard ladder inventory", "Quarry blasting permit", "Ferry timetable winter"}) {
        const auto file = data.path() / ("copy" + std::to_string(++copies) + ".txt");
        std::ofstream(file) << text;
        copyWithXclip("text/plain", file, desktop->name());
        ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, static_cast<std::size_t>(copies))) << app->output();
    }
    ASSERT_EQ(clipboardTextWithXclip(desktop->name()), "Ferry timetable winter");

    const auto listed = app->count("Popup list shows 3 of 3 clips");
    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(app->waitForLine("Popup list shows 3 of 3 clips", 10s, listed + 1)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; }, 10s))
        << "the popup did not take the keyboard\n" << app->output();

    pressChord(desktop->display(), {XK_Control_L, XK_3});
    EXPECT_TRUE(waitUntil([&] { return clipboardTextWithXclip(desktop->name()) == "Orchard ladder inventory"; }, 10s))
        << "Ctrl+3 left the clipboard at \"" << clipboardTextWithXclip(desktop->name()) << "\"\n" << app->output();
}

} // namespace
} // namespace velmora::testing
