#include "app/security/privacy/SensitiveAppList.hpp"

#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

DefaultsValue::Array sortedArray(const std::set<std::string>& names) {
    DefaultsValue::Array array;
    for (const std::string& name : names) array.emplace_back(name); // a std::set is already ascending
    return array;
}

} // namespace

SensitiveAppList::SensitiveAppList(UserDefaults& userDefaults, std::set<std::string> defaultEntries)
    : userDefaults_(userDefaults), defaultEntries_(std::move(defaultEntries)) {
    const auto stored = userDefaults_.stringArrayForKey(appsKey);
    apps.set(stored ? std::set<std::string>(stored->begin(), stored->end()) : defaultEntries_);
    const auto disabled = userDefaults_.stringArrayForKey(disabledKey);
    disabledApps.set(disabled ? std::set<std::string>(disabled->begin(), disabled->end()) : std::set<std::string>{});
}

void SensitiveAppList::persist() { userDefaults_.set(appsKey, sortedArray(apps.get())); }

void SensitiveAppList::persistDisabled() { userDefaults_.set(disabledKey, sortedArray(disabledApps.get())); }

void SensitiveAppList::forgetSwitchedOff(const std::string& name) {
    auto disabled = disabledApps.get();
    if (disabled.erase(name) == 0) return;
    disabledApps.set(std::move(disabled));
    persistDisabled();
}

void SensitiveAppList::add(std::string_view name) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(name);
    if (trimmed.empty()) return;
    auto entries = apps.get();
    entries.insert(trimmed);
    apps.set(std::move(entries));
    persist();
    forgetSwitchedOff(trimmed);
    logger_.info("Added sensitive app: {}", {priv(trimmed)});
}

void SensitiveAppList::remove(const std::string& name) {
    auto entries = apps.get();
    entries.erase(name);
    apps.set(std::move(entries));
    persist();
    forgetSwitchedOff(name);
    logger_.info("Removed sensitive app: {}", {priv(name)});
}

void SensitiveAppList::setEnabled(bool enabled, const std::string& name) {
    if (!apps.get().contains(name)) return;
    auto disabled = disabledApps.get();
    if (enabled) {
        disabled.erase(name);
    } else {
        disabled.insert(name);
    }
    disabledApps.set(std::move(disabled));
    persistDisabled();
}

void SensitiveAppList::resetToDefaults() {
    userDefaults_.removeObject(appsKey);
    apps.set(defaultEntries_);
    userDefaults_.removeObject(disabledKey);
    disabledApps.set({});
}

void SensitiveAppList::migrateRetiredSwitch() {
    if (userDefaults_.objectForKey(retiredSwitchMigratedKey)) return;
    const auto retired = userDefaults_.objectForKey(retiredSwitchKey);
    const bool* switchedOn = retired ? retired->getIf<bool>() : nullptr;
    if (!switchedOn || *switchedOn) return;
    const auto entries = apps.get();
    auto disabled = disabledApps.get();
    disabled.insert(entries.begin(), entries.end());
    disabledApps.set(std::move(disabled));
    persistDisabled();
    userDefaults_.set(retiredSwitchMigratedKey, true);
    logger_.info("Carried the retired Sensitive Apps switch (off) over to {} name entries", {pub(entries.size())});
}

bool SensitiveAppList::isSensitive(std::string_view appName) const {
    const std::string name = Text::lowercased(appName);
    const auto disabled = disabledApps.get();
    for (const std::string& entry : apps.get()) {
        if (disabled.contains(entry)) continue;
        if (name.find(Text::lowercased(entry)) != std::string::npos) return true;
    }
    return false;
}

} // namespace velmora
