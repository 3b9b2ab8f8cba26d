#pragma once

#include "app/popup/PopupKeyEvent.hpp"
#include "app/desktop/WindowPositioner.hpp"

#include <optional>

namespace velmora {

// Making the popup larger or smaller from the keyboard: Ctrl with "=" or "+"
// grows it by one step, Ctrl with "-" shrinks it.
namespace PopupSizeStep {

// Points added to (or taken from) both the width and the height.
inline constexpr double step = 64;

// True: grow; false: shrink; none: the press is not a size step. Ctrl (the
// command role) with neither Alt nor Super; Shift does not matter, so
// Ctrl+Shift+"=" (typing "+") and Ctrl+Shift+"-" (typing "_") count. Ctrl may
// turn the typed text into a control character, so the key's own character is
// asked when the text says nothing.
std::optional<bool> growing(const PopupKeyEvent& event);

// One step on a window frame (y-up) within a screen's visible frame: the size
// stays between the window's minimum and the visible frame, the top edge stays
// where it is, and the frame is pulled back inside the visible frame.
WindowPositioner::Rect resize(const WindowPositioner::Rect& frame, double minimumWidth, double minimumHeight,
                              bool growing, const WindowPositioner::Rect& visibleFrame);

} // namespace PopupSizeStep

} // namespace velmora
