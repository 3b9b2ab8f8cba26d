// The tray icon and the global shortcuts against a real X server (Xvfb under
// scripts/with-session): keys are pressed with XTEST, another client holds a
// key, and a small tray manager of the test's own comes and goes.

#include "app/shell/AppDelegate.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/shell/statusitem/StatusMenu.hpp"
#include "app/shell/views/QtShellHost.hpp"
#include "app/desktop/views/X11HotkeyGrabber.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/shell_launch/ShellFakes.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/QtEventPump.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSystemTrayIcon>

#include "tests/support/X11TestTray.hpp"

#include "tests/support/X11OtherClient.hpp"
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace velmora::testing {
namespace {

// Times the grabber's keyboard hold, which no shortcut here asks for.
ManualExecutor& holdTimer() {
    static ManualExecutor executor;
    return executor;
}

const unsigned ctrlAlt = KeyCombination::control | KeyCombination::alt;

// Runs the application's events until `done` holds or two seconds passed.
bool pumpUntil(const std::function<bool()>& done) { return testing::pumpQtEventsUntil(done); }


class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureDesktopTestApplication(); }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under scripts/with-session)";
    }
};

TEST_F(DesktopTest, AGrabbedShortcutFiresOnKeyUpWhateverTheLockKeys) {
    const auto grabber = X11HotkeyGrabber::forApplication(holdTimer());
    ASSERT_NE(grabber, nullptr);
    std::vector<KeyCombination> released;
    grabber->setReleaseHandler([&](const KeyCombination& combination) { released.push_back(combination); });
    ASSERT_EQ(grabber->grab({"v", ctrlAlt}), HotkeyGrabber::GrabResult::grabbed);
    EXPECT_EQ(grabber->grab({"nosuchkey", ctrlAlt}), HotkeyGrabber::GrabResult::unknownKey);

    X11OtherClient keyboard;
    keyboard.press({XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(pumpUntil([&] { return released.size() == 1; }));
    EXPECT_EQ(released[0], (KeyCombination{"v", ctrlAlt}));

    keyboard.setNumLock(true);
    keyboard.press({XK_Control_L, XK_Alt_L, XK_v});
    const bool withNumLock = pumpUntil([&] { return released.size() == 2; });
    keyboard.setNumLock(false);
    EXPECT_TRUE(withNumLock) << "Num Lock on must not stop the shortcut";

    // Other modifiers, or the key alone, are not the shortcut. The shortcut pressed after them shows
    // it: the server hands the keys over in the order they were pressed, so one of them taken for the
    // shortcut would stand before it.
    keyboard.press({XK_Control_L, XK_v});
    keyboard.press({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_v});
    keyboard.press({XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(pumpUntil([&] { return released.size() >= 3; }));
    EXPECT_EQ(released, (std::vector<KeyCombination>(3, KeyCombination{"v", ctrlAlt})));

    // Let go, the shortcut is the other programs' again: a second shortcut pressed after it arrives alone.
    grabber->ungrab({"v", ctrlAlt});
    ASSERT_EQ(grabber->grab({"b", ctrlAlt}), HotkeyGrabber::GrabResult::grabbed);
    keyboard.press({XK_Control_L, XK_Alt_L, XK_v});
    keyboard.press({XK_Control_L, XK_Alt_L, XK_b});
    ASSERT_TRUE(pumpUntil([&] { return released.size() >= 4; }));
    EXPECT_EQ(released.back(), (KeyCombination{"b", ctrlAlt}));
    EXPECT_EQ(released.size(), 4u) << "an ungrabbed shortcut is the other programs' again";
    grabber->ungrab({"b", ctrlAlt});
}

TEST_F(DesktopTest, AKeyAnotherProgramHoldsIsReportedAndFreeOnceItLetsGo) {
    const auto grabber = X11HotkeyGrabber::forApplication(holdTimer());
    ASSERT_NE(grabber, nullptr);
    X11OtherClient other;
    other.grab(XK_v, ControlMask | Mod1Mask | ShiftMask);
    EXPECT_EQ(grabber->grab({"v", ctrlAlt | KeyCombination::shift}), HotkeyGrabber::GrabResult::takenByAnotherProgram);
    other.ungrab(XK_v, ControlMask | Mod1Mask | ShiftMask);
    // Nothing of a refused grab stayed behind, so the whole set can be taken now.
    EXPECT_EQ(grabber->grab({"v", ctrlAlt | KeyCombination::shift}), HotkeyGrabber::GrabResult::grabbed);
    grabber->ungrab({"v", ctrlAlt | KeyCombination::shift});
}

TEST_F(DesktopTest, ShortcutsPressedOnTheKeyboardPostTheirRequests) {
    const auto grabber = X11HotkeyGrabber::forApplication(holdTimer());
    ASSERT_NE(grabber, nullptr);
    Journal journal;
    RecordingServices services(journal);
    RecordingHost host(journal);
    ManualExecutor main;
    std::vector<std::string> posted;
    RecordingPopupRequests popupRequests{services.popupRoad(), posted};
    std::vector<ObservationToken> tokens;
    for (const char* name : {AppNotifications::pasteFromStack, AppNotifications::togglePasteStackRecording}) {
        tokens.push_back(services.notificationCenter().addObserver(name, [&](const Notification& n) { posted.push_back(n.name); }));
    }
    {
        AppDelegate delegate({services, host, main, {"velmora"}, nullptr, grabber.get()});
        delegate.applicationDidFinishLaunching();
        delegate.keyboardShortcuts()->setShortcut("togglePasteStackRecording", KeyCombination{"r", ctrlAlt});

        X11OtherClient keyboard;
        keyboard.press({XK_Control_L, XK_Alt_L, XK_v});
        ASSERT_TRUE(pumpUntil([&] { return posted.size() == 1; }));
        keyboard.press({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_v});
        ASSERT_TRUE(pumpUntil([&] { return posted.size() == 2; }));
        keyboard.press({XK_Control_L, XK_Alt_L, XK_r});
        ASSERT_TRUE(pumpUntil([&] { return posted.size() == 3; }));
        EXPECT_EQ(posted, (std::vector<std::string>{"showClipboardHistory", "pasteFromStack", "togglePasteStackRecording"}));
        EXPECT_TRUE(services.stack.recording);
    }
    // The delegate gave its keys back when it went.
    EXPECT_EQ(grabber->grab({"v", ctrlAlt}), HotkeyGrabber::GrabResult::grabbed);
    grabber->ungrab({"v", ctrlAlt});
}

TEST_F(DesktopTest, AShortcutHeldElsewhereAtLaunchIsToldToTheUser) {
    const auto grabber = X11HotkeyGrabber::forApplication(holdTimer());
    ASSERT_NE(grabber, nullptr);
    X11OtherClient other;
    other.grab(XK_1, ControlMask | Mod1Mask);
    Journal journal;
    RecordingServices services(journal);
    RecordingHost host(journal);
    ManualExecutor main;
    {
        AppDelegate delegate({services, host, main, {"velmora"}, nullptr, grabber.get()});
        delegate.applicationDidFinishLaunching();
        main.runUntilIdle();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "host.notice:Some Velmora shortcuts don't work"), 1);
        EXPECT_FALSE(delegate.keyboardShortcuts()->isGrabbed("pasteSlot1"));
        EXPECT_TRUE(delegate.keyboardShortcuts()->isGrabbed("pasteSlot2"));
    }
    other.ungrab(XK_1, ControlMask | Mod1Mask);
}

TEST_F(DesktopTest, ATrayThatRestartsGetsTheIconBackFromTheRepair) {
    auto first = std::make_unique<X11TestTray>();
    ASSERT_TRUE(pumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    QtShellHost host;
    ShellHost::StatusItemEvents events;
    events.menuRequested = [] { return StatusMenu{}; };
    ASSERT_TRUE(host.setupStatusItem(events));
    EXPECT_TRUE(pumpUntil([&] { return first->dockRequests() >= 1; })) << "the icon asked the tray to dock it";
    EXPECT_TRUE(host.hasStatusItem());

    first.reset(); // the panel crashed
    auto second = std::make_unique<X11TestTray>();
    ASSERT_TRUE(pumpUntil([&] { return !host.hasStatusItem(); })) << "a new tray holds nothing of ours";
    const int before = second->dockRequests();
    ASSERT_TRUE(host.reviveStatusItem());
    EXPECT_TRUE(pumpUntil([&] { return second->dockRequests() > before; }));
    EXPECT_TRUE(host.hasStatusItem());

    host.setStatusImage(StatusBadge::paused);
    EXPECT_FALSE(host.trayIcon()->icon().isNull());
}

} // namespace
} // namespace velmora::testing
