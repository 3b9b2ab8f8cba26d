/*
 * Turns the old compliance-mode switches into plain settings at launch and works out the notice
 * about it. The run reads the switches, may ask about Banking, keeps HIPAA and Banking from the
 * active modes, requires the export password for them and then removes the switches, so the modes
 * have to be read before that removal. The retired modes are stored under modesKey, from which
 * pendingNotice rebuilds the notice later. doneKey joins the two: it gives later runs a short way
 * out, and pendingNotice reports nothing until it is set.
 */
#include "app/settings/LaunchMigrations.hpp"

#include "app/security/policy/ComplianceManager.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

namespace {

using Retirement = LaunchMigrations::ComplianceModeRetirement;

std::string displayName(ComplianceMode mode) {
    switch (mode) {
    case ComplianceMode::standard: return "Standard";
    case ComplianceMode::gdpr: return "GDPR";
    case ComplianceMode::hipaa: return "HIPAA";
    case ComplianceMode::banking: return "Banking";
    }
    return {};
}

// Keeps the modes that leave a setting behind, in their order: {gdpr, hipaa} gives {hipaa}, while
// {gdpr} gives an empty list, on which run finishes without a notice.
std::vector<ComplianceMode> retiredKinds(const std::vector<ComplianceMode>& modes) {
    std::vector<ComplianceMode> kept;
    for (const ComplianceMode mode : modes) {
        if (mode == ComplianceMode::hipaa || mode == ComplianceMode::banking) kept.push_back(mode);
    }
    return kept;
}

} // namespace

std::string Retirement::Notice::title() const {
    std::string names;
    for (const ComplianceMode mode : modes) {
        if (!names.empty()) names += ", ";
        names += displayName(mode);
    }
    return names + " " + (modes.size() == 1 ? "mode is" : "modes are") + " now plain settings";
}

bool Retirement::isForced(const UserDefaults& defaults) {
    return defaults.objectIsForcedForKey(ComplianceManager::gdprKey) ||
           defaults.objectIsForcedForKey(ComplianceManager::hipaaKey) ||
           defaults.objectIsForcedForKey(ComplianceManager::bankingKey);
}

void Retirement::removeLegacyKeys(UserDefaults& defaults) {
    defaults.removeObject(ComplianceManager::gdprKey);
    defaults.removeObject(ComplianceManager::hipaaKey);
    defaults.removeObject(ComplianceManager::bankingKey);
    defaults.removeObject(bankingSeedClearedKey);
}

std::optional<Retirement::Notice> Retirement::run(UserDefaults& defaults, const std::function<bool()>& decideBankingSeed) {
    for (const char* key : retiredSettingKeys) defaults.removeObject(key);

    const bool done = defaults.boolForKey(doneKey);
    // A forced switch sends even a finished migration through the steps below, so the export
    // password is required again if HIPAA or Banking is still active.
    if (done && !isForced(defaults)) {
        removeLegacyKeys(defaults);
        return std::nullopt;
    }

    // Ask about Banking only when the other three conditions hold.
    if (defaults.boolForKey(ComplianceManager::bankingKey) && !defaults.boolForKey(bankingSeedClearedKey) &&
        !defaults.objectIsForcedForKey(ComplianceManager::bankingKey) && decideBankingSeed && !decideBankingSeed()) {
        // This comes before activeModes is called, so a declined Banking switch is no longer there
        // to be found and does not bring in the export password by itself.
        defaults.removeObject(ComplianceManager::bankingKey);
    }

    const std::vector<ComplianceMode> modes = retiredKinds(ComplianceManager::activeModes(defaults));
    if (modes.empty()) {
        removeLegacyKeys(defaults);
        defaults.set(doneKey, true);
        return std::nullopt;
    }

    defaults.set(exportRequiresPasswordKey, true);
    // Only the first retirement records the modes and resets the notice. Doing so on a repeat for
    // forced switches would bring back a notice already marked as shown.
    if (!done) {
        DefaultsValue::Array rawValues;
        for (const ComplianceMode mode : modes) rawValues.emplace_back(std::string(rawValue(mode)));
        defaults.set(modesKey, std::move(rawValues));
        defaults.set(noticeShownKey, false);
    }
    removeLegacyKeys(defaults);
    defaults.set(doneKey, true);
    return Notice{modes, true};
}

std::optional<Retirement::Notice> Retirement::pendingNotice(const UserDefaults& defaults) {
    if (!defaults.boolForKey(doneKey) || defaults.boolForKey(noticeShownKey)) return std::nullopt;
    const auto stored = defaults.stringArrayForKey(modesKey);
    if (!stored) return std::nullopt;
    std::vector<ComplianceMode> modes;
    for (const auto& raw : *stored) {
        // A stored value that matches no known mode is skipped; if nothing usable is left, there
        // is no notice.
        if (const auto mode = fromRawValue<ComplianceMode>(raw)) modes.push_back(*mode);
    }
    modes = retiredKinds(modes);
    if (modes.empty() || !defaults.boolForKey(exportRequiresPasswordKey)) return std::nullopt;
    return Notice{modes, true};
}

} // namespace velmora
