/*
 * Checks two static lookups that a paste relies on: the plan PasteFocusPolicy::decide picks for a
 * route and a context, and whether a window's instance and class names mark it as a terminal. Both
 * tests walk a table, so a new rule needs a new row rather than a new test. The helper functions
 * build the contexts for the first table and let a row state just what sets it apart. Expected
 * plans are written with the policy's own delay constants, and the values of those are pinned
 * separately after the loop.
 */
#include "app/shell/paste/PasteFocusPolicy.hpp"
#include "app/shell/paste/TerminalWindowClasses.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Policy = PasteFocusPolicy;
using Route = PasteRoute;

// The defaults describe an ordinary popup: no screen reader, and a target that is not the origin.
// Those two flags change the plan for the automation route alone, so the other rows leave them
// out.
Policy::Context visibleWithTarget(std::optional<std::string> bundleID, bool running, bool voiceOver = false,
                                  bool origin = false) {
    // The values are positional, and the last three are neighbouring bools, so swapping two of
    // them would still compile and quietly test another case.
    return {true, std::move(bundleID), running, voiceOver, origin};
}

// Starts from a default context and names no target, so the plan rests on the route, the popup's
// visibility and the no-window flag.
Policy::Context overNoWindow(bool popupVisible) {
    Policy::Context context;
    context.isPopupVisible = popupVisible;
    context.popupOpenedOverNoWindow = true;
    return context;
}

// Keeps a running target with an identity, which would otherwise be activated when the popup is
// visible. A CopyOnly plan can therefore come just from the put-away flag.
Policy::Context putAway(bool popupVisible) {
    Policy::Context context = visibleWithTarget("org.gnome.TextEditor", true);
    context.isPopupVisible = popupVisible;
    context.isTargetPutAway = true;
    return context;
}

TEST(PasteFocusPolicyTest, DecidesTheWaitHideAndActivationForEachRouteAndContext) {
    // The other values are deliberately those that lead to activation when the popup is visible.
    // The first rows still expect a plain PasteAfter, which shows that a hidden popup outweighs
    // them.
    const Policy::Context hidden{false, std::string("org.gnome.TextEditor"), true, true, true};
    struct Case {
        const char* name;
        Route route;
        Policy::Context context;
        Policy::Plan expected;
    };
    // With the popup visible, activation needs a target that is running and has a bundle ID;
    // automation also needs the screen reader and the origin. If one is absent, the popup hides
    // and the paste follows after popupDelay. Having no window to paste into is treated
    // differently by route: the popup route copies even when the popup is already hidden, while
    // the hotkey route copies with the popup shown and pastes after hotkeyDelay once it is hidden.
    const std::vector<Case> cases{
        {"popup route, popup hidden: the short wait", Route::popupAction, hidden, Policy::PasteAfter{Policy::popupDelay}},
        {"hotkey route, popup hidden: the longer wait", Route::globalHotkey, hidden, Policy::PasteAfter{Policy::hotkeyDelay}},
        {"automation, popup hidden: the longer wait", Route::automation, hidden, Policy::PasteAfter{Policy::hotkeyDelay}},
        {"popup route, target running", Route::popupAction, visibleWithTarget("firefox", true),
         Policy::ActivateTargetThenPaste{"firefox", Policy::activationTimeout}},
        {"hotkey route, target running", Route::globalHotkey, visibleWithTarget("firefox", true),
         Policy::ActivateTargetThenPaste{"firefox", Policy::activationTimeout}},
        {"hotkey route, target terminated", Route::globalHotkey, visibleWithTarget("firefox", false),
         Policy::HidePopupThenPaste{Policy::popupDelay}},
        {"hotkey route, target without identity", Route::globalHotkey, visibleWithTarget(std::nullopt, true),
         Policy::HidePopupThenPaste{Policy::popupDelay}},
        {"popup route, no target at all", Route::popupAction, visibleWithTarget(std::nullopt, false),
         Policy::HidePopupThenPaste{Policy::popupDelay}},
        {"automation, ready but not the origin", Route::automation, visibleWithTarget("firefox", true, true, false),
         Policy::HidePopupThenPaste{Policy::popupDelay}},
        {"automation, the origin but no screen reader", Route::automation,
         visibleWithTarget("firefox", true, false, true), Policy::HidePopupThenPaste{Policy::popupDelay}},
        {"automation, screen reader and origin", Route::automation, visibleWithTarget("firefox", true, true, true),
         Policy::ActivateTargetThenPaste{"firefox", Policy::activationTimeout}},
        {"automation, screen reader and origin, target gone", Route::automation,
         visibleWithTarget("firefox", false, true, true), Policy::HidePopupThenPaste{Policy::popupDelay}},
        // The popup was asked for while nothing that takes a paste had the keyboard.
        {"popup route, opened over no window", Route::popupAction, overNoWindow(true), Policy::CopyOnly{}},
        {"popup route, opened over no window, popup already hidden", Route::popupAction, overNoWindow(false),
         Policy::CopyOnly{}},
        {"hotkey route, opened over no window, popup shown", Route::globalHotkey, overNoWindow(true),
         Policy::CopyOnly{}},
        {"automation, opened over no window, popup shown", Route::automation, overNoWindow(true), Policy::CopyOnly{}},
        {"hotkey route, popup hidden: the window in front now takes it", Route::globalHotkey, overNoWindow(false),
         Policy::PasteAfter{Policy::hotkeyDelay}},
        {"popup route, the target minimised since", Route::popupAction, putAway(true), Policy::CopyOnly{}},
        {"hotkey route, popup hidden, the target minimised since", Route::globalHotkey, putAway(false),
         Policy::PasteAfter{Policy::hotkeyDelay}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Policy::decide(c.route, c.context), c.expected) << c.name;
    }
    // The rows compare against these same constants, so a changed value would pass the table
    // unnoticed. The literals, in seconds, catch that: 0.08 is 80 ms.
    EXPECT_DOUBLE_EQ(Policy::popupDelay.count(), 0.08);
    EXPECT_DOUBLE_EQ(Policy::hotkeyDelay.count(), 0.1);
    EXPECT_DOUBLE_EQ(Policy::activationTimeout.count(), 0.25);
}

TEST(TerminalWindowClassesTest, KnowsCommonTerminalsByEitherPartOfTheirClassInAnyCase) {
    struct Case {
        const char* instance;
        const char* className;
        bool terminal;
    };
    // The row with an empty instance and "KONSOLE" matches by class alone and in another case. The
    // negative rows guard against loose prefix matching: "xtermx" begins with "xterm", and
    // "stterm-like" and "Sticky" begin with "st", yet none is a terminal, although "st-256color"
    // is. Two empty names are no terminal either.
    const std::vector<Case> cases{
        {"xterm", "XTerm", true},
        {"urxvt", "URxvt", true},
        {"gnome-terminal-server", "Gnome-terminal", true},
        {"konsole", "konsole", true},
        {"xfce4-terminal", "Xfce4-terminal", true},
        {"Alacritty", "Alacritty", true},
        {"kitty", "kitty", true},
        {"tilix", "Tilix", true},
        {"terminator", "Terminator", true},
        {"st-256color", "st-256color", true},
        {"foot", "foot", true},
        {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", true},
        {"lxterminal", "Lxterminal", true},
        {"mate-terminal", "Mate-terminal", true},
        {"qterminal", "qterminal", true},
        {"Eterm", "Eterm", true},
        {"", "KONSOLE", true},
        {"navigator", "firefox", false},
        {"gedit", "Gedit", false},
        {"stterm-like", "Sticky", false},
        {"xtermx", "Xtermx", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalWindowClasses::isTerminal(c.instance, c.className), c.terminal)
            << c.instance << " / " << c.className;
    }
}

} // namespace
} // namespace velmora
