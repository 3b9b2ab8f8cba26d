/*
 * Checks what the onboarding's answers leave in the stored settings and what its sentences say.
 * Sharing answers are written at the moment of each press, while the sync choice is written only
 * by complete(), which weighs the choice against the availability and whether the finish was
 * reached. Availability itself is derived from the admin policy and the account switch. The tests
 * work on in-memory defaults and compare the raw stored keys, so an absent key and a stored false
 * count as different results.
 */
#include "app/onboarding/OnboardingCopy.hpp"
#include "app/onboarding/OnboardingSharingAnswers.hpp"
#include "app/onboarding/OnboardingSyncChoice.hpp"
#include "app/security/policy/AdminPolicy.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/support/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

// The keys are spelled out as literals, so an answer stored under a different name fails these
// tests instead of silently losing what earlier runs recorded.
constexpr const char* answersUsageKey = "velmora.telemetry.usageConsent.v1";
constexpr const char* answersScopeKey = "velmora.telemetry.usageConsentScope.v1";
constexpr const char* answersCrashKey = "velmora.telemetry.crashConsent.v1";
constexpr const char* answersRequestKey = "sync.accountChosenAtFirstRun";

// Gives nullopt for a key that was never set, which a plain boolean read could not tell apart from
// a stored false.
std::optional<DefaultsValue> storedAt(const UserDefaults& defaults, const char* key) { return defaults.objectForKey(key); }

TEST(OnboardingSharingAnswersTest, EachPressWritesAtOnceAndTheLastPressWins) {
    auto defaults = UserDefaults::makeInMemory();
    // The two flags say that both questions are offered. Making the answers only reads: with
    // nothing stored both start as nullopt, and the defaults stay empty until the first press.
    auto answers = OnboardingSharingAnswers::make(OnboardingSharingWriter{*defaults}, true, true);
    EXPECT_EQ(answers.usage, std::nullopt);
    EXPECT_EQ(answers.crashReports, std::nullopt);
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());

    // "Not now" still records the scope the answer was given under.
    ASSERT_TRUE(answers.answerUsage(false));
    EXPECT_EQ(storedAt(*defaults, answersUsageKey), DefaultsValue(false));
    EXPECT_EQ(defaults->integerForKey(answersScopeKey), 2);
    // The two questions are stored apart, so answering one leaves the other unanswered.
    EXPECT_EQ(storedAt(*defaults, answersCrashKey), std::nullopt);

    ASSERT_TRUE(answers.answerUsage(true));
    ASSERT_TRUE(answers.answerCrashReports(false));
    EXPECT_EQ(answers.usage, true);
    EXPECT_EQ(answers.crashReports, false);
    EXPECT_EQ(storedAt(*defaults, answersUsageKey), DefaultsValue(true));
    EXPECT_EQ(storedAt(*defaults, answersCrashKey), DefaultsValue(false));
}

TEST(OnboardingSharingAnswersTest, AQuestionTheBuildCannotActOnIsNeitherShownAnsweredNorWritten) {
    // Both keys start as true, so a refused false would show up as a change. With the questions
    // not offered, the stored answers are hidden from the result yet left in place.
    auto defaults = UserDefaults::makeInMemory({{answersUsageKey, DefaultsValue(true)}, {answersCrashKey, DefaultsValue(true)}});
    auto answers = OnboardingSharingAnswers::make(OnboardingSharingWriter{*defaults}, false, false);
    EXPECT_EQ(answers.usage, std::nullopt);
    EXPECT_EQ(answers.crashReports, std::nullopt);
    EXPECT_FALSE(answers.answerUsage(false));
    EXPECT_FALSE(answers.answerCrashReports(false));
    EXPECT_EQ(storedAt(*defaults, answersUsageKey), DefaultsValue(true));
    EXPECT_EQ(storedAt(*defaults, answersCrashKey), DefaultsValue(true));
    EXPECT_EQ(storedAt(*defaults, answersScopeKey), std::nullopt);
}

TEST(OnboardingSharingAnswersTest, StartsFromTheAnswersAnEarlierRunRecorded) {
    // The two stored values differ, so reading one key into the other's field would fail.
    auto defaults = UserDefaults::makeInMemory({{answersUsageKey, DefaultsValue(false)}, {answersCrashKey, DefaultsValue(true)}});
    const auto answers = OnboardingSharingAnswers::make(OnboardingSharingWriter{*defaults}, true, true);
    EXPECT_EQ(answers.usage, false);
    EXPECT_EQ(answers.crashReports, true);
}

TEST(OnboardingSharingAnswersTest, AQuestionIsOfferedOnlyWhenTheBuildHasADestinationForIt) {
    auto settings = UserDefaults::makeInMemory();
    // With no destination configured, neither question is offered.
    EXPECT_FALSE(OnboardingSharingAnswers::buildOffersUsage(*settings));
    EXPECT_FALSE(OnboardingSharingAnswers::buildOffersCrashReports(*settings));

    settings->set("velmora.telemetry.collectorEndpoint.v1", DefaultsValue(std::string("https://collector.example/v1/logs")));
    settings->set("CrashReportDSN", DefaultsValue(std::string("https://key@crashes.example/42")));
    EXPECT_TRUE(OnboardingSharingAnswers::buildOffersUsage(*settings));
    EXPECT_TRUE(OnboardingSharingAnswers::buildOffersCrashReports(*settings));

    // A collector that is not https is refused, and with it the question.
    settings->set("velmora.telemetry.collectorEndpoint.v1", DefaultsValue(std::string("http://collector.example/v1/logs")));
    EXPECT_FALSE(OnboardingSharingAnswers::buildOffersUsage(*settings));
}

TEST(OnboardingSyncAvailabilityTest, LiveAvailabilityFollowsThePolicyInForceAndTheAccountSwitch) {
    struct Case {
        bool policyEnabled;
        bool allowCloudSync;
        bool accountEnabled;
        bool allowedByAdmin;
        bool available;
    };
    // The policy's allowCloudSync counts only while the policy is in force: in the first row it is
    // false but isEnabled is false too, so the admin still allows sync. Sync is available when the
    // admin allows it and accounts are enabled. The rows that end in false also have sync already
    // on, which shows that this flag does not make it available.
    const Case cases[] = {
        {false, false, true, true, true},  // a policy not in force forbids nothing
        {true, true, true, true, true},
        {true, false, true, false, false},
        {false, true, false, true, false}, // accounts switched off
    };
    for (const Case& c : cases) {
        AdminPolicy policy;
        policy.isEnabled = c.policyEnabled;
        policy.allowCloudSync = c.allowCloudSync;
        const auto availability = liveOnboardingSyncAvailability(policy, c.accountEnabled, true);
        EXPECT_EQ(availability.isCloudSyncAllowedByAdmin, c.allowedByAdmin);
        EXPECT_EQ(availability.isAccountEnabled, c.accountEnabled);
        EXPECT_TRUE(availability.isSyncAlreadyOn);
        EXPECT_EQ(isAccountSyncAvailable(availability), c.available);
    }
}

TEST(OnboardingSyncAvailabilityTest, TheProcessEnvironmentCanSwitchAccountsOff) {
    const AdminPolicy noPolicy;
    {
        // This override ends with its block, before the next one begins. The value matters and not
        // just the variable's presence: "1" switches accounts off, "0" leaves them on. The false
        // passed to the call is not the account switch, since accounts come out enabled with it
        // below.
        const testing::ScopedEnvironment off("DISABLE_ACCOUNT", "1");
        EXPECT_FALSE(liveOnboardingSyncAvailability(noPolicy, false).isAccountEnabled);
    }
    const testing::ScopedEnvironment other("DISABLE_ACCOUNT", "0");
    EXPECT_TRUE(liveOnboardingSyncAvailability(noPolicy, false).isAccountEnabled);
}

TEST(OnboardingSyncWriterTest, CompletionStoresOrClearsTheFirstRunRequest) {
    using Choice = OnboardingSyncChoice;
    struct Case {
        const char* what;
        Choice choice;
        bool allowedByAdmin;
        bool accountEnabled;
        bool syncAlreadyOn;
        bool reachedFinish;
        // What the key holds after, starting from an earlier run's request ("left") or none.
        bool earlierRequest;
        std::optional<DefaultsValue> after;
        bool opensSettings;
    };
    // Without reaching the finish, nothing is touched and nothing opens. At the finish, an
    // available account choice stores true and opens the settings; if sync is already on, the
    // settings still open but an earlier request is cleared, as there is nothing left to ask for.
    // An account choice the admin forbids leaves an earlier request in place, while keeping sync
    // off removes it.
    const Case cases[] = {
        {"skipped with the account chosen", Choice::velmoraAccount, true, true, false, false, false, std::nullopt, false},
        {"skipped leaves an earlier request", Choice::keepOnThisMac, true, true, false, false, true, DefaultsValue(true), false},
        {"account chosen and available", Choice::velmoraAccount, true, true, false, true, false, DefaultsValue(true), true},
        {"account chosen, sync already on", Choice::velmoraAccount, true, true, true, true, true, std::nullopt, true},
        {"account forbidden by the admin", Choice::velmoraAccount, false, true, false, true, true, DefaultsValue(true), false},
        {"accounts off", Choice::velmoraAccount, true, false, false, true, false, std::nullopt, false},
        {"keep removes an earlier request", Choice::keepOnThisMac, true, true, false, true, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto defaults = UserDefaults::makeInMemory();
        if (c.earlierRequest) defaults->set(answersRequestKey, DefaultsValue(true));
        OnboardingSyncAvailability availability;
        availability.isCloudSyncAllowedByAdmin = c.allowedByAdmin;
        availability.isAccountEnabled = c.accountEnabled;
        availability.isSyncAlreadyOn = c.syncAlreadyOn;
        const bool opens = OnboardingSyncWriter{*defaults}.complete(c.choice, availability, c.reachedFinish);
        EXPECT_EQ(opens, c.opensSettings);
        EXPECT_EQ(storedAt(*defaults, answersRequestKey), c.after);
    }
}

TEST(OnboardingCopyTest, ShortcutSentencesNameTheShortcutOnlyWhenOneIsSet) {
    struct Case {
        bool detected;
        std::optional<std::string> glyphs;
        std::string headline;
        std::string opening;
    };
    // The headline looks at detected first, so a detected chord wins even with no shortcut set.
    // The opening looks at the shortcut first: without one, the caller's own text comes back
    // unchanged whether or not a chord was detected.
    const Case cases[] = {
        {false, std::nullopt, "Pick a shortcut to open your history.", "UNBOUND"},
        {true, std::nullopt, "You've got it.", "UNBOUND"},
        {false, "Ctrl+Alt+V", "Try it \u2014 press Ctrl+Alt+V.", "Ctrl+Alt+V opens your history here."},
        {true, "Ctrl+Alt+V", "You've got it.", "You just used Ctrl+Alt+V here."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnboardingShortcutCopy::keyboardHeadline(c.detected, c.glyphs), c.headline);
        EXPECT_EQ(OnboardingShortcutCopy::permissionOpening(c.detected, c.glyphs, "UNBOUND"), c.opening);
    }
}

TEST(OnboardingCopyTest, SyncDetailsSayWhatEachOptionDoes) {
    const std::string account =
        "Encrypted on this computer before it reaches a Velmora server, which can't read it. Reaches every computer "
        "signed in to your Velmora Account that also chooses it. Beta: Velmora has had no independent security audit "
        "yet.";
    // The flag makes no difference to the account text. For the keep option it chooses between
    // "Nothing changes" and "No sync".
    EXPECT_EQ(OnboardingSyncCopy::detail(OnboardingSyncChoice::velmoraAccount, false), account);
    EXPECT_EQ(OnboardingSyncCopy::detail(OnboardingSyncChoice::velmoraAccount, true), account);
    EXPECT_EQ(OnboardingSyncCopy::detail(OnboardingSyncChoice::keepOnThisMac, true),
              "Nothing changes. Manage sync in Settings.");
    EXPECT_EQ(OnboardingSyncCopy::detail(OnboardingSyncChoice::keepOnThisMac, false),
              "No sync. You can turn it on later in Settings.");
}

} // namespace
} // namespace velmora
