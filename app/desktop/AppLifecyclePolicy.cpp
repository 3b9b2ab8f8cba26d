#include "app/desktop/AppLifecyclePolicy.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <cstdint>
#include <optional>

namespace velmora {

namespace {

const Logger& appLifecyclePolicyLogger() {
    static const Logger instance("AppLifecyclePolicy");
    return instance;
}

// A stored value that reads as a truth value: true/false, or a number that is exactly 0 or 1.
std::optional<bool> storedBool(const UserDefaults& defaults, const std::string& key) {
    const auto value = defaults.objectForKey(key);
    if (!value) return std::nullopt;
    if (const bool* b = value->getIf<bool>()) return *b;
    if (const std::int64_t* i = value->getIf<std::int64_t>(); i && (*i == 0 || *i == 1)) return *i == 1;
    if (const double* d = value->getIf<double>(); d && (*d == 0.0 || *d == 1.0)) return *d == 1.0;
    return std::nullopt;
}

void call(const std::function<void()>& step, const char* name) {
    if (step) {
        step();
    } else {
        appLifecyclePolicyLogger().error("Saving switch: no {} step is connected", {pub(name)});
    }
}

} // namespace

bool AppLifecyclePolicy::shouldShowInDock(UserDefaults& defaults) {
    if (defaults.objectForKey(legacyShowInDockKey)) {
        if (!defaults.objectForKey(showInDockKey)) defaults.set(showInDockKey, defaults.boolForKey(legacyShowInDockKey));
        defaults.removeObject(legacyShowInDockKey);
    }
    return defaults.boolForKey(showInDockKey);
}

bool AppLifecyclePolicy::shouldAutoStartMonitoring(const UserDefaults& defaults) {
    return storedBool(defaults, autoStartMonitoringKey).value_or(true);
}

bool AppLifecyclePolicy::isAutoPasteEnabled(const UserDefaults& defaults) {
    return storedBool(defaults, enableAutoPasteKey).value_or(true);
}

void AppLifecyclePolicy::setSavingHistory(bool enabled, const SavingControls& manager, UserDefaults& defaults,
                                          bool allowLiveStart) {
    const std::string_view event = enabled ? savingTurnedOnEvent : savingTurnedOffEvent;
    if (manager.recordTelemetry) {
        manager.recordTelemetry(event);
    } else {
        appLifecyclePolicyLogger().error("Saving switch: no usage-event recorder is connected");
    }
    defaults.set(autoStartMonitoringKey, enabled);
    if (!enabled) {
        call(manager.stopMonitoring, "stop-monitoring");
    } else if (allowLiveStart) {
        call(manager.startMonitoring, "start-monitoring");
    }
    call(manager.postSaveClipboardHistoryChanged, "change-notification");
    if (!enabled || allowLiveStart) call(manager.resumeMonitoring, "resume-monitoring");
}

} // namespace velmora
