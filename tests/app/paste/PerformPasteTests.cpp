#include "app/history/ClipboardCopyBack.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/shell/ShellPaste.hpp"
#include "app/shell/ShellPopup.hpp"
#include "app/shell/ShellStatusItem.hpp"
#include "app/shell/paste/PasteRoad.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/paste/PasteFakes.hpp"
#include "tests/app/shell_launch/ShellFakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <chrono>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

const PasteTargetWindow editor = FakeTargetWindows::window(101, "org.gnome.TextEditor", 500);
const PasteTargetWindow browser = FakeTargetWindows::window(202, "firefox", 600);
const PasteTargetWindow ownPopup = FakeTargetWindows::window(303, AppDelegate::ownBundleID, 700);

class PerformPasteTest : public ::testing::Test {
protected:
    PerformPasteTest() {
        services.settings().set("hasCompletedOnboarding", DefaultsValue(true));
        delegate.setupNotificationObservers();
    }

    // The user was working in `window` and opened the popup over it.
    void openPopupOver(const PasteTargetWindow& window) {
        windows.front = window;
        delegate.showClipboardPopup();
        windows.front = ownPopup;
    }
    void request(PasteRoute route) {
        services.road.requestPaste(route);
        main.runUntilIdle();
    }
    std::size_t keystrokes() const { return poster.posted.size() / 2; }
    std::size_t hides() const { return std::count(journal.begin(), journal.end(), "host.hidePopup"); }

    Journal journal;
    RecordingServices services{journal};
    RecordingHost host{journal};
    ManualExecutor main;
    ManualClock clock;
    FakeHotkeyGrabber grabber;
    RecordingKeystrokePoster poster;
    FakeTargetWindows windows;
    AppDelegate delegate{{services, host, main, {"velmora"}, &clock, &grabber, &poster, &windows}};
    std::vector<bool> confirmations;
    // What reaches the paste road besides the delegate: the outcomes, as they are reported.
    struct OutcomeRecorder final : PasteReceiver {
        explicit OutcomeRecorder(std::vector<bool>& seen) : seen(seen) {}
        void receivePasteRequest(PasteRoute) override {}
        void receivePasteOutcome(const PasteOutcome& outcome) override { seen.push_back(outcome.performed); }
        std::vector<bool>& seen;
    } outcomes{confirmations};
    ObservationToken token = services.road.connect(outcomes);
};

TEST_F(PerformPasteTest, TheShownPopupRemembersTheWindowItCameFromButNeverOneOfOurOwn) {
    openPopupOver(editor);
    EXPECT_EQ(delegate.popup().pasteTarget().window(), editor);
    EXPECT_EQ(delegate.popup().popupOriginBundleID(), std::optional<std::string>("org.gnome.TextEditor"));

    // Shown again from our own settings window: the remembered target stays.
    host.popupVisible = false;
    openPopupOver(ownPopup);
    EXPECT_EQ(delegate.popup().pasteTarget().window(), editor);
}

// The popup asked for while nothing that takes a paste had the keyboard: its paste raises and
// types into no window, not even the one the popup was opened over before, and the user is told
// the clip was copied. A window that has the keyboard still gets the paste.
TEST_F(PerformPasteTest, APopupAskedForOverNoWindowToPasteIntoOnlyCopies) {
    PasteTargetWindow desktopWindow = FakeTargetWindows::window(404, "xfdesktop", 800, "Xfdesktop");
    desktopWindow.role = PasteWindowRole::desktop;
    PasteTargetWindow panel = FakeTargetWindows::window(505, "xfce4-panel", 900, "Xfce4-panel");
    panel.role = PasteWindowRole::dock;
    PasteTargetWindow minimisedEditor = editor;
    minimisedEditor.hidden = true;
    delegate.statusItem().setupFallbackMenuBar();
    enum class Road { shortcut, trayClick };
    struct Case {
        const char* name;
        std::optional<PasteTargetWindow> front;
        Road road;
        PasteRoute route;
    };
    const std::vector<Case> cases{
        {"the desktop's own window", desktopWindow, Road::shortcut, PasteRoute::popupAction},
        {"a panel", panel, Road::shortcut, PasteRoute::popupAction},
        {"no window (the bare desktop), by the shortcut", std::nullopt, Road::shortcut, PasteRoute::popupAction},
        {"no window, from a click on the tray icon", std::nullopt, Road::trayClick, PasteRoute::popupAction},
        {"a panel, from a click on the tray icon", panel, Road::trayClick, PasteRoute::popupAction},
        {"the editor, minimised but still named in front", minimisedEditor, Road::shortcut, PasteRoute::popupAction},
        {"no window, a paste shortcut pressed while the popup shows", std::nullopt, Road::shortcut,
         PasteRoute::globalHotkey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The editor had the keyboard when the popup was opened before, and got that paste.
        host.popupVisible = false;
        openPopupOver(editor);
        request(PasteRoute::popupAction);
        windows.front = editor;
        main.advance(1s);
        ASSERT_EQ(keystrokes(), 1u);

        poster.posted.clear();
        windows.activations.clear();
        journal.clear();
        host.noticeMessages.clear();
        confirmations.clear();
        windows.front = c.front;
        if (c.road == Road::trayClick) {
            host.events.clicked(StatusItemHost::StatusClick::primary);
            main.runUntilIdle();
        } else {
            delegate.showClipboardPopup();
        }
        ASSERT_TRUE(host.popupVisible);
        windows.front = ownPopup;
        request(c.route);
        main.advance(1s);

        EXPECT_TRUE(windows.activations.empty()) << "no window is brought forward";
        EXPECT_EQ(keystrokes(), 0u) << "no window is typed into";
        EXPECT_EQ(hides(), 1u) << "the popup closes";
        EXPECT_FALSE(delegate.paste().isWaitingForActivation());
        EXPECT_EQ(std::count(journal.begin(), journal.end(), std::string("host.notice:") + PasteOutcome::copiedOnlyTitle),
                  1);
        EXPECT_EQ(host.noticeMessages, std::vector<std::string>{PasteOutcome::copiedOnlyReason});
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "host.flash:pasteFailed"), 0) << "a copy is no failure";
        EXPECT_EQ(confirmations, std::vector<bool>{false});
    }

    // Shown from our own window, the popup keeps the editor of the request before; minimised since,
    // the editor is not brought back for the paste.
    host.popupVisible = false;
    openPopupOver(editor);
    host.popupVisible = false;
    windows.activations.clear();
    host.noticeMessages.clear();
    openPopupOver(ownPopup);
    windows.putAway = {editor.windowID};
    request(PasteRoute::popupAction);
    main.advance(1s);
    EXPECT_TRUE(windows.activations.empty());
    EXPECT_EQ(host.noticeMessages, std::vector<std::string>{PasteOutcome::copiedTargetPutAwayReason});
    windows.putAway.clear();

    // The editor with the keyboard again: the next paste goes to it.
    poster.posted.clear();
    windows.activations.clear();
    host.popupVisible = false;
    openPopupOver(editor);
    request(PasteRoute::popupAction);
    windows.front = editor;
    main.advance(1s);
    EXPECT_EQ(windows.activations, std::vector<std::uint64_t>{editor.windowID});
    EXPECT_EQ(keystrokes(), 1u);
}

// A picture is put on the clipboard before its payload is read. A paste of it that only copies (no
// window had the keyboard) is told once that read has ended: as copied when the picture can be
// given, and otherwise only by the one notice that says nothing was pasted.
TEST_F(PerformPasteTest, AClipOnlyCopiedIsToldOnceItsPictureHasBeenRead) {
    const std::string unread = "This clip can't be pasted: its content is no longer in Velmora's data folder.";
    struct Case {
        const char* name;
        bool readable;
        std::vector<std::string> notices;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases{
        {"its payload reads", true, {std::string("host.notice:") + PasteOutcome::copiedOnlyTitle}, {PasteOutcome::copiedOnlyReason}},
        {"its payload does not read", false, {"host.notice:Nothing was pasted"}, {unread}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.popupVisible = false;
        windows.front = std::nullopt;
        delegate.showClipboardPopup();
        windows.front = ownPopup;
        journal.clear();
        host.noticeMessages.clear();
        confirmations.clear();
        services.offer.settled.reset();
        request(PasteRoute::popupAction);
        main.advance(1s);
        auto notices = [this] {
            std::vector<std::string> shown;
            std::copy_if(journal.begin(), journal.end(), std::back_inserter(shown),
                         [](const std::string& entry) { return entry.starts_with("host.notice:"); });
            return shown;
        };
        EXPECT_EQ(hides(), 1u);
        EXPECT_TRUE(notices().empty()) << "told before the picture was read";
        EXPECT_TRUE(confirmations.empty());

        // The read ends: as the history tells it, a picture that did not read first says so.
        if (!c.readable) services.copyRoad.clipRestoreUnread(ClipboardCopyBack::payloadMissingReason);
        services.offer.settle(c.readable);
        main.runUntilIdle();
        EXPECT_EQ(notices(), c.notices);
        EXPECT_EQ(host.noticeMessages, c.messages);
        EXPECT_EQ(confirmations, std::vector<bool>{false}) << "one outcome, and no paste";
        EXPECT_EQ(keystrokes(), 0u);
    }
    // A text settles as it is written: told at once, as ever.
    services.offer.settled = true;
    host.popupVisible = false;
    windows.front = std::nullopt;
    delegate.showClipboardPopup();
    windows.front = ownPopup;
    host.noticeMessages.clear();
    request(PasteRoute::popupAction);
    EXPECT_EQ(host.noticeMessages, std::vector<std::string>{PasteOutcome::copiedOnlyReason});
}

TEST_F(PerformPasteTest, AHotkeyPasteWithThePopupHiddenWaitsAndPressesTheKeysWithoutActivating) {
    request(PasteRoute::globalHotkey);
    main.advance(99ms);
    EXPECT_EQ(keystrokes(), 0u);
    main.advance(1ms);
    EXPECT_EQ(keystrokes(), 1u);
    EXPECT_TRUE(windows.activations.empty());
    EXPECT_EQ(hides(), 0u);
    EXPECT_EQ(confirmations, std::vector<bool>{true});
}

TEST_F(PerformPasteTest, ThePopupsPasteBringsTheTargetBackAndPastesOnceItIsInFront) {
    openPopupOver(editor);
    request(PasteRoute::popupAction);
    EXPECT_EQ(hides(), 1u);
    EXPECT_EQ(windows.activations, std::vector<std::uint64_t>{editor.windowID});
    main.advance(30ms);
    EXPECT_EQ(keystrokes(), 0u) << "the target is not in front yet";
    windows.front = editor;
    main.advance(ShellPaste::activationPollInterval);
    EXPECT_EQ(keystrokes(), 1u);
    EXPECT_FALSE(delegate.paste().isWaitingForActivation());
    main.advance(1s);
    EXPECT_EQ(keystrokes(), 1u) << "the time-out finds the wait served";
    EXPECT_EQ(confirmations, std::vector<bool>{true});
}

TEST_F(PerformPasteTest, ATargetThatNeverComesForwardGetsThePasteAtTheTimeOut) {
    openPopupOver(editor);
    request(PasteRoute::globalHotkey);
    main.advance(249ms);
    EXPECT_EQ(keystrokes(), 0u);
    main.advance(1ms);
    EXPECT_EQ(keystrokes(), 1u);
    main.advance(1s);
    EXPECT_EQ(keystrokes(), 1u);
}

TEST_F(PerformPasteTest, WithoutALiveTargetOrForAnAutomationThePopupHidesAndThePasteFollows) {
    struct Case {
        const char* name;
        PasteRoute route;
        bool targetClosed;
    };
    const std::vector<Case> cases{{"the target quit", PasteRoute::popupAction, true},
                                  {"an automation without a screen reader", PasteRoute::automation, false}};
    for (const auto& c : cases) {
        poster.posted.clear();
        journal.clear();
        windows.activations.clear();
        windows.closed = c.targetClosed ? std::vector<std::uint64_t>{editor.windowID} : std::vector<std::uint64_t>{};
        host.popupVisible = false;
        openPopupOver(editor);
        request(c.route);
        EXPECT_EQ(hides(), 1u) << c.name;
        EXPECT_TRUE(windows.activations.empty()) << c.name;
        main.advance(79ms);
        EXPECT_EQ(keystrokes(), 0u) << c.name;
        main.advance(1ms);
        EXPECT_EQ(keystrokes(), 1u) << c.name;
    }
}

TEST_F(PerformPasteTest, ANewerRequestAbandonsTheOlderWaitAndTheOlderTimeOutCannotServeIt) {
    openPopupOver(editor);
    request(PasteRoute::popupAction);
    main.advance(100ms);
    // The popup is shown again over the browser and a second paste waits for it.
    host.popupVisible = false;
    openPopupOver(browser);
    request(PasteRoute::popupAction);
    EXPECT_EQ(windows.activations, (std::vector<std::uint64_t>{editor.windowID, browser.windowID}));

    main.advance(150ms); // the first request's time-out has passed
    EXPECT_EQ(keystrokes(), 0u);
    EXPECT_TRUE(delegate.paste().isWaitingForActivation());
    // The abandoned request's target coming forward serves nothing either.
    windows.front = editor;
    main.advance(50ms);
    EXPECT_EQ(keystrokes(), 0u);
    main.advance(50ms); // the second request's own time-out
    EXPECT_EQ(keystrokes(), 1u);
    main.advance(1s);
    EXPECT_EQ(keystrokes(), 1u);
}

TEST_F(PerformPasteTest, ARequestAlreadyScheduledAsAPlainDelayedPasteStillPastes) {
    request(PasteRoute::globalHotkey);
    openPopupOver(editor);
    request(PasteRoute::popupAction);
    windows.front = editor;
    main.advance(1s);
    EXPECT_EQ(keystrokes(), 2u);
    EXPECT_EQ(confirmations, (std::vector<bool>{true, true}));
}

} // namespace
} // namespace velmora::testing
