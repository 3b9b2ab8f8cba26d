#include "app/popup/list/PopupSecondaryClick.hpp"

#include "app/popup/list/PopupActionTiming.hpp"
#include "platform/foundation/Logger.hpp"

#include <cmath>

namespace velmora {

namespace {

const Logger& secondaryClickLogger() {
    static const Logger logger{"PopupSecondaryClick"};
    return logger;
}

} // namespace

std::int64_t PopupSecondaryClick::queueDelayMilliseconds(double nowUptime, double eventUptime) {
    // Whole microseconds first, so that a half millisecond that the subtraction
    // of two large uptimes leaves a hair short still rounds away from zero.
    const long long micro = std::llround((nowUptime - eventUptime) * 1'000'000.0);
    const long long half = micro >= 0 ? 500 : -500;
    return static_cast<std::int64_t>((micro + half) / 1000);
}

void PopupSecondaryClick::press(PopupPoint point, double eventUptime, double nowUptime) {
    tracking_ = true;
    const std::int64_t delay = queueDelayMilliseconds(nowUptime, eventUptime);
    secondaryClickLogger().notice("Secondary click dispatched after {} ms in the event queue", {pub(delay)});
    PopupActionTiming::pendingClickUptime = eventUptime;
    if (onRightClick) onRightClick(point);
}

void PopupSecondaryClick::drag(PopupPoint point) {
    if (!tracking_) return;
    if (onSpringDrag) onSpringDrag(point);
}

void PopupSecondaryClick::release(PopupPoint point) {
    if (!tracking_) return;
    tracking_ = false;
    if (onSpringRelease) onSpringRelease(point);
}

} // namespace velmora
