/*
 * Merges the stored administrator policy with the managed one and carries out the result.
 * Assigning a policy publishes it, saves it and then applies the effective policy, which may raise
 * the security level, turn sync switches off, post the account-keys hook and write an audit event.
 * Construction takes the same path for a stored record that decodes. Decisions such as the
 * keychain check work the effective policy out again instead of reading a cached copy.
 */
#include "app/security/policy/AdminPolicyManager.hpp"

#include "app/security/policy/EnterpriseIntegrationManager.hpp"
#include "app/security/PolicyAuditEvent.hpp"
#include "app/model/SecurityAuditSink.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

namespace {

std::string adminPolicyFlagText(bool value) { return value ? "true" : "false"; }

} // namespace

AdminPolicyManager::AdminPolicyManager(Environment environment)
    : policy(AdminPolicy::makeDefault(Date::fromTimePoint(environment.clock.wallNow()))),
      environment_(std::move(environment)) {
    MissingCollaborators missing;
    missing.note(environment_.managed != nullptr, "managed policy", "only the stored policy counts");
    missing.note(environment_.audit != nullptr, "audit log", "applied policies are not audited");
    missing.note(environment_.currentSecurityLevel && environment_.updateSecurityLevel, "security level",
                 "an applied policy cannot raise the security level");
    missing.report(logger_, "AdminPolicyManager");
    loadPolicy();
    // Covers the case where nothing was stored or the record did not decode, so that a managed
    // policy still takes effect. After a successful load this is a second application.
    applyPolicy();
}

Date AdminPolicyManager::now() const { return Date::fromTimePoint(environment_.clock.wallNow()); }

std::optional<AdminPolicy> AdminPolicyManager::managedPolicy() const {
    if (!environment_.managed) return std::nullopt;
    return environment_.managed->managedAdminPolicy(now());
}

// The new value must be set first, because both saving and working out the effective policy read
// it from the policy member.
void AdminPolicyManager::setPolicy(AdminPolicy newPolicy) {
    policy.set(std::move(newPolicy));
    savePolicy();
    applyPolicy();
}

// Permissions come whole from one side; just the minimum level is merged. A stored policy that is
// disabled, or enforces no level, gives way entirely to a managed one that allows overrides.
AdminPolicy AdminPolicyManager::resolveEffectivePolicy(const AdminPolicy& stored,
                                                       const std::optional<AdminPolicy>& managed) {
    if (!managed || !managed->allowMDMOverrides) return stored;
    if (!(stored.isEnabled && stored.enforceMinimumSecurityLevel)) return *managed;
    // The stored policy demands a level: the override may raise it, never lower it.
    if (!managed->isEnabled) return stored;
    AdminPolicy effective = *managed;
    // A level the managed policy does not enforce has no force, so the stored one replaces it even
    // when lower: managed High, not enforced, with stored Standard gives an enforced Standard.
    if (!effective.enforceMinimumSecurityLevel) {
        effective.enforceMinimumSecurityLevel = true;
        effective.minimumSecurityLevel = stored.minimumSecurityLevel;
    } else {
        // Stored High against managed Standard gives High; against managed Maximum it gives
        // Maximum.
        effective.minimumSecurityLevel = std::max(effective.minimumSecurityLevel, stored.minimumSecurityLevel);
    }
    return effective;
}

AdminPolicy AdminPolicyManager::effectivePolicy() const {
    return resolveEffectivePolicy(policy.get(), managedPolicy());
}

AdminPolicy AdminPolicyManager::effectivePolicyFromStores(const UserDefaults& defaults,
                                                          const EnterpriseIntegrationManager& managed, Date now) {
    std::optional<AdminPolicy> stored;
    if (const auto data = defaults.dataForKey(policyKey)) {
        stored = AdminPolicy::decode(std::span<const std::uint8_t>(data->data(), data->size()),
                                     AdminPolicy::DateCoding::iso8601, now);
    }
    // The defaults are a disabled policy, so without a readable record a managed policy that
    // allows overrides is taken as it stands.
    return resolveEffectivePolicy(stored.value_or(AdminPolicy::makeDefault(now)), managed.managedAdminPolicy(now));
}

bool AdminPolicyManager::isICloudKeychainSyncAllowed() const {
    const AdminPolicy effective = effectivePolicy();
    if (!effective.isEnabled) return true;
    // A ban on cloud sync also rules out the keychain, whatever allowICloudKeychain says.
    if (!effective.allowCloudSync) return false;
    return effective.allowICloudKeychain;
}

AdminAuditExportPolicy AdminPolicyManager::auditExportPolicy() const {
    const AdminPolicy effective = effectivePolicy();
    return {effective.isEnabled, effective.allowAuditExport, effective.requireBiometricForExport};
}

void AdminPolicyManager::loadPolicy() {
    const auto data = environment_.defaults.dataForKey(policyKey);
    if (!data) return;
    auto decoded = AdminPolicy::decode(std::span<const std::uint8_t>(data->data(), data->size()),
                                       AdminPolicy::DateCoding::iso8601, now());
    // An unreadable record stays stored, untouched, until the next assignment.
    if (!decoded) return;
    // Goes through setPolicy, so the record is written back in full, with keys it lacked filled in
    // from the defaults, and is applied at once.
    setPolicy(std::move(*decoded));
}

void AdminPolicyManager::savePolicy() { environment_.defaults.set(policyKey, policy.get().encoded()); }

// A level already at or above the wanted one is left alone. The update may grant less than asked,
// so the level is not certain to reach atLeast afterwards.
void AdminPolicyManager::raiseSecurityLevel(SecurityLevel atLeast) {
    if (!environment_.currentSecurityLevel || !environment_.updateSecurityLevel) return;
    if (environment_.currentSecurityLevel() < atLeast) environment_.updateSecurityLevel(atLeast);
}

void AdminPolicyManager::applyPolicy() {
    const AdminPolicy effective = effectivePolicy();
    // The flag stops a nested application if one of the steps below leads back here.
    if (!effective.isEnabled || isApplyingPolicy_) return;
    isApplyingPolicy_ = true;
    // Clearing the flag in a destructor also covers leaving by an exception; otherwise every later
    // application would return early.
    struct ApplyingReset {
        bool& flag;
        ~ApplyingReset() { flag = false; }
    } reset{isApplyingPolicy_};

    if (effective.enforceMinimumSecurityLevel) raiseSecurityLevel(effective.minimumSecurityLevel);
    // Runs after the enforced minimum and can go beyond it: with High enforced and this flag on,
    // which is its default, High is requested first if needed and then Maximum.
    if (effective.requireBiometricForExport) raiseSecurityLevel(SecurityLevel::maximum);
    if (!effective.allowCloudSync) {
        // These switches are turned off and not restored when a later policy allows sync again.
        environment_.defaults.set("iCloudSyncEnabled", false);
        environment_.defaults.set("sync.accountSyncEnabled", false);
        environment_.defaults.removeObject("sync.accountChosenAtFirstRun");
    }
    if ((!effective.allowCloudSync || !effective.allowICloudKeychain) && !environment_.isTestProcess &&
        environment_.onPolicyDisabled) {
        // Posted to the main executor rather than called here, so the hook's work is not part of
        // this call.
        environment_.main.post(environment_.onPolicyDisabled);
    }
    if (environment_.audit) {
        // Read again because the effective policy does not show whether a managed one took part.
        // The "enabled" entry below can be constant, since a disabled policy has already returned.
        const auto managed = managedPolicy();
        environment_.audit->logSecurityEvent(makePolicyAuditEvent(
            SecurityAuditEvent::EventType::configurationChange, now(),
            {
                {"setting", "enterprise_admin_policy"},
                {"enabled", "true"},
                {"security_level_enforced", adminPolicyFlagText(effective.enforceMinimumSecurityLevel)},
                {"minimum_security_level", std::string(rawValue(effective.minimumSecurityLevel))},
                {"allow_sharing", adminPolicyFlagText(effective.allowSharing)},
                {"allow_audit_export", adminPolicyFlagText(effective.allowAuditExport)},
                {"require_biometric_for_export", adminPolicyFlagText(effective.requireBiometricForExport)},
                {"allow_cloud_sync", adminPolicyFlagText(effective.allowCloudSync)},
                {"allow_icloud_keychain", adminPolicyFlagText(effective.allowICloudKeychain)},
                {"allow_ai_integration", adminPolicyFlagText(effective.allowAIIntegration)},
                {"managed_override", adminPolicyFlagText(managed && managed->allowMDMOverrides)},
            }));
    }
    logger_.info("Applied enterprise admin policy");
}

} // namespace velmora
