/*
 * Holds the excluded application identities and the subset switched off, in memory and in
 * UserDefaults. The constructor loads both sets, and each change updates the set in memory first
 * and then writes that whole set back. An identity stays listed while switched off, so it can be
 * switched on again without being re-added.
 */
#include "app/capture/ExcludedBundleIDFilter.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

const Logger& excludedBundleIDFilterLogger() {
    static const Logger instance("ExcludedBundleIDFilter");
    return instance;
}

std::optional<std::set<std::string>> storedSet(const UserDefaults& defaults, const char* key) {
    auto array = defaults.stringArrayForKey(key);
    // An absent value is kept apart from an empty array, so a list the user emptied does not fall
    // back to the defaults.
    if (!array) return std::nullopt;
    return std::set<std::string>(array->begin(), array->end());
}

DefaultsValue sortedArray(const std::set<std::string>& values) {
    DefaultsValue::Array array;
    for (const auto& value : values) array.emplace_back(value); // std::set is in plain text order
    return DefaultsValue(std::move(array));
}

} // namespace

const std::set<std::string>& ExcludedBundleIDFilter::defaultExcludedBundleIDs() {
    static const std::set<std::string> ids{
        "1password",                      // 1Password
        "com.onepassword.OnePassword",    // 1Password (Flatpak)
        "com.bitwarden.desktop",          // Bitwarden
        "bitwarden",                      // Bitwarden (package)
        "org.keepassxc.KeePassXC",        // KeePassXC
        "org.gnome.seahorse.Application", // Passwords and Keys
        "org.gnome.World.Secrets",        // Secrets
        "org.kde.kwalletmanager5",        // KWalletManager
    };
    return ids;
}

ExcludedBundleIDFilter::ExcludedBundleIDFilter(UserDefaults& userDefaults) : userDefaults_(userDefaults) {
    // A stored list replaces the built-in one entirely rather than adding to it, so a built-in
    // identity the user removed stays removed after a restart.
    excludedBundleIDs_ = storedSet(userDefaults_, defaultsKey).value_or(defaultExcludedBundleIDs());
    disabledBundleIDs_ = storedSet(userDefaults_, disabledDefaultsKey).value_or(std::set<std::string>{});
}

void ExcludedBundleIDFilter::add(const std::string& bundleID) {
    const auto trimmed = Text::trimmingSpacesAndNewlines(bundleID);
    if (trimmed.empty()) return;
    excludedBundleIDs_.insert(trimmed);
    persist();
    // Adding an identity that is listed but switched off switches it on again; the second set is
    // written just when it changed.
    if (disabledBundleIDs_.erase(trimmed) > 0) persistDisabled();
    excludedBundleIDFilterLogger().info("Added bundle ID to exclusion list: {}", {priv(trimmed)});
}

void ExcludedBundleIDFilter::remove(const std::string& bundleID) {
    excludedBundleIDs_.erase(bundleID);
    persist();
    // The switched-off mark goes with the entry, so no mark is left for an identity that is no
    // longer listed.
    if (disabledBundleIDs_.erase(bundleID) > 0) persistDisabled();
    excludedBundleIDFilterLogger().info("Removed bundle ID from exclusion list: {}", {priv(bundleID)});
}

void ExcludedBundleIDFilter::setEnabled(bool enabled, const std::string& bundleID) {
    // Unlisted identities are ignored, which keeps this method from marking something the list
    // does not hold.
    if (!excludedBundleIDs_.count(bundleID)) return;
    if (enabled) {
        disabledBundleIDs_.erase(bundleID);
    } else {
        disabledBundleIDs_.insert(bundleID);
    }
    persistDisabled();
}

void ExcludedBundleIDFilter::resetToDefaults() {
    // The stored values are removed instead of being overwritten with the defaults, so the next
    // construction takes the built-in list as it then stands.
    userDefaults_.removeObject(defaultsKey);
    excludedBundleIDs_ = defaultExcludedBundleIDs();
    userDefaults_.removeObject(disabledDefaultsKey);
    disabledBundleIDs_.clear();
}

void ExcludedBundleIDFilter::persist() { userDefaults_.set(defaultsKey, sortedArray(excludedBundleIDs_)); }

void ExcludedBundleIDFilter::persistDisabled() { userDefaults_.set(disabledDefaultsKey, sortedArray(disabledBundleIDs_)); }

} // namespace velmora
