// A clip chosen in a popup that was asked for while no window had the keyboard, against the real
// executable on a desktop of the test's own with a window manager and a tray: the editor minimised
// or only shown behind, the desktop clicked, the popup opened by its shortcut or by a click on the
// tray icon. The chosen clip (a token) is on the clipboard byte for byte, the popup goes, the user
// is told, and the editor is neither brought back nor typed into. With the editor's field holding
// the keyboard, the same steps paste into it. Every step waits for what the step before it brought
// about; nothing waits a fixed time.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"
#include "tests/support/X11TestTray.hpp"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora::testing {

namespace {

const std::string noWindowTargetProgram = VELMORA_PASTE_TARGET_WINDOW;
const std::string noWindowToken = "ghp_ABcdEFghIJklMNopQRstUVwxYZ0123456789";

class PopupOverNoWindowRoadTest : public DesktopProcessTest {
protected:
    // The tray, the application with the token copied, and the editor in front with the keyboard.
    void startScene() {
        if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
        if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
        desktop = std::make_unique<PrivateDesktop>();
        tray = std::make_unique<X11TestTray>(desktop->name(), X11TestTray::Icons::docked);
        ASSERT_NO_FATAL_FAILURE(startOnDesktop());
        ASSERT_TRUE(tray->waitForIcon(20s)) << app->output();
        ASSERT_TRUE(copyText(noWindowToken)) << app->output();
        editor = std::make_unique<VelmoraProcess>(noWindowTargetProgram,
                                                  std::map<std::string, std::string>{{"DISPLAY", desktop->name()}});
        ASSERT_TRUE(editor->waitForLine("focused ", 20s)) << editor->output();
        ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; })) << editor->output();
        editorWindow = desktop->activeWindow();
    }

    bool viewable(unsigned long window) const {
        const VanishedWindowErrorsIgnored ignored;
        XWindowAttributes attributes{};
        return window != 0 && XGetWindowAttributes(desktop->display(), window, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }

    // The popup is the window in front and is drawn on the screen.
    bool popupInFront() const {
        const unsigned long active = desktop->activeWindow();
        return active != 0 && active != editorWindow && viewable(active);
    }

    void minimiseEditor() {
        XIconifyWindow(desktop->display(), editorWindow, DefaultScreen(desktop->display()));
        XSync(desktop->display(), False);
        ASSERT_TRUE(waitUntil([&] { return !viewable(editorWindow); })) << "the editor was not minimised";
    }

    // Brings the editor back as a pager does and waits until it has the keyboard.
    void bringEditorBack() {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = editorWindow;
        event.xclient.message_type = XInternAtom(desktop->display(), "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(desktop->display(), DefaultRootWindow(desktop->display()), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(desktop->display(), False);
        ASSERT_TRUE(waitUntil([&] { return viewable(editorWindow) && desktop->activeWindow() == editorWindow; }))
            << "the editor did not come back";
    }

    // A click on the desktop where no window is: the window manager names none in front then.
    void clickDesktop() {
        clickAt(desktop->display(), 1500, 900, 1);
        ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() == 0; }))
            << "the window manager still names " << desktop->activeWindow() << " in front";
    }

    enum class Opening { shortcut, trayClick };

    // Opens the popup by `opening`, takes its one clip with Return and waits for its end.
    void openAndChoose(Opening opening) {
        const auto listed = app->count("Popup list shows 1 of 1 clips");
        if (opening == Opening::shortcut) {
            pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
        } else {
            // Two clicks on the icon within the desktop's double-click interval are a double click, which
            // opens nothing; the rounds run faster than a hand, so the next click comes a person's
            // second after the last.
            if (lastTrayClick) {
                waitUntil([&] { return std::chrono::steady_clock::now() - *lastTrayClick >= 1s; }, 2s);
            }
            const auto [iconX, iconY] = tray->iconCentre();
            clickAt(desktop->display(), iconX, iconY, 1);
            lastTrayClick = std::chrono::steady_clock::now();
        }
        ASSERT_TRUE(app->waitForLine("Popup list shows 1 of 1 clips", 10s, listed + 1)) << app->output();
        ASSERT_TRUE(waitUntil([&] { return popupInFront(); }, 10s)) << "the popup did not take the keyboard\n"
                                                                    << app->output();
        popupWindow = desktop->activeWindow();
        pressChord(desktop->display(), {XK_Return});
    }

    // The clip went to the clipboard only: the user was told, the popup went, and the editor was
    // left as it was and got no key.
    void expectCopiedOnly(bool editorWasMinimised) {
        ASSERT_TRUE(app->waitForLine("the clip is copied, not pasted", 10s, ++copiesOnly))
            << "the popup's paste went somewhere\n" << app->output();
        EXPECT_TRUE(app->waitForLine("Told the user: Copied", 10s, copiesOnly)) << app->output();
        EXPECT_EQ(clipboardTextWithXclip(desktop->name()), noWindowToken);
        EXPECT_TRUE(waitUntil([&] { return !viewable(popupWindow); }, 10s)) << "the popup stayed";
        // A minimised editor stays minimised. One shown behind may be handed the keyboard by the
        // window manager once the popup is gone, as after Escape, but gets no key from the popup.
        EXPECT_EQ(viewable(editorWindow), !editorWasMinimised) << "the editor is not as the user left it";
        EXPECT_EQ(editor->count("text:"), 0u) << editor->output();
    }

    std::unique_ptr<X11TestTray> tray;
    std::unique_ptr<VelmoraProcess> editor;
    unsigned long editorWindow = 0;
    unsigned long popupWindow = 0;
    std::size_t copiesOnly = 0;
    std::optional<std::chrono::steady_clock::time_point> lastTrayClick;
};

TEST_F(PopupOverNoWindowRoadTest, AClipChosenWhileNoWindowHadTheKeyboardIsCopiedAndTypedIntoNoWindow) {
    startScene();
    if (IsSkipped() || HasFatalFailure()) return;

    struct Round {
        const char* what;
        bool minimised;
        Opening opening;
    };
    const Round rounds[] = {
        {"the editor minimised, the desktop clicked, the tray icon", true, Opening::trayClick},
        {"the editor minimised, the desktop clicked, the shortcut", true, Opening::shortcut},
        {"the editor shown behind, the desktop clicked, the tray icon", false, Opening::trayClick},
        {"the editor shown behind, the desktop clicked, the shortcut", false, Opening::shortcut},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.what);
        ASSERT_NO_FATAL_FAILURE(bringEditorBack());
        if (round.minimised) {
            ASSERT_NO_FATAL_FAILURE(minimiseEditor());
        }
        ASSERT_NO_FATAL_FAILURE(clickDesktop());
        ASSERT_NO_FATAL_FAILURE(openAndChoose(round.opening));
        ASSERT_NO_FATAL_FAILURE(expectCopiedOnly(round.minimised));
    }

    // The editor with the keyboard: the same steps paste the token into it, byte for byte.
    ASSERT_NO_FATAL_FAILURE(bringEditorBack());
    ASSERT_NO_FATAL_FAILURE(openAndChoose(Opening::shortcut));
    EXPECT_TRUE(editor->waitForLine("text: " + noWindowToken, 10s)) << editor->output() << "\n" << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
