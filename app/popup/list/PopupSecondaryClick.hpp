#pragma once

#include "app/popup/PopupGeometry.hpp"

#include <cstdint>
#include <functional>

namespace velmora {

// A secondary click on a row: a press of the right mouse button (on this
// desktop a left press with Ctrl held is an ordinary click). The press opens
// the row's right-click menu at once; the drags while the button is held and
// the release drive the menu's press-drag-release choice. Points are in the
// popup's content coordinates, origin at its top-left corner. Main thread only.
class PopupSecondaryClick {
public:
    std::function<void(PopupPoint)> onRightClick;
    std::function<void(PopupPoint)> onSpringDrag;
    std::function<void(PopupPoint)> onSpringRelease;

    // Whole milliseconds the press waited in the event queue, halves rounded
    // away from zero. Both times are seconds on the same monotonic clock.
    static std::int64_t queueDelayMilliseconds(double nowUptime, double eventUptime);

    // The press: logs its queue delay, records its time for the popup's
    // timing lines (replacing an earlier pending click), then calls
    // onRightClick with the point.
    void press(PopupPoint point, double eventUptime, double nowUptime);
    // While the right button is held after a press.
    void drag(PopupPoint point);
    void release(PopupPoint point);
    bool isTracking() const { return tracking_; }

private:
    bool tracking_ = false;
};

} // namespace velmora
