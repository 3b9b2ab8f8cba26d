/*
 * Checks how a key press in the search field maps to a command from its key and modifiers alone.
 * Each table row is turned into a key event, and the command returned for it is compared with the
 * expected one. The result none leaves the press to the field's own editing or to the popup.
 */
#include "app/popup/window/SearchFieldCommands.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct CommandCase {
    const char* name;
    PopupKey key;
    PopupKeyModifiers modifiers;
    SearchFieldCommand expected;
};

// Shift changes the meaning of Enter just when it is held alone; with Ctrl, Alt or Super added,
// Enter is a plain submit again. The arrows are stricter: Ctrl or Alt turns them into none. Caps
// lock must not count as a modifier, or Up would stop working while it is on.
TEST(SearchFieldCommandsTest, NavigationKeysBecomeCommandsAndEditingKeysStayWithTheField) {
    using M = PopupKeyModifiers;
    using C = SearchFieldCommand;
    const M none;
    const M shift{.shift = true};
    const M ctrl{.ctrl = true};
    const M caps{.capsLock = true};
    const CommandCase cases[] = {
        {"Up", PopupKey::upArrow, none, C::moveUp},
        {"Down", PopupKey::downArrow, none, C::moveDown},
        {"Up with caps lock", PopupKey::upArrow, caps, C::moveUp},
        {"Shift+Up", PopupKey::upArrow, shift, C::extendUp},
        {"Shift+Down", PopupKey::downArrow, shift, C::extendDown},
        {"Ctrl+Up goes on to the popup", PopupKey::upArrow, ctrl, C::none},
        {"Alt+Down goes on to the popup", PopupKey::downArrow, M{.alt = true}, C::none},
        {"Enter", PopupKey::returnKey, none, C::submit},
        {"Shift+Enter", PopupKey::returnKey, shift, C::shiftSubmit},
        {"Shift+Ctrl+Enter", PopupKey::returnKey, M{.ctrl = true, .shift = true}, C::submit},
        {"Shift+Alt+Enter", PopupKey::returnKey, M{.alt = true, .shift = true}, C::submit},
        {"Shift+Super+Enter", PopupKey::returnKey, M{.super = true, .shift = true}, C::submit},
        {"Ctrl+Enter", PopupKey::returnKey, ctrl, C::submit},
        {"Esc", PopupKey::escape, none, C::cancel},
        {"Tab", PopupKey::tab, none, C::tab},
        {"Shift+Tab", PopupKey::tab, shift, C::backtab},
        {"Ctrl+Tab", PopupKey::tab, ctrl, C::none},
        {"Left moves the caret", PopupKey::leftArrow, none, C::none},
        {"Right moves the caret", PopupKey::rightArrow, shift, C::none},
        {"Backspace deletes", PopupKey::backspace, none, C::none},
        {"typing", PopupKey::other, none, C::none},
    };
    for (const auto& c : cases) {
        PopupKeyEvent event = PopupKeyEvent::named(c.key, c.modifiers);
        EXPECT_EQ(searchFieldCommand(event), c.expected) << c.name;
    }
}

} // namespace
} // namespace velmora
