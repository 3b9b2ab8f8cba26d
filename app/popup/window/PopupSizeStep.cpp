/*
 * Recognises the grow and shrink keys and applies one step to a y-up frame, limiting the size
 * first because the position depends on it.
 */
#include "app/popup/window/PopupSizeStep.hpp"

#include <algorithm>
#include <string>

namespace velmora {

namespace {

std::optional<bool> sizeStepDirection(const std::string& text) {
    if (text == "=" || text == "+") return true;
    // The escape is the Unicode minus sign, distinct from the ASCII hyphen.
    if (text == "-" || text == "\u2212" || text == "_") return false;
    return std::nullopt;
}

} // namespace

std::optional<bool> PopupSizeStep::growing(const PopupKeyEvent& event) {
    if (!event.modifiers.ctrl || event.modifiers.alt || event.modifiers.super) return std::nullopt;
    if (event.characters) {
        if (const auto answer = sizeStepDirection(*event.characters)) return answer;
    }
    return sizeStepDirection(event.keyCharacter);
}

WindowPositioner::Rect PopupSizeStep::resize(const WindowPositioner::Rect& frame, double minimumWidth,
                                             double minimumHeight, bool growing,
                                             const WindowPositioner::Rect& visibleFrame) {
    const double delta = growing ? step : -step;
    // The visible frame is applied last, so it beats the minimum on a small screen.
    const double width = std::min(visibleFrame.width, std::max(minimumWidth, frame.width + delta));
    const double height = std::min(visibleFrame.height, std::max(minimumHeight, frame.height + delta));
    // The top edge stays; y grows upwards.
    const double top = frame.y + frame.height;
    const double x = std::min(visibleFrame.x + visibleFrame.width - width, std::max(frame.x, visibleFrame.x));
    // Recomputed from the old top: y 306 and height 594 put it at 900, so growing to 658 gives y
    // 242, unless the visible frame forces a shift.
    const double y = std::min(visibleFrame.y + visibleFrame.height - height, std::max(top - height, visibleFrame.y));
    return {x, y, width, height};
}

} // namespace velmora
