#pragma once

#include <optional>

namespace velmora {

// When the last secondary click on a row happened, in seconds of system
// uptime, until the action panel or the right-click menu reports that its
// actions are on screen. A newer click replaces an older one. Main thread only.
struct PopupActionTiming {
    static inline std::optional<double> pendingClickUptime;
};

} // namespace velmora
