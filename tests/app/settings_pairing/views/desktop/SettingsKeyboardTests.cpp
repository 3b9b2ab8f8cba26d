// The settings window's keyboard against a real X server (Xvfb under scripts/with-session):
// keys are pressed with XTEST, as a person (or the two-instance test) would.

#include "app/shell/views/TestApplication.hpp"
#include "app/settings/SettingsWindowModel.hpp"
#include "app/settings/views/SettingsSidebar.hpp"
#include "app/settings/views/VelmoraSettingsWindow.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/settings_pairing/PairingSectionFakes.hpp"
#include "tests/app/webdav/WebDAVScriptedSession.hpp"
#include "tests/support/QtEventPump.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>

namespace velmora {
namespace {

using PairingState = MultipeerPairingSession::State;

// Another X client that presses keys.
class KeyPresser {
public:
    // Opens a connection of its own, apart from Qt's, to the display named by the environment. It
    // is null when there is no server to reach.
    KeyPresser() : display_(XOpenDisplay(nullptr)) {}
    ~KeyPresser() {
        if (display_) XCloseDisplay(display_);
    }
    bool isOpen() const { return display_ != nullptr; }
    // Presses the keys together, then lets them go in reverse order.
    void chord(std::initializer_list<KeySym> keys) {
        // A key symbol becomes whichever key carries it, and no Shift is added, so callers name
        // symbols that need none. The display must be open.
        for (const auto key : keys) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *it), False, CurrentTime);
        }
        // Sends the buffered requests and waits until the server has handled them. Qt may still
        // not have read the resulting events, which is why callers pump until they see the effect.
        XSync(display_, False);
    }
    void type(const char* digits) {
        // Works for digits only: '4' is 4 places after '0', which gives XK_4. Each key is released
        // before the next is pressed.
        for (const char* c = digits; *c; ++c) chord({static_cast<KeySym>(XK_0 + (*c - '0'))});
    }

private:
    Display* display_;
};

// Key presses travel through the X server and arrive at some later moment, so these tests wait for
// conditions instead of draining the queues a fixed number of times.
class SettingsKeyboardTest : public ::testing::Test, protected testing::PairingControllerHarness {
protected:
    static void SetUpTestSuite() { testing::ensureDesktopTestApplication(); }
    void SetUp() override {
        // The skip leaves SetUp() before a window exists and the test body is not run. TearDown()
        // still is, and resetting the null pointer does nothing.
        if (QApplication::instance() == nullptr || !keys.isOpen()) GTEST_SKIP() << "no X display";
        VelmoraSettingsWindow::Sources sources;
        sources.main = &main;
        sources.switches = [] { return AdvancedSyncSectionModel::Switches{true, false}; };
        sources.pairingController = [this] {
            controller = makeController();
            return controller;
        };
        sources.webDAV.defaults = defaults.get();
        sources.webDAV.clock = &clock;
        sources.webDAV.sessions = webDAVSession.factory();
        sources.defaults = defaults.get();
        defaults->set(SettingsTabs::selectedTabKey, std::string("AccountSync"));
        window = std::make_unique<VelmoraSettingsWindow>(std::move(sources));
        window->present();
        // The server gives key presses to whichever window has the focus, so none may be sent
        // before this one is active.
        ASSERT_TRUE(pumpUntil([this] { return window->isActiveWindow(); })) << "the window did not become active";
    }
    void TearDown() override { window.reset(); }

    // The Qt pump knows nothing of the manual executor, so its tasks are run before each check;
    // otherwise a condition that depends on them would never come true. The result is false if the
    // wait runs out.
    bool pumpUntil(const std::function<bool()>& done) {
        return testing::pumpQtEventsUntil([&] {
            main.runUntilIdle();
            return done();
        });
    }
    QWidget* named(const char* name) const { return window->findChild<QWidget*>(QString::fromUtf8(name)); }
    bool showing(const char* name) const {
        auto* widget = named(name);
        // Asks for real visibility on screen, so the window itself must be shown as well.
        return widget != nullptr && widget->isVisible();
    }

    KeyPresser keys;
    std::shared_ptr<LocalPeerPairingController> controller;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    testing::WebDAVScriptedSession webDAVSession{
        [](HTTPRequest&) { return testing::WebDAVScriptedSession::reply(207); }};
    std::unique_ptr<VelmoraSettingsWindow> window;
};

TEST_F(SettingsKeyboardTest, MnemonicsAndTheCodeEntryDriveAPairing) {
    const char* entry = AdvancedSyncSectionModel::joinCodeIdentifier;
    // Also needed for the keys that follow, which go wherever the focus is.
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == named(entry); }))
        << "the code entry has the keyboard when the window opens idle";

    keys.chord({XK_Alt_L, XK_s}); // Show Code
    ASSERT_TRUE(pumpUntil([&] { return showing("settings.sync.local-pairing-code"); }));
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].role, MultipeerPairingSession::Role::advertiser);

    runtimes[0]->shownSAS = Bytes(6, 0x2a);
    // The confirmation leads to a wait for the other side rather than to a finished pairing, so
    // there is still an attempt for Stop to end.
    runtimes[0]->confirmResult = PairingState{PairingState::AwaitingAck{}};
    report(PairingState{PairingState::AwaitingRemoteSalt{}});
    ASSERT_TRUE(pumpUntil([&] { return showing("settings.sync.local-pairing-confirm"); }));
    keys.chord({XK_Alt_L, XK_m}); // Codes Match
    ASSERT_TRUE(pumpUntil([&] { return runtimes[0]->confirmations == 1; }));

    keys.chord({XK_Alt_L, XK_t}); // Stop
    ASSERT_TRUE(pumpUntil([&] { return showing(entry); }));
    EXPECT_EQ(links[0]->stops, 1);
    // The digits typed next would go to another widget if the focus had not come back first.
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == named(entry); }))
        << "back in the idle phase the code entry has the keyboard again";

    keys.type("042170");
    // Waits for all six digits, leading zero included, before Return submits them.
    ASSERT_TRUE(pumpUntil([&] { return static_cast<QLineEdit*>(named(entry))->text() == "042170"; }));
    keys.chord({XK_Return});
    ASSERT_TRUE(pumpUntil([&] { return sessions.size() == 2; }));
    EXPECT_EQ(sessions[1].role, MultipeerPairingSession::Role::browser);
    EXPECT_EQ(sessions[1].pairingCode, "042170");
}

TEST_F(SettingsKeyboardTest, CtrlFFocusesTheSearchAndCtrlBracketsStepThroughThePanes) {
    // Back is disabled on a new window: its shortcut does nothing.
    keys.chord({XK_Control_L, XK_bracketleft});
    // The condition is never true, so this pumps for the whole 300 milliseconds and its result is
    // ignored. That nothing happens can only be checked by allowing time for it to happen.
    testing::pumpQtEventsUntil(
        [this] {
            main.runUntilIdle();
            return false;
        },
        std::chrono::milliseconds(300));
    EXPECT_EQ(window->windowTitle(), "Account & Sync");

    // Gives the window a pane to go back to: from Privacy, back leads to Account & Sync and
    // forward returns to Privacy.
    window->model().selectTab(SettingsTab::privacy);
    ASSERT_TRUE(pumpUntil([this] { return window->windowTitle() == "Privacy"; }));
    keys.chord({XK_Control_L, XK_bracketleft});
    EXPECT_TRUE(pumpUntil([this] { return window->windowTitle() == "Account & Sync"; })) << "Ctrl+[ goes back";
    keys.chord({XK_Control_L, XK_bracketright});
    EXPECT_TRUE(pumpUntil([this] { return window->windowTitle() == "Privacy"; })) << "Ctrl+] goes forward";

    keys.chord({XK_Control_L, XK_f});
    EXPECT_TRUE(pumpUntil([this] { return QApplication::focusWidget() == window->sidebar()->searchField(); }))
        << "Ctrl+F puts the insertion point in the search field";
}

} // namespace
} // namespace velmora
