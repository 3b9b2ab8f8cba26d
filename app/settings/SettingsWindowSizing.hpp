#pragma once

#include <optional>

namespace velmora {

// How big the settings window's content is on the screen it is on: 900 points wide and as tall
// as the screen's usable area allows less the window's title bar, never taller than 760 and never
// shorter than 350. On a screen whose usable area is narrower than 900 points the width comes
// down to what fits, so that no control lies beyond the screen's edge.
struct SettingsWindowFit {
    static constexpr int contentWidth = 900;
    static constexpr int minimumHeight = 350;
    static constexpr int maximumHeight = 760;
    // The height a new window starts with, before its first refit.
    static constexpr int initialHeight = maximumHeight;

    struct Size {
        int width = contentWidth;
        int height = initialHeight;
        bool operator==(const Size&) const = default;
    };
    // Where a window may extend (its screen's usable area), and how much of the window is not
    // content (title bar and frame).
    struct Screen {
        int usableWidth = 0;
        int usableHeight = 0;
        int chromeWidth = 0;
        int chromeHeight = 0;
    };

    // The content size for `screen`.
    static Size fitted(const Screen& screen);
    // The size to change to: none when there is no usable area (the window keeps its size) or
    // when the fitted size is the one in force, so a refit never causes a needless layout pass.
    static std::optional<Size> refit(const std::optional<Screen>& screen, const Size& current);

    // A rectangle on the desktop, in pixels from its top-left corner.
    struct Rect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Rect&) const = default;
    };
    struct Point {
        int x = 0;
        int y = 0;
        bool operator==(const Point&) const = default;
    };
    // Where a window opening with the frame size `frame` goes: centred in `usable`, the usable
    // area of the screen it opens on.
    static Point centred(const Rect& frame, const Rect& usable);
    // Where the window with the frame `frame` goes so that it lies within `usable`: none when it
    // does already. A frame larger than the area keeps its top-left corner (title bar and close
    // button) on the screen.
    static std::optional<Point> keptOnScreen(const Rect& frame, const Rect& usable);
};

} // namespace velmora
