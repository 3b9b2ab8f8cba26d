/*
 * Maps badges and flashes to fixed texts: a description for a screen reader and, for badges, a
 * name spelled like the enumerator. The views point at string literals, so they stay valid for as
 * long as the program runs.
 */
#include "app/shell/statusitem/StatusBadge.hpp"

namespace velmora {

std::string_view accessibilityDescription(StatusBadge badge) {
    switch (badge) {
    case StatusBadge::none: return "Velmora";
    case StatusBadge::paused: return "Velmora — new copies aren't being saved";
    case StatusBadge::stalled: return "Velmora — capture stalled";
    case StatusBadge::degraded: return "Velmora — degraded launch, clips may not be saved";
    case StatusBadge::keyUnavailable: return "Velmora — Can't access the encryption key — new copies aren't saved";
    case StatusBadge::copyNotSaved: return "Velmora — your last copy wasn't saved";
    case StatusBadge::syncUnhealthy: return "Velmora — sync needs attention";
    case StatusBadge::updateAvailable: return "Velmora — An update is available";
    }
    // Reached only by a value outside the enumerators, such as a cast integer. The switch has no
    // default, so a compiler that warns about unhandled enumerators can point at a new badge left
    // out here.
    return "Velmora";
}

std::string_view accessibilityDescription(StatusFlash flash) {
    switch (flash) {
    case StatusFlash::copySaved: return "Velmora — copy saved";
    case StatusFlash::pasteSucceeded: return "Paste succeeded";
    case StatusFlash::pasteFailed: return "Paste failed";
    }
    return "Velmora";
}

std::string_view rawValue(StatusBadge badge) {
    switch (badge) {
    case StatusBadge::none: return "none";
    case StatusBadge::paused: return "paused";
    case StatusBadge::stalled: return "stalled";
    case StatusBadge::degraded: return "degraded";
    case StatusBadge::keyUnavailable: return "keyUnavailable";
    case StatusBadge::copyNotSaved: return "copyNotSaved";
    case StatusBadge::syncUnhealthy: return "syncUnhealthy";
    case StatusBadge::updateAvailable: return "updateAvailable";
    }
    // A value outside the enumerators reads the same as no badge.
    return "none";
}

} // namespace velmora
