/*
 * Checks how a chord monitor judges key presses and how it hooks into a relay. The static match is
 * tried first on single presses; then monitors are started on a relay, where deliver() offers a
 * press to the installed handler and returns whether it was consumed. A monitor hears nothing
 * before start() or after stop(). The last test sends the desktop-wide shortcut through the same
 * relay, with the popup as the way out when nobody consumes it.
 */
#include "app/onboarding/ChordMonitor.hpp"

#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

constexpr unsigned chordCtrl = KeyCombination::control;
constexpr unsigned chordAlt = KeyCombination::alt;
constexpr unsigned chordShift = KeyCombination::shift;
constexpr unsigned chordSuper = KeyCombination::super;

ChordKeyPress keyDown(std::string key, unsigned modifiers, bool capsLock = false) {
    return ChordKeyPress{KeyCombination{std::move(key), modifiers}, capsLock};
}

TEST(ChordMonitorTest, WithNoShortcutSetOnlyTheDefaultChordHeldExactlyCounts) {
    struct Case {
        const char* what;
        ChordKeyPress press;
        bool matches;
    };
    const Case cases[] = {
        {"Ctrl+Alt+V", keyDown("v", chordCtrl | chordAlt), true},
        {"with Shift as well", keyDown("v", chordCtrl | chordAlt | chordShift), false},
        {"with Super as well", keyDown("v", chordCtrl | chordAlt | chordSuper), false},
        {"Ctrl+V", keyDown("v", chordCtrl), false},
        {"with Caps Lock on", keyDown("v", chordCtrl | chordAlt, true), false},
        {"another key", keyDown("b", chordCtrl | chordAlt), false},
        {"no key", keyDown("", chordCtrl | chordAlt), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // nullopt selects the built-in Ctrl+Alt+V, compared exactly: Shift or Super on top fails,
        // and so does a missing Alt. Caps Lock counts against the press here, though not for a
        // stored shortcut.
        EXPECT_EQ(ChordMonitor::matches(c.press, std::nullopt), c.matches);
    }
}

TEST(ChordMonitorTest, AStoredShortcutReplacesTheDefault) {
    const KeyCombination custom{"space", chordSuper | chordAlt};
    EXPECT_TRUE(ChordMonitor::matches(keyDown("space", chordSuper | chordAlt), custom));
    // The desktop-wide grab ignores Caps Lock, and so does the monitor for a chosen shortcut.
    EXPECT_TRUE(ChordMonitor::matches(keyDown("space", chordSuper | chordAlt, true), custom));
    EXPECT_FALSE(ChordMonitor::matches(keyDown("v", chordCtrl | chordAlt), custom));
    EXPECT_FALSE(ChordMonitor::matches(keyDown("space", chordAlt), custom));
}

// A window's key handling behind the relay: what the monitor does not consume reaches it.
struct ChordWindow {
    ChordKeyRelay relay;
    std::vector<std::string> reachedFocusedControl;
    void press(const ChordKeyPress& keyPress) {
        // A true from deliver() means a handler took the press. Only a false lets it through to
        // the control, recorded here by its display text.
        if (!relay.deliver(keyPress)) reachedFocusedControl.push_back(keyPress.chord.displayText());
    }
};

TEST(ChordMonitorTest, ADetectedPressIsConsumedAndAnyOtherPassesOn) {
    ChordWindow window;
    int detections = 0;
    // The reader answers nullopt, so the monitor falls back to Ctrl+Alt+V.
    ChordMonitor monitor(window.relay, [] { return std::optional<KeyCombination>(); }, [&] { ++detections; });
    monitor.start();
    window.press(keyDown("v", chordCtrl | chordAlt));
    window.press(keyDown("v", chordCtrl));
    // Each matching key-down counts, repeats included.
    window.press(keyDown("v", chordCtrl | chordAlt));
    EXPECT_EQ(detections, 2);
    EXPECT_EQ(window.reachedFocusedControl, std::vector<std::string>{"Ctrl+V"});
}

TEST(ChordMonitorTest, TheShortcutIsReadAfreshForEveryKeyDown) {
    ChordKeyRelay relay;
    std::optional<KeyCombination> stored = KeyCombination{"v", chordCtrl | chordAlt};
    int detections = 0;
    ChordMonitor monitor(relay, [&] { return stored; }, [&] { ++detections; });
    monitor.start();
    EXPECT_TRUE(relay.deliver(keyDown("v", chordCtrl | chordAlt)));
    // The reader captures stored by reference, so the new value applies to the next press without
    // a restart: Ctrl+Alt+V now passes on, and Ctrl+F5 makes the second detection.
    stored = KeyCombination{"f5", chordCtrl};
    EXPECT_FALSE(relay.deliver(keyDown("v", chordCtrl | chordAlt)));
    EXPECT_TRUE(relay.deliver(keyDown("f5", chordCtrl)));
    EXPECT_EQ(detections, 2);
}

TEST(ChordMonitorTest, StartingTwiceInstallsOneHandlerAndStoppingOrDestroyingRemovesIt) {
    ChordKeyRelay relay;
    int detections = 0;
    {
        // An empty reader counts as no stored shortcut, so the default chord applies.
        ChordMonitor monitor(relay, {}, [&] { ++detections; });
        monitor.start();
        monitor.start();
        EXPECT_EQ(relay.handlerCount(), 1u);
        EXPECT_TRUE(relay.deliver(keyDown("v", chordCtrl | chordAlt)));
        EXPECT_EQ(detections, 1);

        monitor.stop();
        EXPECT_FALSE(monitor.isRunning());
        EXPECT_EQ(relay.handlerCount(), 0u);
        EXPECT_FALSE(relay.deliver(keyDown("v", chordCtrl | chordAlt)));
        EXPECT_EQ(detections, 1);
        monitor.stop();

        // Started again so that the end of the block destroys a running monitor. Its destructor
        // has to take the handler out of the relay, or a later press would call into a destroyed
        // object.
        monitor.start();
    }
    EXPECT_EQ(relay.handlerCount(), 0u);
    EXPECT_FALSE(relay.deliver(keyDown("v", chordCtrl | chordAlt)));
    EXPECT_EQ(detections, 1);
}

TEST(ChordMonitorTest, AMonitorStoppedByItsOwnDetectionIsNotCalledAgain) {
    ChordKeyRelay relay;
    // The optional lets the callback name the monitor before it is constructed; the callback runs
    // only once a press is delivered after start().
    std::optional<ChordMonitor> monitor;
    int detections = 0;
    monitor.emplace(relay, ChordMonitor::ShortcutReader{}, [&] {
        ++detections;
        // Removes the handler while the relay is still delivering to it. This press still counts
        // as consumed, and the next one finds no handler.
        monitor->stop();
    });
    monitor->start();
    EXPECT_TRUE(relay.deliver(keyDown("v", chordCtrl | chordAlt)));
    EXPECT_FALSE(relay.deliver(keyDown("v", chordCtrl | chordAlt)));
    EXPECT_EQ(detections, 1);
}

TEST(ChordMonitorTest, TheGrabbedShortcutReachesTheMonitorOnlyWhileThisApplicationIsActive) {
    auto settings = UserDefaults::makeInMemory();
    KeyboardShortcuts shortcuts(*settings, nullptr, {});
    shortcuts.registerName(GlobalHotkeys::showClipboard, GlobalHotkeys::defaultShortcut(GlobalHotkeys::showClipboard));
    ChordKeyRelay relay;
    bool active = true;
    int popups = 0;
    int detections = 0;
    const auto pressed = routePopupShortcutThroughRelay(relay, shortcuts, [&] { return active; }, [&] { ++popups; });
    ChordMonitor monitor(relay, [&] { return shortcuts.shortcut(GlobalHotkeys::showClipboard); }, [&] { ++detections; });
    monitor.start();

    pressed();
    EXPECT_EQ(detections, 1);
    EXPECT_EQ(popups, 0);
    // Pressed while another application is in front: the popup opens, the monitor never hears it.
    active = false;
    pressed();
    EXPECT_EQ(detections, 1);
    EXPECT_EQ(popups, 1);

    active = true;
    // With nobody on the relay to consume the press, the popup opens even though the application
    // is active, taking popups from 1 to 2.
    monitor.stop();
    pressed();
    EXPECT_EQ(popups, 2);
}

} // namespace
} // namespace velmora
