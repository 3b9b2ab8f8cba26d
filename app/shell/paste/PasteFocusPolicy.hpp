#pragma once

#include "app/history/PasteRoute.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <variant>

namespace velmora {

// How a paste reaches the window the user was working in: wait a moment and
// press the keys, hide the popup first, or bring the target forward and press
// them once it is in front; or, when no window that takes a paste had the
// keyboard as the popup was asked for, press nothing at all. Pure: the shell
// gathers the facts and carries the plan out.
struct PasteFocusPolicy {
    using Route = PasteRoute;
    using Seconds = std::chrono::duration<double>;

    static constexpr Seconds popupDelay{0.08};
    static constexpr Seconds hotkeyDelay{0.1};
    static constexpr Seconds activationTimeout{0.25};

    // The facts of the moment a paste request arrives.
    struct Context {
        bool isPopupVisible = false;
        // The identity of the application the paste is meant for; none when
        // there is none or it has no identity.
        std::optional<std::string> targetBundleID;
        bool isTargetRunning = false;
        bool popupActivatedForVoiceOver = false;
        // The target is the application the popup was opened from (and that
        // is not this application).
        bool targetIsPopupOrigin = false;
        // The popup was asked for while nothing that takes a paste had the keyboard: the
        // desktop, a panel or the tray, no window at all, or a window put away.
        bool popupOpenedOverNoWindow = false;
        // The target has been put away (minimised) since the popup was asked for.
        bool isTargetPutAway = false;
    };

    // Press the keys after `delay`; the popup is not touched.
    struct PasteAfter {
        Seconds delay;
        bool operator==(const PasteAfter&) const = default;
    };
    // Hide the popup now, press the keys after `delay`.
    struct HidePopupThenPaste {
        Seconds delay;
        bool operator==(const HidePopupThenPaste&) const = default;
    };
    // Hide the popup, bring the target forward and press the keys once, as
    // soon as it is in front or when `timeout` has passed.
    struct ActivateTargetThenPaste {
        std::string bundleID;
        Seconds timeout;
        bool operator==(const ActivateTargetThenPaste&) const = default;
    };
    // Press nothing and bring nothing forward: the clip stays on the clipboard, the popup
    // hides, and the user is told it was copied only.
    struct CopyOnly {
        bool operator==(const CopyOnly&) const = default;
    };
    using Plan = std::variant<PasteAfter, HidePopupThenPaste, ActivateTargetThenPaste, CopyOnly>;

    static Plan decide(Route route, const Context& context);
};

} // namespace velmora
