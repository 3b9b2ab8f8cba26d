#pragma once

#include "app/popup/PopupKeyEvent.hpp"

namespace velmora {

// The navigation commands the popup's search field turns into callbacks instead of editing.
enum class SearchFieldCommand {
    none,  // an editing key: the field handles it (typing, deleting, Left and Right)
    moveUp,
    moveDown,
    extendUp,
    extendDown,
    submit,
    shiftSubmit,
    cancel,
    tab,
    backtab,
};

// The command of a key press in the search field. Return is the newline command with any
// modifiers: exactly Shift makes it a shift-submit, everything else a submit. Up and Down
// move (Shift: extend) and are never caret moves; other modifiers leave them to the popup's
// own key handling.
SearchFieldCommand searchFieldCommand(const PopupKeyEvent& event);

} // namespace velmora
