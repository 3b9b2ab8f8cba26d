/*
 * Computes the settings window's content size and position in plain integers, without touching a
 * window. fitted() clamps the size to the screen and refit() reports it only when it differs;
 * centred() passes its result through keptOnScreen(), which does the same for positions.
 */
#include "app/settings/SettingsWindowSizing.hpp"

#include <algorithm>

namespace velmora {

SettingsWindowFit::Size SettingsWindowFit::fitted(const Screen& screen) {
    Size size;
    // The minimum is applied before the maximum: 1040 usable less 30 of chrome gives 1010, cut to
    // 760, while 300 less 30 gives 270, raised to 350.
    size.height = std::min(std::max(screen.usableHeight - screen.chromeHeight, minimumHeight), maximumHeight);
    // The outer bound keeps the width from going negative when the chrome is wider than the usable
    // area.
    size.width = std::max(0, std::min(contentWidth, screen.usableWidth - screen.chromeWidth));
    return size;
}

std::optional<SettingsWindowFit::Size> SettingsWindowFit::refit(const std::optional<Screen>& screen,
                                                                const Size& current) {
    if (!screen) return std::nullopt;
    const Size next = fitted(*screen);
    if (next == current) return std::nullopt;
    return next;
}

SettingsWindowFit::Point SettingsWindowFit::centred(const Rect& frame, const Rect& usable) {
    const Rect middle{usable.x + (usable.width - frame.width) / 2, usable.y + (usable.height - frame.height) / 2,
                      frame.width, frame.height};
    // No value means the centred position already fits or the area is empty, so the centred point
    // itself is used. A frame 790 high in an area 700 high starting at y 30 centres at -15 and is
    // moved to 30.
    return keptOnScreen(middle, usable).value_or(Point{middle.x, middle.y});
}

std::optional<SettingsWindowFit::Point> SettingsWindowFit::keptOnScreen(const Rect& frame, const Rect& usable) {
    if (usable.width <= 0 || usable.height <= 0) return std::nullopt;
    // Past the trailing and bottom edges first, then the leading and top ones, which win.
    const auto along = [](int start, int length, int areaStart, int areaLength) {
        // For example, a start of 1500 with length 900 in an area from 0 to 1920 becomes 1020.
        return std::max(std::min(start, areaStart + areaLength - length), areaStart);
    };
    const Point kept{along(frame.x, frame.width, usable.x, usable.width),
                     along(frame.y, frame.height, usable.y, usable.height)};
    if (kept == Point{frame.x, frame.y}) return std::nullopt;
    return kept;
}

} // namespace velmora
