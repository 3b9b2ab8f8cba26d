/*
 * Exercises the clean-ups that retire old settings at launch: compliance modes, Local-Only Mode
 * and the iCloud sync choice. The migration tests fill an in-memory defaults store, run one
 * retirement and read back which keys were removed, rewritten or marked done. What one launch
 * leaves for the next lives in that store, so a second run on the same store stands for a later
 * launch. The two sync-related retirements also report through a shared status object, where a
 * recorder counts backend changes. Compliance and iCloud can leave a notice for the user, which is
 * read back from the store.
 */
#include "app/security/policy/ComplianceManager.hpp"
#include "app/settings/LaunchMigrations.hpp"
#include "app/sync/SyncChoice.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/sync/SyncStatusRecorder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Compliance = LaunchMigrations::ComplianceModeRetirement;
using LocalOnly = LaunchMigrations::LocalOnlyRetirement;
using ICloud = LaunchMigrations::ICloudSyncRetirement;
using Outcome = LaunchMigrations::Outcome;

class LaunchMigrationsTest : public ::testing::Test {
protected:
    LaunchMigrationsTest() {
        recorder_.emplace(center, [this] {
            ++backendChanges;
            // A retirement tells only that the backend changed.
            EXPECT_EQ(recorder_->upgradesRequired, 0);
        });
    }

    // A missing list reads as an empty one here, so a comparison with this result does not tell
    // the two apart.
    std::vector<std::string> storedModes() const { return defaults->stringArrayForKey(Compliance::modesKey).value_or(std::vector<std::string>{}); }

    // Held by pointer so that a table test can put a fresh store in its place for each row.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    SyncStatusRoad center;
    int backendChanges = 0;
    int bankingQuestions = 0;
    // Builds the callback that answers the banking question and counts each time it is asked, so a
    // test can tell an unused answer from a used one. The callback keeps a pointer to the fixture
    // and must not outlive it.
    std::function<bool()> keepBanking(bool answer) {
        return [this, answer] {
            ++bankingQuestions;
            return answer;
        };
    }

private:
    // Declared last, so it is destroyed before center, which it was built on, and before the
    // counter its callback raises.
    std::optional<testing::SyncStatusRecorder> recorder_;
};

// --- compliance modes --------------------------------------------------------------------

TEST(ComplianceManagerTest, ActiveModesInFixedOrder) {
    auto defaults = UserDefaults::makeInMemory();
    EXPECT_TRUE(ComplianceManager::activeModes(*defaults).empty());
    defaults->set(ComplianceManager::bankingKey, true);
    EXPECT_EQ(ComplianceManager::activeModes(*defaults), (std::vector{ComplianceMode::banking}));
    defaults->set(ComplianceManager::hipaaKey, false);
    EXPECT_EQ(ComplianceManager::activeModes(*defaults), (std::vector{ComplianceMode::banking}));
    // Text and numbers count as switches too: "YES" and 1 each turn a mode on, while the stored
    // false above did not. The result comes in the order GDPR, HIPAA, banking, although banking
    // was set first.
    defaults->set(ComplianceManager::hipaaKey, "YES"); // the platform's text reading
    defaults->set(ComplianceManager::gdprKey, 1);
    EXPECT_EQ(ComplianceManager::activeModes(*defaults),
              (std::vector{ComplianceMode::gdpr, ComplianceMode::hipaa, ComplianceMode::banking}));
    // Raw values match by exact case.
    EXPECT_EQ(fromRawValue<ComplianceMode>("HIPAA"), std::nullopt);
    EXPECT_EQ(fromRawValue<ComplianceMode>("hipaa"), ComplianceMode::hipaa);
}

TEST_F(LaunchMigrationsTest, FirstLaunchWithHipaaLeavesAPasswordRequirementAndANotice) {
    defaults->set(ComplianceManager::hipaaKey, true);
    // The seed mark without the banking switch must not add a banking mode to the notice. It is
    // simply cleaned up with the other old keys.
    defaults->set(Compliance::bankingSeedClearedKey, true);
    for (const char* key : Compliance::retiredSettingKeys) defaults->set(key, 7);

    const auto notice = Compliance::run(*defaults, keepBanking(true));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->modes, (std::vector{ComplianceMode::hipaa}));
    EXPECT_TRUE(notice->exportRequiresPassword);
    EXPECT_EQ(notice->title(), "HIPAA mode is now plain settings");

    EXPECT_TRUE(defaults->boolForKey(Compliance::exportRequiresPasswordKey));
    // The modes are saved by their raw values, which lets pendingNotice build an equal notice
    // later without the switches that run has just removed.
    EXPECT_EQ(storedModes(), (std::vector<std::string>{"hipaa"}));
    EXPECT_TRUE(defaults->boolForKey(Compliance::doneKey));
    for (const char* key : {ComplianceManager::gdprKey, ComplianceManager::hipaaKey, ComplianceManager::bankingKey,
                            Compliance::bankingSeedClearedKey}) {
        EXPECT_FALSE(defaults->objectForKey(key)) << key;
    }
    for (const char* key : Compliance::retiredSettingKeys) EXPECT_FALSE(defaults->objectForKey(key)) << key;

    EXPECT_EQ(Compliance::pendingNotice(*defaults), notice);
    defaults->set(Compliance::noticeShownKey, true); // the Security pane showed it
    EXPECT_EQ(Compliance::pendingNotice(*defaults), std::nullopt);

    // Later launches only tidy up.
    defaults->set("dataRetentionDays", 30);
    // The work is already marked done, so no second notice comes, yet a retired key that has
    // reappeared is still removed.
    EXPECT_EQ(Compliance::run(*defaults, keepBanking(false)), std::nullopt);
    EXPECT_FALSE(defaults->objectForKey("dataRetentionDays"));
    EXPECT_EQ(bankingQuestions, 0);
}

TEST_F(LaunchMigrationsTest, GdprAloneLeavesNoNotice) {
    defaults->set(ComplianceManager::gdprKey, true);
    // GDPR brings no password requirement: its switch goes and the work is marked done, but
    // neither a notice nor an export setting is left behind.
    EXPECT_EQ(Compliance::run(*defaults, keepBanking(true)), std::nullopt);
    EXPECT_FALSE(defaults->objectForKey(ComplianceManager::gdprKey));
    EXPECT_TRUE(defaults->boolForKey(Compliance::doneKey));
    EXPECT_FALSE(defaults->objectForKey(Compliance::exportRequiresPasswordKey));
    EXPECT_EQ(Compliance::pendingNotice(*defaults), std::nullopt);
}

TEST_F(LaunchMigrationsTest, TheBankingQuestionIsAskedOnlyWhenItMatters) {
    struct Case {
        const char* name;
        bool banking;
        bool seedCleared;
        bool forced;
        bool answer;
        int questions;
        std::optional<std::string> title;
    };
    // The question is put when banking is on, its seed is not marked as cleared and the key is not
    // forced. The two rows kept without asking supply false as the answer on purpose: had it been
    // used, banking would have been dropped and no title would come back, as in the first row.
    const std::vector<Case> cases{
        {"turned off by the user", true, false, false, false, 1, std::nullopt},
        {"kept by the user", true, false, false, true, 1, "Banking mode is now plain settings"},
        {"seed already cleared: kept without asking", true, true, false, false, 0, "Banking mode is now plain settings"},
        {"forced: kept without asking", true, false, true, false, 0, "Banking mode is now plain settings"},
        {"banking off: nothing to ask", false, false, false, false, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // A run marks its store done and removes the switches, so each row needs its own store and
        // a counter that starts at zero.
        defaults = UserDefaults::makeInMemory();
        bankingQuestions = 0;
        if (c.banking) defaults->set(ComplianceManager::bankingKey, true);
        if (c.seedCleared) defaults->set(Compliance::bankingSeedClearedKey, true);
        if (c.forced) defaults->setForcedKeys({ComplianceManager::bankingKey});
        const auto notice = Compliance::run(*defaults, keepBanking(c.answer));
        EXPECT_EQ(bankingQuestions, c.questions) << c.name;
        EXPECT_EQ(notice ? std::optional(notice->title()) : std::nullopt, c.title) << c.name;
    }
}

TEST_F(LaunchMigrationsTest, TwoModesShareOneTitle) {
    defaults->set(ComplianceManager::hipaaKey, true);
    defaults->set(ComplianceManager::bankingKey, true);
    defaults->set(ComplianceManager::gdprKey, true);
    const auto notice = Compliance::run(*defaults, keepBanking(true));
    ASSERT_TRUE(notice);
    // GDPR was on as well, but it appears in neither the title nor the stored list.
    EXPECT_EQ(notice->title(), "HIPAA, Banking modes are now plain settings");
    EXPECT_EQ(storedModes(), (std::vector<std::string>{"hipaa", "banking"}));
}

TEST_F(LaunchMigrationsTest, AForcedSwitchReappliesTheRequirementButKeepsTheFirstRecord) {
    defaults->set(ComplianceManager::hipaaKey, true);
    ASSERT_TRUE(Compliance::run(*defaults, keepBanking(true)));
    // These two writes give the state of a user who has seen the notice and then turned the
    // password off. The forced run has to overrule the second and leave the first alone.
    defaults->set(Compliance::noticeShownKey, true);
    defaults->set(Compliance::exportRequiresPasswordKey, false);

    // An administrator's managed preferences put the switch back and fix it.
    defaults->setForcedKeys({ComplianceManager::hipaaKey, ComplianceManager::bankingKey});
    EXPECT_TRUE(Compliance::isForced(*defaults));
    defaults->set(ComplianceManager::hipaaKey, true);
    defaults->set(ComplianceManager::bankingKey, true);
    const auto notice = Compliance::run(*defaults, keepBanking(false));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title(), "HIPAA, Banking modes are now plain settings");
    EXPECT_EQ(bankingQuestions, 0) << "a forced Banking switch is not asked about";
    EXPECT_TRUE(defaults->boolForKey(Compliance::exportRequiresPasswordKey));
    // The returned notice names both modes, but the stored list stays at the HIPAA of the first
    // run and the shown mark stays set, so the user is not told again through pendingNotice.
    EXPECT_EQ(storedModes(), (std::vector<std::string>{"hipaa"}));
    EXPECT_TRUE(defaults->boolForKey(Compliance::noticeShownKey));

    defaults->setForcedKeys({});
    EXPECT_FALSE(Compliance::isForced(*defaults));
}

TEST_F(LaunchMigrationsTest, PendingNoticeReadsOnlyWhatIsStillTrue) {
    defaults->set(Compliance::doneKey, true);
    defaults->set(Compliance::exportRequiresPasswordKey, true);
    // GDPR is dropped because it leads to no notice, and bogus because it is no known mode. The
    // other two keep their stored order, banking before HIPAA, unlike the fixed order that
    // activeModes gives.
    defaults->set(Compliance::modesKey, DefaultsValue::Array{"gdpr", "bogus", "banking", "hipaa"});
    const auto notice = Compliance::pendingNotice(*defaults);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->modes, (std::vector{ComplianceMode::banking, ComplianceMode::hipaa}));

    defaults->set(Compliance::exportRequiresPasswordKey, false); // the user switched the password off
    EXPECT_EQ(Compliance::pendingNotice(*defaults), std::nullopt);
    defaults->set(Compliance::exportRequiresPasswordKey, true);
    // With the password on again, a list of GDPR alone still leaves no mode to name.
    defaults->set(Compliance::modesKey, DefaultsValue::Array{"gdpr"});
    EXPECT_EQ(Compliance::pendingNotice(*defaults), std::nullopt);
    // One number spoils the whole list: the valid hipaa beside it is not picked out.
    defaults->set(Compliance::modesKey, DefaultsValue::Array{"hipaa", 3});
    EXPECT_EQ(Compliance::pendingNotice(*defaults), std::nullopt) << "not a list of texts";
    defaults->set(Compliance::modesKey, DefaultsValue::Array{"hipaa"});
    // A good list and the password requirement are not enough without the done mark.
    defaults->set(Compliance::doneKey, false);
    EXPECT_EQ(Compliance::pendingNotice(*defaults), std::nullopt);
}

// --- Local-Only Mode -----------------------------------------------------------------------

TEST_F(LaunchMigrationsTest, LocalOnlyModeIsUndoneOnce) {
    defaults->set(LocalOnly::localOnlyModeKey, true);
    // All six start as true, so a false afterwards has to come from the retirement and not from a
    // default.
    for (const char* key : {SyncChoiceKeys::accountSyncEnabled, SyncChoiceKeys::iCloudSyncEnabled, LocalOnly::agentsAllowedKey,
                            LocalOnly::automaticUpdateChecksKey, LocalOnly::usageConsentKey, LocalOnly::crashConsentKey}) {
        defaults->set(key, true);
    }
    EXPECT_EQ(LocalOnly::run(*defaults, center), Outcome::retired);
    // Several sync keys change in the run, but the backend change is reported once.
    EXPECT_EQ(backendChanges, 1);
    for (const char* key : {SyncChoiceKeys::accountSyncEnabled, SyncChoiceKeys::iCloudSyncEnabled, LocalOnly::agentsAllowedKey,
                            LocalOnly::automaticUpdateChecksKey, LocalOnly::usageConsentKey, LocalOnly::crashConsentKey}) {
        const auto value = defaults->objectForKey(key);
        // The key must still be there with a stored false. Checking the object rather than
        // boolForKey tells an explicit off from a key that was removed.
        ASSERT_TRUE(value) << key;
        EXPECT_EQ(*value, DefaultsValue(false)) << key;
    }
    EXPECT_FALSE(defaults->objectForKey(LocalOnly::localOnlyModeKey));
    EXPECT_TRUE(defaults->boolForKey(LocalOnly::doneKey));

    // Once done is marked, the switch coming back has no effect and no report is sent. The iCloud
    // retirement below differs: it acts again when its choice returns.
    defaults->set(LocalOnly::localOnlyModeKey, true);
    EXPECT_EQ(LocalOnly::run(*defaults, center), Outcome::unchanged);
    EXPECT_EQ(backendChanges, 1);
}

TEST_F(LaunchMigrationsTest, LocalOnlyModeOffChangesNothingAndMarksNothing) {
    defaults->set(LocalOnly::localOnlyModeKey, false);
    defaults->set(SyncChoiceKeys::accountSyncEnabled, true);
    // No done mark may be written while the mode is off. Otherwise the run at the end of this test
    // would return unchanged and leave the mode in place.
    EXPECT_EQ(LocalOnly::run(*defaults, center), Outcome::unchanged);
    EXPECT_FALSE(defaults->objectForKey(LocalOnly::doneKey));
    EXPECT_TRUE(defaults->boolForKey(SyncChoiceKeys::accountSyncEnabled));
    EXPECT_EQ(backendChanges, 0);
    // A switch turned on later is still retired.
    defaults->set(LocalOnly::localOnlyModeKey, true);
    EXPECT_EQ(LocalOnly::run(*defaults, center), Outcome::retired);
}

// --- iCloud sync ---------------------------------------------------------------------------

TEST(SyncChoiceTest, CurrentChoiceFromTheTwoSwitchesAndTheBackend) {
    struct Case {
        bool account;
        bool cloud;
        std::optional<std::string> backend;
        SyncChoice expected;
    };
    // With one switch on, that switch decides and the backend text is ignored. With both on, the
    // exact text iCloud picks iCloud, while a missing text, another backend or the lower-case
    // spelling gives account. With both off, a leftover iCloud text counts for nothing.
    const std::vector<Case> cases{
        {false, false, std::nullopt, SyncChoice::off},     {false, false, "iCloud", SyncChoice::off},
        {false, true, std::nullopt, SyncChoice::iCloud},   {false, true, "account", SyncChoice::iCloud},
        {true, false, "iCloud", SyncChoice::account},      {true, true, std::nullopt, SyncChoice::account},
        {true, true, "iCloud", SyncChoice::iCloud},        {true, true, "multipeer", SyncChoice::account},
        {true, true, "icloud", SyncChoice::account},
    };
    for (const auto& c : cases) {
        auto defaults = UserDefaults::makeInMemory();
        defaults->set(SyncChoiceKeys::accountSyncEnabled, c.account);
        defaults->set(SyncChoiceKeys::iCloudSyncEnabled, c.cloud);
        if (c.backend) defaults->set(SyncChoiceKeys::backend, *c.backend);
        EXPECT_EQ(currentSyncChoice(*defaults), c.expected) << c.account << c.cloud << c.backend.value_or("-");
    }
}

TEST_F(LaunchMigrationsTest, ICloudChoiceIsSwitchedOffWithOneNotice) {
    defaults->set(SyncChoiceKeys::iCloudSyncEnabled, true);
    defaults->set(SyncChoiceKeys::backend, "iCloud");
    EXPECT_EQ(ICloud::run(*defaults, center), Outcome::retired);
    EXPECT_EQ(backendChanges, 1);
    EXPECT_EQ(currentSyncChoice(*defaults), SyncChoice::off);
    EXPECT_FALSE(defaults->objectForKey(SyncChoiceKeys::iCloudSyncEnabled));
    EXPECT_FALSE(defaults->objectForKey(SyncChoiceKeys::backend));
    // The test did not set this key: the retirement writes an explicit off for account sync, while
    // the two iCloud keys are removed.
    EXPECT_EQ(defaults->objectForKey(SyncChoiceKeys::accountSyncEnabled), DefaultsValue(false));

    const auto notice = ICloud::consumeNotice(*defaults);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "iCloud sync has been removed");
    EXPECT_EQ(notice->dismissTitle, "Dismiss");
    // Reading the notice uses it up, so a second call finds nothing.
    EXPECT_EQ(ICloud::consumeNotice(*defaults), std::nullopt);

    // An old preference brings the choice back: switched off again, silently.
    defaults->set(SyncChoiceKeys::iCloudSyncEnabled, true);
    // An earlier retirement does not block this one: the choice is switched off and the change
    // reported again, so the count goes from 1 to 2. What is not repeated is the notice.
    EXPECT_EQ(ICloud::run(*defaults, center), Outcome::retired);
    EXPECT_EQ(backendChanges, 2);
    EXPECT_EQ(currentSyncChoice(*defaults), SyncChoice::off);
    EXPECT_EQ(ICloud::consumeNotice(*defaults), std::nullopt);
}

TEST_F(LaunchMigrationsTest, LeftoversOfAnICloudChoiceGoQuietly) {
    defaults->set(SyncChoiceKeys::accountSyncEnabled, true);
    defaults->set(SyncChoiceKeys::backend, "iCloud");
    // Account sync was the choice in force, so deleting the stale backend text does not alter the
    // current choice. The outcome is therefore unchanged, with no report and no notice, even
    // though a key was removed.
    EXPECT_EQ(ICloud::run(*defaults, center), Outcome::unchanged);
    EXPECT_FALSE(defaults->objectForKey(SyncChoiceKeys::backend));
    EXPECT_TRUE(defaults->boolForKey(SyncChoiceKeys::accountSyncEnabled));
    EXPECT_EQ(currentSyncChoice(*defaults), SyncChoice::account);
    EXPECT_EQ(backendChanges, 0);
    EXPECT_EQ(ICloud::consumeNotice(*defaults), std::nullopt);

    // A stored false is a leftover too: the key is removed although it already meant off.
    defaults->set(SyncChoiceKeys::iCloudSyncEnabled, false);
    defaults->set(SyncChoiceKeys::backend, "account");
    EXPECT_EQ(ICloud::run(*defaults, center), Outcome::unchanged);
    EXPECT_FALSE(defaults->objectForKey(SyncChoiceKeys::iCloudSyncEnabled));
    EXPECT_EQ(defaults->stringForKey(SyncChoiceKeys::backend), "account") << "another backend's text stays";
}

} // namespace
} // namespace velmora
