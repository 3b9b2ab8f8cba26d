/*
 * Checks the texts and tones of the enterprise dashboard, then its switches and level picker over
 * real policy managers. The fixture keeps the local policy in memory defaults and an optional
 * managed policy in a file. A test stores its policy, calls make() to build the managers and the
 * model, and then reads rows or changes a field. Effects are read back from the stored policy, the
 * security level, the sync setting and the recorded audit events, not just from the model.
 */
#include "app/settings/EnterpriseDashboardModel.hpp"

#include "app/model/SecurityAuditSink.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/policy/EnterpriseIntegrationManager.hpp"
#include "app/security/policy/EnterprisePolicyManager.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <fstream>

namespace velmora {
namespace {

using Severity = ComplianceViolation::Severity;

// Only the severity matters to the compliance card, so the texts are fillers.
ComplianceViolation dashboardFinding(Severity severity) { return {Uuid::random(), "f", "r", "c", severity}; }

// Keeps the events in order of arrival, so tests can tell from the count whether a policy was
// applied.
class DashboardAuditRecorder final : public SecurityAuditSink {
public:
    void logSecurityEvent(const SecurityAuditEvent& event) override { events.push_back(event); }
    std::vector<SecurityAuditEvent> events;
};

TEST(EnterpriseDashboardTexts, ComplianceCardCountsIssuesOverWarnings) {
    struct Case {
        std::vector<Severity> severities;
        const char* text;
        DashboardTone tone;
        const char* icon;
    };
    // High and critical findings count as issues, low and medium as warnings. Issues hide the
    // warnings: one critical and two low give "1 Issue", not three. With no issue, one low and one
    // medium give "2 Warnings".
    const Case cases[] = {
        {{}, "Compliant", DashboardTone::positive, "checkmark.shield"},
        {{Severity::medium}, "1 Warning", DashboardTone::attention, "exclamationmark.shield"},
        {{Severity::low, Severity::medium}, "2 Warnings", DashboardTone::attention, "exclamationmark.shield"},
        {{Severity::critical, Severity::low, Severity::low}, "1 Issue", DashboardTone::critical,
         "exclamationmark.shield"},
        {{Severity::high, Severity::critical, Severity::high}, "3 Issues", DashboardTone::critical,
         "exclamationmark.shield"},
    };
    for (const auto& c : cases) {
        std::vector<ComplianceViolation> violations;
        for (const auto severity : c.severities) violations.push_back(dashboardFinding(severity));
        EXPECT_EQ(EnterpriseDashboardModel::complianceStatus(violations), c.text);
        EXPECT_EQ(EnterpriseDashboardModel::complianceTone(violations), c.tone) << c.text;
        EXPECT_EQ(EnterpriseDashboardModel::complianceIcon(violations), c.icon) << c.text;
    }
}

TEST(EnterpriseDashboardTexts, SeveritiesAndSourcesHaveTheirSymbolsAndColours) {
    struct SeverityCase {
        Severity severity;
        const char* icon;
        DashboardTone tone;
        const char* word;
    };
    // Medium and high share a tone, so the icon and the word are what set them apart.
    const SeverityCase severities[] = {
        {Severity::low, "info.circle.fill", DashboardTone::info, "LOW"},
        {Severity::medium, "exclamationmark.circle.fill", DashboardTone::attention, "MEDIUM"},
        {Severity::high, "exclamationmark.triangle.fill", DashboardTone::attention, "HIGH"},
        {Severity::critical, "xmark.octagon.fill", DashboardTone::critical, "CRITICAL"},
    };
    for (const auto& c : severities) {
        const auto row = EnterpriseDashboardModel::violationRow({Uuid::random(), "f", "Minimum high", "standard", c.severity});
        EXPECT_EQ(row.icon, c.icon);
        EXPECT_EQ(row.tone, c.tone) << c.word;
        EXPECT_EQ(row.severityText, c.word);
        EXPECT_EQ(row.currentLine, "Current: standard");
    }
    struct SourceCase {
        PolicySource source;
        const char* text;
        DashboardTone tone;
    };
    // A policy file is shown in the attention tone, while the other two sources are merely
    // informative.
    const SourceCase sources[] = {{PolicySource::local, "Local", DashboardTone::info},
                                  {PolicySource::organization, "Organization", DashboardTone::info},
                                  {PolicySource::mdm, "Policy File", DashboardTone::attention}};
    for (const auto& c : sources) {
        EXPECT_EQ(EnterpriseDashboardModel::policySourceText(c.source), c.text);
        EXPECT_EQ(EnterpriseDashboardModel::policySourceTone(c.source), c.tone) << c.text;
    }
    // The first eight characters are kept, put in upper case and followed by dots.
    EXPECT_EQ(EnterpriseDashboardModel::shortOrganizationId(*Uuid::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff")),
              "6F9619FF...");
}

// A permission with nothing behind it in this build is left out of the lines; the section's footer
// names those once.
TEST(EnterpriseDashboardTexts, RolesListTheirAvailablePermissionsInCodePointOrder) {
    // An owner differs from an admin by Manage Organization alone. A viewer gets a phrase where
    // the other roles get a list, so the line is not left blank.
    const std::pair<OrgRole, const char*> cases[] = {
        {OrgRole::owner,
         "Export Audit Logs, Invite Users, Manage Organization, Manage Policies, Manage Users, Override User Settings, "
         "Suspend Users, View Admin Dashboard, View Audit Logs, View Compliance Dashboard, View Usage Metrics"},
        {OrgRole::admin,
         "Export Audit Logs, Invite Users, Manage Policies, Manage Users, Override User Settings, Suspend Users, "
         "View Admin Dashboard, View Audit Logs, View Compliance Dashboard, View Usage Metrics"},
        {OrgRole::manager, "Invite Users, View Admin Dashboard, View Audit Logs, View Compliance Dashboard, "
                           "View Usage Metrics"},
        {OrgRole::member, "View Usage Metrics"},
        {OrgRole::viewer, "Read-only access"},
    };
    for (const auto& [role, line] : cases) {
        EXPECT_EQ(EnterpriseDashboardModel::permissionLine(role), line) << EnterpriseDashboardModel::roleTitle(role);
    }
}

// The dashboard over the real policy managers, a stored policy in memory and a managed file of
// its own (the managed reader insists on a root-owned file: the tests run as root).
class EnterpriseDashboardTest : public ::testing::Test {
protected:
    // The wall clock starts at a fixed moment, which makes stored dates predictable. No managed
    // file exists until installManaged() writes one.
    EnterpriseDashboardTest() {
        clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(1'750'000'000)));
        managedPath = folder / "managed-policy.json";
    }

    // The policy is wrapped under the key that the managed reader looks for. The stream is a
    // temporary and has closed by the time the mode is set, and setting it outright keeps it
    // independent of the process's umask.
    void installManaged(const std::string& policyJSON) {
        std::ofstream(managedPath) << R"({"VelmoraAdminPolicy":)" << policyJSON << "}";
        ::chmod(managedPath.c_str(), 0644);
    }

    // The JSON is decoded and encoded again, so the defaults hold the form that the policy type
    // itself writes. It is called before make(), so the managers start with this policy. A failed
    // assertion here ends the helper but not the calling test.
    void storePolicy(const std::string& json) {
        const auto policy = AdminPolicy::fromJSON(nlohmann::json::parse(json), AdminPolicy::DateCoding::iso8601, Date(1));
        ASSERT_TRUE(policy);
        defaults->set(AdminPolicyManager::policyKey, policy->encoded());
    }

    // Builds from the bottom up, because each part points to those made before it: the managed
    // reader, the admin manager, the enterprise manager, then the model. A further call replaces
    // all four, so a reference returned earlier must not be used after it.
    EnterpriseDashboardModel& make() {
        managed = std::make_unique<EnterpriseIntegrationManager>(managedPath);
        AdminPolicyManager::Environment adminEnvironment{executor, clock, *defaults};
        adminEnvironment.managed = managed.get();
        adminEnvironment.audit = &audit;
        adminEnvironment.currentSecurityLevel = [this] { return level; };
        // Raising the level writes back to the fixture's member, which both managers read, so a
        // test sees the effect at once.
        adminEnvironment.updateSecurityLevel = [this](SecurityLevel raised) { level = raised; };
        admin = std::make_unique<AdminPolicyManager>(adminEnvironment);
        EnterprisePolicyManager::Environment enterpriseEnvironment{clock, *defaults, *admin};
        enterpriseEnvironment.managed = managed.get();
        enterpriseEnvironment.audit = &audit;
        enterpriseEnvironment.currentSecurityLevel = [this] { return level; };
        enterprise = std::make_unique<EnterprisePolicyManager>(enterpriseEnvironment);
        EnterpriseDashboardModel::Environment environment;
        environment.adminPolicy = admin.get();
        environment.enterprisePolicy = enterprise.get();
        // The managed policy is asked for on each call and not captured, so the model holds no
        // copy taken here.
        environment.managedPolicy = [this] { return managed->managedAdminPolicy(Date(1)); };
        environment.clock = &clock;
        // The date is shown as plain seconds, so expected texts do not depend on a locale or time
        // zone.
        environment.formatDateTime = [](Date date) { return "at " + std::to_string(date.timeIntervalSince1970()); };
        model = std::make_unique<EnterpriseDashboardModel>(std::move(environment));
        return *model;
    }

    // Reads the saved bytes instead of the manager's copy, so a change held just in memory would
    // be noticed. Absent data fails the test and yields a default policy, which lets the caller
    // carry on.
    AdminPolicy storedPolicy() const {
        const auto data = defaults->dataForKey(AdminPolicyManager::policyKey);
        EXPECT_TRUE(data);
        if (!data) return {};
        return AdminPolicy::decode(std::span<const std::uint8_t>(data->data(), data->size()),
                                   AdminPolicy::DateCoding::iso8601, Date(1))
            .value_or(AdminPolicy{});
    }

    // The result points into the list passed in. When that list is a temporary, it may be used
    // only within the same expression. If the field is not found the test fails and the first row
    // is returned, so the list must not be empty.
    const AdminPolicyRow& row(const std::vector<AdminPolicyRow>& rows, AdminPolicyField field) {
        for (const auto& candidate : rows) {
            if (candidate.field == field) return candidate;
        }
        ADD_FAILURE() << "no row";
        return rows.front();
    }

    Date now() const { return Date::fromTimePoint(clock.wallNow()); }

    testing::TemporaryFolder folder;
    std::filesystem::path managedPath;
    // The clock is declared before the executor that is built on it. Members are destroyed in
    // reverse order, so the clock also outlives the executor.
    ManualClock clock;
    ManualExecutor executor{clock};
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    DashboardAuditRecorder audit;
    SecurityLevel level = SecurityLevel::standard;
    // These four are declared in the order in which they depend on each other, so the model is
    // destroyed first and the managed reader last.
    std::unique_ptr<EnterpriseIntegrationManager> managed;
    std::unique_ptr<AdminPolicyManager> admin;
    std::unique_ptr<EnterprisePolicyManager> enterprise;
    std::unique_ptr<EnterpriseDashboardModel> model;
};

TEST_F(EnterpriseDashboardTest, RowsShowTheStoredPolicyAndAManagedPolicyLocksOnlyTheOverridesSwitch) {
    // The lock and the source are separate answers: a managed policy can be the source without
    // locking the switch, as the third case shows.
    struct Case {
        const char* name;
        std::optional<const char*> managedJSON;
        bool overridesLocked;
        const char* source; // the resolved policy's source: any managed policy that decodes
    };
    // The switch is locked only when the file decodes and itself allows overrides. A wrong type
    // for isEnabled, or leaving it out, makes the whole file count for nothing, so the source is
    // "Local" again.
    const Case cases[] = {
        {"no managed policy", std::nullopt, false, "Local"},
        {"managed policy allowing overrides", R"({"isEnabled":true,"allowSharing":false,"allowMDMOverrides":true})",
         true, "Policy File"},
        {"managed policy without overrides", R"({"isEnabled":true,"allowMDMOverrides":false})", false, "Policy File"},
        {"managed policy that does not decode", R"({"isEnabled":"yes"})", false, "Local"},
        {"managed policy not stating isEnabled", R"({"allowMDMOverrides":true})", false, "Local"},
    };
    for (const auto& c : cases) {
        // The cases share one path, so the file of the previous case is removed before the next
        // may write its own.
        std::filesystem::remove(managedPath);
        if (c.managedJSON) installManaged(*c.managedJSON);
        // Sharing is on here but off in the second case's managed policy, so a row that showed the
        // managed value would be caught below.
        storePolicy(R"({"isEnabled":false,"allowSharing":true,"allowMDMOverrides":false,"allowCloudSync":false})");
        auto& dashboard = make();
        const auto rows = dashboard.policyRows();
        ASSERT_EQ(rows.size(), 8u) << c.name;
        EXPECT_EQ(rows[0].title, "Enable Admin Policy");
        EXPECT_EQ(rows[2].title, "Minimum Security Level");
        EXPECT_TRUE(rows[2].isLevelPicker);
        EXPECT_EQ(rows[5].title, "Require Login Password for Export");
        EXPECT_EQ(rows[7].title, "Allow Policy File Overrides");
        // The local values, whatever the managed policy says.
        EXPECT_TRUE(row(rows, AdminPolicyField::allowSharing).isOn) << c.name;
        EXPECT_FALSE(row(rows, AdminPolicyField::allowCloudSync).isOn) << c.name;
        EXPECT_FALSE(row(rows, AdminPolicyField::allowMDMOverrides).isOn) << c.name;
        EXPECT_EQ(row(rows, AdminPolicyField::allowMDMOverrides).isEnabled, !c.overridesLocked) << c.name;
        EXPECT_EQ(dashboard.managedOverridesActive(), c.overridesLocked) << c.name;
        // A locked switch refuses the change and returns false. The next line then expects the
        // stored value to be still false, while the other cases store true.
        EXPECT_EQ(dashboard.setSwitch(AdminPolicyField::allowMDMOverrides, true), !c.overridesLocked) << c.name;
        EXPECT_EQ(storedPolicy().allowMDMOverrides, !c.overridesLocked) << c.name;
        EXPECT_EQ(dashboard.overview().policySource.value, c.source) << c.name;
    }
}

TEST_F(EnterpriseDashboardTest, EverySwitchIsStoredWithANewDateAndAppliedAtOnce) {
    // isEnabled comes last on purpose: turning it off stops the policy from being applied, and the
    // earlier rounds rely on its being on.
    const std::pair<AdminPolicyField, bool AdminPolicy::*> fields[] = {
        {AdminPolicyField::enforceMinimumSecurityLevel, &AdminPolicy::enforceMinimumSecurityLevel},
        {AdminPolicyField::allowSharing, &AdminPolicy::allowSharing},
        {AdminPolicyField::allowAuditExport, &AdminPolicy::allowAuditExport},
        {AdminPolicyField::requireBiometricForExport, &AdminPolicy::requireBiometricForExport},
        {AdminPolicyField::allowCloudSync, &AdminPolicy::allowCloudSync},
        {AdminPolicyField::allowMDMOverrides, &AdminPolicy::allowMDMOverrides},
        {AdminPolicyField::isEnabled, &AdminPolicy::isEnabled},
    };
    storePolicy(R"({"isEnabled":true,"requireBiometricForExport":false})");
    auto& dashboard = make();
    for (const auto& [field, member] : fields) {
        const bool before = admin->policy.get().*member;
        const auto auditsBefore = audit.events.size();
        // The clock moves before each change, so the date stored now differs from that of the
        // change before. An old date left in place would fail the comparison.
        clock.advance(std::chrono::seconds(7));
        ASSERT_TRUE(dashboard.setSwitch(field, !before));
        const AdminPolicy stored = storedPolicy();
        EXPECT_EQ(stored.*member, !before);
        EXPECT_EQ(stored.lastUpdated, now());
        EXPECT_EQ(row(dashboard.policyRows(), field).isOn, !before);
        // Applied at once: an enabled policy is audited as applied at each change.
        const bool enabledAfter = field == AdminPolicyField::isEnabled ? !before : true;
        EXPECT_EQ(audit.events.size() > auditsBefore, enabledAfter);
    }
    // The picker's field is not a switch.
    EXPECT_FALSE(dashboard.setSwitch(AdminPolicyField::minimumSecurityLevel, true));
}

TEST_F(EnterpriseDashboardTest, CloudSyncOffTurnsSyncOffOnlyWhileThePolicyIsOn) {
    for (const bool enabled : {true, false}) {
        // The sync setting is put back to on in each round, because the first one has turned it
        // off.
        defaults->set("sync.accountSyncEnabled", true);
        storePolicy(enabled ? R"({"isEnabled":true})" : R"({"isEnabled":false})");
        auto& dashboard = make();
        ASSERT_TRUE(dashboard.setSwitch(AdminPolicyField::allowCloudSync, false));
        EXPECT_FALSE(storedPolicy().allowCloudSync);
        // With the policy on, forbidding cloud sync switches the setting off. With it off the
        // choice is stored just the same, but the setting stays on.
        EXPECT_EQ(defaults->boolForKey("sync.accountSyncEnabled"), !enabled) << enabled;
    }
}

TEST_F(EnterpriseDashboardTest, TheLevelPickerFollowsEnforcementAndRaisesTheLevel) {
    storePolicy(R"({"isEnabled":true,"requireBiometricForExport":false,"enforceMinimumSecurityLevel":false,)"
                R"("minimumSecurityLevel":"High"})");
    auto& dashboard = make();
    // While enforcement is off the picker is disabled and the setter refuses, so the stored level
    // stays high although maximum was asked for.
    EXPECT_FALSE(row(dashboard.policyRows(), AdminPolicyField::minimumSecurityLevel).isEnabled);
    EXPECT_FALSE(dashboard.setMinimumSecurityLevel(SecurityLevel::maximum));
    EXPECT_EQ(storedPolicy().minimumSecurityLevel, SecurityLevel::high);
    EXPECT_EQ(row(dashboard.policyRows(), AdminPolicyField::minimumSecurityLevel).level, SecurityLevel::high);

    ASSERT_TRUE(dashboard.setSwitch(AdminPolicyField::enforceMinimumSecurityLevel, true));
    EXPECT_TRUE(row(dashboard.policyRows(), AdminPolicyField::minimumSecurityLevel).isEnabled);
    // Turning enforcement on applies the stored minimum straight away, which lifts the level from
    // the fixture's standard to high.
    EXPECT_EQ(level, SecurityLevel::high);
    clock.advance(std::chrono::seconds(3));
    ASSERT_TRUE(dashboard.setMinimumSecurityLevel(SecurityLevel::maximum));
    EXPECT_EQ(storedPolicy().minimumSecurityLevel, SecurityLevel::maximum);
    EXPECT_EQ(storedPolicy().lastUpdated, now());
    // The new minimum takes effect without a separate call to applyPolicy().
    EXPECT_EQ(level, SecurityLevel::maximum);
}

TEST_F(EnterpriseDashboardTest, AnUnmetLevelIsOneCriticalIssue) {
    // The policy is switched off as a whole, but its minimum is still compared with the current
    // level. Standard is below High, so one critical finding is expected, and make() does not
    // raise the level.
    storePolicy(R"({"isEnabled":false,"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"High"})");
    auto& dashboard = make();
    const auto overview = dashboard.overview();
    EXPECT_EQ(overview.policySource.value, "Local");
    EXPECT_EQ(overview.compliance.value, "1 Issue");
    EXPECT_EQ(overview.compliance.tone, DashboardTone::critical);
    ASSERT_EQ(overview.violations.size(), 1u);
    EXPECT_EQ(overview.violations[0].requirement, "Minimum high");
    EXPECT_EQ(overview.violations[0].currentLine, "Current: standard");
    EXPECT_EQ(overview.violations[0].severityText, "CRITICAL");

    const auto resolved = dashboard.resolvedRows();
    // The rows are optional, so the test has to stop here before they are read.
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->source, "Local");
    EXPECT_FALSE(resolved->organization);
    EXPECT_FALSE(resolved->resolvedAt.empty());
}

TEST_F(EnterpriseDashboardTest, ApplyRunsThePolicyAgainWithoutStoring) {
    storePolicy(R"({"isEnabled":true,"requireBiometricForExport":false})");
    auto& dashboard = make();
    // The raw bytes are kept, so even a new date written by an apply would show up as a difference
    // at the end.
    const auto stored = defaults->dataForKey(AdminPolicyManager::policyKey);
    const auto auditsBefore = audit.events.size();
    defaults->set("sync.accountSyncEnabled", true);
    clock.advance(std::chrono::seconds(40));
    // The message carries the time after the clock moved by 40 seconds, so it is the time of this
    // run and not of the one in make().
    EXPECT_EQ(dashboard.applyPolicy(), "Policy applied: at " + std::to_string(now().timeIntervalSince1970()) + ".");
    // Exactly one event is added: the apply is audited once even though nothing in the policy has
    // changed.
    EXPECT_EQ(audit.events.size(), auditsBefore + 1);
    EXPECT_EQ(defaults->dataForKey(AdminPolicyManager::policyKey), stored);
}

TEST_F(EnterpriseDashboardTest, ApplyWithThePolicyOffSaysThereIsNothingToApply) {
    storePolicy(R"({"isEnabled":false,"allowCloudSync":false})");
    auto& dashboard = make();
    // Set after make(), so nothing done while building the managers can account for the value
    // checked at the end.
    defaults->set("sync.accountSyncEnabled", true);
    const auto auditsBefore = audit.events.size();
    EXPECT_EQ(dashboard.applyPolicy(),
              "Nothing was applied: the admin policy is off. Turn on Enable Admin Policy to apply it.");
    EXPECT_EQ(audit.events.size(), auditsBefore);
    // The stored policy forbids cloud sync, but a policy that is off must leave the user's setting
    // alone.
    EXPECT_TRUE(defaults->boolForKey("sync.accountSyncEnabled"));
}

} // namespace
} // namespace velmora
