#pragma once

#include "app/history/PasteRoute.hpp"
#include "platform/foundation/Logger.hpp"

#include <functional>

namespace velmora {

class NotificationCenter;
class PasteKeystrokePoster;
class PasteRoad;
class PasteTargetWindows;
class UserDefaults;

// The last step of a paste, which belongs to no window: the synthetic Ctrl+V (Ctrl+Shift+V into a terminal)
// and the one-time offer of the auto-paste guide. Main thread only.
class PasteHelper {
public:
    static constexpr const char* hasOfferedAccessibilityOnPasteFailureKey = "hasOfferedAccessibilityOnPasteFailure";

    struct Dependencies {
        // Whether auto-paste may send its keystroke (XTEST and the "enableAutoPaste" setting).
        std::function<bool()> canAutoPaste;
        // Sends the keystroke; none: this desktop has no way to, and every paste reports failure.
        PasteKeystrokePoster* keystrokes = nullptr;
        // Tells whether the window in front is a terminal; none: Ctrl+V everywhere.
        PasteTargetWindows* windows = nullptr;
        UserDefaults& defaults;
        // Where the auto-paste guide is asked for.
        NotificationCenter& center;
        // Where each paste's outcome is reported.
        PasteRoad& road;
    };

    explicit PasteHelper(Dependencies dependencies);

    // Presses the paste keys in the window in front when auto-paste is allowed
    // and reports the outcome on the paste road. A keystroke
    // that could not be sent is reported as a failed paste.
    void postSyntheticCommandV();

    // Posts "accessibilityGuideRequested" at most once per settings store, and
    // never to a user who switched auto-paste off.
    static void offerAccessibilityGuideOnceIfNeeded(bool hasPermission, UserDefaults& defaults, NotificationCenter& center);

private:
    bool postKeystroke();

    Dependencies dependencies_;
    const Logger logger_{"PasteHelper"};
    bool saidNoKeystrokes_ = false;
};

} // namespace velmora
