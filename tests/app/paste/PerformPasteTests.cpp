#include "app/shell/AppDelegate.hpp"
#include "app/shell/ShellPopup.hpp"
#include "app/shell/paste/PasteRoad.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/paste/PasteFakes.hpp"
#include "tests/app/shell_launch/ShellFakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_EQ(delegate.pasteTargetApp(), editor);
    EXPECT_EQ(delegate.popup().popupOriginBundleID(), std::optional<std::string>("org.gnome.TextEditor"));

    // Shown again from our own settings window: the remembered target stays.
    host.popupVisible = false;
    openPopupOver(ownPopup);
    EXPECT_EQ(delegate.pasteTargetApp(), editor);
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
    main.advance(AppDelegate::pasteActivationPollInterval);
    EXPECT_EQ(keystrokes(), 1u);
    EXPECT_FALSE(delegate.isPasteWaitingForActivation());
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
    EXPECT_TRUE(delegate.isPasteWaitingForActivation());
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
