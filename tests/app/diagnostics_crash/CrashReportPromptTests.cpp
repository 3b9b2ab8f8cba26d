/*
 * Tests what follows once a crash report is kept: whether the user is asked to send it, what the
 * question shows, and how a send the user agreed to is remembered and retried. A watermark date in
 * the user defaults decides which crashes still count as new, and making an offer moves it
 * forward. An agreed send is stored as a fingerprint with a count of failed attempts, and leaves
 * the list on delivery, after the sixth failure, when newer ones push it out, or when its report
 * is no longer kept. Sends run on a manual executor and take their outcomes from a scripted
 * sender.
 */
#include "app/diagnostics/CrashReportPrompt.hpp"
#include "app/diagnostics/CrashReportSending.hpp"
#include "app/diagnostics/PendingCrashReportSend.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace velmora {
namespace {

using testing::LogCapture;
using Outcome = CrashReportOneOffOutcome;
using Entry = PendingCrashReportSend::Entry;

// Version and signal are the same for every crash made here, so tests tell them apart by date or
// stack.
RetainedCrashReport crashAt(double seconds, std::string stack = "stack") {
    RetainedCrashReport report;
    report.receivedAt = Date(seconds);
    report.applicationVersion = "1.2";
    report.callStack = std::move(stack);
    report.signal = 11;
    return report;
}

// A sender with a destination whose sends answer from a script.
class ScriptedSender final : public CrashReportOneOffSender {
public:
    // Resetting this leaves destination() empty, which is how a test plays a build that cannot
    // send.
    std::optional<std::string> dsn = std::string("https://key@relay.example/crashes/1");
    std::deque<Outcome> outcomes;
    std::vector<std::string> sent;
    std::function<void()> whileSending;

    std::optional<std::string> destination() const override { return dsn; }
    Task<Outcome> sendOneOff(const RetainedCrashReport& report) override {
        sent.push_back(report.applicationVersion + "@" + std::to_string(report.receivedAt.timeIntervalSinceReferenceDate()));
        // Runs in the middle of a send, after it has started and before its outcome is known, so a
        // test can change the defaults at that point.
        if (whileSending) whileSending();
        // With an empty script a send counts as failed, so a test that expects delivery has to say
        // so.
        Outcome outcome = outcomes.empty() ? Outcome::notConfirmed : outcomes.front();
        if (!outcomes.empty()) outcomes.pop_front();
        co_return outcome;
    }
    // Wraps sendOneOff in the form that send and retryIfPending take. The function holds this, so
    // the sender has to outlive the tasks using it.
    PendingCrashReportSend::Via via() {
        return [this](const RetainedCrashReport& report) { return sendOneOff(report); };
    }
};

struct PromptFixture {
    ManualExecutor main;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    ScriptedSender sender;
    std::vector<CrashReportAlert> shown;
    std::deque<CrashReportAlertAnswer> answers;
    // Stands in for the dialog: it records the alert and answers at once from the queue. A test
    // has to queue one answer for each alert it expects, since front on an empty deque is
    // undefined.
    CrashReportAlertRunner runner = [this](const CrashReportAlert& alert) {
        shown.push_back(alert);
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    };
    // Runs the executor before returning, so a send that the answer started has finished by then.
    // The result says whether the user was asked, not whether anything was sent: it is true for
    // "Don't send" as well.
    bool offer(const std::vector<RetainedCrashReport>& reports, double now) {
        const bool offered = CrashReportPrompt::offerIfNeeded(reports, *defaults, Date(now), sender, runner, main);
        main.runUntilIdle();
        return offered;
    }
};

TEST(CrashReportPromptPolicy, TheWatermarkOnlyMovesForward) {
    auto defaults = UserDefaults::makeInMemory();
    CrashReportPromptPolicy::establishBaselineIfAbsent(*defaults, Date(100));
    // The baseline is set only where no value exists, so this second call leaves 100 in place.
    CrashReportPromptPolicy::establishBaselineIfAbsent(*defaults, Date(200));
    EXPECT_EQ(defaults->dateForKey(CrashReportPromptPolicy::watermarkKey), Date(100));
    // Neither an earlier date nor an equal one moves the watermark.
    CrashReportPromptPolicy::advanceWatermark(*defaults, Date(50));
    CrashReportPromptPolicy::advanceWatermark(*defaults, Date(100));
    EXPECT_EQ(defaults->dateForKey(CrashReportPromptPolicy::watermarkKey), Date(100));
    CrashReportPromptPolicy::advanceWatermark(*defaults, Date(150));
    EXPECT_EQ(defaults->dateForKey(CrashReportPromptPolicy::watermarkKey), Date(150));
    // A value that is not a date is left by the baseline and replaced by the next advance.
    defaults->set(CrashReportPromptPolicy::watermarkKey, "soon");
    CrashReportPromptPolicy::establishBaselineIfAbsent(*defaults, Date(300));
    EXPECT_EQ(defaults->stringForKey(CrashReportPromptPolicy::watermarkKey), "soon");
    // With text in place of a date there is nothing to compare against, so even 10 is accepted,
    // although the last real date was 150.
    CrashReportPromptPolicy::advanceWatermark(*defaults, Date(10));
    EXPECT_EQ(defaults->dateForKey(CrashReportPromptPolicy::watermarkKey), Date(10));
}

TEST(CrashReportPrompt, OffersNothingWithoutADestinationConsentOffReportsOrAWatermark) {
    struct Case {
        const char* name;
        std::function<void(PromptFixture&)> arrange;
    };
    // Each case starts from a state that would lead to an offer, with a destination, consent off,
    // the watermark at 10 and a crash at 20, and then changes one thing. That one thing is
    // therefore the reason for the refusal.
    const std::vector<Case> cases = {
        {"no destination (this build)", [](PromptFixture& f) { f.sender.dsn.reset(); }},
        {"consent on", [](PromptFixture& f) { f.defaults->set(CrashReportPromptPolicy::crashConsentKey, true); }},
        {"no watermark", [](PromptFixture& f) { f.defaults->removeObject(CrashReportPromptPolicy::watermarkKey); }},
        {"watermark not a date", [](PromptFixture& f) { f.defaults->set(CrashReportPromptPolicy::watermarkKey, "x"); }},
    };
    for (const auto& c : cases) {
        PromptFixture f;
        CrashReportPromptPolicy::establishBaselineIfAbsent(*f.defaults, Date(10));
        c.arrange(f);
        // Taken after arrange, so that a removed or unreadable watermark is also expected to stay
        // as it is. A refusal must not move the mark, or the crash would count as offered although
        // nobody was asked.
        const auto before = f.defaults->objectForKey(CrashReportPromptPolicy::watermarkKey);
        EXPECT_FALSE(f.offer({crashAt(20)}, 30)) << c.name;
        EXPECT_TRUE(f.shown.empty()) << c.name;
        EXPECT_EQ(f.defaults->objectForKey(CrashReportPromptPolicy::watermarkKey), before) << c.name;
    }
    PromptFixture f;
    CrashReportPromptPolicy::establishBaselineIfAbsent(*f.defaults, Date(10));
    EXPECT_FALSE(f.offer({}, 30));
    // The crash must be strictly later than the watermark.
    EXPECT_FALSE(f.offer({crashAt(10)}, 30));
    EXPECT_TRUE(f.shown.empty());
}

TEST(CrashReportPrompt, OffersOnlyTheNewestOnceAndSendsItWhenChosen) {
    PromptFixture f;
    CrashReportPromptPolicy::establishBaselineIfAbsent(*f.defaults, Date(10));
    f.sender.outcomes = {Outcome::delivered};
    // "Show details" first: the same alert again, with the details and only two buttons.
    f.answers = {CrashReportAlertAnswer::other, CrashReportAlertAnswer::first};
    // The newest is chosen by date and not by position: 40 stands in the middle. The answer other
    // brings the alert up again with the details, and first then sends, so two alerts lead to one
    // send.
    EXPECT_TRUE(f.offer({crashAt(20), crashAt(40), crashAt(30)}, 50));
    ASSERT_EQ(f.shown.size(), 2u);
    EXPECT_EQ(f.shown[0].buttons, (std::vector<std::string>{"Send", "Don't send", "Show details"}));
    EXPECT_FALSE(f.shown[0].details);
    EXPECT_EQ(f.shown[1].buttons, (std::vector<std::string>{"Send", "Don't send"}));
    ASSERT_TRUE(f.shown[1].details);
    EXPECT_EQ(f.shown[1].message, "Velmora quit unexpectedly. Send the crash report?");
    EXPECT_EQ(f.sender.sent, std::vector<std::string>{"1.2@40.000000"});
    EXPECT_TRUE(PendingCrashReportSend::entries(*f.defaults).empty());  // delivered: nothing pending
    // The mark moves to the time of the offer, 50, and not to the date of the crash, 40. The
    // crashes at 20 and 30 now lie behind it.
    EXPECT_EQ(f.defaults->dateForKey(CrashReportPromptPolicy::watermarkKey), Date(50));
    // The older crash, later than the old watermark, is never offered.
    EXPECT_FALSE(f.offer({crashAt(20), crashAt(30)}, 60));
}

TEST(CrashReportPrompt, DontSendStillCountsTheCrashAsOffered) {
    PromptFixture f;
    CrashReportPromptPolicy::establishBaselineIfAbsent(*f.defaults, Date(10));
    f.answers = {CrashReportAlertAnswer::second};
    EXPECT_TRUE(f.offer({crashAt(20)}, 25));
    EXPECT_TRUE(f.sender.sent.empty());
    // Declining moves the mark to 25 just as sending would, so the crash at 20 is not offered
    // again at 26.
    EXPECT_EQ(f.defaults->dateForKey(CrashReportPromptPolicy::watermarkKey), Date(25));
    EXPECT_FALSE(f.offer({crashAt(20)}, 26));
}

TEST(CrashReportPrompt, TheDetailsNameWhatIsSentAndShowTheStack) {
    auto report = crashAt(0, R"({"callStacks":[]})");
    // This flag is what the words "shortened to fit" below depend on.
    report.isCallStackTruncated = true;
    const auto details = CrashReportPromptPolicy::details(report);
    EXPECT_EQ(details.rfind("This report would send:\n• When the report arrived on this computer: ", 0), 0u);
    EXPECT_NE(details.find("\n• The Velmora version that quit: 1.2"), std::string::npos);
    EXPECT_NE(details.find("\n• Exception type: none, exception code: none, signal: 11"), std::string::npos);
    EXPECT_NE(details.find(", shortened to fit), as a file"), std::string::npos);
    EXPECT_NE(details.find("your computer's processor type"), std::string::npos);
    EXPECT_EQ(details.find("Mac"), std::string::npos);
    const std::string tail = "\n\nCall stack:\n" + report.callStack;
    // The stack has to come last and unchanged. Were the details shorter than the tail, the
    // unsigned subtraction would wrap and substr would throw.
    EXPECT_EQ(details.substr(details.size() - tail.size()), tail);
}

TEST(PendingCrashReportSend, RemembersTheLastThreeApprovedAndResetsARepeatedOne) {
    ManualExecutor main;
    auto defaults = UserDefaults::makeInMemory();
    ScriptedSender sender;
    // The first four outcomes answer the four crashes sent in the loop; the fifth and sixth answer
    // the two later sends of crash 2.
    sender.outcomes = {Outcome::busy, Outcome::busy, Outcome::busy, Outcome::busy, Outcome::notConfirmed,
                       Outcome::busy};
    for (double at : {1.0, 2.0, 3.0, 4.0}) (void)spawn(main, PendingCrashReportSend::send(crashAt(at), *defaults, sender.via()));
    main.runUntilIdle();
    const auto fp = [](double at) { return PendingCrashReportSend::fingerprint(crashAt(at)); };
    // Four sends were approved and three are remembered, so crash 1 has fallen out. busy does not
    // count as a failed attempt, so the rest stay at 0.
    EXPECT_EQ(PendingCrashReportSend::entries(*defaults), (std::vector<Entry>{{fp(2), 0}, {fp(3), 0}, {fp(4), 0}}));
    // 2 fails once, then is approved again: back to 0, moved to the end.
    (void)spawn(main, PendingCrashReportSend::send(crashAt(2), *defaults, sender.via()));
    main.runUntilIdle();
    EXPECT_EQ(PendingCrashReportSend::entries(*defaults), (std::vector<Entry>{{fp(3), 0}, {fp(4), 0}, {fp(2), 1}}));
    (void)spawn(main, PendingCrashReportSend::send(crashAt(2), *defaults, sender.via()));
    main.runUntilIdle();
    // The new approval sets the count back from 1 to 0 and busy adds nothing to it.
    EXPECT_EQ(PendingCrashReportSend::entries(*defaults), (std::vector<Entry>{{fp(3), 0}, {fp(4), 0}, {fp(2), 0}}));
}

TEST(PendingCrashReportSend, RetriesCountOnlyAttemptsThatRanAndGiveUpAfterTheSixth) {
    ManualExecutor main;
    auto defaults = UserDefaults::makeInMemory();
    ScriptedSender sender;
    const auto report = crashAt(7);
    // A send that finds no destination stays pending with a count of 0, so the retries below have
    // something to work on.
    sender.outcomes = {Outcome::notConfigured};
    (void)spawn(main, PendingCrashReportSend::send(report, *defaults, sender.via()));
    main.runUntilIdle();
    // The list of kept reports always holds the same report here, so its fingerprint matches the
    // pending entry for as long as that entry exists.
    auto retry = [&] {
        (void)spawn(main, PendingCrashReportSend::retryIfPending([&] { return std::vector{report}; }, *defaults,
                                                                 sender.via()));
        main.runUntilIdle();
    };
    for (int i = 0; i < 5; ++i) {
        sender.outcomes = {Outcome::busy};
        retry();
    }
    // Five retries ran into busy and none counted, so a sender that is occupied cannot use up the
    // attempts.
    EXPECT_EQ(PendingCrashReportSend::entries(*defaults).at(0).failedAttempts, 0);
    for (int i = 0; i < 5; ++i) {
        sender.outcomes = {Outcome::notConfirmed};
        retry();
    }
    // Five real failures leave the entry in place; the next one is the sixth and removes it.
    EXPECT_EQ(PendingCrashReportSend::entries(*defaults).at(0).failedAttempts, 5);
    LogCapture log("CrashReporting");
    sender.outcomes = {Outcome::notConfirmed};
    retry();
    EXPECT_TRUE(PendingCrashReportSend::entries(*defaults).empty());
    // When the last entry goes, the key goes with it, and no empty list is left behind.
    EXPECT_FALSE(defaults->objectForKey(PendingCrashReportSend::defaultsKey));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Gave up on a crash report the user chose to send after 6 attempts."});
}

TEST(PendingCrashReportSend, AReportNoLongerKeptIsForgottenAndAWithdrawalMidSendIsNotUndone) {
    ManualExecutor main;
    auto defaults = UserDefaults::makeInMemory();
    ScriptedSender sender;
    sender.outcomes = {Outcome::busy};
    (void)spawn(main, PendingCrashReportSend::send(crashAt(1), *defaults, sender.via()));
    main.runUntilIdle();
    // The kept reports now hold only the crash at 5. The pending fingerprint belongs to the crash
    // at 1 and matches nothing, so the entry is dropped without a send.
    LogCapture log("CrashReporting");
    (void)spawn(main, PendingCrashReportSend::retryIfPending([] { return std::vector{crashAt(5)}; }, *defaults,
                                                             sender.via()));
    main.runUntilIdle();
    EXPECT_EQ(sender.sent.size(), 1u);  // only the first send; nothing at the retry
    EXPECT_TRUE(PendingCrashReportSend::entries(*defaults).empty());
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"A crash report the user chose to send is no longer kept; not sending it."});

    // Consent withdrawn while the send runs: the list is gone and stays gone.
    sender.whileSending = [&] { defaults->removeObject(PendingCrashReportSend::defaultsKey); };
    // A failure is normally written back as a higher count, but by then whileSending has removed
    // the list. The count may only be updated on an entry that still exists; storing it regardless
    // would bring back a send the user had withdrawn.
    sender.outcomes = {Outcome::notConfirmed};
    (void)spawn(main, PendingCrashReportSend::send(crashAt(2), *defaults, sender.via()));
    main.runUntilIdle();
    EXPECT_FALSE(defaults->objectForKey(PendingCrashReportSend::defaultsKey));
}

TEST(PendingCrashReportSend, FingerprintsIgnoreFractionsOfASecondAndNothingElse) {
    // Both dates fall in second 100. The archive also keeps whole seconds, so a report has the
    // same fingerprint before it is saved and after it is read back.
    EXPECT_EQ(PendingCrashReportSend::fingerprint(crashAt(100.1)), PendingCrashReportSend::fingerprint(crashAt(100.9)));
    EXPECT_NE(PendingCrashReportSend::fingerprint(crashAt(100)), PendingCrashReportSend::fingerprint(crashAt(101)));
    auto other = crashAt(100);
    // An absent signal has to differ from 11, so the optional numbers are part of the fingerprint
    // too.
    other.signal.reset();
    EXPECT_NE(PendingCrashReportSend::fingerprint(other), PendingCrashReportSend::fingerprint(crashAt(100)));
    EXPECT_EQ(PendingCrashReportSend::fingerprint(crashAt(100)).size(), 64u);
    // Fields are length-prefixed, so moving bytes between them changes the print.
    auto a = crashAt(100, "ab");
    a.applicationVersion = "1.2c";
    // Joined without lengths, version and stack would read "1.2cab" in both reports: "1.2c" with
    // "ab", and "1.2" with "cab".
    auto b = crashAt(100, "cab");
    EXPECT_NE(PendingCrashReportSend::fingerprint(a), PendingCrashReportSend::fingerprint(b));
}

TEST(UnconfiguredCrashReportSender, RefusesVisibly) {
    ManualExecutor main;
    UnconfiguredCrashReportSender sender;
    EXPECT_FALSE(sender.destination());
    LogCapture log("CrashReporting");
    auto handle = spawn(main, sender.sendOneOff(crashAt(1)));
    main.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    // The task still completes, so whoever awaits it gets an answer. The refusal reaches the
    // caller as an outcome and the log as a line.
    EXPECT_EQ(handle.result(), Outcome::notConfigured);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"This build has no crash-report destination; the crash report was not sent."});
}

} // namespace
} // namespace velmora
