/*
 * Tests the administrator's policy from its stored text to its effect on settings. The first group
 * decodes and encodes the record and checks which damage or dates make it fail as a whole. The
 * second builds a manager over an in-memory store, where creation loads a stored policy, applies
 * it and audits it, and where setting a policy applies it again. The last group checks how a
 * policy managed from a file combines with the stored one. The order matters throughout: the store
 * must be filled before the manager is made, since that is when it is read.
 */
#include "PolicyTestSupport.hpp"

#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/policy/EnterpriseIntegrationManager.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

using namespace policytest;

// The moment handed to the decoder, which a record without lastUpdated takes as its date.
const Date decodedAt = Date(800'000'000);

std::optional<AdminPolicy> decodeStored(std::string_view text) {
    // The bytes need a name of their own: the span only points at them, and they must live until
    // decoding is done.
    const Bytes bytes = bytesOf(text);
    return AdminPolicy::decode(std::span<const std::uint8_t>(bytes.data(), bytes.size()),
                               AdminPolicy::DateCoding::iso8601, decodedAt);
}

TEST(AdminPolicyCoding, StoredFormRoundTripsWithSortedKeysAndISODates) {
    AdminPolicy policy = AdminPolicy::makeDefault(*Date::parseISO8601("2026-03-01T10:00:00Z"));
    policy.isEnabled = true;
    policy.minimumSecurityLevel = SecurityLevel::maximum;
    policy.allowAIIntegration = false;
    policy.allowMDMOverrides = false;

    // The text is compared character by character, so key order is part of the stored form.
    // Capitals sort before small letters, which puts allowAIIntegration ahead of allowAuditExport.
    const std::string text = textOf(policy.encoded());
    EXPECT_EQ(text, R"({"allowAIIntegration":false,"allowAuditExport":true,"allowCloudSync":true,)"
                    R"("allowICloudKeychain":true,"allowMDMOverrides":false,"allowSharing":true,)"
                    R"("enforceMinimumSecurityLevel":false,"isEnabled":true,"lastUpdated":"2026-03-01T10:00:00Z",)"
                    R"("minimumSecurityLevel":"Maximum","requireBiometricForExport":true})");
    const auto back = decodeStored(text);
    ASSERT_TRUE(back.has_value());
    // Comparing the encoded texts covers all the fields at once, since each of them appears in the
    // text.
    EXPECT_EQ(textOf(back->encoded()), text);
}

TEST(AdminPolicyCoding, AbsentKeysTakeDefaultsAndDamagedRecordsFailWhole) {
    struct Case {
        const char* name;
        const char* json;
        bool decodes;
    };
    // Null counts as absent and unknown keys are passed over, so records with extra fields still
    // load. A value of the wrong type or spelling refuses the whole record: a default is not put
    // in its place, and "high" does not pass for "High".
    const std::vector<Case> cases = {
        {"empty object", "{}", true},
        {"nulls take defaults", R"({"isEnabled":null,"minimumSecurityLevel":null,"lastUpdated":null})", true},
        {"unknown keys are ignored", R"({"isEnabled":true,"futureKey":[1,2]})", true},
        {"offset date", R"({"lastUpdated":"2026-03-01T12:00:00+02:00"})", true},
        {"lower-case level", R"({"minimumSecurityLevel":"high"})", false},
        {"level as number", R"({"minimumSecurityLevel":1})", false},
        {"flag as text", R"({"isEnabled":"true"})", false},
        {"flag as number", R"({"allowSharing":0})", false},
        {"date as number", R"({"lastUpdated":800000000})", false},
        {"date with fraction", R"({"lastUpdated":"2026-03-01T10:00:00.5Z"})", false},
        {"not an object", "[true]", false},
        {"not JSON", "{isEnabled: true", false},
    };
    for (const Case& c : cases) {
        const auto policy = decodeStored(c.json);
        EXPECT_EQ(policy.has_value(), c.decodes) << c.name;
    }
    const auto empty = decodeStored("{}");
    ASSERT_TRUE(empty.has_value());
    // An empty record is a policy that is switched off but carries strict defaults. Turning on
    // isEnabled alone therefore already demands biometrics for export.
    EXPECT_FALSE(empty->isEnabled);
    EXPECT_EQ(empty->minimumSecurityLevel, SecurityLevel::high);
    EXPECT_TRUE(empty->allowMDMOverrides);
    EXPECT_TRUE(empty->requireBiometricForExport);
    EXPECT_EQ(empty->lastUpdated, decodedAt);
}

// Found by fuzzing: a policy whose date lies past the year 9999 (here through
// its offset, or as seconds) was accepted and stored again as a text that no
// longer decodes, so the next launch lost the policy.
TEST(AdminPolicyCoding, DatesThatCannotBeWrittenBackRefuseThePolicy) {
    struct Case {
        const char* name;
        AdminPolicy::DateCoding coding;
        const char* json;
        bool decodes;
    };
    using C = AdminPolicy::DateCoding;
    // The limits apply to the moment in UTC, not to the year as written: 23:30 on the last day of
    // 9999 at -01:00 is 00:30 in year 10000. The seconds count from the start of 2001, so
    // 252423993599 is the last second of 9999 and -63145526401 lies one second before year 0.
    const std::vector<Case> cases = {
        {"last second of 9999", C::iso8601, R"({"lastUpdated":"9999-12-31T23:59:59Z"})", true},
        {"offset into 10000", C::iso8601, R"({"lastUpdated":"9999-12-31T23:30:00-01:00"})", false},
        {"first second of year 0", C::iso8601, R"({"lastUpdated":"0000-01-01T00:00:00Z"})", true},
        {"offset before year 0", C::iso8601, R"({"lastUpdated":"0000-01-01T00:30:00+01:00"})", false},
        {"seconds within 9999", C::referenceDateSeconds, R"({"lastUpdated":252423993599})", true},
        {"seconds into 10000", C::referenceDateSeconds, R"({"lastUpdated":252423993600})", false},
        {"seconds far past", C::referenceDateSeconds, R"({"lastUpdated":1e300})", false},
        {"seconds before year 0", C::referenceDateSeconds, R"({"lastUpdated":-63145526401})", false},
    };
    for (const Case& c : cases) {
        const Bytes bytes = bytesOf(c.json);
        std::string failure;
        const auto policy = AdminPolicy::decode(std::span<const std::uint8_t>(bytes.data(), bytes.size()), c.coding,
                                                decodedAt, &failure);
        // This must be an assertion that ends the test, because the lines below rely on the policy
        // being there exactly when the case says so.
        ASSERT_EQ(policy.has_value(), c.decodes) << c.name;
        if (!policy) {
            EXPECT_EQ(failure, "lastUpdated is out of range") << c.name;
            continue;
        }
        // What decodes is stored in a form that decodes again, to the same moment.
        const auto back = decodeStored(textOf(policy->encoded()));
        // Whichever coding the date came in, it is written back as ISO text. That is why dates
        // given in seconds have to keep to the same range of years.
        ASSERT_TRUE(back.has_value()) << c.name << ": " << textOf(policy->encoded());
        EXPECT_EQ(back->lastUpdated, policy->lastUpdated) << c.name;
    }
}

// --- the manager -------------------------------------------------------------------------

class AdminPolicyManagerTest : public ::testing::Test {
protected:
    AdminPolicyManagerTest() : executor(clock) {}

    // The two level functions stand in for the program's security level. The updater changes the
    // level as well as noting the request, so a second comparison within the same application sees
    // the raised value. Without them both functions stay empty.
    AdminPolicyManager::Environment environment(bool withLevelSeams = true) {
        AdminPolicyManager::Environment env{executor, clock, *defaults};
        env.audit = &audit;
        if (withLevelSeams) {
            env.currentSecurityLevel = [this] { return level; };
            env.updateSecurityLevel = [this](SecurityLevel requested) {
                requests.push_back(requested);
                level = requested;
            };
        }
        env.onPolicyDisabled = [this] { ++hookRuns; };
        return env;
    }

    // Writes the text as it is, without going through the encoder, so that damaged records can be
    // stored too. Call it before making the manager.
    void storePolicy(const std::string& json) { defaults->set(AdminPolicyManager::policyKey, bytesOf(json)); }

    ManualClock clock;
    ManualExecutor executor;
    // Held by pointer so that a test can swap in an empty store between cases. A manager refers to
    // the store, so the swap must wait until the previous manager is gone.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    RecordingAuditSink audit;
    SecurityLevel level = SecurityLevel::standard;
    std::vector<SecurityLevel> requests;
    int hookRuns = 0;
};

TEST_F(AdminPolicyManagerTest, NoStoredPolicyChangesNothing) {
    AdminPolicyManager manager(environment());
    EXPECT_FALSE(manager.effectivePolicy().isEnabled);
    EXPECT_TRUE(manager.isICloudKeychainSyncAllowed());
    EXPECT_TRUE(audit.events.empty());
    EXPECT_TRUE(requests.empty());
    // Making a manager does not write its defaults to the store.
    EXPECT_FALSE(defaults->objectForKey(AdminPolicyManager::policyKey).has_value());
}

TEST_F(AdminPolicyManagerTest, DamagedStoredPolicyIsIgnoredAndLeftInPlace) {
    storePolicy(R"({"isEnabled":true,"minimumSecurityLevel":"high"})");
    AdminPolicyManager manager(environment());
    // The level is misspelled, and the readable isEnabled beside it is not rescued: the manager
    // starts from the defaults, and the stored text stays as it was.
    EXPECT_FALSE(manager.policy.get().isEnabled);
    EXPECT_TRUE(audit.events.empty());
    EXPECT_EQ(textOf(*defaults->dataForKey(AdminPolicyManager::policyKey)),
              R"({"isEnabled":true,"minimumSecurityLevel":"high"})");
}

TEST_F(AdminPolicyManagerTest, StoredPolicyDatedPastTheYear9999IsRefusedAndLeftInPlace) {
    const std::string stored = R"({"isEnabled":true,"lastUpdated":"9999-12-31T23:30:00-01:00"})";
    storePolicy(stored);
    {
        // The inner block ends the manager's life before the store is compared, so a write at its
        // destruction would be noticed as well.
        AdminPolicyManager manager(environment());
        EXPECT_FALSE(manager.policy.get().isEnabled);
    }
    EXPECT_TRUE(audit.events.empty());
    EXPECT_EQ(textOf(*defaults->dataForKey(AdminPolicyManager::policyKey)), stored);
}

TEST_F(AdminPolicyManagerTest, EnabledStoredPolicyIsRewrittenAppliedAndAuditedTwiceAtCreation) {
    storePolicy(R"({"isEnabled":true,"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"High",)"
                R"("requireBiometricForExport":false,"allowCloudSync":false,"lastUpdated":"2026-03-01T10:00:00Z"})");
    // All three settings start as true, so that each change made by the policy can be seen.
    defaults->set("iCloudSyncEnabled", true);
    defaults->set("sync.accountSyncEnabled", true);
    defaults->set("sync.accountChosenAtFirstRun", true);

    AdminPolicyManager manager(environment());

    // The policy is applied twice at creation, yet there is one request: the first round raises
    // the level to High and the second finds it met. Biometrics for export are off here, or
    // Maximum would be asked for as well.
    EXPECT_EQ(requests, (std::vector<SecurityLevel>{SecurityLevel::high}));
    EXPECT_FALSE(defaults->boolForKey("iCloudSyncEnabled"));
    // The account sync setting must be present and false, which is not the same as absent, while
    // the first-run choice is removed altogether.
    EXPECT_TRUE(defaults->objectForKey("sync.accountSyncEnabled").has_value());
    EXPECT_FALSE(defaults->boolForKey("sync.accountSyncEnabled"));
    EXPECT_FALSE(defaults->objectForKey("sync.accountChosenAtFirstRun").has_value());
    // Keychain sync is refused although the policy itself allows it, because it also depends on
    // cloud sync being allowed.
    EXPECT_FALSE(manager.isICloudKeychainSyncAllowed());
    // The stored value is now the canonical form.
    EXPECT_EQ(nlohmann::json::parse(textOf(*defaults->dataForKey(AdminPolicyManager::policyKey))),
              manager.policy.get().toJSON());

    // One event for each of the two applications, both written during creation.
    ASSERT_EQ(audit.events.size(), 2u);
    const auto& event = audit.events.front();
    EXPECT_EQ(event.type, SecurityAuditEvent::EventType::configurationChange);
    const std::map<std::string, std::string> expected = {
        {"setting", "enterprise_admin_policy"},    {"enabled", "true"},           {"security_level_enforced", "true"},
        {"minimum_security_level", "High"},        {"allow_sharing", "true"},     {"allow_audit_export", "true"},
        {"require_biometric_for_export", "false"}, {"allow_cloud_sync", "false"}, {"allow_icloud_keychain", "true"},
        {"allow_ai_integration", "true"},          {"managed_override", "false"},
    };
    EXPECT_EQ(event.details, expected);
    // The time comes from the injected clock, not from the policy's own lastUpdated of 2026-03-01.
    EXPECT_EQ(event.timestamp, Date::fromTimePoint(clock.wallNow()));

    // The account-keys hook is started, not awaited, and only outside test processes.
    EXPECT_EQ(hookRuns, 0);
    // Each application queued one run of the hook, and none starts until the executor takes its
    // turn.
    executor.runUntilIdle();
    EXPECT_EQ(hookRuns, 2);
}

TEST_F(AdminPolicyManagerTest, LevelIsRaisedOnlyWhenBelowAndNeverLowered) {
    struct Case {
        const char* name;
        SecurityLevel current;
        const char* policy;
        std::vector<SecurityLevel> requests;
    };
    // Two demands are weighed in turn: first the enforced minimum, then biometrics for export,
    // which calls for Maximum and is on unless the record says otherwise. From Standard, the
    // second case therefore asks for High and then for Maximum. A level that already meets a
    // demand causes no request, so a policy cannot pull it down.
    const std::vector<Case> cases = {
        {"default enabled policy raises to maximum",
         SecurityLevel::standard,
         R"({"isEnabled":true})",
         {SecurityLevel::maximum}},
        {"minimum then biometric",
         SecurityLevel::standard,
         R"({"isEnabled":true,"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"High"})",
         {SecurityLevel::high, SecurityLevel::maximum}},
        {"current level meets the minimum",
         SecurityLevel::high,
         R"({"isEnabled":true,"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"High",)"
         R"("requireBiometricForExport":false})",
         {}},
        {"current level above the minimum is kept",
         SecurityLevel::maximum,
         R"({"isEnabled":true,"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"Standard"})",
         {}},
        {"disabled policy touches nothing",
         SecurityLevel::standard,
         R"({"isEnabled":false,"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"Maximum"})",
         {}},
    };
    for (const Case& c : cases) {
        level = c.current;
        requests.clear();
        // A policy set in one case is kept in the store. An old store would have it applied when
        // the next manager is made, adding requests that do not belong to that case.
        defaults = UserDefaults::makeInMemory();
        AdminPolicyManager manager(environment());
        const auto decoded = decodeStored(c.policy);
        ASSERT_TRUE(decoded.has_value()) << c.name;
        manager.setPolicy(*decoded);
        EXPECT_EQ(requests, c.requests) << c.name;
    }
}

TEST_F(AdminPolicyManagerTest, ApplyingWhileApplyingReturnsAtOnce) {
    AdminPolicyManager* self = nullptr;
    auto env = environment();
    // Starts at -1 so that a callback that never ran cannot pass for one that ran and added no
    // events.
    int nestedAudits = -1;
    env.updateSecurityLevel = [&](SecurityLevel requested) {
        level = requested;
        // The manager does not exist yet when the callback is written. The pointer is set once
        // construction is over, which works because a manager without a stored policy asks for no
        // level while it is being made.
        ASSERT_NE(self, nullptr);
        EXPECT_TRUE(self->isApplyingPolicy());
        const auto before = audit.events.size();
        // The updater is called from inside applyPolicy, so this call comes in while the outer one
        // is still at work. It must return without auditing or asking for a level again; otherwise
        // a level change that leads back to the policy would go round without end.
        self->applyPolicy();
        nestedAudits = static_cast<int>(audit.events.size() - before);
    };
    AdminPolicyManager manager(env);
    self = &manager;
    auto policy = manager.policy.get();
    policy.isEnabled = true;
    manager.setPolicy(policy);
    EXPECT_EQ(nestedAudits, 0);
    EXPECT_FALSE(manager.isApplyingPolicy());
    // The event of the outer call. Creation added none, as there was no stored policy.
    EXPECT_EQ(audit.events.size(), 1u);
}

TEST_F(AdminPolicyManagerTest, MissingLevelSeamsAreReportedAndStillAudited) {
    // The warning is written while the manager is being made, so the capture has to be in place
    // first.
    CapturedLog log;
    storePolicy(R"({"isEnabled":true})");
    AdminPolicyManager manager(environment(false));
    EXPECT_TRUE(log.contains("security level (an applied policy cannot raise the security level)"));
    // The same two events as with the level functions present: being unable to raise the level
    // does not stop the rest of the application.
    EXPECT_EQ(audit.events.size(), 2u);
}

TEST_F(AdminPolicyManagerTest, AuditExportFieldsFollowTheEffectivePolicy) {
    AdminPolicyManager manager(environment());
    // The first field follows isEnabled. The other two show their defaults even while the policy
    // is off, so a reader has to look at the first before acting on them.
    EXPECT_EQ(manager.auditExportPolicy(), (AdminAuditExportPolicy{false, true, true}));
    auto policy = manager.policy.get();
    policy.isEnabled = true;
    policy.allowAuditExport = false;
    policy.requireBiometricForExport = false;
    manager.setPolicy(policy);
    EXPECT_EQ(manager.auditExportPolicy(), (AdminAuditExportPolicy{true, false, false}));
}

TEST(AdminPolicyICloudKeychain, AllowedUnlessAnEnabledPolicyForbidsIt) {
    struct Case {
        bool enabled, cloudSync, keychain, allowed;
    };
    // The columns are enabled, cloud sync, keychain and the verdict. A policy that is off forbids
    // nothing, even with both flags false; once it is on, both flags must be true.
    const std::vector<Case> cases = {
        {false, false, false, true}, {true, false, true, false}, {true, true, false, false}, {true, true, true, true}};
    ManualClock clock;
    ManualExecutor executor(clock);
    for (const Case& c : cases) {
        auto defaults = UserDefaults::makeInMemory();
        AdminPolicy policy = AdminPolicy::makeDefault(Date());
        policy.isEnabled = c.enabled;
        policy.allowCloudSync = c.cloudSync;
        policy.allowICloudKeychain = c.keychain;
        defaults->set(AdminPolicyManager::policyKey, policy.encoded());
        // The executor, the clock and the store are enough to make a manager. The audit sink, the
        // managed source and the level functions are optional.
        AdminPolicyManager manager({executor, clock, *defaults});
        EXPECT_EQ(manager.isICloudKeychainSyncAllowed(), c.allowed) << c.enabled << c.cloudSync << c.keychain;
    }
}

// --- the effective policy ------------------------------------------------------------------

TEST(AdminPolicyResolution, ManagedPolicyReplacesTheStoredOneButNeverLowersItsLevel) {
    const auto policyFrom = [](std::string_view json) {
        auto decoded = decodeStored(json);
        EXPECT_TRUE(decoded.has_value()) << json;
        // A record that does not decode is reported above, and the default policy then lets the
        // remaining cases run.
        return decoded.value_or(AdminPolicy{});
    };
    struct Expected {
        bool isEnabled;
        bool enforces;
        SecurityLevel level;
        bool allowAI;
    };
    struct Case {
        const char* name;
        const char* stored;
        std::optional<const char*> managed;
        Expected expected;
    };
    const char* enforcingHigh =
        R"({"isEnabled":true,"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"High"})";
    // A managed policy replaces the stored one as a whole, with one exception: a level the stored
    // policy enforces is a floor. When the managed one enforces nothing, the demand and its level
    // are carried over but allowAIIntegration stays the managed one's, hence true, true, High,
    // false. When it is switched off, the result is still enabled with High. The flag that lets a
    // managed policy count is read from the managed record itself.
    const std::vector<Case> cases = {
        {"stored only", enforcingHigh, std::nullopt, {true, true, SecurityLevel::high, true}},
        {"managed with overrides replaces whole",
         R"({"isEnabled":false})",
         R"({"isEnabled":true,"allowAIIntegration":false})",
         {true, false, SecurityLevel::high, false}},
        {"managed without overrides is ignored",
         R"({"isEnabled":false})",
         R"({"isEnabled":true,"allowAIIntegration":false,"allowMDMOverrides":false})",
         {false, false, SecurityLevel::high, true}},
        {"managed may switch off a stored policy that demands no level",
         R"({"isEnabled":true})",
         R"({"isEnabled":false})",
         {false, false, SecurityLevel::high, true}},
        {"managed enforcing a lower level is raised",
         enforcingHigh,
         R"({"isEnabled":true,"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"Standard"})",
         {true, true, SecurityLevel::high, true}},
        {"managed enforcing a higher level keeps it",
         enforcingHigh,
         R"({"isEnabled":true,"enforceMinimumSecurityLevel":true,"minimumSecurityLevel":"Maximum"})",
         {true, true, SecurityLevel::maximum, true}},
        {"managed enforcing nothing gets the stored demand",
         enforcingHigh,
         R"({"isEnabled":true,"minimumSecurityLevel":"Standard","allowAIIntegration":false})",
         {true, true, SecurityLevel::high, false}},
        {"managed switched off cannot lift a level demand",
         enforcingHigh,
         R"({"isEnabled":false})",
         {true, true, SecurityLevel::high, true}},
    };
    for (const Case& c : cases) {
        const std::optional<AdminPolicy> managed = c.managed ? std::optional(policyFrom(*c.managed)) : std::nullopt;
        // The rule is a static function of two policies, so the table needs neither a store nor a
        // file.
        const AdminPolicy effective = AdminPolicyManager::resolveEffectivePolicy(policyFrom(c.stored), managed);
        EXPECT_EQ(effective.isEnabled, c.expected.isEnabled) << c.name;
        EXPECT_EQ(effective.enforceMinimumSecurityLevel, c.expected.enforces) << c.name;
        EXPECT_EQ(effective.minimumSecurityLevel, c.expected.level) << c.name;
        EXPECT_EQ(effective.allowAIIntegration, c.expected.allowAI) << c.name;
    }
}

TEST(AdminPolicyResolution, ManagerReadsTheManagedFileOnEveryRead) {
    // The process id in the name keeps test runs at the same time apart, and the remove below
    // clears a file left by an earlier run under the same id.
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-admin-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "managed-policy.json";
    std::filesystem::remove(path);
    EnterpriseIntegrationManager managed(path);
    ManualClock clock;
    ManualExecutor executor(clock);
    auto defaults = UserDefaults::makeInMemory();
    RecordingAuditSink audit;
    AdminPolicyManager::Environment env{executor, clock, *defaults};
    env.managed = &managed;
    env.audit = &audit;
    AdminPolicyManager manager(env);
    // The file does not exist yet, and an absent file counts as no managed policy, so the default
    // applies.
    EXPECT_TRUE(manager.effectivePolicy().allowAIIntegration);

    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the next read. The mode is then set explicitly and does not depend on the umask of
    // the run.
    std::ofstream(path) << R"({"VelmoraAdminPolicy":{"isEnabled":true,"allowAIIntegration":false}})";
    ::chmod(path.c_str(), 0644);
    // The manager was not told of the new file, so the changed answer shows that it reads the file
    // again when asked and keeps no copy of the earlier result.
    EXPECT_FALSE(manager.effectivePolicy().allowAIIntegration);
    // The same answer can be had from the two stores alone, without making a manager.
    EXPECT_FALSE(AdminPolicyManager::effectivePolicyFromStores(*defaults, managed, Date()).allowAIIntegration);

    manager.applyPolicy();
    // Creation wrote no event because no policy was in force then, so the single one here comes
    // from the call above.
    ASSERT_EQ(audit.events.size(), 1u);
    EXPECT_EQ(audit.events.front().details.at("managed_override"), "true");

    std::filesystem::remove_all(folder);
    // With the file gone the managed policy stops counting at once, and the default comes back
    // without the manager being made anew.
    EXPECT_TRUE(manager.effectivePolicy().allowAIIntegration);
}

} // namespace
} // namespace velmora
