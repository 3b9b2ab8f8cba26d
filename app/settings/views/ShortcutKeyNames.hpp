#pragma once

#include "app/desktop/hotkeys/KeyCombination.hpp"

#include <optional>

class QKeyEvent;

namespace velmora {

// The chord a key press makes, named the way the X11 grabber names keys: the keysym of
// the key's first level, in lower case ("v", "1", "f5", "bracketleft"), so Ctrl+Shift+1
// is "ctrl+shift+1" whatever Shift+1 types. None for a modifier key on its own or a key
// that has no name. Off X11, letters, digits, function keys and a few others are named
// from Qt's key code.
std::optional<KeyCombination> shortcutChordFromKeyEvent(const QKeyEvent& event);

} // namespace velmora
