#pragma once

#include "platform/foundation/Logger.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Executor;
class NotificationCenter;
class UserDefaults;

// Whether auto-paste may send its keystroke, and the watch for that to become
// possible while the application runs. On this desktop "trusted" means the X
// server offers XTEST; a Wayland session never is. Main thread only.
class AccessibilityManager {
public:
    static constexpr std::chrono::seconds pollInterval{2};
    static constexpr const char* accessibilityPermissionGranted = "accessibilityPermissionGranted";

    AccessibilityManager(std::function<bool()> isTrusted, Executor& main, const UserDefaults& settings,
                         NotificationCenter& center);
    ~AccessibilityManager();
    AccessibilityManager(const AccessibilityManager&) = delete;
    AccessibilityManager& operator=(const AccessibilityManager&) = delete;

    void requestAccessibilityPermission();
    // Nothing can be asked for here: keystrokes can be sent exactly when the display offers XTEST.
    void requestPostEventPermission();
    void startMonitoringPermissions();
    void stopMonitoringPermissions();
    // Absent: ask now.
    void checkForGrant(std::optional<bool> trusted = std::nullopt);
    bool canAutoPaste() const;
    bool isCheckingPermissions() const { return timer_.has_value(); }

private:
    void schedule();

    std::function<bool()> isTrusted_;
    Executor& main_;
    const UserDefaults& settings_;
    NotificationCenter& center_;
    const Logger logger_{"Accessibility"};
    std::optional<TimerHandle> timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
