#pragma once

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Published.hpp"

#include <set>
#include <string>
#include <string_view>

namespace velmora {

// The user's sensitive applications: copies from an application whose name
// holds an entry that is switched on are not captured. Entries can be switched
// off without being removed. Kept in the settings; used on the main thread.
class SensitiveAppList {
public:
    static constexpr const char* appsKey = "Velmora.sensitiveApps";
    static constexpr const char* disabledKey = "Velmora.sensitiveApps.disabled";
    static constexpr const char* retiredSwitchMigratedKey = "Velmora.sensitiveApps.retiredSwitchMigrated";
    static constexpr const char* retiredSwitchKey = "pauseOnSensitiveApps";

    // `defaultEntries` is capture's list of default sensitive applications, used
    // when nothing is stored and on reset.
    SensitiveAppList(UserDefaults& userDefaults, std::set<std::string> defaultEntries);

    Published<std::set<std::string>> apps;
    Published<std::set<std::string>> disabledApps;

    // Adds the trimmed name (switched on); an empty name does nothing.
    void add(std::string_view name);
    // Removes exactly this name.
    void remove(const std::string& name);
    void setEnabled(bool enabled, const std::string& name);
    // Back to the default entries, all switched on; the stored values are removed.
    void resetToDefaults();
    // Once per settings store: when the retired whole-feature switch was off,
    // every entry is switched off.
    void migrateRetiredSwitch();
    // Whether an entry that is switched on occurs in `appName`, ignoring case.
    bool isSensitive(std::string_view appName) const;

private:
    void persist();
    void persistDisabled();
    // Drops the name from the switched-off entries, saving them if it was there.
    void forgetSwitchedOff(const std::string& name);

    Logger logger_{"SensitiveAppList"};
    UserDefaults& userDefaults_;
    std::set<std::string> defaultEntries_;
};

} // namespace velmora
