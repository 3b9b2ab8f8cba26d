#pragma once

#include <functional>
#include <string_view>

namespace velmora {

class UserDefaults;

// The settings that govern the application's life, and the one switch that
// turns saving of copies on and off.
struct AppLifecyclePolicy {
    static constexpr const char* showInDockKey = "showInDock";
    static constexpr const char* legacyShowInDockKey = "ShowInDock";
    static constexpr const char* autoStartMonitoringKey = "autoStartMonitoring";
    static constexpr const char* enableAutoPasteKey = "enableAutoPaste";
    static constexpr const char* saveClipboardHistoryChanged = "saveClipboardHistoryChanged";
    static constexpr std::string_view savingTurnedOnEvent = "saving_turned_on";
    static constexpr std::string_view savingTurnedOffEvent = "saving_turned_off";

    // Whether the application shows a taskbar entry besides its tray icon.
    // Carries a legacy "ShowInDock" value over to "showInDock" (only when that
    // is unset) and removes the legacy key; absent means false.
    static bool shouldShowInDock(UserDefaults& defaults);
    // Capture starts at launch unless "autoStartMonitoring" holds false; a
    // value that is not a truth value (a text, say) counts as unset: true.
    static bool shouldAutoStartMonitoring(const UserDefaults& defaults);
    // Auto-paste is on unless "enableAutoPaste" holds false (same reading).
    static bool isAutoPasteEnabled(const UserDefaults& defaults);

    // What the switch drives: the clipboard manager's monitoring, the
    // notification "saveClipboardHistoryChanged" (with the manager as object)
    // and the usage-event recorder. A missing piece is reported in the log.
    struct SavingControls {
        std::function<void()> startMonitoring;
        std::function<void()> stopMonitoring;
        // Ends a timed pause and clears a manual one.
        std::function<void()> resumeMonitoring;
        std::function<void()> postSaveClipboardHistoryChanged;
        // Records a usage event by its name (kept only with the user's consent).
        std::function<void(std::string_view event)> recordTelemetry;
    };

    // Records the event, writes `enabled` under "autoStartMonitoring", stops
    // (off) or starts (on, when a live start is allowed) monitoring, posts the
    // change, and resumes — except when saving is turned on while a live start
    // is not allowed (first-launch terms still open): then it only posts.
    static void setSavingHistory(bool enabled, const SavingControls& manager, UserDefaults& defaults, bool allowLiveStart);
};

} // namespace velmora
