/*
 * Runs a security manager on hand-driven executors, so a test can look at its state before the
 * disk probe has answered and again afterwards. With the capability checks on, a manager starts at
 * High, and settle() lets the probe's answer keep that level or lower it to Standard. A manager
 * built to skip the checks takes its level from the settings instead. The settings, the
 * notification center and the scripted evaluator belong to the fixture, so a test seeds the stored
 * level before it builds the manager and reads the outcome from the same objects.
 */
#include "SecurityAuthTestSupport.hpp"

#include "app/security/auth/SecurityManager.hpp"
#include "app/security/threats/SecurityNotifications.hpp"
#include "app/security/threats/ThreatDetectionService.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

// Owns the collaborators handed to a manager. The tests keep their managers as locals, which are
// destroyed before the fixture's members, so what a manager refers to here outlives it.
class SecurityManagerTest : public ::testing::Test {
protected:
    // The disk answer is captured by value, so a test fixes the probe's result up front. Seed the
    // stored level before calling this: the starting level is already decided when it returns.
    std::unique_ptr<SecurityManager> make(FileVaultStatus disk, bool skipsChecks = false) {
        return std::make_unique<SecurityManager>(SecurityManager::Environment{
            main, background, main.clock(), center, *defaults, evaluator, audit, [disk] { return disk; },
            [] { return KeyProtectionState::keychainOnlyNoEnclave; }, skipsChecks});
    }
    // Work on one executor can queue more work on the other, so a single pass over both could stop
    // with an answer still waiting. Alternating four times gives such handovers room to finish.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            main.runUntilIdle();
            background.runUntilIdle();
        }
    }

    ManualExecutor main;
    // Shares the clock of main, so both executors agree on the time. This needs main to be
    // declared first.
    ManualExecutor background{main.clock()};
    NotificationCenter center;
    // Held by pointer so that a test looping over cases can swap in an empty store for each round.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<ScriptedEvaluator> evaluator = std::make_shared<ScriptedEvaluator>();
    std::shared_ptr<RecordingAuthAudit> audit = std::make_shared<RecordingAuthAudit>();
};

// Maximum is stored because no disk state here grants it. With the disk off the level goes from
// Maximum to High while the probe runs, then to Standard, and the stored text follows. An
// undetermined disk gets the same High ceiling as an encrypted one.
TEST_F(SecurityManagerTest, TheCeilingFollowsDiskEncryptionWhateverWasStored) {
    struct Case {
        FileVaultStatus disk;
        SecurityLevel level;
    };
    for (const Case c :
         {Case{FileVaultStatus::off, SecurityLevel::standard}, Case{FileVaultStatus::on, SecurityLevel::high},
          Case{FileVaultStatus::undetermined, SecurityLevel::high}}) {
        SCOPED_TRACE(caseName(c.disk));
        // Set again in each round, because the previous manager has replaced the stored text with
        // its settled level.
        defaults->set("securityLevel", DefaultsValue("Maximum"));
        auto manager = make(c.disk);
        EXPECT_EQ(manager->securityLevel.get(), SecurityLevel::high) << "the capability check sets high at once";
        settle();
        EXPECT_EQ(manager->capabilityCeiling(), c.level);
        EXPECT_EQ(manager->diskEncryptionStatus(), c.disk);
        EXPECT_EQ(manager->securityLevel.get(), c.level);
        EXPECT_EQ(defaults->stringForKey("securityLevel"), std::string(rawValue(c.level)));
    }
}

// The level held while the disk probe runs is in force but not written: the settings file is
// written once the probe has answered, and only when the settled level is not the one stored.
TEST_F(SecurityManagerTest, OnlyTheSettledLevelIsStoredAndOnlyWhenItDiffersFromTheStoredOne) {
    struct Case {
        std::optional<std::string> stored;
        FileVaultStatus disk;
        std::string settled;
        // Number of times the key is written after seeding. Standard with the disk off settles
        // where it began and gives 0; Standard with the disk on settles at High and gives 1.
        int writes;
    };
    for (const Case& c : {Case{std::nullopt, FileVaultStatus::off, "Standard", 1},
                          Case{std::nullopt, FileVaultStatus::on, "High", 1},
                          Case{"Standard", FileVaultStatus::off, "Standard", 0},
                          Case{"High", FileVaultStatus::on, "High", 0},
                          Case{"High", FileVaultStatus::undetermined, "High", 0},
                          Case{"Standard", FileVaultStatus::on, "High", 1},
                          Case{"Maximum", FileVaultStatus::off, "Standard", 1}}) {
        SCOPED_TRACE(c.stored.value_or("(none)") + " / " + std::string(caseName(c.disk)));
        defaults = UserDefaults::makeInMemory();
        if (c.stored) defaults->set("securityLevel", DefaultsValue(*c.stored));
        std::vector<std::optional<std::string>> written;
        // Registered after the seeding and before the manager exists, so the seed itself is not
        // counted and a write during construction would be.
        auto watching = defaults->observe("securityLevel", [&](const std::optional<DefaultsValue>& value) {
            written.push_back(value ? defaults->stringForKey("securityLevel") : std::nullopt);
        });
        auto manager = make(c.disk);
        EXPECT_EQ(manager->securityLevel.get(), SecurityLevel::high);
        EXPECT_EQ(defaults->stringForKey("securityLevel"), c.stored) << "the held level is not written";
        EXPECT_TRUE(written.empty());
        settle();
        EXPECT_EQ(rawValue(manager->securityLevel.get()), c.settled);
        EXPECT_EQ(defaults->stringForKey("securityLevel"), std::optional<std::string>(c.settled));
        EXPECT_EQ(static_cast<int>(written.size()), c.writes);
    }
}

TEST_F(SecurityManagerTest, UpdatesAreCappedAtTheCeilingStoredAndAnnounced) {
    std::vector<std::string> announced;
    // Observing starts before the manager is built, so the final comparison also shows that
    // settling at launch posts nothing.
    auto token = center.addObserver(SecurityNotifications::securityLevelChanged, [&](const Notification& posted) {
        announced.push_back(posted.userInfo.value("level", ""));
    });
    auto manager = make(FileVaultStatus::on);
    settle();
    // Maximum lies above the High ceiling of an encrypted disk and is cut to High. The level was
    // High already, yet the update is still announced, and with the level granted rather than the
    // one asked for.
    manager->updateSecurityLevel(SecurityLevel::maximum);
    EXPECT_EQ(manager->securityLevel.get(), SecurityLevel::high);
    EXPECT_EQ(defaults->stringForKey("securityLevel"), std::string("High"));
    manager->updateSecurityLevel(SecurityLevel::standard);
    EXPECT_EQ(manager->securityLevel.get(), SecurityLevel::standard);
    EXPECT_EQ(announced, (std::vector<std::string>{"High", "Standard"}));
}

TEST_F(SecurityManagerTest, WithChecksSkippedTheStoredLevelStaysAndAnyLevelIsGranted) {
    defaults->set("securityLevel", DefaultsValue("Maximum"));
    auto manager = make(FileVaultStatus::off, true);
    settle();
    EXPECT_EQ(manager->securityLevel.get(), SecurityLevel::maximum);
    // An empty ceiling means that no cap applies, which is why Maximum is granted below although
    // the disk is not encrypted.
    EXPECT_FALSE(manager->capabilityCeiling());
    manager->updateSecurityLevel(SecurityLevel::maximum);
    EXPECT_EQ(manager->securityLevel.get(), SecurityLevel::maximum);

    // Skipping the capability checks never skips authentication.
    evaluator->answers = {false};
    EXPECT_THROW(runOn(main, manager->authenticateForReveal(AuthBoundary::openHistory)), SecurityError);
    EXPECT_EQ(evaluator->reasons, std::vector<std::string>{"Access clipboard history"});
}

// Level names are matched by exact case, so "HIGH" is not "High" and the manager falls back to
// Standard. The checks are skipped because they would set High at once and hide the fallback.
TEST_F(SecurityManagerTest, AStoredTextThatIsNoLevelIsIgnored) {
    defaults->set("securityLevel", DefaultsValue("HIGH"));
    auto manager = make(FileVaultStatus::off, true);
    EXPECT_EQ(manager->securityLevel.get(), SecurityLevel::standard);
}

// Keeps two things apart: whether the level permits monitoring, and whether the user has switched
// detection on. Dropping to Standard stops the monitoring but must leave the user's switch alone.
TEST_F(SecurityManagerTest, ThreatMonitoringRunsFromHighUpAndFollowsEveryLevelChange) {
    auto manager = make(FileVaultStatus::on);
    settle();
    ASSERT_EQ(manager->securityLevel.get(), SecurityLevel::high);
    EXPECT_TRUE(manager->threatService().securityLevelAllowsMonitoring());
    EXPECT_TRUE(manager->threatService().isMonitoring.get());
    EXPECT_TRUE(manager->threatDetectionEnabled());

    manager->updateSecurityLevel(SecurityLevel::standard);
    EXPECT_FALSE(manager->threatService().securityLevelAllowsMonitoring());
    EXPECT_FALSE(manager->threatService().isMonitoring.get()) << "standard does not monitor";
    EXPECT_TRUE(manager->threatDetectionEnabled()) << "the user's switch stays as it was";
}

// The launch sweeps the screen's windows once, for the level it holds while the disk is probed,
// whatever level was stored (a stored Standard used to stop a first sweep and start a second).
TEST_F(SecurityManagerTest, TheLaunchSweepsTheScreenOnceWhateverLevelWasStored) {
    for (const std::optional<std::string>& stored :
         {std::optional<std::string>{}, std::optional<std::string>{"Standard"}, std::optional<std::string>{"High"}}) {
        SCOPED_TRACE(stored.value_or("(none)"));
        defaults = UserDefaults::makeInMemory();
        if (stored) defaults->set("securityLevel", DefaultsValue(*stored));
        int sweeps = 0;
        // Built by hand because make() offers no way to replace the window source, which is what
        // counts the sweeps.
        SecurityManager::Environment environment{main, background, main.clock(), center, *defaults, evaluator, audit,
                                                 [] { return FileVaultStatus::on; },
                                                 [] { return KeyProtectionState::keychainOnlyNoEnclave; }};
        environment.screen.windows = [&sweeps]() -> std::optional<std::vector<WindowDescription>> {
            ++sweeps;
            return std::vector<WindowDescription>{};
        };
        SecurityManager manager(std::move(environment));
        EXPECT_TRUE(manager.threatService().isMonitoring.get());
        // Checked before settle(), so the one sweep belongs to construction. The probe then
        // confirms High, and that must not start another.
        EXPECT_EQ(sweeps, 1);
        settle();
        EXPECT_EQ(manager.securityLevel.get(), SecurityLevel::high);
        EXPECT_EQ(sweeps, 1);
    }
}

// One critical issue is enough to cause a report, while a lone warning leaves the history empty.
// The reported number covers the whole list: two warnings and one critical issue give 3, not 1.
TEST_F(SecurityManagerTest, ACriticalValidationIsReportedAsSuspiciousActivityWithTheCountOfAllIssues) {
    using Type = ValidationIssue::IssueType;
    using Severity = ValidationIssue::IssueSeverity;
    auto manager = make(FileVaultStatus::off, true);
    ValidationResult quiet;
    quiet.issues = {{Type::sizeLimit, Severity::warning, "big"}};
    EXPECT_TRUE(manager->recordValidation(quiet));
    EXPECT_TRUE(manager->threatService().threatHistory().empty());

    ValidationResult critical;
    critical.isValid = false;
    critical.issues = {{Type::sizeLimit, Severity::warning, "big"},
                       {Type::maliciousContent, Severity::critical, "active content"},
                       {Type::suspiciousPattern, Severity::warning, "odd"}};
    EXPECT_FALSE(manager->recordValidation(critical));
    ASSERT_EQ(manager->threatService().threatHistory().size(), 1u);
    EXPECT_EQ(manager->threatService().threatHistory().front().details, "Critical validation issues: 3");

    // Cleanup has to reset the counter along with the history, or the count would speak of entries
    // that are gone.
    manager->performSecureCleanup();
    EXPECT_TRUE(manager->threatService().threatHistory().empty());
    EXPECT_EQ(manager->threatService().suspiciousActivityCount(), 0);
}

// What matters is whether there is an answer, not which one: true and false give the same state,
// and an empty optional gives unknown.
TEST_F(SecurityManagerTest, KeyProtectionIsKeyringOnlyWhenTheKeyManagerCanTell) {
    EXPECT_EQ(SecurityManager::currentKeyProtection(true), KeyProtectionState::keychainOnlyNoEnclave);
    EXPECT_EQ(SecurityManager::currentKeyProtection(false), KeyProtectionState::keychainOnlyNoEnclave);
    EXPECT_EQ(SecurityManager::currentKeyProtection(std::nullopt), KeyProtectionState::unknown);
}

} // namespace
} // namespace velmora::testing
