/*
 * Maps one key press to the command the popup acts on, or to none. The key picks the case, and two
 * modifier tests then choose between the plain and the Shift form. It holds no state, so the
 * answer depends on the event alone.
 */
#include "app/popup/window/SearchFieldCommands.hpp"

namespace velmora {

namespace {

// Caps lock changes no command.
bool searchCommandsNoModifier(const PopupKeyModifiers& m) { return !m.ctrl && !m.alt && !m.super && !m.shift; }
// Shift together with another modifier satisfies neither test: Ctrl+Shift+Up gives none, while
// Ctrl+Shift+Return falls through to a plain submit.
bool searchCommandsOnlyShift(const PopupKeyModifiers& m) { return m.shift && !m.ctrl && !m.alt && !m.super; }

} // namespace

SearchFieldCommand searchFieldCommand(const PopupKeyEvent& event) {
    const PopupKeyModifiers& m = event.modifiers;
    switch (event.key) {
        case PopupKey::upArrow:
            if (searchCommandsNoModifier(m)) return SearchFieldCommand::moveUp;
            if (searchCommandsOnlyShift(m)) return SearchFieldCommand::extendUp;
            return SearchFieldCommand::none;
        case PopupKey::downArrow:
            if (searchCommandsNoModifier(m)) return SearchFieldCommand::moveDown;
            if (searchCommandsOnlyShift(m)) return SearchFieldCommand::extendDown;
            return SearchFieldCommand::none;
        case PopupKey::returnKey:
            return searchCommandsOnlyShift(m) ? SearchFieldCommand::shiftSubmit : SearchFieldCommand::submit;
        // Escape cancels whatever modifiers are held, unlike Tab and the arrows.
        case PopupKey::escape:
            return SearchFieldCommand::cancel;
        case PopupKey::tab:
            if (searchCommandsNoModifier(m)) return SearchFieldCommand::tab;
            if (searchCommandsOnlyShift(m)) return SearchFieldCommand::backtab;
            return SearchFieldCommand::none;
        default:
            return SearchFieldCommand::none;
    }
}

} // namespace velmora
