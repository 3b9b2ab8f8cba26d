/*
 * Checks how consent to usage data and crash reports is stored, read back and asked for at launch.
 * Readers convert whatever value lies under a key, the prompt policy derives from answer, answered
 * scope and asked scope whether to ask, and the prompt then shows an alert and records the reply.
 * The tests share no store: each case fills one in memory, and an observer lists the writes in
 * order. That order is part of what is tested, because the prompt must be marked as shown before
 * the alert appears. A scope is a number, and the one in force here is 2.
 */
#include "app/diagnostics/TelemetryConsent.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "support/LogCapture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::LogCapture;
using ::testing::ElementsAre;
using Reason = UsageConsentPromptPolicy::Reason;

// Written out again instead of taken from TelemetryConsentKeys, so that renaming a stored key
// fails a test. Under a new name, answers already saved would no longer be found.
constexpr const char* usageKey = "velmora.telemetry.usageConsent.v1";
constexpr const char* scopeKey = "velmora.telemetry.usageConsentScope.v1";
constexpr const char* askedKey = "velmora.telemetry.usageConsentAskedScope.v1";
constexpr const char* crashKey = "velmora.telemetry.crashConsent.v1";

// Compared word for word with the alert's text. The second request must contain it unchanged after
// its opening sentence.
const std::string firstAskText =
    "Your app version, processor type, IP address and country, which features you use and roughly how often, and how "
    "well the app performs — timings and counts, never what you copy — once a day. No other identifier for you or "
    "your computer. You can change this choice in Settings at any time.";

// A store holding the given values; a key left out is absent.
std::unique_ptr<UserDefaults> storeWith(std::optional<DefaultsValue> usage, std::optional<DefaultsValue> scope = {},
                                        std::optional<DefaultsValue> asked = {},
                                        std::optional<DefaultsValue> crash = {}) {
    // A key left out differs from a key with an unreadable value: both read as no answer, but only
    // the latter is logged.
    DefaultsValue::Dictionary values;
    if (usage) values.emplace(usageKey, *usage);
    if (scope) values.emplace(scopeKey, *scope);
    if (asked) values.emplace(askedKey, *asked);
    if (crash) values.emplace(crashKey, *crash);
    return UserDefaults::makeInMemory(std::move(values));
}

TEST(TelemetryConsentTest, TheKeysAreSpelledAsStored) {
    EXPECT_STREQ(TelemetryConsentKeys::usageConsent, usageKey);
    EXPECT_STREQ(TelemetryConsentKeys::usageConsentScope, scopeKey);
    EXPECT_STREQ(TelemetryConsentKeys::usageConsentAskedScope, askedKey);
    EXPECT_STREQ(TelemetryConsentKeys::crashConsent, crashKey);
}

// What the readers make of each stored shape: the settings' own conversions for truth values,
// numbers and texts, and no answer at all for what they cannot convert.
TEST(TelemetryConsentTest, ReadersConvertLikeTheSettingsAndRefuseWhatTheyCannotConvert) {
    struct Case {
        const char* name;
        std::optional<DefaultsValue> usage;
        std::optional<DefaultsValue> scope;
        std::optional<bool> answer;
        // Depends on the answer: without a readable answer there is no answered scope, even if a
        // scope is stored.
        std::optional<std::int64_t> answeredScope;
    };
    // Conversions to note: the double 0.5 is non-zero and reads as true, while the scope 2.9 is
    // cut to 2 and not rounded to 3. The text "3 apples" gives its leading number 3, and "maybe"
    // counts as a recorded refusal, not as a missing answer. A dictionary as scope cannot be
    // converted, so the answer falls back to scope 1.
    const std::vector<Case> cases{
        {"nothing stored", {}, {}, std::nullopt, std::nullopt},
        {"an answer without a scope counts as scope 1", true, {}, true, 1},
        {"a declined answer without a scope", false, {}, false, 1},
        {"an answer with its scope", true, std::int64_t{2}, true, 2},
        {"a scope without an answer is no answer", {}, std::int64_t{2}, std::nullopt, std::nullopt},
        {"a number is an answer", std::int64_t{0}, std::int64_t{2}, false, 2},
        {"a non-zero double is an answer", 0.5, 2.9, true, 2},
        {"\"YES\" is an answer", "YES", "2", true, 2},
        {"a text the settings read as false is an answer", "maybe", "3 apples", false, 3},
        {"bytes are no answer", Bytes{1, 2}, std::int64_t{2}, std::nullopt, std::nullopt},
        {"a date is no answer", Date(5), {}, std::nullopt, std::nullopt},
        {"a list is no answer", DefaultsValue::Array{true}, {}, std::nullopt, std::nullopt},
        {"an unreadable scope counts as absent", true, DefaultsValue::Dictionary{{"scope", 2}}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto defaults = storeWith(c.usage, c.scope);
        const UsageTelemetryConsent consent(*defaults);
        EXPECT_EQ(consent.recordedAnswer(), c.answer);
        EXPECT_EQ(consent.answeredScope(), c.answeredScope);
    }

    // The temporary store lives until the end of the full expression, so the reader still has it
    // when recordedAnswer() runs.
    EXPECT_EQ(CrashReportConsent(*storeWith({})).recordedAnswer(), std::nullopt);
    EXPECT_EQ(CrashReportConsent(*storeWith({}, {}, {}, false)).recordedAnswer(), false);
    EXPECT_EQ(CrashReportConsent(*storeWith({}, {}, {}, "true")).recordedAnswer(), true);
    EXPECT_EQ(CrashReportConsent(*storeWith({}, {}, {}, Bytes{1})).recordedAnswer(), std::nullopt);
    EXPECT_EQ(UsageConsentPromptPolicy::askedScope(*storeWith({})), std::nullopt);
    EXPECT_EQ(UsageConsentPromptPolicy::askedScope(*storeWith({}, {}, 2.0)), 2);
    EXPECT_EQ(UsageConsentPromptPolicy::askedScope(*storeWith({}, {}, Date(1))), std::nullopt);
}

TEST(TelemetryConsentTest, AnUnreadableRecordIsLoggedOnceUntilItReadsAgain) {
    const auto defaults = storeWith({});
    // Set up before the first read, so a line logged for the absent value would be caught as well.
    const LogCapture log("TelemetryConsent");
    EXPECT_EQ(UsageTelemetryConsent(*defaults).recordedAnswer(), std::nullopt) << "absent: nothing to say";

    defaults->set(usageKey, Bytes{0xff});
    // Three rounds ask both the reader and the policy, yet the log below holds a single line for
    // this key. Without that limit, each look at the settings would repeat the message.
    for (int read = 0; read < 3; ++read) {
        EXPECT_EQ(UsageTelemetryConsent(*defaults).recordedAnswer(), std::nullopt);
        EXPECT_EQ(UsageConsentPromptPolicy::reasonToAsk(*defaults), Reason::firstAsk)
            << "no answer, so the prompt asks and its answer replaces the unreadable one";
    }
    // The limit is kept per key: the usage fault already logged must not silence the first one
    // about crash consent.
    defaults->set(crashKey, Date(3));
    EXPECT_EQ(CrashReportConsent(*defaults).recordedAnswer(), std::nullopt);
    EXPECT_EQ(CrashReportConsent(*defaults).recordedAnswer(), std::nullopt);
    EXPECT_THAT(log.lines(),
                ElementsAre("The stored velmora.telemetry.usageConsent.v1 is bytes, not a consent value; it is read as absent.",
                            "The stored velmora.telemetry.crashConsent.v1 is a date, not a consent value; it is read as absent."));

    // Mended, then spoilt again: the new fault is logged again.
    defaults->set(usageKey, true);
    // This good read ends the first fault. The next unreadable value then counts as new and brings
    // the log from two lines to three.
    EXPECT_EQ(UsageTelemetryConsent(*defaults).recordedAnswer(), true);
    defaults->set(usageKey, Bytes{0xff});
    EXPECT_EQ(UsageTelemetryConsent(*defaults).recordedAnswer(), std::nullopt);
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines().back(),
              "The stored velmora.telemetry.usageConsent.v1 is bytes, not a consent value; it is read as absent.");
}

TEST(TelemetryConsentTest, TheLaunchPromptAsksFirstOnlyUntilShownAndAgainOnlyAfterAnOlderAgreement) {
    struct Case {
        const char* name;
        std::optional<DefaultsValue> usage;
        std::optional<DefaultsValue> scope;
        std::optional<DefaultsValue> asked;
        // Empty means that the prompt stays away.
        std::optional<Reason> reason;
    };
    // With no answer, the asked scope decides: 1 is below the current 2 and asks again, while 2
    // and 3 do not. With an agreement, the answered scope decides: a missing scope counts as 1, so
    // the user is asked again even if the prompt was already shown for scope 2. A refusal is left
    // alone, including one given under scope 1.
    const std::vector<Case> cases{
        {"a fresh installation", {}, {}, {}, Reason::firstAsk},
        {"shown for an older scope only", {}, {}, std::int64_t{1}, Reason::firstAsk},
        {"shown for this scope and left unanswered", {}, {}, std::int64_t{2}, std::nullopt},
        {"shown for a later scope", {}, {}, std::int64_t{3}, std::nullopt},
        {"a scope without an answer", {}, std::int64_t{2}, {}, Reason::firstAsk},
        {"agreed before scopes were kept", true, {}, std::int64_t{2}, Reason::reAsk},
        {"agreed under scope 1", true, std::int64_t{1}, {}, Reason::reAsk},
        {"agreed under scope 2", true, std::int64_t{2}, {}, std::nullopt},
        {"agreed under a later scope", true, std::int64_t{3}, {}, std::nullopt},
        {"declined under scope 1", false, std::int64_t{1}, {}, std::nullopt},
        {"declined before scopes were kept", false, {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UsageConsentPromptPolicy::reasonToAsk(*storeWith(c.usage, c.scope, c.asked)), c.reason);
    }
}

TEST(TelemetryConsentTest, TheAlertSaysWhatIsCollectedAndNotesAnUpdatedDescription) {
    const auto first = UsageConsentPrompt::makeAlert(Reason::firstAsk);
    EXPECT_EQ(first.message, "Share usage data?");
    EXPECT_EQ(first.informativeText, firstAskText);
    EXPECT_THAT(first.buttons, ElementsAre("Share", "Not now"));
    const auto again = UsageConsentPrompt::makeAlert(Reason::reAsk);
    EXPECT_EQ(again.message, first.message);
    // Only the opening sentence is new. Message and buttons stay the same, so the reply is handled
    // the same way for both reasons.
    EXPECT_EQ(again.informativeText, "Usage data has been updated. " + firstAskText);
    EXPECT_EQ(again.buttons, first.buttons);
}

// Every write under the four keys, in order, as "key=value".
class ConsentWrites {
public:
    // The observers capture this, so a recorder has to stay at the address where it was built.
    // Make it after the store is filled, so that the values put in at the start are not among the
    // writes.
    explicit ConsentWrites(UserDefaults& defaults) {
        for (const char* key : {usageKey, scopeKey, askedKey, crashKey}) {
            tokens_.push_back(defaults.observe(key, [this, key](const std::optional<DefaultsValue>& value) {
                // Stays "none" for a removed value and for types other than bool and std::int64_t.
                // The recording functions tested here write only those two types.
                std::string text = "none";
                if (value && value->getIf<bool>()) text = *value->getIf<bool>() ? "true" : "false";
                if (value && value->getIf<std::int64_t>()) text = std::to_string(*value->getIf<std::int64_t>());
                // Cuts the common prefix, so a write of true under the usage key reads
                // "usageConsent.v1=true".
                writes.push_back(std::string(key).substr(std::string("velmora.telemetry.").size()) + "=" + text);
            }));
        }
    }
    // Public so that a test can add its own marks, such as "alert", to the same sequence.
    std::vector<std::string> writes;

private:
    // Held for as long as the recorder. Declared after writes, so they are destroyed before the
    // list their callbacks append to.
    std::vector<ObservationToken> tokens_;
};

TEST(TelemetryConsentTest, TheLaunchPromptMarksItselfShownBeforeAskingThenRecordsScopeAndAnswer) {
    struct Case {
        const char* name;
        std::optional<DefaultsValue> usage;
        std::optional<DefaultsValue> asked;
        // first stands for the Share button; other covers "Not now" and closing the alert in
        // another way, and both are recorded as a refusal.
        UsageConsentAlertAnswer answer;
        std::string informativeStart;
        std::vector<std::string> writes;
    };
    // Marking the prompt as shown comes before the alert, so a launch that ends while the alert is
    // open still counts as having asked. The scope is written before the answer. In the last case
    // the asked scope is already 3, above the current 2, so it is not lowered and that write is
    // missing.
    const std::vector<Case> cases{
        {"first ask, Share",
         {},
         {},
         UsageConsentAlertAnswer::first,
         "Your app version",
         {"usageConsentAskedScope.v1=2", "alert", "usageConsentScope.v1=2", "usageConsent.v1=true"}},
        {"first ask after an older prompt, closed another way",
         {},
         std::int64_t{1},
         UsageConsentAlertAnswer::other,
         "Your app version",
         {"usageConsentAskedScope.v1=2", "alert", "usageConsentScope.v1=2", "usageConsent.v1=false"}},
        {"re-ask with the prompt already shown for a later scope, Not now",
         true,
         std::int64_t{3},
         UsageConsentAlertAnswer::other,
         "Usage data has been updated.",
         {"alert", "usageConsentScope.v1=2", "usageConsent.v1=false"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto defaults = storeWith(c.usage, {}, c.asked);
        ConsentWrites record(*defaults);
        std::vector<UsageConsentAlert> shown;
        // Runs in place of a real alert. Its mark lands between the store's own writes, which
        // proves the order and not just the set of writes.
        const bool asked = UsageConsentPrompt::askAtLaunch(*defaults, true, [&](const UsageConsentAlert& alert) {
            shown.push_back(alert);
            record.writes.push_back("alert");
            return c.answer;
        });
        EXPECT_TRUE(asked);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].informativeText.starts_with(c.informativeStart)) << shown[0].informativeText;
        EXPECT_EQ(record.writes, c.writes) << "the crash answer is never written";
        // Checked on the same store after the reply: an agreement now carries scope 2 and a
        // refusal is not asked about again, so neither leaves a reason.
        EXPECT_EQ(UsageConsentPromptPolicy::reasonToAsk(*defaults), std::nullopt) << "asked once";
    }
}

TEST(TelemetryConsentTest, TheLaunchPromptAsksNothingWithoutAReasonACollectorOrAnAlert) {
    const LogCapture log("TelemetryConsent");
    int alerts = 0;
    const UsageConsentAlertRunner runner = [&](const UsageConsentAlert&) {
        ++alerts;
        return UsageConsentAlertAnswer::first;
    };

    // A refusal under the current scope gives no reason to ask, so the function returns before it
    // writes, logs or runs the alert.
    const auto declined = storeWith(false, std::int64_t{2}, std::int64_t{2});
    ConsentWrites declinedWrites(*declined);
    EXPECT_FALSE(UsageConsentPrompt::askAtLaunch(*declined, true, runner));
    EXPECT_THAT(log.lines(), ElementsAre()) << "a declined answer is simply not asked about";

    const auto fresh = storeWith({});
    ConsentWrites freshWrites(*fresh);
    // The false says that this build has no collector. The store does give a reason to ask, so the
    // skipped prompt is logged.
    EXPECT_FALSE(UsageConsentPrompt::askAtLaunch(*fresh, false, runner));
    // Here a collector exists but there is no function to show the alert. This has a log line of
    // its own and must not be taken for a refusal.
    EXPECT_FALSE(UsageConsentPrompt::askAtLaunch(*fresh, true, nullptr));
    EXPECT_EQ(alerts, 0);
    EXPECT_THAT(declinedWrites.writes, ElementsAre());
    EXPECT_THAT(freshWrites.writes, ElementsAre()) << "not marked as shown, so a build that can ask still asks";
    // Since nothing was written, the reason from the fresh store is still there for a later
    // launch.
    EXPECT_EQ(UsageConsentPromptPolicy::reasonToAsk(*fresh), Reason::firstAsk);
    EXPECT_THAT(log.lines(), ElementsAre("No usage-data collector in this build; usage consent is not asked for.",
                                         "No usage-consent prompt in this build; usage data stays off."));
}

TEST(TelemetryConsentTest, EachAnswerIsWrittenUnderItsOwnKeysOnly) {
    const auto defaults = storeWith({});
    ConsentWrites writes(*defaults);
    // Crash consent has no scope, so it makes one write. The usage answer makes two, the scope
    // first.
    CrashReportConsent::record(*defaults, true);
    UsageTelemetryConsent::record(*defaults, false);
    // A changed mind overwrites the earlier crash answer and leaves the usage keys alone.
    CrashReportConsent::record(*defaults, false);
    EXPECT_THAT(writes.writes,
                ElementsAre("crashConsent.v1=true", "usageConsentScope.v1=2", "usageConsent.v1=false", "crashConsent.v1=false"));
    // A refusal records the scope it was given under just as an agreement does.
    EXPECT_EQ(UsageTelemetryConsent(*defaults).answeredScope(), 2);
}

} // namespace
} // namespace velmora
