#pragma once

#include "platform/foundation/UserDefaults.hpp"

#include <set>
#include <string>

namespace velmora {

// The applications, by identity, whose copies are never saved. Each entry can
// be switched off without being removed. Both sets are stored as sorted text
// arrays; nothing is stored until the first change, so the built-in list
// applies until then. Main thread only.
class ExcludedBundleIDFilter {
public:
    static constexpr const char* defaultsKey = "Velmora.excludedSourceBundleIDs";
    static constexpr const char* disabledDefaultsKey = "Velmora.excludedSourceBundleIDs.disabled";

    // Password managers and keyrings of this desktop.
    static const std::set<std::string>& defaultExcludedBundleIDs();

    explicit ExcludedBundleIDFilter(UserDefaults& userDefaults);

    // Adds the identity (trimmed), switched on; nothing for a blank one.
    void add(const std::string& bundleID);
    void remove(const std::string& bundleID);
    void setEnabled(bool enabled, const std::string& bundleID);
    void resetToDefaults();

    const std::set<std::string>& excludedBundleIDs() const { return excludedBundleIDs_; }
    const std::set<std::string>& disabledBundleIDs() const { return disabledBundleIDs_; }
    // True while the identity is listed and switched on.
    bool excludes(const std::string& bundleID) const {
        return excludedBundleIDs_.count(bundleID) && !disabledBundleIDs_.count(bundleID);
    }

private:
    void persist();
    void persistDisabled();

    UserDefaults& userDefaults_;
    std::set<std::string> excludedBundleIDs_;
    std::set<std::string> disabledBundleIDs_;
};

} // namespace velmora
