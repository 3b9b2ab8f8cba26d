/*
 * Turns the state of the two policy managers into the cards, rows and texts of the administrator
 * dashboard, and writes single-field edits back to the stored policy. The model keeps no copy of
 * any policy: each read goes to the managers again, so a caller sees an edit by asking for the
 * rows afresh. The edits copy the stored policy, change one field, stamp the time and hand the
 * whole copy to setPolicy. One lock rule, isRowEnabled, decides both how a row is shown and
 * whether setSwitch accepts a change. The static helpers hold the wording, icons and tones and
 * depend on nothing but their arguments.
 */
#include "app/settings/EnterpriseDashboardModel.hpp"

#include "app/security/access/OrgPermission.hpp"
#include "app/security/access/RolePermissions.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/policy/EnterprisePolicyManager.hpp"
#include "platform/runtime/Clock.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace velmora {

namespace {

// The one place that splits issues from warnings: low and medium findings are warnings.
// complianceStatus and complianceTone both count with it, so the card's text and colour cannot
// disagree.
bool dashboardCountsAsIssue(const ComplianceViolation& violation) {
    return violation.severity == ComplianceViolation::Severity::high ||
           violation.severity == ComplianceViolation::Severity::critical;
}

// Only a count of exactly 1 takes the singular: 1 gives "1 Issue", 3 gives "3 Issues".
std::string dashboardCountedNoun(std::size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// Maps a field to its bool inside the given policy, so reading a row and changing it go through
// the same table. The pointer refers into `policy` and is valid only as long as that object. Null
// means the field is not a switch, and callers must check for it.
bool* dashboardSwitchField(AdminPolicy& policy, AdminPolicyField field) {
    switch (field) {
    case AdminPolicyField::isEnabled:
        return &policy.isEnabled;
    case AdminPolicyField::enforceMinimumSecurityLevel:
        return &policy.enforceMinimumSecurityLevel;
    case AdminPolicyField::allowSharing:
        return &policy.allowSharing;
    case AdminPolicyField::allowAuditExport:
        return &policy.allowAuditExport;
    case AdminPolicyField::requireBiometricForExport:
        return &policy.requireBiometricForExport;
    case AdminPolicyField::allowCloudSync:
        return &policy.allowCloudSync;
    case AdminPolicyField::allowMDMOverrides:
        return &policy.allowMDMOverrides;
    case AdminPolicyField::minimumSecurityLevel:
        // The level is not a bool, so it falls through to the null below.
        break;
    }
    return nullptr;
}

struct DashboardRowTitle {
    AdminPolicyField field;
    const char* title;
};

// policyRows walks this table, so its order is the order on screen, and a field left out of it
// gets no row.
constexpr DashboardRowTitle dashboardRowTitles[] = {
    {AdminPolicyField::isEnabled, "Enable Admin Policy"},
    {AdminPolicyField::enforceMinimumSecurityLevel, "Enforce Minimum Security Level"},
    {AdminPolicyField::minimumSecurityLevel, "Minimum Security Level"},
    {AdminPolicyField::allowSharing, "Allow Sharing"},
    {AdminPolicyField::allowAuditExport, "Allow Audit Export"},
    {AdminPolicyField::requireBiometricForExport, "Require Login Password for Export"},
    {AdminPolicyField::allowCloudSync, "Allow Cloud Sync"},
    {AdminPolicyField::allowMDMOverrides, "Allow Policy File Overrides"},
};

// Billing, deleting an organization, single sign-on, SCIM and shared pinboards have nothing
// behind them in this build: `rolesFooter` says so once instead of in every role's line.
bool dashboardPermissionHasFeature(OrgPermission permission) {
    // A permission not listed here counts as having a feature and appears in the role lines. When
    // one is added to or taken from this list, `rolesFooter` has to be changed with it.
    switch (permission) {
    case OrgPermission::manageBilling:
    case OrgPermission::deleteOrganization:
    case OrgPermission::configureSSO:
    case OrgPermission::configureSCIM:
    case OrgPermission::manageSharedPinboards:
        return false;
    default:
        return true;
    }
}

} // namespace

EnterpriseDashboardModel::EnterpriseDashboardModel(Environment environment) : environment_(std::move(environment)) {
    // These three pointers are used later without a check, so a missing one is refused here. The
    // two callbacks in the environment may be empty and are tested where they are used.
    if (!environment_.adminPolicy || !environment_.enterprisePolicy || !environment_.clock) {
        throw std::invalid_argument("The administrator dashboard needs both policy managers and a clock");
    }
}

// Wall time, because the value is stored in the policy as `lastUpdated` and shown to the user as a
// date.
Date EnterpriseDashboardModel::now() const { return Date::fromTimePoint(environment_.clock->wallNow()); }

std::string EnterpriseDashboardModel::policySourceText(PolicySource source) { return std::string(displayName(source)); }

DashboardTone EnterpriseDashboardModel::policySourceTone(PolicySource source) {
    return source == PolicySource::mdm ? DashboardTone::attention : DashboardTone::info;
}

// Issues hide warnings in the text: one high and two low findings give "1 Issue", while two low
// ones alone give "2 Warnings". An empty list is the only case that reads "Compliant".
std::string EnterpriseDashboardModel::complianceStatus(const std::vector<ComplianceViolation>& violations) {
    if (violations.empty()) return "Compliant";
    const auto issues = static_cast<std::size_t>(std::count_if(violations.begin(), violations.end(), dashboardCountsAsIssue));
    if (issues > 0) return dashboardCountedNoun(issues, "Issue", "Issues");
    return dashboardCountedNoun(violations.size(), "Warning", "Warnings");
}

// Issues are tested first, since a list holding both kinds must be critical. Only warnings give
// attention, and an empty list is positive.
DashboardTone EnterpriseDashboardModel::complianceTone(const std::vector<ComplianceViolation>& violations) {
    if (std::any_of(violations.begin(), violations.end(), dashboardCountsAsIssue)) return DashboardTone::critical;
    return violations.empty() ? DashboardTone::positive : DashboardTone::attention;
}

std::string EnterpriseDashboardModel::complianceIcon(const std::vector<ComplianceViolation>& violations) {
    return violations.empty() ? "checkmark.shield" : "exclamationmark.shield";
}

std::string EnterpriseDashboardModel::severityIcon(ComplianceViolation::Severity severity) {
    switch (severity) {
    case ComplianceViolation::Severity::low:
        return "info.circle.fill";
    case ComplianceViolation::Severity::medium:
        return "exclamationmark.circle.fill";
    case ComplianceViolation::Severity::high:
        return "exclamationmark.triangle.fill";
    case ComplianceViolation::Severity::critical:
        return "xmark.octagon.fill";
    }
    // Reached only by a value outside the enumeration; it is then drawn like a low finding, as in
    // severityTone.
    return "info.circle.fill";
}

// High shares the tone of medium here, although it counts as an issue for the card. A single high
// finding therefore gives a critical card above a row in the attention tone.
DashboardTone EnterpriseDashboardModel::severityTone(ComplianceViolation::Severity severity) {
    switch (severity) {
    case ComplianceViolation::Severity::low:
        return DashboardTone::info;
    case ComplianceViolation::Severity::medium:
    case ComplianceViolation::Severity::high:
        return DashboardTone::attention;
    case ComplianceViolation::Severity::critical:
        return DashboardTone::critical;
    }
    return DashboardTone::info;
}

DashboardViolationRow EnterpriseDashboardModel::violationRow(const ComplianceViolation& violation) {
    std::string severity(rawValue(violation.severity));
    // toupper is undefined for negative values other than EOF, so each character passes through
    // unsigned char.
    std::transform(severity.begin(), severity.end(), severity.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return {violation.id,          severityIcon(violation.severity), violation.requirement,
            "Current: " + violation.current, severity, severityTone(violation.severity)};
}

// Filters out permissions without a feature before testing for none, so a role that holds only
// such permissions also reads "Read-only access".
std::string EnterpriseDashboardModel::permissionLine(OrgRole role) {
    std::vector<std::string> names;
    for (const OrgPermission permission : RolePermissions::permissions(role)) {
        if (dashboardPermissionHasFeature(permission)) names.emplace_back(displayName(permission));
    }
    if (names.empty()) return "Read-only access";
    // Sorting makes the line independent of the order in which RolePermissions lists them.
    std::sort(names.begin(), names.end());
    std::string line;
    for (const auto& name : names) {
        if (!line.empty()) line += ", ";
        line += name;
    }
    return line;
}

std::string EnterpriseDashboardModel::roleTitle(OrgRole role) { return std::string(rawValue(role)); }

// An id starting with "3f2a9c1e-" is shown as "3F2A9C1E...": the first group of a UUID is eight
// digits, so the cut falls just before the hyphen.
std::string EnterpriseDashboardModel::shortOrganizationId(const Uuid& id) {
    std::string text = id.uuidString().substr(0, 8);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text + "...";
}

EnterpriseDashboardModel::Overview EnterpriseDashboardModel::overview() const {
    const PolicySource source = environment_.enterprisePolicy->activeSource.get();
    // Checked once and used for both the card and the rows, so the count and the list describe the
    // same findings. A second call would also audit them a second time.
    const std::vector<ComplianceViolation> violations = environment_.enterprisePolicy->validateCompliance();
    Overview result;
    result.policySource = {"Policy Source", policySourceText(source), "shield.checkered", policySourceTone(source)};
    result.compliance = {"Compliance", complianceStatus(violations), complianceIcon(violations),
                         complianceTone(violations)};
    for (const auto& violation : violations) result.violations.push_back(violationRow(violation));
    return result;
}

std::optional<EnterpriseDashboardModel::ResolvedRows> EnterpriseDashboardModel::resolvedRows() const {
    const auto resolved = environment_.enterprisePolicy->resolvedPolicy.get();
    if (!resolved) return std::nullopt;
    ResolvedRows rows;
    rows.source = policySourceText(resolved->source);
    // Without a formatter the time appears as whole seconds since 1970, with the fraction cut off.
    rows.resolvedAt = environment_.formatDateTime ? environment_.formatDateTime(resolved->resolvedAt)
                                                  : std::to_string(static_cast<long long>(
                                                        resolved->resolvedAt.timeIntervalSince1970()));
    if (resolved->organizationId) rows.organization = shortOrganizationId(*resolved->organizationId);
    return rows;
}

bool EnterpriseDashboardModel::managedOverridesActive() const {
    // Without a reader there is no managed policy to find, so nothing is locked.
    if (!environment_.managedPolicy) return false;
    const auto managed = environment_.managedPolicy();
    return managed && managed->allowMDMOverrides;
}

// The level can be picked only while enforcement is on, and the override switch moves only while
// no managed policy has overrides in force. The other rows stay open.
bool EnterpriseDashboardModel::isRowEnabled(AdminPolicyField field, const AdminPolicy& stored,
                                            bool overridesActive) const {
    if (field == AdminPolicyField::minimumSecurityLevel) return stored.enforceMinimumSecurityLevel;
    if (field == AdminPolicyField::allowMDMOverrides) return !overridesActive;
    return true;
}

std::vector<AdminPolicyRow> EnterpriseDashboardModel::policyRows() const {
    AdminPolicy stored = environment_.adminPolicy->policy.get();
    // Read once before the loop, because each call reads the managed policy again; this way all
    // rows are built from one answer.
    const bool overridesActive = managedOverridesActive();
    std::vector<AdminPolicyRow> rows;
    for (const auto& entry : dashboardRowTitles) {
        AdminPolicyRow row;
        row.field = entry.field;
        row.title = entry.title;
        row.isLevelPicker = entry.field == AdminPolicyField::minimumSecurityLevel;
        // The picker has no bool, so its `isOn` keeps the default false.
        if (const bool* value = dashboardSwitchField(stored, entry.field)) row.isOn = *value;
        // Filled in for each row, but it has a meaning only where `isLevelPicker` is set.
        row.level = stored.minimumSecurityLevel;
        row.isEnabled = isRowEnabled(entry.field, stored, overridesActive);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool EnterpriseDashboardModel::setSwitch(AdminPolicyField field, bool isOn) {
    AdminPolicy changed = environment_.adminPolicy->policy.get();
    bool* value = dashboardSwitchField(changed, field);
    // Tested again at the moment of the edit, since the managed policy may have changed after the
    // rows were drawn. A refusal leaves the stored policy and its `lastUpdated` untouched.
    if (!value || !isRowEnabled(field, changed, managedOverridesActive())) return false;
    *value = isOn;
    changed.lastUpdated = now();
    environment_.adminPolicy->setPolicy(std::move(changed));
    return true;
}

bool EnterpriseDashboardModel::setMinimumSecurityLevel(SecurityLevel level) {
    AdminPolicy changed = environment_.adminPolicy->policy.get();
    // The same condition that enables the picker in isRowEnabled; the two have to change together.
    if (!changed.enforceMinimumSecurityLevel) return false;
    changed.minimumSecurityLevel = level;
    changed.lastUpdated = now();
    environment_.adminPolicy->setPolicy(std::move(changed));
    return true;
}

// For "/tmp/exports/audit.csv" the text ends "audit.csv is in /tmp/exports.", so the user can
// still find the file by hand.
std::string EnterpriseDashboardModel::revealFailedText(const std::filesystem::path& file) {
    return "The file manager couldn't be opened. " + file.filename().string() + " is in " +
           file.parent_path().string() + ".";
}

std::string EnterpriseDashboardModel::applyPolicy() {
    // Asks the effective policy, not the stored one that the rows show, because the effective one
    // is what gets applied.
    if (!environment_.adminPolicy->effectivePolicy().isEnabled) return nothingToApplyText;
    environment_.adminPolicy->applyPolicy();
    const Date at = now();
    return "Policy applied: " + (environment_.formatDateTime ? environment_.formatDateTime(at) : std::string()) + ".";
}

} // namespace velmora
