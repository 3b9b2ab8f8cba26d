/*
 * Checks how administrator policies are merged, how the effective policy is resolved from stored,
 * organisation and managed sources, and how compliance is judged against it. The merge cases call
 * the static merge on policies decoded from JSON. The fixture cases place raw records in in-memory
 * defaults and a managed file in a temporary folder, then build a manager and read the values it
 * publishes. The manager resolves while it is being constructed, so records must be in place
 * before makeManager runs; the last test shows that later ones are not picked up.
 */
#include "PolicyTestSupport.hpp"

#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/policy/EnterpriseIntegrationManager.hpp"
#include "app/security/policy/EnterprisePolicyManager.hpp"
#include "app/security/access/OrganizationManager.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

using namespace policytest;

// Decodes with ISO 8601 dates and a fixed Date(1), so the result does not depend on the current
// time. Keys may be left out: the merge cases pass {} to get a policy made of defaults, which a
// managed file would not be allowed to contain.
AdminPolicy enterprisePolicy(std::string_view json) {
    const Bytes bytes = bytesOf(json);
    auto policy = AdminPolicy::decode(std::span<const std::uint8_t>(bytes.data(), bytes.size()),
                                      AdminPolicy::DateCoding::iso8601, Date(1));
    // EXPECT is used because the fatal ASSERT macros return void and cannot appear in a function
    // that returns a value. After a failed decode the test is marked as failed and carries on with
    // a default policy.
    EXPECT_TRUE(policy.has_value()) << json;
    return policy.value_or(AdminPolicy{});
}

// Permissions combine so that a false on either side wins, while isEnabled and
// requireBiometricForExport combine so that a true on either side wins. With a base of isEnabled
// true and an override of false, the result stays true. allowMDMOverrides is the exception: it is
// taken from the base alone.
TEST(EnterprisePolicyMerge, TheMoreRestrictiveValueWins) {
    struct Case {
        const char* name;
        const char* base;
        const char* override;
        const char* expected; // the merged policy's flags and level, lastUpdated aside
    };
    // A level takes part only if its own side enforces it. An unenforced Maximum in the base gives
    // way to an enforced Standard in the override, but an enforced Maximum survives it. When both
    // sides enforce, the higher level wins, so Standard and High give High.
    const std::vector<Case> cases = {
        {"override switches the policy on", R"({"isEnabled":false})", R"({"isEnabled":true})", R"({"isEnabled":true})"},
        {"override cannot switch it off", R"({"isEnabled":true})", R"({"isEnabled":false})", R"({"isEnabled":true})"},
        {"forbidding permissions win, AI integration included", R"({})",
         R"({"allowSharing":false,"allowAuditExport":false,"allowCloudSync":false,"allowICloudKeychain":false,)"
         R"("allowAIIntegration":false})",
         R"({"allowSharing":false,"allowAuditExport":false,"allowCloudSync":false,"allowICloudKeychain":false,)"
         R"("allowAIIntegration":false})"},
        {"allowing permissions do not", R"({"allowSharing":false,"allowAIIntegration":false})", R"({})",
         R"({"allowSharing":false,"allowAIIntegration":false})"},
        {"biometric export required by either", R"({"requireBiometricForExport":false})",
         R"({"requireBiometricForExport":true})", R"({"requireBiometricForExport":true})"},
        {"biometric export not dropped", R"({"requireBiometricForExport":true})",
         R"({"requireBiometricForExport":false})", R"({"requireBiometricForExport":true})"},
        {"override enforces a level", R"({"minimumSecurityLevel":"Maximum"})",
         R"({"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"Standard"})",
         R"({"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"Standard"})"},
        {"a lower enforced level never replaces the base's",
         R"({"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"Maximum"})",
         R"({"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"Standard"})",
         R"({"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"Maximum"})"},
        {"a higher enforced level wins", R"({"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"Standard"})",
         R"({"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"High"})",
         R"({"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"High"})"},
        {"an unenforced override leaves the level", R"({"minimumSecurityLevel":"Standard"})",
         R"({"minimumSecurityLevel":"Maximum"})", R"({"minimumSecurityLevel":"Standard"})"},
        {"overrides switch stays the base's", R"({"allowMDMOverrides":true})", R"({"allowMDMOverrides":false})",
         R"({"allowMDMOverrides":true})"},
    };
    for (const Case& c : cases) {
        AdminPolicy base = enterprisePolicy(c.base);
        // Gives the base a recognisable timestamp. Since the expected policy is set to the same
        // value, the comparison also requires the merge to keep the base's lastUpdated.
        base.lastUpdated = Date(42);
        const AdminPolicy merged = EnterprisePolicyManager::mergePolicy(base, enterprisePolicy(c.override));
        AdminPolicy expected = enterprisePolicy(c.expected);
        expected.lastUpdated = Date(42);
        // Comparing the serialised forms covers fields the row does not mention, so a merge that
        // altered an unrelated flag would fail here as well.
        EXPECT_EQ(merged.toJSON(), expected.toJSON()) << c.name;
    }
}

class EnterprisePolicyManagerTest : public ::testing::Test {
protected:
    // The process id and test name keep concurrent runs and different tests out of each other's
    // folders. Only the path of the managed file is prepared; until installManaged is called there
    // is no such file, which stands for an unmanaged machine.
    EnterprisePolicyManagerTest() : executor(clock) {
        folder =
            std::filesystem::temp_directory_path() / ("velmora-enterprise-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        managedPath = folder / "managed-policy.json";
    }
    ~EnterprisePolicyManagerTest() override { std::filesystem::remove_all(folder); }

    // The argument is pasted in unescaped, so it must be a complete JSON value. The temporary
    // stream is closed at the end of its statement, so the contents are on file before the mode is
    // set. The explicit mode removes the influence of the umask: with a umask of 002 the new file
    // would be 0664, and the reader refuses group-writable files.
    void installManaged(const std::string& policyJSON) {
        std::ofstream(managedPath) << R"({"VelmoraAdminPolicy":)" << policyJSON << "}";
        ::chmod(managedPath.c_str(), 0644);
    }

    // Builds the helpers in dependency order: the managed reader first, because both environments
    // receive a raw pointer to it, then the administrator manager, which the second environment
    // refers to. The fixture keeps owning them and the caller owns only the returned manager.
    // Another call replaces the helpers and destroys those an earlier manager was given.
    std::unique_ptr<EnterprisePolicyManager> makeManager() {
        managed = std::make_unique<EnterpriseIntegrationManager>(managedPath);
        AdminPolicyManager::Environment adminEnvironment{executor, clock, *defaults};
        adminEnvironment.managed = managed.get();
        admin = std::make_unique<AdminPolicyManager>(adminEnvironment);
        organizations = std::make_unique<OrganizationManager>(*defaults);
        EnterprisePolicyManager::Environment env{clock, *defaults, *admin};
        env.managed = managed.get();
        env.organizations = organizations.get();
        env.audit = &audit;
        // Captures the fixture rather than a copy of the level, so the value is read when the
        // manager asks for it.
        env.currentSecurityLevel = [this] { return level; };
        return std::make_unique<EnterprisePolicyManager>(env);
    }

    ManualClock clock;
    ManualExecutor executor;
    std::filesystem::path folder;
    std::filesystem::path managedPath;
    // Tests that need an empty store replace this object. They must do so before makeManager,
    // which dereferences it for each helper.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::unique_ptr<EnterpriseIntegrationManager> managed;
    std::unique_ptr<AdminPolicyManager> admin;
    std::unique_ptr<OrganizationManager> organizations;
    RecordingAuditSink audit;
    SecurityLevel level = SecurityLevel::standard;
};

// The managed policy outranks the organisation policy, which outranks the stored one. An
// organisation record alone does not change the source: the first row has one and still resolves
// as local. The organisation id is reported only when both the organisation policy and the record
// exist, so "managed only" has none.
TEST_F(EnterprisePolicyManagerTest, ResolvesFromEachSource) {
    const std::string organizationJSON =
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Acme","domain":"acme.test","plan":"Team",)"
        R"("settings":{"maxRetentionDays":30,"minimumSecurityLevel":"High","allowedContentTypes":["text"],)"
        R"("sharingRestrictions":{"allowExternalSharing":false,"allowAirDrop":false,"allowCloudSync":true,)"
        R"("allowExport":true,"requireApprovalForExport":false},"requireBiometric":false,"requireSSO":false,)"
        R"("allowPersonalUse":true},"createdAt":"2026-01-01T00:00:00Z","memberCount":3})";
    struct Case {
        const char* name;
        bool organizationPolicy;
        bool organizationRecord;
        bool managedPolicy;
        PolicySource source;
        bool hasOrganizationId;
    };
    const std::vector<Case> cases = {
        {"stored only", false, true, false, PolicySource::local, false},
        {"organisation without a current organisation", true, false, false, PolicySource::organization, false},
        {"organisation", true, true, false, PolicySource::organization, true},
        {"managed over organisation", true, true, true, PolicySource::mdm, true},
        {"managed only", false, true, true, PolicySource::mdm, false},
    };
    for (const Case& c : cases) {
        // Both stores are cleared because the rows share one fixture. Otherwise the organisation
        // policy of "managed over organisation" would still be present in "managed only".
        defaults = UserDefaults::makeInMemory();
        std::filesystem::remove(managedPath);
        if (c.organizationPolicy) {
            // The date has to be a number under this key. The test after this one shows that an
            // ISO date makes the policy be ignored.
            defaults->set(EnterprisePolicyManager::orgPolicyKey,
                          bytesOf(R"({"isEnabled":true,"allowSharing":false,"lastUpdated":700000000})"));
        }
        if (c.organizationRecord) defaults->set(OrganizationManager::storageKey, bytesOf(organizationJSON));
        if (c.managedPolicy) installManaged(R"({"isEnabled":true,"allowCloudSync":false})");
        // Capturing starts before the manager is built, because the resolution line is logged
        // during construction.
        CapturedLog log;
        const auto manager = makeManager();
        const auto resolved = manager->resolvedPolicy.get();
        ASSERT_TRUE(resolved.has_value()) << c.name;
        EXPECT_EQ(resolved->source, c.source) << c.name;
        EXPECT_EQ(manager->activeSource.get(), c.source) << c.name;
        EXPECT_EQ(manager->isOrganizationManaged.get(), c.organizationPolicy) << c.name;
        EXPECT_EQ(manager->isMDMManaged.get(), c.managedPolicy) << c.name;
        EXPECT_EQ(resolved->organizationId.has_value(), c.hasOrganizationId) << c.name;
        // The two sources forbid different permissions, which reveals what was merged. In "managed
        // over organisation" both must be false, so the managed policy is applied on top of the
        // organisation policy instead of replacing it.
        EXPECT_EQ(resolved->policy.allowSharing, !c.organizationPolicy) << c.name;
        EXPECT_EQ(resolved->policy.allowCloudSync, !c.managedPolicy) << c.name;
        EXPECT_EQ(resolved->resolvedAt, Date::fromTimePoint(clock.wallNow())) << c.name;
        EXPECT_TRUE(log.contains("Policy resolved from source: " + std::string(displayName(c.source)))) << c.name;
    }
}

// The unreadable date discards the policy as a whole, not just the date: allowSharing stays true
// and the source falls back to local.
TEST_F(EnterprisePolicyManagerTest, OrganisationPolicyWithAnISODateIsIgnored) {
    defaults->set(EnterprisePolicyManager::orgPolicyKey,
                  bytesOf(R"({"isEnabled":true,"allowSharing":false,"lastUpdated":"2026-01-01T00:00:00Z"})"));
    const auto manager = makeManager();
    EXPECT_FALSE(manager->isOrganizationManaged.get());
    EXPECT_EQ(manager->activeSource.get(), PolicySource::local);
    EXPECT_TRUE(manager->effectivePolicy().allowSharing);
}

// With an enforced minimum of High, a current level of standard gives one finding, while high and
// maximum give none, so meeting the minimum exactly is enough. A level that is set but not
// enforced is not checked.
TEST_F(EnterprisePolicyManagerTest, ComplianceFindsOnlyAnUnmetEnforcedLevel) {
    struct Case {
        const char* name;
        const char* stored;
        SecurityLevel current;
        std::optional<std::pair<std::string, std::string>> finding; // requirement, current
    };
    const std::vector<Case> cases = {
        {"nothing enforced", R"({"isEnabled":true,"minimumSecurityLevel":"Maximum"})", SecurityLevel::standard,
         std::nullopt},
        {"below the minimum", R"({"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"High"})",
         SecurityLevel::standard, std::pair<std::string, std::string>{"Minimum high", "standard"}},
        {"at the minimum", R"({"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"High"})", SecurityLevel::high,
         std::nullopt},
        {"above the minimum", R"({"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"High"})",
         SecurityLevel::maximum, std::nullopt},
    };
    for (const Case& c : cases) {
        defaults = UserDefaults::makeInMemory();
        defaults->set(AdminPolicyManager::policyKey, bytesOf(c.stored));
        level = c.current;
        audit.events.clear();
        const auto manager = makeManager();
        // The second call shows that findings are neither remembered nor deduplicated: the sink
        // holds one event after the first call and two after the second. A check without findings
        // records nothing.
        for (int call = 1; call <= 2; ++call) {
            const auto findings = manager->validateCompliance();
            ASSERT_EQ(findings.size(), c.finding ? 1u : 0u) << c.name;
            EXPECT_EQ(audit.events.size(), c.finding ? static_cast<std::size_t>(call) : 0u) << c.name;
            if (!c.finding) continue;
            EXPECT_EQ(findings.front().field, "securityLevel");
            EXPECT_EQ(findings.front().requirement, c.finding->first) << c.name;
            EXPECT_EQ(findings.front().current, c.finding->second) << c.name;
            EXPECT_EQ(findings.front().severity, ComplianceViolation::Severity::critical);
            const auto& event = audit.events.back();
            EXPECT_EQ(event.type, SecurityAuditEvent::EventType::complianceEvent);
            EXPECT_EQ(event.details,
                      (std::map<std::string, std::string>{{"critical_count", "1"}, {"violation_count", "1"}}));
        }
    }
}

// Only the required parts of the environment are supplied. With no way to read the current level,
// even an enforced Standard is reported as unmet, so missing wiring shows up as a violation and
// not as compliance.
TEST_F(EnterprisePolicyManagerTest, WithoutTheLevelReaderAnEnforcedLevelCountsAsUnmet) {
    defaults->set(AdminPolicyManager::policyKey,
                  bytesOf(R"({"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"Standard"})"));
    managed = std::make_unique<EnterpriseIntegrationManager>(managedPath);
    admin = std::make_unique<AdminPolicyManager>(AdminPolicyManager::Environment{executor, clock, *defaults});
    CapturedLog log;
    EnterprisePolicyManager manager({clock, *defaults, *admin});
    EXPECT_TRUE(log.contains("EnterprisePolicyManager runs without"));
    const auto findings = manager.validateCompliance();
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings.front().current, "unknown");
}

// The managed file appears after construction, so this manager keeps its earlier result. Code that
// needs the current managed policy has to ask the administrator manager or build a new enterprise
// manager.
TEST_F(EnterprisePolicyManagerTest, ResolvesOnceAtCreation) {
    const auto manager = makeManager();
    installManaged(R"({"isEnabled":true,"allowSharing":false})");
    EXPECT_FALSE(manager->isMDMManaged.get());
    EXPECT_TRUE(manager->effectivePolicy().allowSharing);
    // Enforcement reads the administrator manager, which sees it at once.
    EXPECT_FALSE(admin->effectivePolicy().allowSharing);
}

} // namespace
} // namespace velmora
