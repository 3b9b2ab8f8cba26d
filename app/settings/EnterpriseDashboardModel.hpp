#pragma once

#include "app/security/access/OrgRole.hpp"
#include "app/security/policy/AdminPolicy.hpp"
#include "app/security/policy/ComplianceViolation.hpp"
#include "app/security/policy/PolicySource.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class AdminPolicyManager;
class Clock;
class EnterprisePolicyManager;

// The status colour a dashboard element is drawn in (the design system's status colours).
enum class DashboardTone { positive, attention, critical, info };

// One of the two cards at the top of the Enterprise tab.
struct DashboardStatusCard {
    std::string title;
    std::string value;
    std::string icon;
    DashboardTone tone = DashboardTone::info;
};

// One compliance finding as its row shows it.
struct DashboardViolationRow {
    Uuid id;
    std::string icon;
    std::string requirement;
    // "Current: " + the current value.
    std::string currentLine;
    // The severity's name in upper case.
    std::string severityText;
    DashboardTone tone = DashboardTone::info;
};

// The fields of the administrator policy the dashboard edits, in the order of its rows.
enum class AdminPolicyField {
    isEnabled,
    enforceMinimumSecurityLevel,
    minimumSecurityLevel,
    allowSharing,
    allowAuditExport,
    requireBiometricForExport,
    allowCloudSync,
    allowMDMOverrides,
};

// One row of the "Admin Policy" section: a switch, or (minimumSecurityLevel) the level picker.
struct AdminPolicyRow {
    AdminPolicyField field = AdminPolicyField::isEnabled;
    std::string title;
    bool isLevelPicker = false;
    bool isOn = false;                               // switches
    SecurityLevel level = SecurityLevel::standard;   // the picker
    bool isEnabled = true;
};

// The rules of the Enterprise tab (the administrator dashboard): what its cards, rows and
// switches show, read from the policy services at each call, and the edits of the locally
// stored policy, each stored and applied at once. The rows always show and change the stored
// (local) policy; a managed policy that allows overrides locks "Allow Policy File Overrides" and is
// announced by a warning line. Lives on the main executor.
class EnterpriseDashboardModel {
public:
    struct Environment {
        AdminPolicyManager* adminPolicy = nullptr;
        EnterprisePolicyManager* enterprisePolicy = nullptr;
        // The managed policy read now; none when there is none (or it does not decode).
        std::function<std::optional<AdminPolicy>()> managedPolicy;
        const Clock* clock = nullptr;
        // The date and time of "Resolved At" (numeric date, short time).
        std::function<std::string(Date)> formatDateTime;
    };

    // Throws std::invalid_argument without the two policy managers or the clock.
    explicit EnterpriseDashboardModel(Environment environment);

    // --- the texts and colours the Part's tables fix ---------------------------------------
    static std::string policySourceText(PolicySource source);
    static DashboardTone policySourceTone(PolicySource source);
    // "Compliant", "k Issue(s)" (high and critical only) or "n Warning(s)".
    static std::string complianceStatus(const std::vector<ComplianceViolation>& violations);
    static DashboardTone complianceTone(const std::vector<ComplianceViolation>& violations);
    static std::string complianceIcon(const std::vector<ComplianceViolation>& violations);
    static std::string severityIcon(ComplianceViolation::Severity severity);
    static DashboardTone severityTone(ComplianceViolation::Severity severity);
    static DashboardViolationRow violationRow(const ComplianceViolation& violation);
    // The role's permissions that this build has a feature for, their names in code point order,
    // joined by ", "; "Read-only access" for none. The others are named once, in `rolesFooter`.
    static std::string permissionLine(OrgRole role);
    static constexpr const char* rolesFooter =
        "Billing, deleting the organization, single sign-on, SCIM provisioning and shared pinboards are not "
        "available in this build.";
    // The role's name as shown ("Owner", ...).
    static std::string roleTitle(OrgRole role);
    // The first 8 characters of the id in upper case, then "...".
    static std::string shortOrganizationId(const Uuid& id);

    // --- "Organization" --------------------------------------------------------------------
    struct Overview {
        DashboardStatusCard policySource;
        DashboardStatusCard compliance;
        std::vector<DashboardViolationRow> violations;
    };
    // Asks the compliance check afresh (which audits what it finds).
    Overview overview() const;

    // --- "Admin Policy" --------------------------------------------------------------------
    struct ResolvedRows {
        std::string source;
        std::string resolvedAt;
        std::optional<std::string> organization;
    };
    // Only while a resolved policy is present.
    std::optional<ResolvedRows> resolvedRows() const;
    std::vector<AdminPolicyRow> policyRows() const;
    // A managed policy allowing overrides is in force: the warning line shows and "Allow Policy
    // File Overrides" is locked.
    bool managedOverridesActive() const;
    static constexpr const char* managedOverridesWarning = "The administrator's policy file overrides these settings";

    // Stores a copy of the stored policy with the field changed and `lastUpdated` now, which the
    // manager applies at once. A locked row or the picker's field is refused (false).
    bool setSwitch(AdminPolicyField field, bool isOn);
    // Refused (false) while the stored policy does not enforce a level.
    bool setMinimumSecurityLevel(SecurityLevel level);
    // Applies the effective policy again (stores nothing) and says what came of it, for the line
    // beside the button: when it was applied, or that a policy that is off has nothing to apply.
    std::string applyPolicy();
    // Below the audit exports when neither the file manager nor the folder could be opened.
    static std::string revealFailedText(const std::filesystem::path& file);
    static constexpr const char* nothingToApplyText =
        "Nothing was applied: the admin policy is off. Turn on Enable Admin Policy to apply it.";

private:
    bool isRowEnabled(AdminPolicyField field, const AdminPolicy& stored, bool overridesActive) const;
    Date now() const;

    Environment environment_;
};

} // namespace velmora
