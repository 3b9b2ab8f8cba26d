// The popup's delete chords against the real executable on a desktop of the
// test's own: Ctrl+Backspace and Ctrl+Delete with text after the caret edit
// the search text and leave the clips alone; Ctrl+Delete at the end of the
// search text deletes the chosen clip.

#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"
#include "tests/support/PollUntil.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fstream>
#include <functional>
#include <memory>

namespace velmora::testing {
namespace {

class PopupDeleteKeysTest : public DesktopProcessTest {
protected:
    // The application on a desktop of its own with two clips, and the popup open on them.
    void openPopupOnTwoClips() {
        if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
        if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
        ASSERT_NO_FATAL_FAILURE(startOnDesktop());
        int copies = 0;
        for (const char* text : {"Harbour crane schedule", "Lighthouse keeper rota"}) {
            const auto file = data.path() / ("copy" + std::to_string(++copies) + ".txt");
            std::ofstream(file) << text;
            copyWithXclip("text/plain", file, desktop->name());
            ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, static_cast<std::size_t>(copies))) << app->output();
        }
        const auto listed = app->count("Popup list shows 2 of 2 clips");
        pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
        ASSERT_TRUE(app->waitForLine("Popup list shows 2 of 2 clips", 10s, listed + 1)) << app->output();
        pollUntil([&] { return desktop->activeWindow() != 0; }, 10s, 20ms);
        ASSERT_NE(desktop->activeWindow(), 0UL) << "the popup did not take the keyboard\n" << app->output();
    }

    // Presses `keys` and waits for the list to be logged as `line` once more than before.
    bool listAfter(const std::function<void()>& keys, const std::string& line) {
        const auto before = app->count(line);
        keys();
        return app->waitForLine(line, 10s, before + 1);
    }

};

TEST_F(PopupDeleteKeysTest, CtrlBackspaceEditsTheSearchAndCtrlDeleteAtItsEndDeletesTheClip) {
    openPopupOnTwoClips();
    if (IsSkipped() || HasFatalFailure()) return;
    Display* display = desktop->display();
    const std::string narrowed = "Popup list shows 1 of 2 clips";
    const std::string bothListed = "Popup list shows 2 of 2 clips";
    // The history held one clip for a moment before the second copy: only later lines count.
    const std::string oneClipLeft = "of 1 clips";
    const auto oneClipLines = app->count(oneClipLeft);

    // Ctrl+Backspace deletes the word typed: both clips are listed again, none deleted.
    ASSERT_TRUE(listAfter([&] { typeText(display, "harbour"); }, narrowed)) << app->output();
    EXPECT_TRUE(listAfter([&] { pressChord(display, {XK_Control_L, XK_BackSpace}); }, bothListed))
        << app->output();

    // Ctrl+Delete with the caret before the word deletes the word, not the clip.
    ASSERT_TRUE(listAfter([&] { typeText(display, "rota"); }, narrowed)) << app->output();
    EXPECT_TRUE(listAfter(
        [&] {
            pressChord(display, {XK_Home});
            pressChord(display, {XK_Control_L, XK_Delete});
        },
        bothListed))
        << app->output();
    EXPECT_EQ(app->count(oneClipLeft), oneClipLines) << "a clip was deleted while the search text was edited\n"
                                                     << app->output();

    // With nothing after the caret, Ctrl+Delete deletes the chosen clip.
    ASSERT_TRUE(listAfter([&] { typeText(display, "rota"); }, narrowed)) << app->output();
    EXPECT_TRUE(listAfter([&] { pressChord(display, {XK_Control_L, XK_Delete}); }, "Popup list shows 0 of 1 clips"))
        << app->output();

    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
