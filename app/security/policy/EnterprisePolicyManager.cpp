/*
 * Folds up to three administrator policies into one and checks the current security level against
 * the result. The constructor reports absent collaborators and then calls resolvePolicy, which
 * starts from the local policy, tightens it with the organisation's and then with the managed one,
 * and publishes the outcome. validateCompliance reads that outcome through effectivePolicy, so its
 * findings refer to the merged policy and not to a single source.
 */
#include "app/security/policy/EnterprisePolicyManager.hpp"

#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/policy/EnterpriseIntegrationManager.hpp"
#include "app/security/access/OrganizationManager.hpp"
#include "app/security/PolicyAuditEvent.hpp"
#include "app/model/SecurityAuditSink.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Clock.hpp"

#include <algorithm>

namespace velmora {

namespace {

// A level as it reads in findings: its case name.
std::string_view levelCaseName(SecurityLevel level) {
    // The text ends up in a finding's requirement and current fields, for example "Minimum high"
    // against "standard".
    switch (level) {
    case SecurityLevel::standard:
        return "standard";
    case SecurityLevel::high:
        return "high";
    case SecurityLevel::maximum:
        return "maximum";
    }
    return {};
}

} // namespace

// The checks read environment_, since the parameter has been moved from. resolvePolicy comes last
// because it uses the stored collaborators.
EnterprisePolicyManager::EnterprisePolicyManager(Environment environment) : environment_(std::move(environment)) {
    MissingCollaborators missing;
    missing.note(environment_.managed != nullptr, "managed policy", "never resolved from the managed file");
    missing.note(environment_.organizations != nullptr, "organisation", "no organisation id in the resolved policy");
    missing.note(environment_.audit != nullptr, "audit log", "compliance findings are not audited");
    missing.note(static_cast<bool>(environment_.currentSecurityLevel), "security level",
                 "an enforced level always counts as unmet");
    missing.report(logger_, "EnterprisePolicyManager");
    resolvePolicy();
}

Date EnterprisePolicyManager::now() const { return Date::fromTimePoint(environment_.clock.wallNow()); }

// Starts from a copy of base and changes a field only where override is stricter, so a field not
// named here keeps the base's value.
AdminPolicy EnterprisePolicyManager::mergePolicy(const AdminPolicy& base, const AdminPolicy& override) {
    AdminPolicy result = base;
    if (override.isEnabled) result.isEnabled = true;
    if (override.enforceMinimumSecurityLevel) {
        // A level counts only from a side that enforces it. If base holds maximum without
        // enforcing it and override enforces standard, the result is standard; when both enforce,
        // the greater level wins.
        result.minimumSecurityLevel = base.enforceMinimumSecurityLevel
                                          ? std::max(base.minimumSecurityLevel, override.minimumSecurityLevel)
                                          : override.minimumSecurityLevel;
        result.enforceMinimumSecurityLevel = true;
    }
    // Permissions can only be withdrawn: an override that allows sharing does not lift a
    // prohibition in base.
    if (!override.allowSharing) result.allowSharing = false;
    if (!override.allowAuditExport) result.allowAuditExport = false;
    if (!override.allowCloudSync) result.allowCloudSync = false;
    if (!override.allowICloudKeychain) result.allowICloudKeychain = false;
    if (!override.allowAIIntegration) result.allowAIIntegration = false;
    if (override.requireBiometricForExport) result.requireBiometricForExport = true;
    return result;
}

std::optional<AdminPolicy> EnterprisePolicyManager::loadOrganizationPolicy() const {
    const auto data = environment_.defaults.dataForKey(orgPolicyKey);
    if (!data) return std::nullopt;
    // Dates here are numbers of seconds, unlike the ISO 8601 dates of the managed file, so the two
    // decoders' settings must not be swapped.
    return AdminPolicy::decode(std::span<const std::uint8_t>(data->data(), data->size()),
                               AdminPolicy::DateCoding::referenceDateSeconds, now());
}

void EnterprisePolicyManager::resolvePolicy() {
    const std::optional<AdminPolicy> managed =
        environment_.managed ? environment_.managed->managedAdminPolicy(now()) : std::nullopt;
    const std::optional<AdminPolicy> organization = loadOrganizationPolicy();

    // The local policy is the base of both merges, and each later layer overwrites source. With
    // both other policies present source ends as mdm, even if the managed one tightened nothing.
    ResolvedPolicy resolved{environment_.adminPolicyManager.policy.get(), PolicySource::local, now(), std::nullopt};
    if (organization) {
        resolved.policy = mergePolicy(resolved.policy, *organization);
        resolved.source = PolicySource::organization;
        // The id is looked up only when an organisation policy was loaded; a current organisation
        // alone leaves it empty. A managed policy merged afterwards does not clear it.
        if (environment_.organizations) {
            if (const auto current = environment_.organizations->currentOrganization.get()) {
                resolved.organizationId = current->id;
            }
        }
    }
    if (managed) {
        resolved.policy = mergePolicy(resolved.policy, *managed);
        resolved.source = PolicySource::mdm;
    }
    // Copied out before resolved is moved into resolvedPolicy, because activeSource and the log
    // line still need it.
    const PolicySource source = resolved.source;
    // The two flags record which policies were found, so both can be true while activeSource names
    // only mdm.
    isMDMManaged.set(managed.has_value());
    isOrganizationManaged.set(organization.has_value());
    resolvedPolicy.set(std::move(resolved));
    activeSource.set(source);
    logger_.info("Policy resolved from source: {}", {pub(displayName(source))});
}

AdminPolicy EnterprisePolicyManager::effectivePolicy() const {
    if (const auto resolved = resolvedPolicy.get()) return resolved->policy;
    return environment_.adminPolicyManager.policy.get();
}

std::vector<ComplianceViolation> EnterprisePolicyManager::validateCompliance() const {
    const AdminPolicy policy = effectivePolicy();
    std::vector<ComplianceViolation> findings;
    if (policy.enforceMinimumSecurityLevel) {
        // Calling an empty std::function would throw, so a missing provider becomes an unknown
        // level instead.
        const std::optional<SecurityLevel> current =
            environment_.currentSecurityLevel ? std::optional(environment_.currentSecurityLevel()) : std::nullopt;
        // An equal level meets the requirement: with high required, a current high gives no
        // finding. An unknown level is always a finding.
        if (!current || *current < policy.minimumSecurityLevel) {
            findings.push_back(
                {Uuid::random(), "securityLevel", "Minimum " + std::string(levelCaseName(policy.minimumSecurityLevel)),
                 current ? std::string(levelCaseName(*current)) : "unknown", ComplianceViolation::Severity::critical});
        }
    }
    // A check without findings leaves no audit entry. Each call that does find something logs one
    // event, so repeated checks repeat it.
    if (!findings.empty() && environment_.audit) {
        const auto critical = std::count_if(findings.begin(), findings.end(), [](const ComplianceViolation& finding) {
            return finding.severity == ComplianceViolation::Severity::critical;
        });
        environment_.audit->logSecurityEvent(makePolicyAuditEvent(
            SecurityAuditEvent::EventType::complianceEvent, now(),
            {{"violation_count", std::to_string(findings.size())}, {"critical_count", std::to_string(critical)}}));
    }
    return findings;
}

} // namespace velmora
