/*
 * Drives a sync orchestrator through single passes on a harness that has a hand-moved clock, a
 * scripted engine and recorded events, counters and log lines. Each test arranges preconditions,
 * script steps or jitter on the harness, builds the orchestrator, calls syncNow() and then
 * compares the returned outcome, the status events, the log and the scheduler's state. A script
 * step is used up by one engine run, so the order of the steps is the order of the passes. An
 * empty optional from syncNow() means that no outcome was reached, while SyncOutcome{} means a
 * pass that ran and moved nothing.
 */
#include "OrchestrationHarness.hpp"

#include "app/crypto/keychain/KeychainError.hpp"
#include "app/sync/InertSyncEngine.hpp"
#include "support/LogCapture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::DebugLogLevel;
using testing::failingWith;
using testing::LogCapture;
using testing::OrchestrationHarness;
using testing::returning;

// Keeps the lines in log order and keeps repeats, so comparing the result with a one-element list
// proves that a message was logged exactly once. The result is empty when nothing matches.
std::vector<std::string> linesContaining(const std::vector<std::string>& lines, const std::string& part) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.find(part) != std::string::npos; });
    return found;
}

// Every reason to skip a pass before the engine is built: the one event it
// emits and the one line it logs.
TEST(SyncOrchestratorTest, PreconditionsSkipWithOneEventAndOneLine) {
    struct Case {
        const char* name;
        std::function<void(SyncOrchestrator::Preconditions&)> arrange;
        std::string event;
        std::string line;
    };
    // The read completes without a key, which is a different path from a read that throws: the
    // outcome here is a skip, not a failure. The cases that use it differ in whether peers are
    // paired and whether the user is signed in.
    const auto noKey = [](SyncOrchestrator::Preconditions& p) {
        p.vaultKey = []() -> Task<std::optional<SymmetricKey>> { co_return std::nullopt; };
    };
    // Several cases share one event, so the log line is what tells them apart. The first case
    // turns off both the policy and the backend and expects the policy's line, which fixes the
    // order of those two checks.
    const std::vector<Case> cases = {
        {"policy forbids, backend off too",
         [](SyncOrchestrator::Preconditions& p) {
             p.isCloudSyncAllowed = []() -> Task<bool> { co_return false; };
             p.isEnabled = [] { return false; };
         },
         "skipped(disabled)", "sync skipped \u2014 blocked by managed admin policy (allowCloudSync=false)"},
        {"backend off", [](SyncOrchestrator::Preconditions& p) { p.isEnabled = [] { return false; }; },
         "skipped(disabled)", "sync skipped \u2014 disabled"},
        {"peers paired but no keys",
         [&](SyncOrchestrator::Preconditions& p) {
             // Recipient material exists, but its key list is empty. That is reported as disabled
             // with a line of its own, and not as a missing vault key, although the vault key is
             // missing too.
             noKey(p);
             p.perRecipientKeys = []() -> Task<std::optional<SyncRecipientKeys>> {
                 co_return SyncRecipientKeys{"local-peer", {}};
             };
         },
         "skipped(disabled)", "sync skipped \u2014 no per-recipient sealing material"},
        {"signed in, no key",
         [&](SyncOrchestrator::Preconditions& p) {
             noKey(p);
             p.isSignedIn = []() -> Task<bool> { co_return true; };
         },
         "skipped(locked)", "sync skipped \u2014 no vault key (locked)"},
        {"signed out", noKey, "skipped(notSignedIn)", "sync skipped \u2014 no vault key (signed out)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one iteration. The tests that expect the lines for disabled, locked, halted or
        // backing-off skips hold this guard; those that check completed or failed passes capture
        // their lines without it.
        DebugLogLevel debug;
        OrchestrationHarness h;
        c.arrange(h.preconditions);
        h.build();
        LogCapture log("Sync");
        EXPECT_EQ(h.syncNow(), std::nullopt);
        EXPECT_THAT(h.eventTexts(), ElementsAre(c.event));
        EXPECT_THAT(log.lines(), ElementsAre(c.line));
        // A skip must neither run the engine nor report a completed pass, so both counters stay at
        // zero beside the single event.
        EXPECT_EQ(h.script->runs(), 0);
        EXPECT_EQ(h.passesCompleted, 0);
    }
}

// With at least one recipient key at hand a missing vault key is no obstacle. This is the
// counterpart of the case above in which the peers' key list is empty and the pass is skipped.
TEST(SyncOrchestratorTest, PeersWithKeysSealPerRecipient) {
    OrchestrationHarness h;
    h.preconditions.vaultKey = []() -> Task<std::optional<SymmetricKey>> { co_return std::nullopt; };
    h.preconditions.perRecipientKeys = []() -> Task<std::optional<SyncRecipientKeys>> {
        co_return SyncRecipientKeys{"local-peer", {{"peer-1", SymmetricKey::random()}}};
    };
    std::vector<bool> perRecipient;
    // The orchestrator is put together by hand instead of through build(), so that the engine
    // factory can look at the sealing material it is given. The other arguments still come from
    // the harness, so its events and clock work as in the other tests.
    h.orchestrator = std::make_shared<SyncOrchestrator>(
        h.executor, h.preconditions,
        [&](const SyncSealingMaterial& material) -> std::unique_ptr<SyncRunning> {
            perRecipient.push_back(std::holds_alternative<SyncRecipientKeys>(material));
            return std::make_unique<InertSyncEngine>();
        },
        h.callbacks, h.ledger, SyncPolicy{0, 5, 300}, [&] { return h.now(); });
    EXPECT_EQ(h.syncNow(), SyncOutcome{}) << "the inert engine moves nothing";
    // One element also proves that the factory was called once for the one pass.
    EXPECT_THAT(perRecipient, ElementsAre(true));
    EXPECT_THAT(h.eventTexts(), ElementsAre("syncing", "succeeded"));
}

// A key that cannot be read is a failure each time, logged once while the
// reason stays the same, and its recovery is logged once.
TEST(SyncOrchestratorTest, AnUnreadableKeyIsLoggedOncePerReason) {
    OrchestrationHarness h;
    int reads = 0;
    // Reads 1 and 2 throw, and from read 3 on a key is returned. With four calls to syncNow() this
    // gives two failures followed by two passes, which is why runs() ends at 2.
    h.preconditions.vaultKey = [&reads]() -> Task<std::optional<SymmetricKey>> {
        if (++reads <= 2) throw KeychainError::retrieveFailed(-25308);
        co_return SymmetricKey::random();
    };
    h.build();
    LogCapture log("Sync");
    const std::string reason = "The desktop keyring couldn't be read. Velmora will try again.";
    EXPECT_EQ(h.syncNow(), std::nullopt);
    EXPECT_EQ(h.syncNow(), std::nullopt);
    // The status is told about both failures even though the log has one line. No "syncing" event
    // comes first, because the key is read before a pass begins.
    EXPECT_THAT(h.eventTexts(), ElementsAre("failed(" + reason + ")", "failed(" + reason + ")"));
    EXPECT_THAT(linesContaining(log.lines(), "could not be read"),
                ElementsAre("sync skipped \u2014 the travelling key could not be read: " + reason));
    EXPECT_EQ(h.script->runs(), 0);
    // The clock is not moved between the four calls. If a key failure set a back-off or a halt,
    // the third call would be skipped and the recovery would not be seen.
    EXPECT_FALSE(h.orchestrator->scheduler().haltedUntilResumed()) << "a key failure is not a pass failure";

    h.syncNow();
    h.syncNow();
    EXPECT_THAT(linesContaining(log.lines(), "readable again"), ElementsAre("sync key readable again"));
    EXPECT_EQ(h.script->runs(), 2);
}

// The sentence depends on the kind of error and not on its number: a failed store speaks of
// saving, and the other keychain errors listed share the sentence about reading. The codes passed
// in appear in none of the texts.
TEST(SyncOrchestratorTest, KeyUnavailableReasonsNameTheDesktopKeyringWithoutItsStatusCodes) {
    const std::string unreadable = "The desktop keyring couldn't be read. Velmora will try again.";
    const std::vector<std::pair<KeychainError, std::string>> cases = {
        {KeychainError::storeFailed(-34018), "The desktop keyring couldn't save the sync key. Velmora will try again."},
        {KeychainError::retrieveFailed(-25300), unreadable},
        {KeychainError::deleteFailed(-25244), unreadable},
        {KeychainError::authenticationFailed(-25293), unreadable},
        {KeychainError::authenticationDeferred(-25330), unreadable},
        {KeychainError::invalidData(), unreadable},
        {KeychainError::secureEnclaveNotAvailable(), unreadable},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(SyncOrchestrator::keyUnavailableReason(error), text);
    }
    // An error of another type gets a sentence that does not name the keyring, and its own text,
    // "bus gone", is left out.
    EXPECT_EQ(SyncOrchestrator::keyUnavailableReason(std::runtime_error("bus gone")),
              "The sync key couldn't be read. Velmora will try again.");
}

// Issues with single items do not fail a pass. The outcome comes back unchanged and the pass
// counts as completed, but the event carries a summary and the number of issues.
TEST(SyncOrchestratorTest, APassWithIssuesIsASuccessWithSkippedItems) {
    OrchestrationHarness h;
    SyncOutcome outcome;
    outcome.pulled = 3;
    outcome.deleted = 1;
    outcome.issues = {{"a", SyncItemIssue::Reason::undecryptableLocal()},
                      {"b", SyncItemIssue::Reason::pushFailed("refused")}};
    h.script->steps = {returning(outcome)};
    h.build();
    LogCapture log("Sync");
    EXPECT_EQ(h.syncNow(), outcome);
    // The 2 is the size of the issues list. The other numbers are the outcome's counters, with
    // pushed left at its default of 0.
    const std::string line = "sync completed with 2 skipped item(s) \u2014 pulled=3 pushed=0 deleted=1";
    // The status detail is the issues' own summary, not the log line.
    EXPECT_THAT(h.eventTexts(),
                ElementsAre("syncing", "succeededWithSkipped(1 item can't be read on this computer; 1 item "
                                       "couldn't be uploaded. Everything else synced., 2)"));
    // The same text goes to the harness's pass callback and to the log, so a change of wording has
    // to hold for both.
    EXPECT_THAT(h.passLines, ElementsAre(line));
    EXPECT_THAT(log.lines(), ElementsAre(line));
    EXPECT_EQ(h.passesCompleted, 1);
}

// Each non-empty id list adds its own line before the closing one. An item without a payload does
// not make this a pass with skipped items, so the event stays a plain success. The counter deleted
// is separate from the remote deletions applied: two ids are reported as removed while deleted=0.
TEST(SyncOrchestratorTest, ACleanPassLogsWhatItRemovedAndItsCounts) {
    OrchestrationHarness h;
    SyncOutcome outcome;
    outcome.pulled = 1;
    outcome.pushed = 2;
    outcome.purgedFromRemoteIDs = {"p"};
    outcome.appliedRemoteDeletionIDs = {"d1", "d2"};
    outcome.unhydratedIDs = {"u"};
    h.script->steps = {returning(outcome)};
    h.build();
    LogCapture log("Sync");
    EXPECT_EQ(h.syncNow(), outcome);
    EXPECT_THAT(log.lines(),
                ElementsAre("purged 1 unsyncable record(s) from the remote zone",
                            "removed 2 item(s) deleted on another device",
                            "1 item(s) selected to apply had no payload returned \u2014 retrying next pass",
                            "sync completed \u2014 pulled=1 pushed=2 deleted=0"));
    EXPECT_THAT(h.eventTexts(), ElementsAre("syncing", "succeeded"));
}

// Items too large end the pass as a partial success: the back-off of an
// earlier failure is cleared and nothing is returned.
TEST(SyncOrchestratorTest, ItemsTooLargeIsAPartialSuccess) {
    OrchestrationHarness h;
    const auto tooLarge = SyncTransportError::itemsTooLarge(2, 144'830'939);
    // The first step sets up a failure with a back-off, so that the second step has something to
    // clear.
    h.script->steps = {failingWith(SyncTransportError::malformedResponse("x")), failingWith(tooLarge)};
    h.build();
    h.syncNow();
    ASSERT_EQ(h.orchestrator->scheduler().consecutiveFailures(), 1);
    // The first back-off is at most 5 seconds, so 6 seconds let the next pass through. Without
    // this step the second call would be skipped and its script step left unused.
    h.clock.advance(std::chrono::seconds(6));
    LogCapture log("Sync");
    EXPECT_EQ(h.syncNow(), std::nullopt);
    EXPECT_EQ(h.orchestrator->scheduler().consecutiveFailures(), 0);
    EXPECT_EQ(h.orchestrator->scheduler().backoffUntil(), std::nullopt);
    EXPECT_EQ(h.orchestrator->scheduler().lastSuccess(), h.now());
    EXPECT_EQ(h.passesCompleted, 1);
    // The detail is the error's own text. The count is 0 because the pass ended with an error and
    // there is no outcome whose issues could be counted.
    EXPECT_EQ(h.eventTexts().back(), "succeededWithSkipped(" + std::string(tooLarge.what()) + ", 0)");
    EXPECT_THAT(log.lines(), ElementsAre("sync completed with skipped items: " + std::string(tooLarge.what())));
}

// Which failures back off and which halt until a forced pass or a resume.
TEST(SyncOrchestratorTest, FailuresBackOffOrHalt) {
    struct Case {
        SyncTransportError error;
        bool retryable;
        // What the status shows: a server that is down or failing is told it is tried again.
        std::string shown;
    };
    // The 503 is the one case whose shown text gains the sentence about trying again. The
    // cancelled pass is retryable as well but is shown with its plain text, so the wording cannot
    // be derived from retryable alone.
    const std::vector<Case> cases = {
        {SyncTransportError::rejected(503, "busy"), true,
         std::string(SyncTransportError::rejected(503, "busy").what()) + ". Velmora will try again."},
        {SyncTransportError::rejected(401, ""), false, SyncTransportError::rejected(401, "").what()},
        {SyncTransportError::rejected(403, ""), false, SyncTransportError::rejected(403, "").what()},
        {SyncTransportError::notConfigured(), false, SyncTransportError::notConfigured().what()},
        {SyncTransportError::cancelled(), true, SyncTransportError::cancelled().what()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.what());
        // A new harness for each case, since a halt or back-off left by one failure would decide
        // what happens to the next.
        OrchestrationHarness h;
        h.script->steps = {failingWith(c.error)};
        h.build();
        LogCapture log("Sync");
        EXPECT_EQ(h.syncNow(), std::nullopt);
        // The log takes the error's text without the added sentence, so for the 503 the log and
        // the status differ.
        EXPECT_THAT(log.lines(), ElementsAre("sync pass failed (retryable: " +
                                             std::string(c.retryable ? "true" : "false") + "): " + c.error.what()));
        EXPECT_EQ(h.orchestrator->scheduler().haltedUntilResumed(), !c.retryable);
        // The reason is kept after a retryable failure too, when nothing is halted. Having a
        // reason is therefore no sign of a halt; haltedUntilResumed() is.
        EXPECT_EQ(h.orchestrator->lastHaltReason(), c.shown);
        EXPECT_EQ(h.eventTexts().back(), "failed(" + c.shown + ")");
        EXPECT_EQ(h.passesCompleted, 0);
    }
}

TEST(SyncOrchestratorTest, AHaltedOrchestratorSkipsUnforcedPassesWithTheReason) {
    DebugLogLevel debug;
    OrchestrationHarness h;
    const auto error = SyncTransportError::notConfigured();
    // There is one step for two runs. The forced pass further down finds the script used up and
    // gets an empty outcome, which is why SyncOutcome{} is expected there.
    h.script->steps = {failingWith(error)};
    h.build();
    h.syncNow();
    // An hour is far beyond the 300-second ceiling of a back-off, so a pass that is still skipped
    // can only be held by the halt, which does not run out with time.
    h.clock.advance(std::chrono::hours(1));
    LogCapture log("Sync");
    EXPECT_EQ(h.syncNow(), std::nullopt);
    EXPECT_EQ(h.eventTexts().back(), "skipped(halted(" + std::string(error.what()) + "))");
    EXPECT_THAT(log.lines(), ElementsAre("sync skipped \u2014 halted after a non-retryable failure"));
    EXPECT_EQ(h.script->runs(), 1);
    EXPECT_EQ(h.run(h.orchestrator->nextScheduledRetryDate()), std::nullopt) << "no retry while halted";

    EXPECT_EQ(h.syncNow(true), SyncOutcome{}) << "a forced pass runs";
    EXPECT_EQ(h.script->runs(), 2);
}

// The delay named by the server is used as it is: 120 seconds, neither drawn at random nor cut to
// the 5-second ceiling that a first failure would otherwise have.
TEST(SyncOrchestratorTest, TheServersRetryAfterIsTheBackOff) {
    DebugLogLevel debug;
    OrchestrationHarness h;
    h.script->steps = {failingWith(SyncTransportError::unreachable("maintenance", 120.0))};
    h.build();
    // Taken before the pass. The clock moves only when told to, so this is also the moment of the
    // failure.
    const Date failedAt = h.now();
    h.syncNow();
    EXPECT_EQ(h.orchestrator->scheduler().backoffUntil(), failedAt.addingTimeInterval(120));
    EXPECT_EQ(h.run(h.orchestrator->nextScheduledRetryDate()), failedAt.addingTimeInterval(120));

    h.clock.advance(std::chrono::seconds(119));
    LogCapture log("Sync");
    EXPECT_EQ(h.syncNow(), std::nullopt);
    // The three events are syncing and failed from the first pass and the skip from the second.
    // The skip carries the end of the back-off as a date, which is read from the typed event and
    // not from its text.
    ASSERT_EQ(h.events.size(), 3u);
    const auto& skipped = std::get<SyncPhaseEvent::Skipped>(h.events.back().value);
    EXPECT_EQ(std::get<SyncPhaseEvent::SkipReason::BackingOff>(skipped.reason.value).until,
              failedAt.addingTimeInterval(120));
    EXPECT_THAT(log.lines(), ElementsAre("sync skipped \u2014 backing off"));

    // 119 + 1 = 120 seconds: a pass is allowed at the very moment the back-off ends, not just
    // after it.
    h.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(h.syncNow(), SyncOutcome{});
    EXPECT_EQ(h.script->runs(), 2);
}

// The n-th retryable failure in a row backs off by a draw from 0 to
// min(5 * 2^(n-1), 300) seconds.
TEST(SyncOrchestratorTest, RepeatedRetryableFailuresDrawFromAGrowingCeiling) {
    OrchestrationHarness h;
    std::vector<double> ceilings;
    // Notes each ceiling before the normal draw is made. The delays are random, so the test checks
    // them against bounds, while the ceilings can be compared exactly.
    h.jitter = [&](double ceiling) {
        ceilings.push_back(ceiling);
        return SyncScheduler::fullJitter(ceiling);
    };
    for (int i = 0; i < 8; ++i) h.script->steps.push_back(failingWith(SyncTransportError::malformedResponse("")));
    h.build();
    for (int i = 0; i < 8; ++i) {
        const Date failedAt = h.now();
        h.syncNow();
        const auto until = h.orchestrator->scheduler().backoffUntil();
        ASSERT_TRUE(until);
        const double delay = until->timeIntervalSince(failedAt);
        EXPECT_GE(delay, 0.0);
        EXPECT_LE(delay, ceilings.back());
        // One second more than the largest ceiling, so that each round really runs. A skipped
        // round would make no draw, and the list would have fewer than eight entries.
        h.clock.advance(std::chrono::seconds(301));
    }
    // The seventh and eighth values would be 320 and 640 by doubling and are held at 300.
    EXPECT_THAT(ceilings, ElementsAre(5, 10, 20, 40, 80, 160, 300, 300));
}

// An error that is not a transport error says nothing about whether a retry could help. It is
// treated as passing: the orchestrator backs off and does not halt.
TEST(SyncOrchestratorTest, NonTransportErrorsAreRetryable) {
    OrchestrationHarness h;
    h.script->steps = {[]() -> SyncOutcome { throw std::runtime_error("disk hiccup"); }};
    h.build();
    EXPECT_EQ(h.syncNow(), std::nullopt);
    EXPECT_FALSE(h.orchestrator->scheduler().haltedUntilResumed());
    EXPECT_TRUE(h.orchestrator->scheduler().backoffUntil());
    // Its own text is for the log; the screens get a sentence.
    EXPECT_EQ(h.eventTexts().back(), "failed(Sync stopped because of an unexpected problem. Velmora will try again.)");
}

// The demand reaches the harness's callback once, and the orchestrator halts as well, so unforced
// passes do not keep asking the server.
TEST(SyncOrchestratorTest, AnUpgradeDemandIsPassedOn) {
    OrchestrationHarness h;
    h.script->steps = {failingWith(SyncTransportError::clientUpgradeRequired())};
    h.build();
    h.syncNow();
    EXPECT_EQ(h.upgradeRequests, 1);
    EXPECT_TRUE(h.orchestrator->scheduler().haltedUntilResumed());
}

// Freed space lifts only a halt that a full quota caused.
TEST(SyncOrchestratorTest, FreedSpaceResumesOnlyAQuotaHalt) {
    const std::vector<std::pair<SyncTransportError, bool>> cases = {
        {SyncTransportError::accountStorageQuotaExceeded(1'073'741'824), true},
        {SyncTransportError::storageQuotaExceeded(), true},
        {SyncTransportError::notConfigured(), false},
    };
    for (const auto& [error, resumes] : cases) {
        SCOPED_TRACE(error.what());
        OrchestrationHarness h;
        h.script->steps = {failingWith(error)};
        h.build();
        h.syncNow();
        EXPECT_EQ(h.orchestrator->haltedOnStorageQuota(), resumes);
        h.run(h.orchestrator->resumeAfterSpaceFreed());
        EXPECT_EQ(h.orchestrator->scheduler().haltedUntilResumed(), !resumes);
        // False in each case, either because the halt has just been lifted or because the quota
        // was not its cause.
        EXPECT_FALSE(h.orchestrator->haltedOnStorageQuota());
        h.run(h.orchestrator->resumeAfterHalt());
        EXPECT_FALSE(h.orchestrator->scheduler().haltedUntilResumed()) << "the network's return lifts any halt";
    }
}

// A refused sign-in halts passes until the user signs in again or unlocks;
// other halts are not lifted by that.
TEST(SyncOrchestratorTest, SigningInAgainResumesOnlyAnAuthenticationHalt) {
    const std::vector<std::pair<SyncTransportError, bool>> cases = {
        {SyncTransportError::authenticationFailed(), true},
        {SyncTransportError::rejected(401, "token expired"), true},
        {SyncTransportError::rejected(403, "forbidden"), false},
        {SyncTransportError::notConfigured(), false},
        {SyncTransportError::clientUpgradeRequired(), false},
    };
    for (const auto& [error, resumes] : cases) {
        SCOPED_TRACE(error.what());
        OrchestrationHarness h;
        h.script->steps = {failingWith(error)};
        h.build();
        h.syncNow();
        ASSERT_TRUE(h.orchestrator->scheduler().haltedUntilResumed());
        // The result tells whether a halt was lifted. A 401 counts as an authentication failure
        // whatever its text, while a 403 does not.
        EXPECT_EQ(h.run(h.orchestrator->resumeAfterAuthentication()), resumes);
        h.syncNow();
        // The run count shows that the answer was true: after a lifted halt the next unforced pass
        // reaches the engine, otherwise it is skipped and the count stays at 1.
        EXPECT_EQ(h.script->runs(), resumes ? 2 : 1);
        EXPECT_FALSE(h.run(h.orchestrator->resumeAfterAuthentication())) << "nothing left to lift";
    }
}

// The recorded push failure alone schedules a retry 60 seconds later. The forced pass removes the
// ledger entry itself, so no date is left afterwards; merely ignoring the entry for one pass would
// leave the date in place.
TEST(SyncOrchestratorTest, AForcedPassDropsTransientItemFailures) {
    OrchestrationHarness h;
    h.build();
    const Date earlier = h.now();
    h.ledger->recordOutboundFailure("clip", 1, SyncItemIssue::Reason::pushFailed("x"), earlier);
    EXPECT_EQ(h.run(h.orchestrator->nextScheduledRetryDate()), earlier.addingTimeInterval(60));
    h.syncNow(true);
    EXPECT_EQ(h.ledger->outboundEntry("clip"), std::nullopt);
    EXPECT_EQ(h.run(h.orchestrator->nextScheduledRetryDate()), std::nullopt);
}

// An item's retry never brings a pass before the scheduler allows one: an
// earlier date would only give passes that are skipped at once, again and again.
TEST(SyncOrchestratorTest, AnItemRetryNeverComesBeforeTheGate) {
    OrchestrationHarness h;
    h.jitter = SyncScheduler::noJitter;
    h.script->steps = {failingWith(SyncTransportError::unreachable("", 90.0)),
                       failingWith(SyncTransportError::notConfigured())};
    h.build();
    const Date start = h.now();
    h.ledger->recordInboundFailure("clip", 1, SyncItemIssue::Reason::remoteUnreadable("x"), false, start);
    EXPECT_EQ(h.run(h.orchestrator->nextScheduledRetryDate()), start.addingTimeInterval(60)) << "nothing else waits";

    // The item would be due at 60 seconds and the server asked for 90, so the later of the two,
    // 90, is the answer.
    h.syncNow();
    EXPECT_EQ(h.run(h.orchestrator->nextScheduledRetryDate()), start.addingTimeInterval(90)) << "backing off";

    h.clock.advance(std::chrono::seconds(90));
    h.syncNow();
    ASSERT_TRUE(h.orchestrator->scheduler().haltedUntilResumed());
    // The item's entry is still waiting, but a halt has no end that could be given as a date, so
    // there is none to return.
    EXPECT_EQ(h.run(h.orchestrator->nextScheduledRetryDate()), std::nullopt) << "halted";
}

} // namespace
} // namespace velmora
