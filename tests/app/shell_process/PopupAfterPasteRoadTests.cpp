// The show-history shortcut pressed again right after the popup pasted into the window the user
// came from, against the real executable on a display of the test's own with a window manager.
// The popup must come back each time with the keyboard, however soon after the paste the
// shortcut comes. Every step waits for what the step before it brought about (a line of the
// application or of the window pasted into, the window in front); nothing waits a fixed time.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace velmora::testing {
namespace {

const std::string afterPasteTargetWindow = VELMORA_PASTE_TARGET_WINDOW;

class PopupAfterPasteRoadTest : public DesktopProcessTest {
protected:
    // Two copies, then a window with a text field in front.
    void startScene() {
        if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
        if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
        ASSERT_NO_FATAL_FAILURE(startOnDesktop());
        std::ofstream(data.path() / "first.txt") << "Quarterly figures draft";
        std::ofstream(data.path() / "second.txt") << "Boarding pass for Friday";
        copyWithXclip("text/plain", data.path() / "first.txt", desktop->name());
        ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, 1)) << app->output();
        copyWithXclip("text/plain", data.path() / "second.txt", desktop->name());
        ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, 2)) << app->output();
        target = std::make_unique<VelmoraProcess>(afterPasteTargetWindow,
                                                  std::map<std::string, std::string>{{"DISPLAY", desktop->name()}});
        ASSERT_TRUE(target->waitForLine("focused ", 20s)) << target->output();
        ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; })) << target->output();
        targetWindow = desktop->activeWindow();
    }

    // The popup is the window in front and is drawn on the screen.
    bool popupInFront() const {
        const VanishedWindowErrorsIgnored ignored;
        const unsigned long active = desktop->activeWindow();
        if (active == 0 || active == targetWindow) return false;
        XWindowAttributes attributes{};
        return XGetWindowAttributes(desktop->display(), active, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    // Presses a chord and waits for the application's next line that holds `text`.
    bool pressAndWaitForLine(std::initializer_list<KeySym> keys, const std::string& text) {
        const auto before = app->count(text);
        pressChord(desktop->display(), keys);
        return app->waitForLine(text, 10s, before + 1);
    }

    // Types a search that only the older clip matches and waits for the list to show it alone:
    // the popup has the keyboard, and the older clip is the one chosen.
    bool searchForTheOlderClip() {
        const std::string narrowed = "Popup list shows 1 of 2 clips";
        const auto before = app->count(narrowed);
        typeText(desktop->display(), "figures");
        return app->waitForLine(narrowed, 10s, before + 1);
    }

    std::unique_ptr<VelmoraProcess> target;
    unsigned long targetWindow = 0;
};

// Each round finds the older clip by a search, pastes it upper-cased through the action panel
// (Ctrl+K, "uppercase", Enter) and presses the show-history shortcut as soon as the text has arrived: the popup must be
// in front again and take the keys. A race here lost one showing in a few.
TEST_F(PopupAfterPasteRoadTest, TheShortcutRightAfterATransformPasteShowsThePopupWithTheKeyboard) {
    startScene();
    if (IsSkipped() || HasFatalFailure()) return;
    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(waitUntil([&] { return popupInFront(); }, 10s)) << app->output();
    ASSERT_TRUE(app->waitForLine("Popup list shows 2 of 2 clips", 10s)) << app->output();

    const std::string pasted = "QUARTERLY FIGURES DRAFT";
    constexpr int rounds = 8;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(searchForTheOlderClip()) << "the popup does not take the keys\n" << app->output();
        ASSERT_TRUE(pressAndWaitForLine({XK_Control_L, XK_k}, "Action panel shows")) << app->output();
        const auto filtered = app->count("for 9 typed character(s)");
        typeText(desktop->display(), "uppercase");
        ASSERT_TRUE(app->waitForLine("for 9 typed character(s)", 10s, filtered + 1)) << app->output();
        const auto pastes = target->count(pasted);
        pressChord(desktop->display(), {XK_Return});
        ASSERT_TRUE(target->waitForLine(pasted, 10s, pastes + 1)) << target->output() << "\n" << app->output();
        ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() == targetWindow; }, 10s)) << app->output();
        // The application's Ctrl+V is let go before the shortcut: the server could otherwise take the
        // application's release of Ctrl between our presses, as no hand is quick enough to make it.
        ASSERT_TRUE(waitUntil([&] { return noKeyHeld(desktop->display()); }, 10s));

        // At once, as a person who wants the next clip does.
        pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
        ASSERT_TRUE(waitUntil([&] { return popupInFront(); }, 10s)) << "the popup did not come back\n" << app->output();
    }
    ASSERT_TRUE(searchForTheOlderClip()) << "the popup does not take the keys\n" << app->output();
    pressChord(desktop->display(), {XK_Escape});
    EXPECT_TRUE(waitUntil([&] { return desktop->activeWindow() == targetWindow; }, 10s)) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
