/*
 * Checks the texts shown about auto-paste and the watch that waits for permission to send
 * keystrokes. The pane tests compare wording for plain, sandboxed and Wayland desktops. The
 * manager tests run on a manual executor with a switchable permission flag, so polling happens
 * when a test advances time, and a notification observer counts the announcements.
 */
#include "app/shell/paste/AccessibilityManager.hpp"
#include "app/desktop/AutoPastePermissionPane.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(AutoPastePermissionPaneTest, TextsSayWhatThisDesktopAllowsAndNameTheHotkey) {
    EXPECT_EQ(AutoPastePermissionPane::statusItemTooltip(true), "Velmora — Secure Clipboard Manager");
    EXPECT_EQ(AutoPastePermissionPane::statusItemTooltip(false),
              "Velmora — Secure Clipboard Manager (auto-paste is off on this desktop)");

    // An environment without variables stands for a desktop outside a sandbox, where there is no
    // permission to ask for.
    const auto plain = AutoPastePermissionPane::failureGuide("Ctrl+Alt+V", SandboxEnvironment{});
    EXPECT_EQ(plain.title, "Enable Auto-Paste (optional)");
    EXPECT_EQ(plain.secondaryButtonTitle, "Later");
    EXPECT_EQ(plain.message, AutoPastePermissionPane::guideText("Ctrl+Alt+V"));
    EXPECT_FALSE(plain.asksForPostEventPermission);
    EXPECT_THAT(plain.message, HasSubstr("your Ctrl+Alt+V hotkey"));
    EXPECT_THAT(plain.message, HasSubstr("paste it yourself with Ctrl+V."));

    // Here the environment contains the container variable, and that moves the guide to the
    // variant that asks for permission and changes its primary button.
    const auto sandboxed = AutoPastePermissionPane::failureGuide(
        "Ctrl+Alt+V", SandboxEnvironment{{{SandboxEnvironment::containerVariable, ""}}});
    EXPECT_TRUE(sandboxed.asksForPostEventPermission);
    EXPECT_EQ(sandboxed.primaryButtonTitle, "Allow Velmora to Paste");
    // Texts from both guides and from the standing hints go through the same check, so wording for
    // another platform cannot slip in through one of them.
    for (const auto& text : {plain.message, sandboxed.message, AutoPastePermissionPane::popupHint(),
                             AutoPastePermissionPane::settingsFooter()}) {
        EXPECT_THAT(text, Not(HasSubstr("macOS")));
        EXPECT_THAT(text, Not(HasSubstr("⌘")));
    }
    EXPECT_FALSE(AutoPastePermissionPane::settingsURL());
}

// The second argument of guideText() and the one of popupHint() say whether the app itself takes
// the hotkey. With false the texts must point to binding the command and pasting by hand.
TEST(AutoPastePermissionPaneTest, WhereTheDesktopBindsTheShortcutsNoTextClaimsTheHotkeyWorks) {
    // On Wayland nobody takes Ctrl+Alt+V until the user binds velmora --show: the texts say so.
    for (const auto& text :
         {AutoPastePermissionPane::guideText("Ctrl+Alt+V", false), AutoPastePermissionPane::popupHint(false)}) {
        EXPECT_THAT(text, Not(HasSubstr("hotkey")));
        EXPECT_THAT(text, HasSubstr("bind velmora --show"));
        EXPECT_THAT(text, HasSubstr("Ctrl+V"));
    }
    EXPECT_THAT(AutoPastePermissionPane::popupHint(true), HasSubstr("including your hotkey"));
}

// The manager is declared last because it is built from the members above it: it takes the
// executor, settings and center by reference and reads the flag through a lambda. It is also
// destroyed first.
class AccessibilityManagerTest : public ::testing::Test {
protected:
    ManualExecutor main;
    std::unique_ptr<UserDefaults> settings = UserDefaults::makeInMemory();
    NotificationCenter center;
    bool trusted = false;
    int grants = 0;
    // The token is held as a member so that the observation lasts as long as the fixture.
    ObservationToken token = center.addObserver(AccessibilityManager::accessibilityPermissionGranted,
                                                [this](const Notification&) { ++grants; });
    AccessibilityManager manager{[this] { return trusted; }, main, *settings, center};
};

TEST_F(AccessibilityManagerTest, TheWatchPollsUntilKeystrokesBecomePossibleThenStops) {
    manager.startMonitoringPermissions();
    // The second call must not start a second watch, which would announce the permission twice and
    // make grants 2.
    manager.startMonitoringPermissions();
    EXPECT_TRUE(manager.isCheckingPermissions());
    // Six seconds pass with the permission still missing, so the watch must keep running and stay
    // silent.
    main.advance(std::chrono::seconds(6));
    EXPECT_EQ(grants, 0);
    trusted = true;
    // Two seconds are enough for the next poll to notice the change, announce it and end the
    // watch.
    main.advance(std::chrono::seconds(2));
    EXPECT_EQ(grants, 1) << "one watch, one announcement";
    EXPECT_FALSE(manager.isCheckingPermissions());
    main.advance(std::chrono::seconds(10));
    EXPECT_EQ(grants, 1);

    manager.startMonitoringPermissions();
    EXPECT_FALSE(manager.isCheckingPermissions()) << "nothing to watch once keystrokes can be sent";
}

TEST_F(AccessibilityManagerTest, AutoPasteNeedsKeystrokesAndTheSetting) {
    EXPECT_FALSE(manager.canAutoPaste());
    trusted = true;
    // Nothing is stored for the setting yet, and an absent value counts as on. The permission
    // alone therefore decides here.
    EXPECT_TRUE(manager.canAutoPaste());
    settings->set("enableAutoPaste", DefaultsValue(false));
    EXPECT_FALSE(manager.canAutoPaste());

    trusted = false;
    // Asking for the permission also starts the watch, with no separate call to
    // startMonitoringPermissions().
    manager.requestAccessibilityPermission();
    EXPECT_TRUE(manager.isCheckingPermissions());
    manager.stopMonitoringPermissions();
    main.advance(std::chrono::seconds(10));
    EXPECT_EQ(grants, 0);
}

} // namespace
} // namespace velmora
