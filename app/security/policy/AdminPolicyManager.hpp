#pragma once

#include "app/security/policy/AdminPolicy.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"

#include <functional>
#include <optional>

namespace velmora {

class Clock;
class EnterpriseIntegrationManager;
class Executor;
class SecurityAuditSink;
class UserDefaults;

// Keeps the locally stored administrator policy, combines it with the managed
// policy into the effective policy, and applies the effective policy to the
// security level and the sync switches.
//
// Readers take effectivePolicy() at the moment they decide; it is worked out
// anew on every read (the managed file is read each time).
//
// Lives on the main executor: every member is called there.
class AdminPolicyManager {
public:
    static constexpr const char* policyKey = "enterpriseAdminPolicy";

    struct Environment {
        Executor& main;
        const Clock& clock;
        // Holds the stored policy and the sync switches.
        UserDefaults& defaults;
        // The managed policy; none: no managed policy is ever seen.
        const EnterpriseIntegrationManager* managed = nullptr;
        SecurityAuditSink* audit = nullptr;
        // The security manager's current level and its update; while either is
        // missing, an applied policy cannot raise the level.
        std::function<SecurityLevel()> currentSecurityLevel{};
        std::function<void(SecurityLevel)> updateSecurityLevel{};
        // The account-keys layer's hook, started (not awaited) when an applied
        // policy forbids cloud sync or the cloud keychain; absent: not installed.
        std::function<void()> onPolicyDisabled{};
        bool isTestProcess = false;
    };

    // Loads the stored policy (applying it when one decodes), then applies once more.
    explicit AdminPolicyManager(Environment environment);
    AdminPolicyManager(const AdminPolicyManager&) = delete;
    AdminPolicyManager& operator=(const AdminPolicyManager&) = delete;

    // The stored policy. Watchers are told of every assignment.
    Published<AdminPolicy> policy;
    // Stores the policy, then applies the effective policy.
    void setPolicy(AdminPolicy newPolicy);

    // The managed policy when there is one and it allows overrides, else the
    // stored policy. A managed policy never lowers the minimum security level
    // that an enabled stored policy enforces: the level is raised to it, and a
    // managed policy that is switched off is then not taken at all.
    AdminPolicy effectivePolicy() const;
    // The same rule over given values.
    static AdminPolicy resolveEffectivePolicy(const AdminPolicy& stored, const std::optional<AdminPolicy>& managed);
    // The effective policy straight from the stores, for readers without a manager:
    // the stored record (the defaults when there is none or it does not decode)
    // and the managed file.
    static AdminPolicy effectivePolicyFromStores(const UserDefaults& defaults,
                                                 const EnterpriseIntegrationManager& managed, Date now);

    // True when the effective policy is disabled; otherwise false when it
    // forbids cloud sync; otherwise its `allowICloudKeychain`.
    bool isICloudKeychainSyncAllowed() const;
    // What the audit export's authorisation reads.
    AdminAuditExportPolicy auditExportPolicy() const;

    // Applies the effective policy when it is enabled: raises the security
    // level, turns sync off when forbidden, starts the account-keys hook and
    // records a "configurationChange" audit event. Never undoes anything. A
    // call made while an application runs returns at once.
    void applyPolicy();
    bool isApplyingPolicy() const { return isApplyingPolicy_; }

private:
    void loadPolicy();
    void savePolicy();
    Date now() const;
    std::optional<AdminPolicy> managedPolicy() const;
    void raiseSecurityLevel(SecurityLevel atLeast);

    const Logger logger_{"AdminPolicy"};
    Environment environment_;
    bool isApplyingPolicy_ = false;
};

} // namespace velmora
