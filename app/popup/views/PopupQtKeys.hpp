#pragma once

#include "app/popup/PopupKeyEvent.hpp"

class QKeyEvent;
class QLineEdit;

namespace velmora {

// A Qt key press as the popup's key handling reads it: the named keys, the
// characters typed, the key's own character and the held modifiers (Ctrl in
// the command role, Super in the control role).
PopupKeyEvent popupKeyEvent(const QKeyEvent& event);

// The same press made while `searchField` holds the keyboard (null when it
// does not): it also tells whether the field has text after its caret or
// selected, which Ctrl+Delete edits rather than deleting the clip.
PopupKeyEvent popupKeyEvent(const QKeyEvent& event, const QLineEdit* searchField);

} // namespace velmora
