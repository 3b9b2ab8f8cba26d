/*
 * Drives SecuritySettingsPaneModel without widgets, against a SecurityManager, in-memory defaults
 * and two executors that move only when a test runs them. The fixture owns the executors and
 * defaults the model points to, and the probe and notice closures read its fields, so a test sets
 * a field, acts on the pane and then runs the executors. Probes run when background is run; their
 * answers show once main has run too. Stopping between those steps lets a test see the waiting
 * state, or destroy the pane while an answer is on its way.
 */
#include "app/security_auth/SecurityAuthTestSupport.hpp"

#include "app/security/auth/SecurityManager.hpp"
#include "app/security/threats/ThreatDetectionService.hpp"
#include "app/settings/SecuritySettingsPaneModel.hpp"
#include "app/settings/SettingsTab.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

class SecurityPaneTest : public ::testing::Test {
protected:
    // The disk parameter hides the field of that name and is captured by value, so the manager's
    // disk state is fixed here and setting the field later affects the pane's probe alone. With
    // skipChecks true the capability ceiling stays unknown; with false, the tests run settle()
    // before they read it.
    std::shared_ptr<SecurityManager> makeSecurity(bool skipChecks, FileVaultStatus disk = FileVaultStatus::on) {
        return std::make_shared<SecurityManager>(SecurityManager::Environment{
            main, background, clock, center, *defaults, evaluator, audit, [disk] { return disk; },
            [] { return KeyProtectionState::keychainOnlyNoEnclave; }, skipChecks});
    }
    // The manager is passed on as a raw pointer, so it must outlive the pane.
    std::unique_ptr<SecuritySettingsPaneModel> makePane(SecurityManager& security) {
        SecuritySettingsPaneModel::Environment environment;
        environment.main = &main;
        environment.background = &background;
        environment.defaults = defaults.get();
        environment.securityManager = &security;
        // Reads the field when the probe runs, not when the pane is built, so a test can still set
        // it until background runs.
        environment.probeDiskEncryption = [this] {
            ++diskProbes;
            return disk;
        };
        environment.probeKeyProtection = [this] {
            ++keyProbes;
            return key;
        };
        // Once marked, the notice is no longer pending for any pane that asks, which is how a
        // later pane comes up without it.
        environment.pendingRetirementNotice = [this]() -> std::optional<std::string> {
            if (noticeMarked) return std::nullopt;
            return noticeTitle;
        };
        environment.markRetirementNoticeShown = [this] { ++noticeMarks, noticeMarked = true; };
        auto pane = std::make_unique<SecuritySettingsPaneModel>(environment);
        pane->setChanged([this] { ++changes; });
        return pane;
    }
    // Background goes first so that main can handle a probe's answer in the same round. Work that
    // main then hands back to background waits for the next round; four rounds allow for a few
    // such exchanges.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            background.runUntilIdle();
            main.runUntilIdle();
        }
    }

    ManualClock clock;
    ManualExecutor main{clock};
    ManualExecutor background{clock};
    NotificationCenter center;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<ScriptedEvaluator> evaluator = std::make_shared<ScriptedEvaluator>();
    std::shared_ptr<RecordingAuthAudit> audit = std::make_shared<RecordingAuthAudit>();
    FileVaultStatus disk = FileVaultStatus::on;
    KeyProtectionState key = KeyProtectionState::keychainOnlyNoEnclave;
    int diskProbes = 0;
    int keyProbes = 0;
    std::optional<std::string> noticeTitle;
    bool noticeMarked = false;
    int noticeMarks = 0;
    int changes = 0;
};

TEST_F(SecurityPaneTest, PostureRowsWaitThenShowWhatTheProbesFoundOffMain) {
    struct Case {
        FileVaultStatus disk;
        KeyProtectionState key;
        const char* diskValue;
        PostureSeverity diskSeverity;
        bool diskDetail;
        const char* keyValue;
        PostureSeverity keySeverity;
        bool keyDetail;
    };
    // In the last case the expected values equal the waiting ones, so it is the first two that
    // show an answer reaching the rows.
    const Case cases[] = {
        {FileVaultStatus::on, KeyProtectionState::keychainOnlyNoEnclave, "On", PostureSeverity::good, false,
         "Desktop keyring (this computer only)", PostureSeverity::neutral, true},
        {FileVaultStatus::off, KeyProtectionState::keychainInLoginKeychain, "Off", PostureSeverity::attention, true,
         "Desktop keyring (older entry)", PostureSeverity::attention, true},
        {FileVaultStatus::undetermined, KeyProtectionState::unknown, "Unknown", PostureSeverity::neutral, true,
         "Checking\u2026", PostureSeverity::neutral, false},
    };
    auto security = makeSecurity(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName(c.disk));
        disk = c.disk;
        key = c.key;
        auto pane = makePane(*security);
        // Before the probes answer: the waiting values.
        EXPECT_EQ(pane->diskEncryptionRow().value, "Unknown");
        EXPECT_TRUE(pane->diskEncryptionRow().detail.has_value());
        EXPECT_EQ(pane->keyStorageRow().value, "Checking\u2026");
        EXPECT_FALSE(pane->keyStorageRow().detail.has_value());
        // The count carries over from earlier cases, so it is compared with its value at the start
        // of this one; by the second case it is already above 0.
        const int probesBefore = diskProbes;
        pane->appeared();
        main.runUntilIdle();
        EXPECT_EQ(diskProbes, probesBefore) << "the probes run on the background executor, never on main";
        settle();
        const PostureRow diskRow = pane->diskEncryptionRow();
        EXPECT_EQ(diskRow.value, c.diskValue);
        EXPECT_EQ(diskRow.severity, c.diskSeverity);
        EXPECT_EQ(diskRow.detail.has_value(), c.diskDetail);
        EXPECT_FALSE(diskRow.offersSettingsLink) << "no settings page can be opened on this desktop";
        const PostureRow keyRow = pane->keyStorageRow();
        EXPECT_EQ(keyRow.value, c.keyValue);
        EXPECT_EQ(keyRow.severity, c.keySeverity);
        EXPECT_EQ(keyRow.detail.has_value(), c.keyDetail);
        // Texts for this desktop must not use names from macOS. The search is case-sensitive, and
        // the space in "Mac " keeps a word like Machine from matching.
        for (const auto& text : {diskRow.value + diskRow.detail.value_or(""), keyRow.value + keyRow.detail.value_or("")}) {
            for (const char* macOnly : {"FileVault", "Secure Enclave", "Touch ID", "Mac ", "Keychain"}) {
                EXPECT_EQ(text.find(macOnly), std::string::npos) << text;
            }
        }
    }
}

TEST_F(SecurityPaneTest, AProbeThatEndsAfterThePaneIsGoneChangesNothing) {
    auto security = makeSecurity(true);
    auto pane = makePane(*security);
    pane->appeared();
    // Background alone is run, so the probe has finished but whatever it handed to main is still
    // queued when the pane is destroyed. Running main afterwards must not touch the dead pane; the
    // count of 1 confirms that the probe did run.
    background.runUntilIdle();
    pane.reset();
    EXPECT_NO_FATAL_FAILURE(main.runUntilIdle());
    EXPECT_EQ(diskProbes, 1);
}

TEST_F(SecurityPaneTest, ThreatMonitoringFollowsTheServiceAndTheSwitchWritesIt) {
    struct Case {
        bool enabled;
        bool monitoring;
        const char* value;
        PostureSeverity severity;
    };
    const Case cases[] = {
        {false, false, "Off", PostureSeverity::neutral},
        {true, false, "Signature check only", PostureSeverity::neutral},
        {true, true, "Active", PostureSeverity::good},
    };
    auto security = makeSecurity(true);
    auto pane = makePane(*security);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        pane->setThreatDetectionEnabled(c.enabled);
        // Set straight on the service, after the switch, so the case's own value is the one that
        // stands, whatever the switch did to the service.
        security->threatService().isMonitoring.set(c.monitoring);
        // Taken after the write, so it is the run of main that must raise the count. Monitoring
        // flips from false to true only in the last case, so only there is a change certain.
        const int before = changes;
        main.runUntilIdle();
        EXPECT_EQ(pane->threatMonitoring(), (SecuritySettingsPaneModel::StatusValue{c.value, c.severity}));
        EXPECT_EQ(pane->threatDetectionEnabled(), c.enabled);
        EXPECT_EQ(defaults->boolForKey(ThreatDetectionService::threatDetectionEnabledKey), c.enabled);
        if (c.monitoring) {
            EXPECT_GT(changes, before) << "a change of the monitoring redraws the pane";
        }
    }
}

TEST_F(SecurityPaneTest, TheSwitchSaysItsChecksDoNotRunWhileTheLevelIsStandard) {
    auto security = makeSecurity(false, FileVaultStatus::off);
    // The ceiling is found by work on the executors, so they must run before the level is read.
    // With the disk reported off, the level comes out as Standard.
    settle();
    ASSERT_TRUE(security->capabilityCeiling().has_value());
    ASSERT_EQ(security->securityLevel.get(), SecurityLevel::standard);
    auto pane = makePane(*security);
    struct Case {
        bool enabled;
        bool monitoring;
        bool noted;
    };
    const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.enabled) + "/" + std::to_string(c.monitoring));
        pane->setThreatDetectionEnabled(c.enabled);
        security->threatService().isMonitoring.set(c.monitoring);
        main.runUntilIdle();
        const auto note = pane->threatDetectionNote();
        ASSERT_EQ(note.has_value(), c.noted);
        if (note) {
            EXPECT_EQ(*note, "On, but the debugger and recorder checks don't run: this computer's Security Level is "
                             "Standard, and they run only at High.");
        }
    }
    // Before the level is known nothing is said about it.
    auto unchecked = makeSecurity(true);
    // Both managers share the same defaults, but this one skipped its check, so its level is
    // unknown and a switch that is on is not enough for a note.
    auto uncheckedPane = makePane(*unchecked);
    uncheckedPane->setThreatDetectionEnabled(true);
    EXPECT_EQ(uncheckedPane->threatDetectionNote(), std::nullopt);
}

TEST_F(SecurityPaneTest, TheLevelBadgeWaitsForTheCapabilityCheck) {
    auto unchecked = makeSecurity(true);
    auto pane = makePane(*unchecked);
    EXPECT_EQ(pane->securityLevelText(), "Not yet checked");
    EXPECT_FALSE(pane->securityLevelIsPositive());

    auto checked = makeSecurity(false, FileVaultStatus::on);
    settle();
    ASSERT_TRUE(checked->capabilityCeiling().has_value());
    auto checkedPane = makePane(*checked);
    const SecurityLevel level = checked->securityLevel.get();
    EXPECT_EQ(checkedPane->securityLevelText(), level == SecurityLevel::high ? "High" : "Standard");
    EXPECT_NE(level, SecurityLevel::maximum) << "there is no hardware key store here";
    // The level was just checked not to be maximum, and the badge is expected not to be positive
    // whether it reads High or Standard.
    EXPECT_FALSE(checkedPane->securityLevelIsPositive());
}

TEST_F(SecurityPaneTest, HideClipsSwitchIsTheStoredSettingWithItsDefaultOff) {
    auto security = makeSecurity(true);
    auto pane = makePane(*security);
    EXPECT_FALSE(pane->hidesClipsWhileSharing());
    pane->setHidesClipsWhileSharing(true);
    EXPECT_TRUE(defaults->boolForKey(SecuritySettingsPaneModel::hideClipsWhileSharingKey));
    // Written past the pane, with no executor run in between, so the getter must read the defaults
    // on each call to be right.
    defaults->set(SecuritySettingsPaneModel::hideClipsWhileSharingKey, false);
    EXPECT_FALSE(pane->hidesClipsWhileSharing()) << "the pane keeps no copy of the setting";
}

TEST_F(SecurityPaneTest, TheRetirementNoticeIsMarkedOnceAndStaysUntilDismissed) {
    auto security = makeSecurity(true);
    noticeTitle = "HIPAA mode is now plain settings";
    auto pane = makePane(*security);
    ASSERT_EQ(pane->retirementNotice(), noticeTitle);
    // From here on pendingRetirementNotice answers nothing, so the notice still returned below
    // must come from what the pane itself kept.
    pane->retirementNoticeShown();
    EXPECT_EQ(noticeMarks, 1);
    EXPECT_EQ(pane->retirementNotice(), noticeTitle) << "shown, but kept on the pane that showed it";
    pane->openHistoryAndStorage();
    EXPECT_EQ(defaults->stringForKey(SettingsTabs::selectedTabKey), std::string(rawValue(SettingsTab::storage)));
    EXPECT_EQ(pane->retirementNotice(), noticeTitle) << "switching tabs leaves the notice alone";
    pane->dismissRetirementNotice();
    EXPECT_FALSE(pane->retirementNotice().has_value());
    EXPECT_EQ(noticeMarks, 1) << "a notice no longer pending is not marked again";
    EXPECT_FALSE(makePane(*security)->retirementNotice().has_value()) << "a later pane starts without it";
}

TEST_F(SecurityPaneTest, RefusesToStartWithoutTheSecurityManager) {
    SecuritySettingsPaneModel::Environment environment;
    environment.main = &main;
    environment.defaults = defaults.get();
    EXPECT_THROW(SecuritySettingsPaneModel{environment}, std::invalid_argument);
}

} // namespace
} // namespace velmora::testing
