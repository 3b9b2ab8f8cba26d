/*
 * Polls the injected isTrusted_ check until it reports a grant, then stops and posts
 * accessibilityPermissionGranted so features can switch on without a restart. timer_ doubles as
 * the monitoring flag: set while polling, empty otherwise.
 */
#include "app/shell/paste/AccessibilityManager.hpp"

#include "app/desktop/AppLifecyclePolicy.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

AccessibilityManager::AccessibilityManager(std::function<bool()> isTrusted, Executor& main,
                                           const UserDefaults& settings, NotificationCenter& center)
    : isTrusted_(std::move(isTrusted)), main_(main), settings_(settings), center_(center) {}

AccessibilityManager::~AccessibilityManager() {
    *alive_ = false;
    stopMonitoringPermissions();
}

void AccessibilityManager::requestAccessibilityPermission() {
    if (isTrusted_()) return;
    logger_.info("Requesting accessibility permission");
    requestPostEventPermission();
    startMonitoringPermissions();
}

void AccessibilityManager::requestPostEventPermission() {
    if (isTrusted_()) return;
    logger_.info("This desktop does not let applications send keystrokes (no XTEST): auto-paste stays off");
}

void AccessibilityManager::startMonitoringPermissions() {
    // A running timer makes a second start do nothing, so only one polling chain exists.
    if (timer_ || isTrusted_()) return;
    schedule();
}

void AccessibilityManager::schedule() {
    std::weak_ptr<bool> alive = alive_;
    timer_ = main_.postAfter(pollInterval, [this, alive] {
        // The alive test must come first, since reading timer_ needs a living manager.
        if (!alive.lock() || !timer_) return;
        // Rearmed before the check so that a grant cancels the new timer; in the other order
        // polling would go on after it.
        schedule();
        checkForGrant();
    });
}

void AccessibilityManager::stopMonitoringPermissions() {
    if (timer_) timer_->cancel();
    timer_.reset();
}

void AccessibilityManager::checkForGrant(std::optional<bool> trusted) {
    // A value passed in overrides the polled one.
    if (!trusted.value_or(isTrusted_())) return;
    logger_.info("✅ Accessibility permission granted — enabling features live (no restart)");
    stopMonitoringPermissions();
    center_.post(accessibilityPermissionGranted);
}

bool AccessibilityManager::canAutoPaste() const {
    return isTrusted_() && AppLifecyclePolicy::isAutoPasteEnabled(settings_);
}

} // namespace velmora
