/*
 * Checks the two parts that decide when syncing may be tried again: a ledger that holds back
 * single items after failures, and a scheduler that gates whole passes. Nothing here sleeps,
 * because the moment of each failure or query is passed in as an argument, so back-off times can
 * be compared exactly. The ledger tests record failures for an id and version, then ask whether
 * that item is withheld. The scheduler tests record results of passes, then ask when the next one
 * may start.
 */
#include "core/sync/SyncItemRetryLedger.hpp"
#include "core/sync/SyncScheduler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

using Reason = SyncItemIssue::Reason;

// 10:00:00 on some day, as a Date.
const Date tenOClock = Date::fromTimeIntervalSince1970(1'700'000'000.0);

// Offsets used here are whole seconds, which a double holds exactly at this size, so the tests can
// compare dates with EXPECT_EQ.
Date at(double seconds) { return tenOClock.addingTimeInterval(seconds); }

// The ledger's own clock is frozen at tenOClock, so a result that moves with time can only come
// from the dates passed to its methods.
SyncItemRetryLedger makeLedger(int maxAttempts = 3, double base = 60, double max = 300) {
    return SyncItemRetryLedger(maxAttempts, base, max, [] { return tenOClock; });
}

// Out-of-range settings are pulled into range, not refused: at least one attempt, and no negative
// back-off. NaN gets its own check because comparisons with it are false, so it can slip through a
// clamp depending on the argument order.
TEST(SyncItemRetryLedger, CleansItsSettings) {
    EXPECT_EQ(makeLedger(0).maxAttempts(), 1);
    EXPECT_EQ(makeLedger(-5).maxAttempts(), 1);
    EXPECT_EQ(makeLedger(3, -1).baseBackoff(), 0.0);
    EXPECT_EQ(makeLedger(3, 60, std::numeric_limits<double>::quiet_NaN()).maxBackoff(), 0.0);
}

// The wait doubles with each failure and starts at the time of that failure: 0 + 60 = 60, then 60
// + 120 = 180. A failure of version 5 starts again at one attempt, as the count belongs to the
// version. The return value turns true once the attempts are used up.
TEST(SyncItemRetryLedger, CountsFailuresPerVersionWithGrowingBackOff) {
    auto ledger = makeLedger();
    EXPECT_FALSE(ledger.recordInboundFailure("x", 4, Reason::inboundApplyFailed("a"), false, at(0)));
    EXPECT_EQ(ledger.inboundEntry("x")->attempts, 1);
    EXPECT_EQ(ledger.inboundEntry("x")->backoffUntil, at(60));
    EXPECT_FALSE(ledger.recordInboundFailure("x", 4, Reason::inboundApplyFailed("a"), false, at(60)));
    EXPECT_EQ(ledger.inboundEntry("x")->backoffUntil, at(180));
    EXPECT_FALSE(ledger.recordInboundFailure("x", 5, Reason::inboundApplyFailed("a"), false, at(200)));
    EXPECT_EQ(ledger.inboundEntry("x")->attempts, 1);

    auto single = makeLedger(1);
    EXPECT_TRUE(single.recordInboundFailure("x", 1, Reason::pushFailed("p"), false, at(0)));
    // With no attempt left there is nothing to wait for, so an exhausted entry carries no date.
    EXPECT_FALSE(single.inboundEntry("x")->backoffUntil);

    // Five failures would ask for 60, 120, 240, 480 and 960 seconds, so the last one has to be cut
    // to 300. The limit of ten attempts keeps the entry from being exhausted first.
    auto capped = makeLedger(10, 60, 300);
    for (int i = 0; i < 5; ++i) capped.recordOutboundFailure("y", 1, Reason::pushFailed("p"), at(0));
    EXPECT_EQ(capped.outboundEntry("y")->backoffUntil, at(300));
}

TEST(SyncItemRetryLedger, HoldsCandidatesBackUntilTheirTimeOrNewVersion) {
    auto ledger = makeLedger();
    ledger.recordInboundFailure("loud", 1, Reason::inboundApplyFailed("a"), false, at(0));
    ledger.recordInboundFailure("quiet", 1, Reason::remoteUnreadable("UnhydratedAfterMaxRetries"), true, at(0));

    using Withheld = SyncItemRetryLedger::InboundWithheld;
    EXPECT_EQ(ledger.inboundWithheldOutcome("loud", 1, at(59)), (Withheld{Reason::inboundApplyFailed("a"), false}));
    // While a quiet failure waits, the item is withheld but its reason is left out.
    EXPECT_EQ(ledger.inboundWithheldOutcome("quiet", 1, at(59)), (Withheld{std::nullopt, true}));
    EXPECT_FALSE(ledger.inboundWithheldOutcome("loud", 1, at(60))) << "at exactly backoffUntil it goes on";
    // This query changes the ledger: asking about version 2 drops the entry of version 1. It has
    // to follow the checks of version 1 above.
    EXPECT_FALSE(ledger.inboundWithheldOutcome("loud", 2, at(10)));
    EXPECT_FALSE(ledger.inboundEntry("loud")) << "an entry of another version is removed";
    EXPECT_FALSE(ledger.inboundWithheldOutcome("never", 1, at(0)));

    // Exhausted: reported with its reason whatever the time, quiet or not.
    for (int i = 0; i < 2; ++i) ledger.recordInboundFailure("quiet", 1, Reason::remoteUnreadable("U"), true, at(0));
    // The failure at the top plus these two make three, the limit. The reason reported is the
    // latest one recorded, "U", not the first.
    EXPECT_EQ(ledger.inboundWithheldOutcome("quiet", 1, at(100000)), (Withheld{Reason::remoteUnreadable("U"), true}));
}

TEST(SyncItemRetryLedger, OutboundSizeRefusalsArePermanentAndSurviveAReset) {
    auto ledger = makeLedger();
    // A size refusal is final at the first failure, although the limit is three attempts.
    EXPECT_TRUE(ledger.recordOutboundFailure("big", 2, Reason::oversized(10, 5), at(0)));
    EXPECT_TRUE(ledger.outboundEntry("big")->isPermanent);
    ledger.recordOutboundFailure("refused", 1, Reason::rejectedByTransport(5), at(0));
    for (int i = 0; i < 3; ++i) ledger.recordOutboundFailure("failing", 1, Reason::pushFailed("p"), at(0));
    ledger.recordInboundFailure("in", 1, Reason::inboundApplyFailed("a"), false, at(0));

    // The time asked about lies far beyond the longest back-off of 300 seconds, so what withholds
    // these items is their exhausted or permanent state, not a wait.
    EXPECT_EQ(ledger.outboundWithheldReason("refused", 1, at(99999)), Reason::rejectedByTransport(5));
    EXPECT_EQ(ledger.outboundWithheldReason("failing", 1, at(99999)), Reason::pushFailed("p"));
    // The reset forgets exhausted and waiting entries in both directions but keeps the permanent
    // ones, since another try would not make the same version smaller.
    ledger.resetTransientFailures();
    EXPECT_TRUE(ledger.outboundEntry("refused"));
    EXPECT_TRUE(ledger.outboundEntry("big"));
    EXPECT_FALSE(ledger.outboundEntry("failing"));
    EXPECT_FALSE(ledger.inboundEntry("in"));
}

TEST(SyncItemRetryLedger, EarliestRetryDateIgnoresExhaustedEntriesAndTheClock) {
    auto ledger = makeLedger();
    ledger.recordOutboundFailure("big", 1, Reason::oversized(10, 5), at(0));
    EXPECT_FALSE(ledger.earliestRetryDate());
    ledger.recordInboundFailure("a", 1, Reason::inboundApplyFailed("a"), false, at(240)); // until 10:05
    ledger.recordOutboundFailure("b", 1, Reason::pushFailed("p"), at(60));                // until 10:02
    // The minimum covers both directions: "a" is due at 240 + 60 = 300 and "b" at 60 + 60 = 120.
    // The permanent entry has no date and does not take part.
    EXPECT_EQ(ledger.earliestRetryDate(), at(120));
}

TEST(SyncScheduler, GatesPassesAfterSuccessesAndFailures) {
    const SyncPolicy application{0, 5, 300};
    SyncScheduler fresh(application);
    EXPECT_TRUE(fresh.shouldSync(tenOClock));
    EXPECT_FALSE(fresh.nextAllowedAttempt());
    EXPECT_FALSE(fresh.pendingRetryDate());
    EXPECT_EQ(fresh.backoffCeiling(), 0.0);
    EXPECT_EQ(SyncScheduler(application, std::nullopt, std::nullopt, -4).consecutiveFailures(), 0);

    SyncScheduler interval(SyncPolicy{30, 5, 300});
    interval.recordSuccess(tenOClock);
    EXPECT_FALSE(interval.shouldSync(at(29)));
    EXPECT_TRUE(interval.shouldSync(at(30)));

    // The delay asked for by the server is used as given, even though 900 is above the policy's
    // ceiling of 300.
    SyncScheduler serverAsked(application);
    serverAsked.recordFailure(tenOClock, true, 900.0, SyncScheduler::noJitter);
    EXPECT_EQ(serverAsked.backoffUntil(), at(900));

    SyncScheduler counting(application);
    // The ceiling starts at 5 and doubles per failure; the seventh would be 320 and is cut to 300.
    // Without jitter the wait equals the ceiling, which makes it testable.
    const double ceilings[] = {5, 10, 20, 40, 80, 160, 300, 300};
    for (double ceiling : ceilings) {
        counting.recordFailure(tenOClock, true, std::nullopt, SyncScheduler::noJitter);
        EXPECT_EQ(counting.backoffCeiling(), ceiling);
        EXPECT_EQ(counting.backoffUntil(), at(ceiling));
    }

    // A failure that is not retryable halts the scheduler: it still counts as a failure, but no
    // retry date is offered and the next attempt lies in the distant future.
    SyncScheduler halted(application);
    halted.recordFailure(tenOClock, false, std::nullopt, SyncScheduler::noJitter);
    EXPECT_TRUE(halted.haltedUntilResumed());
    EXPECT_FALSE(halted.backoffUntil());
    EXPECT_FALSE(halted.pendingRetryDate());
    EXPECT_EQ(halted.nextAllowedAttempt(), SyncScheduler::distantFuture);
    EXPECT_EQ(halted.consecutiveFailures(), 1);
    halted.recordFailure(at(1), true, std::nullopt, SyncScheduler::noJitter);
    EXPECT_TRUE(halted.haltedUntilResumed()) << "a retryable failure does not lift a halt";
    EXPECT_FALSE(halted.shouldSync(at(100000)));

    for (int i = 0; i < 3; ++i) halted.recordFailure(at(2), true, std::nullopt, SyncScheduler::noJitter);
    // Resuming clears the count, the back-off and the halt but keeps the time of the last failure
    // as a record. With a minimum interval of 0, a pass is allowed at once.
    halted.resume();
    EXPECT_EQ(halted.consecutiveFailures(), 0);
    EXPECT_FALSE(halted.backoffUntil());
    EXPECT_FALSE(halted.haltedUntilResumed());
    EXPECT_EQ(halted.lastFailure(), at(2));
    EXPECT_TRUE(halted.shouldSync(at(2)));
}

// The interval alone would allow a pass at 60 seconds. A back-off date replaces that limit and is
// not combined with it by taking the later one, so 10 wins just as 120 does.
TEST(SyncScheduler, BackOffOutranksTheMinimumIntervalEitherWay) {
    SyncScheduler later(SyncPolicy{60, 5, 300}, tenOClock, std::nullopt, 1, at(120));
    EXPECT_EQ(later.nextAllowedAttempt(), at(120));
    SyncScheduler earlier(SyncPolicy{60, 5, 300}, tenOClock, std::nullopt, 1, at(10));
    EXPECT_EQ(earlier.nextAllowedAttempt(), at(10));
}

// The delay is random, so only its bounds are checked, over many draws. A ceiling of zero or less
// must give exactly 0.
TEST(SyncScheduler, FullJitterStaysWithinTheCeiling) {
    EXPECT_EQ(SyncScheduler::fullJitter(0), 0.0);
    EXPECT_EQ(SyncScheduler::fullJitter(-3), 0.0);
    for (int i = 0; i < 1000; ++i) {
        const double delay = SyncScheduler::fullJitter(10);
        EXPECT_GE(delay, 0.0);
        EXPECT_LE(delay, 10.0);
    }
}

} // namespace
} // namespace velmora
