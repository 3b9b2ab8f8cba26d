/*
 * Checks what the delegate does about a crash kept from the previous run once the launch delay has
 * passed: offer it, send it, or go on to the usage-consent question. The fixture arranges a launch
 * in which a crash is offered, and each test changes one condition, launches, advances the manual
 * executor past the delay and compares the journal after "--". The alert closures write to that
 * same journal, so the order of questions and sends can be checked. Settings outlive the delegate,
 * which lets a test launch twice.
 */
#include "app/diagnostics/CrashReportPrompt.hpp"
#include "app/diagnostics/PendingCrashReportSend.hpp"
#include "app/diagnostics/TelemetryConsent.hpp"
#include "platform/foundation/Bytes.hpp"
#include "tests/app/shell_launch/DelegateFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace velmora::testing {
namespace {

using ::testing::ElementsAre;

// A retained crash of the previous run, received at `receivedAt`.
RetainedCrashReport retainedCrash(Date receivedAt, std::string version = "0.1.0") {
    RetainedCrashReport report;
    report.receivedAt = receivedAt;
    report.applicationVersion = std::move(version);
    report.signal = 11;
    report.callStack = R"({"callStacks":[]})";
    return report;
}

// The launch of a program that crashed last time: onboarded, a crash report newer than the
// watermark, a crash-report destination, and an alert that answers "Don't send".
class RetainedCrashOfferTest : public AppDelegateTest {
public:
    RetainedCrashOfferTest() {
        // The environment is shared by the whole process, so a value left by another launch would
        // keep the offer away here.
        unsetenv("VELMORA_SELFTEST");
        // A self-test request here only has to keep the offer away: the run it starts is given
        // nothing to run with and does nothing.
        services.selfTestHarness = [](SelfTestShellPart) {
            return std::make_shared<SelfTestHarness>(SelfTestHarness::Environment{});
        };
        onboarded();
        // The crash below is dated 1000, later than this 500, so it counts as not yet offered.
        services.settings().set(CrashReportPromptPolicy::watermarkKey, Date(500));
        services.crashReports = {retainedCrash(Date(1000))};
        services.crashSender.configuredDestination = "https://key@relay.example/crashes/1";
        // The closures read `answer`, `collector` and `consentAnswer` through `this` when they
        // run, so a test can still change those fields after construction.
        runCrashReportAlert = [this](const CrashReportAlert& alert) {
            journal.push_back("alert:" + alert.message);
            return answer;
        };
        hasUsageDataCollector = [this] { return collector; };
        runUsageConsentAlert = [this](const UsageConsentAlert& alert) {
            journal.push_back("consent:" + alert.message);
            // Runs after the question is in the journal and before it is answered, which is where
            // a test can look at the state kept while the alert is open.
            if (whileConsentAlertIsUp) whileConsentAlertIsUp();
            return consentAnswer;
        };
    }
    ~RetainedCrashOfferTest() override { unsetenv("VELMORA_SELFTEST"); }

    // Launches and lets the offer's delay pass, `beforeDelay` running while it is pending.
    void launchAndWaitForTheOffer(const std::function<void()>& beforeDelay = {}) {
        // launch() puts the "--" marker down before the delay passes, so since("--") holds just
        // what the offer and `beforeDelay` caused.
        launch();
        if (beforeDelay) beforeDelay();
        main.advance(AppDelegate::retainedCrashReportOfferDelay);
    }

    CrashReportAlertAnswer answer = CrashReportAlertAnswer::second;
    bool collector = true;
    UsageConsentAlertAnswer consentAnswer = UsageConsentAlertAnswer::other;
    std::function<void()> whileConsentAlertIsUp;
};

// One more launch of its own for each case of a table.
class RetainedCrashOfferLaunch final : public RetainedCrashOfferTest {
    // ::testing::Test leaves TestBody pure virtual; an empty one makes the fixture a class that a
    // test can create as a local object.
    void TestBody() override {}
};

TEST_F(RetainedCrashOfferTest, AFirstLaunchDatesTheBaselineAndTheOfferWaitsThreeSeconds) {
    services.settings().removeObject(CrashReportPromptPolicy::watermarkKey);
    // Wall time and executor time move separately: setWallNow gives the date that is stored,
    // main.advance makes delayed work due.
    clock.setWallNow(Date(700).timePoint());
    launch();
    EXPECT_EQ(services.settings().dateForKey(CrashReportPromptPolicy::watermarkKey), Date(700))
        << "the baseline is the delegate's clock at launch";
    EXPECT_EQ(services.archiveReads, 0) << "nothing is read before the delay";

    clock.setWallNow(Date(900).timePoint());
    // Stopping one millisecond short and then adding it shows that the archive is read at the
    // delay itself and not earlier.
    main.advance(AppDelegate::retainedCrashReportOfferDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(services.archiveReads, 0);
    main.advance(std::chrono::milliseconds(1));
    EXPECT_GE(services.archiveReads, 1);
    EXPECT_THAT(since("--"), ElementsAre("alert:Velmora quit unexpectedly. Send the crash report?"));
    EXPECT_EQ(services.settings().dateForKey(CrashReportPromptPolicy::watermarkKey), Date(900))
        << "the crash of 1000 came after the baseline; offering it moves the watermark to the clock's now";
}

// `answer` is `second` unless a test changes it, which is the "Don't send" choice.
TEST_F(RetainedCrashOfferTest, AShownAlertEndsTheOfferAndDontSendSendsNothing) {
    launchAndWaitForTheOffer();
    EXPECT_THAT(since("--"), ElementsAre("alert:Velmora quit unexpectedly. Send the crash report?"))
        << "no usage-consent question after a crash alert, and nothing sent";
    EXPECT_EQ(UsageConsentPromptPolicy::askedScope(services.settings()), std::nullopt)
        << "not marked as asked, so the next launch asks";
    journal.push_back("--");
    // Goes far past the delay to show that no second offer was scheduled.
    main.advance(std::chrono::seconds(60));
    EXPECT_THAT(since("--"), ElementsAre()) << "offered once per launch";
}

TEST_F(RetainedCrashOfferTest, TheArchiveGoesToTheAutomaticReporterBeforeAnythingIsOffered) {
    services.crashReports = {retainedCrash(Date(1000)), retainedCrash(Date(1100))};
    // The fake reporter does not count for itself; it claims to have sent this many, here the
    // whole archive of two.
    services.automaticCrashSends = 2;
    CrashReportConsent::record(services.settings(), true);
    launchAndWaitForTheOffer();
    EXPECT_EQ(services.automaticSendAsks, std::vector<std::size_t>{2}) << "asked once, with the whole archive";
    EXPECT_THAT(since("--"), ElementsAre("consent:Share usage data?"))
        << "with crash-report consent on no crash is offered; the usage question follows";
}

TEST_F(RetainedCrashOfferTest, SendStartsTheApprovedSendOnTheMainExecutor) {
    answer = CrashReportAlertAnswer::first;
    launchAndWaitForTheOffer();
    // The approved send is left as work on the main executor, so it is drained before the journal
    // is read.
    main.runUntilIdle();
    EXPECT_THAT(since("--"),
                ElementsAre("alert:Velmora quit unexpectedly. Send the crash report?", "sendOneOff:0.1.0"));
}

// Every way the offer shows no alert: the usage-consent question follows, or, where the offer
// itself does not run, nothing at all.
TEST_F(RetainedCrashOfferTest, WithoutACrashAlertUsageConsentIsAskedUnlessTheOfferWasSkipped) {
    // `arrange` changes the fixture before the delegate exists; `duringDelay` runs after launch
    // while the offer is pending. `offerRuns` tells whether the usage question is expected, or no
    // question and no archive read.
    struct Case {
        const char* name;
        std::function<void(RetainedCrashOfferLaunch&)> arrange;
        std::function<void(RetainedCrashOfferLaunch&)> duringDelay;
        bool offerRuns;
    };
    const std::vector<Case> cases = {
        {"no crash-report destination", [](auto& t) { t.services.crashSender.configuredDestination.reset(); }, {}, true},
        {"no retained reports", [](auto& t) { t.services.crashReports.clear(); }, {}, true},
        {"the crash was offered already",
         [](auto& t) { t.services.settings().set(CrashReportPromptPolicy::watermarkKey, Date(1000)); }, {}, true},
        {"crash reports are sent automatically",
         [](auto& t) { t.services.settings().set(CrashReportPromptPolicy::crashConsentKey, DefaultsValue(true)); }, {},
         true},
        {"the self test runs", [](auto&) { setenv("VELMORA_SELFTEST", "1", 1); }, {}, false},
        {"the self test is asked for by its argument", [](auto& t) { t.arguments.push_back("--self-test"); }, {}, false},
        {"the onboarding window is open", {}, [](auto& t) { t.host.windowOpen = true; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own journal, settings and delegate. Its constructor clears
        // VELMORA_SELFTEST and its destructor does so again, so the self-test case does not reach
        // the next one. The destructor also gives the log sink back to the outer fixture.
        RetainedCrashOfferLaunch fresh;
        // Cases leave unused steps as `{}`, and calling an empty std::function throws, hence both
        // checks.
        if (c.arrange) c.arrange(fresh);
        fresh.launchAndWaitForTheOffer([&] {
            if (c.duringDelay) c.duringDelay(fresh);
        });
        fresh.main.runUntilIdle();
        if (c.offerRuns) {
            EXPECT_THAT(fresh.since("--"), ElementsAre("consent:Share usage data?"));
        } else {
            EXPECT_THAT(fresh.since("--"), ElementsAre());
            // No question alone would not prove that the offer was skipped; an unread archive and
            // an unmarked question do.
            EXPECT_EQ(fresh.services.archiveReads, 0);
            EXPECT_EQ(UsageConsentPromptPolicy::askedScope(fresh.services.settings()), std::nullopt);
        }
    }
}

TEST_F(RetainedCrashOfferTest, TheUsageQuestionIsMarkedAskedBeforeItShowsAndItsAnswerIsKept) {
    // Without a destination no crash alert is shown. A shown one would end the offer before the
    // usage question.
    services.crashSender.configuredDestination.reset();
    std::optional<std::int64_t> askedWhileUp;
    whileConsentAlertIsUp = [this, &askedWhileUp] {
        askedWhileUp = UsageConsentPromptPolicy::askedScope(services.settings());
    };
    consentAnswer = UsageConsentAlertAnswer::first;
    launchAndWaitForTheOffer();
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ElementsAre("consent:Share usage data?"));
    EXPECT_EQ(askedWhileUp, 2) << "marked before the alert, so quitting with it open does not ask again";
    const UsageTelemetryConsent consent(services.settings());
    EXPECT_EQ(consent.recordedAnswer(), true);
    EXPECT_EQ(consent.answeredScope(), 2);

    // The next launch has nothing to ask.
    destroyDelegate();
    // A new delegate is built over the same services, so it finds the answer stored by the first.
    // This launch adds its own "--", and since() looks after the last one, which leaves the first
    // launch's question out.
    launchAndWaitForTheOffer();
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ElementsAre());
}

TEST_F(RetainedCrashOfferTest, AnAgreementUnderTheOlderDescriptionIsAskedAgainAndNotNowDeclines) {
    services.crashSender.configuredDestination.reset();
    // The stored yes has no scope beside it, so it does not settle the present question. The alert
    // then answers `other`, and the recorded true becomes false with scope 2.
    services.settings().set(TelemetryConsentKeys::usageConsent, DefaultsValue(true));
    launchAndWaitForTheOffer();
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ElementsAre("consent:Share usage data?"));
    const UsageTelemetryConsent consent(services.settings());
    EXPECT_EQ(consent.recordedAnswer(), false);
    EXPECT_EQ(consent.answeredScope(), 2);
}

TEST_F(RetainedCrashOfferTest, WithoutACollectorOrAnAlertNothingIsAskedAndTheLogSaysWhy) {
    services.crashSender.configuredDestination.reset();
    collector = false;
    launchAndWaitForTheOffer();
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ElementsAre());
    EXPECT_TRUE(logged("notice: No usage-data collector in this build; usage consent is not asked for."));

    // While this second fixture lives, log lines go to its `logs` and not to the outer one's, so
    // the outer log is checked before this point.
    RetainedCrashOfferLaunch noAlert;
    noAlert.services.crashSender.configuredDestination.reset();
    noAlert.runUsageConsentAlert = nullptr;
    noAlert.launchAndWaitForTheOffer();
    noAlert.main.runUntilIdle();
    EXPECT_TRUE(noAlert.logged("error: No usage-consent prompt in this build; usage data stays off."));
    // The two pointers have different types, and a braced list in a range-for needs a single one,
    // hence the casts to the shared base.
    for (auto* launched : {static_cast<RetainedCrashOfferTest*>(this), static_cast<RetainedCrashOfferTest*>(&noAlert)}) {
        EXPECT_EQ(UsageConsentPromptPolicy::askedScope(launched->services.settings()), std::nullopt);
        EXPECT_EQ(UsageTelemetryConsent(launched->services.settings()).recordedAnswer(), std::nullopt);
    }
}

TEST_F(RetainedCrashOfferTest, ADelegateGoneBeforeTheDelayOffersNothing) {
    launch();
    destroyDelegate();
    // The executor belongs to the fixture and outlives the delegate, so work the launch scheduled
    // must not act on the destroyed object.
    main.advance(AppDelegate::retainedCrashReportOfferDelay);
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ElementsAre());
    EXPECT_EQ(services.archiveReads, 0);
}

TEST_F(RetainedCrashOfferTest, APendingApprovedSendIsTriedBeforeTheNextCrashIsOffered) {
    // The user chose "Send" for the older crash last time; it was not confirmed then.
    const RetainedCrashReport approved = retainedCrash(Date(400), "0.0.9");
    // The approved crash is dated 400, before the watermark of 500, so it can reach the journal
    // just through the pending entry. The crash of 1000 is the one left to offer.
    services.crashReports = {approved, retainedCrash(Date(1000))};
    const std::string pending =
        R"([{"failedAttempts":1,"fingerprint":")" + PendingCrashReportSend::fingerprint(approved) + R"("}])";
    // The fingerprint is computed from the same report that is in the archive, which is how the
    // entry finds its crash. The fake sender answers `delivered`, and that is what empties the
    // list at the end.
    services.settings().set(PendingCrashReportSend::defaultsKey, Bytes(pending.begin(), pending.end()));

    launchAndWaitForTheOffer();
    main.runUntilIdle();
    EXPECT_THAT(since("--"),
                ElementsAre("sendOneOff:0.0.9", "alert:Velmora quit unexpectedly. Send the crash report?"));
    EXPECT_TRUE(PendingCrashReportSend::entries(services.settings()).empty()) << "delivered, so forgotten";
}

} // namespace
} // namespace velmora::testing
