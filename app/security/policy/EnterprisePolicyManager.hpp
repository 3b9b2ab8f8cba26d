#pragma once

#include "app/security/policy/ComplianceViolation.hpp"
#include "app/security/policy/ResolvedPolicy.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class AdminPolicyManager;
class Clock;
class EnterpriseIntegrationManager;
class OrganizationManager;
class SecurityAuditSink;
class UserDefaults;

// Combines the stored, the organisation and the managed administrator policy,
// field by field with the more restrictive value winning, into one resolved
// policy for the enterprise settings, and lists compliance findings against
// it. Enforcement elsewhere reads AdminPolicyManager's effective policy, not
// this one.
//
// Resolves once, at construction. Lives on the main executor.
class EnterprisePolicyManager {
public:
    // Organisation policy: a data value holding the policy's JSON with
    // `lastUpdated` in seconds since 2001-01-01, placed from outside.
    static constexpr const char* orgPolicyKey = "organizationPolicy";

    struct Environment {
        const Clock& clock;
        // Holds the organisation policy.
        const UserDefaults& defaults;
        const AdminPolicyManager& adminPolicyManager;
        // The managed policy; none: never managed.
        const EnterpriseIntegrationManager* managed = nullptr;
        // The current organisation's id goes into the resolved policy.
        const OrganizationManager* organizations = nullptr;
        SecurityAuditSink* audit = nullptr;
        // The security manager's current level. While it is missing the level
        // counts as unknown, which no required level is met by.
        std::function<SecurityLevel()> currentSecurityLevel{};
    };

    explicit EnterprisePolicyManager(Environment environment);
    EnterprisePolicyManager(const EnterprisePolicyManager&) = delete;
    EnterprisePolicyManager& operator=(const EnterprisePolicyManager&) = delete;

    Published<std::optional<ResolvedPolicy>> resolvedPolicy{std::nullopt};
    Published<PolicySource> activeSource{PolicySource::local};
    Published<bool> isOrganizationManaged{false};
    Published<bool> isMDMManaged{false};

    // The override wins wherever it is more restrictive: it can switch the
    // policy on, forbid a permission (AI integration included), require the
    // biometric export, and enforce a minimum level, which never ends lower
    // than the base's own enforced level. `allowMDMOverrides` and
    // `lastUpdated` stay the base's.
    static AdminPolicy mergePolicy(const AdminPolicy& base, const AdminPolicy& override);

    // The resolved policy, or while there is none the stored policy.
    AdminPolicy effectivePolicy() const;
    // One critical "securityLevel" finding when the policy enforces a level
    // the security manager's current level is below; findings are audited
    // ("complianceEvent"). No other field is compared.
    std::vector<ComplianceViolation> validateCompliance() const;

private:
    void resolvePolicy();
    std::optional<AdminPolicy> loadOrganizationPolicy() const;
    Date now() const;

    const Logger logger_{"EnterprisePolicy"};
    Environment environment_;
};

} // namespace velmora
