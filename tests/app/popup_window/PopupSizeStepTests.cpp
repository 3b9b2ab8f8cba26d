// Growing and shrinking the popup from the keyboard: which presses are size
// steps, and where one step leaves the window on its screen.

#include "app/popup/window/PopupSizeStep.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// The flags come in the order ctrl, alt, super, shift, and those left out are off. The text is
// what the key typed, so a shifted key has to be passed as the character it produces, such as +
// for Shift+=.
PopupKeyEvent sizeKey(std::string text, bool ctrl, bool alt = false, bool super = false, bool shift = false) {
    PopupKeyModifiers modifiers;
    modifiers.ctrl = ctrl;
    modifiers.alt = alt;
    modifiers.super = super;
    modifiers.shift = shift;
    return PopupKeyEvent::typing(std::move(text), modifiers);
}

TEST(PopupSizeStepTest, OnlyCtrlWithThePlusOrMinusKeysIsASizeStep) {
    struct Case {
        const char* name;
        PopupKeyEvent event;
        // Three answers: true grows, false shrinks, and no value means the press is no size step.
        // A plain bool could not tell a shrink from an unrelated key.
        std::optional<bool> growing;
    };
    PopupKeyEvent controlCharacter = sizeKey("=", true);
    // Just the typed characters are replaced; the event still knows the key as =, which is what
    // lets it be recognised.
    controlCharacter.characters = std::string("\x1d");  // what Ctrl may turn the text into
    const std::vector<Case> cases = {
        {"Ctrl+=", sizeKey("=", true), true},
        {"Ctrl+Shift+= types +", sizeKey("+", true, false, false, true), true},
        {"Ctrl+-", sizeKey("-", true), false},
        {"Ctrl+Shift+- types _", sizeKey("_", true, false, false, true), false},
        {"Ctrl with the minus sign", sizeKey("\u2212", true), false},
        {"the key's own character when the text says nothing", controlCharacter, true},
        {"= without Ctrl", sizeKey("=", false), std::nullopt},
        {"Ctrl+Alt+=", sizeKey("=", true, true), std::nullopt},
        {"Super+Ctrl+-", sizeKey("-", true, false, true), std::nullopt},
        {"Ctrl+0", sizeKey("0", true), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PopupSizeStep::growing(c.event), c.growing) << c.name;
}

// One step changes width and height by 64. As y is the bottom edge, keeping the top in place means
// moving y the opposite way: shrinking a height of 500 to 436 lifts y from 360 to 424.
TEST(PopupSizeStepTest, OneStepKeepsTheTopEdgeTheMinimumAndTheVisibleFrame) {
    using Rect = WindowPositioner::Rect;
    const Rect visible{0, 40, 1600, 920};  // y-up: a panel along the bottom takes 40 points
    struct Case {
        const char* name;
        Rect frame;
        bool growing;
        Rect expected;
    };
    // The minimum is applied before the position is settled: 400 - 64 = 336 is raised to 340. At
    // the right edge, 1200 + 464 = 1664 passes 1600, so x becomes 1600 - 464 = 1136. At the
    // bottom, y would be 40 - 64 = -24 and is held at 40.
    const std::vector<Case> cases = {
        // 400 × 500 with its top at 860: 464 × 564, the top edge stays at 860.
        {"grows by 64 with its top-left corner in place", {100, 360, 400, 500}, true, {100, 296, 464, 564}},
        {"shrinks by 64 with its top-left corner in place", {100, 360, 420, 500}, false, {100, 424, 356, 436}},
        {"shrinks no narrower than its minimum", {100, 360, 400, 500}, false, {100, 424, 340, 436}},
        {"at its minimum it stays as large", {100, 360, 340, 320}, false, {100, 360, 340, 320}},
        {"near the right edge it moves left to stay inside", {1200, 360, 400, 500}, true, {1136, 296, 464, 564}},
        {"near the bottom edge it moves up to stay inside", {100, 40, 400, 500}, true, {100, 40, 464, 564}},
        {"as large as the visible frame it grows no further", {0, 40, 1600, 920}, true, {0, 40, 1600, 920}},
        {"a frame off the screen's left is pulled back in", {-50, 360, 400, 500}, false, {0, 424, 340, 436}},
    };
    for (const Case& c : cases) {
        const Rect frame = PopupSizeStep::resize(c.frame, 340, 320, c.growing, visible);
        EXPECT_EQ(frame.x, c.expected.x) << c.name;
        EXPECT_EQ(frame.y, c.expected.y) << c.name;
        EXPECT_EQ(frame.width, c.expected.width) << c.name;
        EXPECT_EQ(frame.height, c.expected.height) << c.name;
    }
}

} // namespace
} // namespace velmora
