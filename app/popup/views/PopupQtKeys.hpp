#pragma once

#include "app/popup/PopupKeyEvent.hpp"

class QKeyEvent;

namespace velmora {

// A Qt key press as the popup's key handling reads it: the named keys, the
// characters typed, the key's own character and the held modifiers (Ctrl in
// the command role, Super in the control role).
PopupKeyEvent popupKeyEvent(const QKeyEvent& event);

} // namespace velmora
