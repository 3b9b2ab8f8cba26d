#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

class PopupRunLoop;

// How long the actions (the action panel or the right-click menu) take to
// appear after a secondary click on a row. The row's click handling records
// the click's time; the first appearance after it writes one log line. A
// newer click replaces an older one. Main thread only.
struct PopupActionTiming {
    // Seconds of system uptime (the clock of input events) of the last
    // secondary click whose actions have not appeared yet.
    static inline std::optional<double> pendingClickUptime;

    // Consumes the pending click: whole milliseconds from it to `nowUptime`
    // (halves away from zero), or none without a click or for a click 10
    // seconds old or older.
    static std::optional<std::int64_t> takeElapsedMs(double nowUptime);

    // The actions are on screen: after the current callout (once this
    // update has been drawn) logs the time since the pending click. Nothing
    // happens without a pending click.
    static void actionsAppeared(PopupRunLoop& runLoop, std::function<double()> uptimeNow);
};

} // namespace velmora
