/*
 * Drives an AuthenticationService on a hand-moved clock and checks what its callers, the audit and
 * the lockdown road get to see. The fixture's service asks a scripted evaluator, so a test first
 * queues answers, then calls reveal() or fresh(), then compares the prompts asked, the audit
 * records and the recorded lockdown reasons. Time passes only through main.advance(), which is how
 * the reuse window and the lock-outs are reached exactly. Queued answers are used up in order, and
 * a reused success or an active lock takes none, so the length of a script is part of what is
 * tested.
 */
#include "SecurityAuthTestSupport.hpp"

#include "app/security/auth/AuthenticationService.hpp"
#include "app/security/SecurityError.hpp"
#include "app/security/threats/SecurityLockdownRoad.hpp"
#include "tests/support/LogCapture.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using Outcome = DeviceOwnerCheckOutcome;

// The service is built from the members declared above it, so their order matters. The lockdowns
// token comes last and is therefore destroyed first, while the road, the recorder and the reasons
// it writes to still exist.
class AuthenticationServiceTest : public ::testing::Test {
protected:
    // Connecting happens in the body, when all members exist, because the recorder writes into
    // reasons through this.
    AuthenticationServiceTest() {
        lockdowns = lockdownRoad.connect(lockdownRecorder);
    }
    // Runs a reveal; true/false for the answer, or the SecurityError code thrown.
    std::variant<bool, SecurityError::Code> reveal(AuthBoundary boundary = AuthBoundary::revealSecret) {
        try {
            return runOn(main, service.authenticateForReveal(boundary));
        } catch (const SecurityError& error) {
            return error.code();
        }
    }
    // Maps errors as reveal() does. An unavailable or cancelled check is also a SecurityError, so
    // it comes back as its code; tests that must tell those apart call the service directly.
    std::variant<bool, SecurityError::Code> fresh(AuthBoundary boundary = AuthBoundary::showAccountSecretKey) {
        try {
            return runOn(main, service.authenticateFresh(boundary));
        } catch (const SecurityError& error) {
            return error.code();
        }
    }
    // Queues one answer per round and uses it at once. This needs a service that is not locked and
    // holds no reusable success; otherwise the reveal would return something else and leave the
    // answer in the queue for a later call.
    void failPunitively(int times) {
        for (int i = 0; i < times; ++i) {
            evaluator->answers.push_back(Outcome::authenticationFailed);
            const std::variant<bool, SecurityError::Code> failed{SecurityError::Code::authenticationFailed};
            EXPECT_EQ(reveal(), failed);
        }
    }

    ManualExecutor main;
    SecurityLockdownRoad lockdownRoad;
    std::vector<std::string> reasons;
    SecurityLockdownCallback lockdownRecorder{[this](const std::string& reason) { reasons.push_back(reason); }};
    std::shared_ptr<ScriptedEvaluator> evaluator = std::make_shared<ScriptedEvaluator>();
    std::shared_ptr<RecordingAuthAudit> audit = std::make_shared<RecordingAuthAudit>();
    AuthenticationService service{{main, main.clock(), evaluator, audit, &lockdownRoad}};
    ObservationToken lockdowns;
};

using Answer = std::variant<bool, SecurityError::Code>;
// A variant compares its alternative as well as its value, so a returned false equals none of
// these three. Comparing with failedAnswer thus also proves that a refusal is thrown, not
// returned.
const Answer granted{true};
const Answer failedAnswer{SecurityError::Code::authenticationFailed};
const Answer lockedOut{SecurityError::Code::lockoutActive};

TEST_F(AuthenticationServiceTest, ReusesASuccessForRevealsWithinTheWindowButNeverForFreshChecks) {
    evaluator->answers = {true, true, true};
    EXPECT_EQ(reveal(AuthBoundary::openHistory), granted);
    EXPECT_EQ(evaluator->reasons, std::vector<std::string>{"Access clipboard history"});

    // The first success is at 0 s, so at 224 s it is one second inside the window. The fresh check
    // then succeeds at 224 s too.
    main.advance(224s);
    EXPECT_EQ(reveal(), granted);
    EXPECT_EQ(evaluator->reasons.size(), 1U) << "within 225 s the success is reused";
    EXPECT_EQ(fresh(), granted);
    EXPECT_EQ(evaluator->reasons.size(), 2U) << "a fresh check always asks";

    // The clock now stands at 450 s, 226 s after the latest success, so the reveal has to ask
    // again even if the fresh success opened a window of its own.
    main.advance(226s);
    EXPECT_EQ(reveal(), granted);
    EXPECT_EQ(evaluator->reasons.size(), 3U);
    EXPECT_EQ(audit->outcomes(), (std::vector<std::string>{"success", "reused", "success", "success"}));
    // The reused record carries the boundary now being asked for, not openHistory, where the
    // success was earned.
    EXPECT_EQ(audit->records[1].details.at("boundary"), "revealSecret");
}

TEST_F(AuthenticationServiceTest, EveryRecordNamesTheMethodOfTheCheckThatRan) {
    evaluator->checkMethod = "security key";
    // Three answers serve four calls, because the second reveal reuses the first success. The last
    // two calls return the same code, since a cancelled check also carries authenticationFailed;
    // only the audit outcomes separate them.
    evaluator->answers = {true, Outcome::authenticationFailed, Outcome::userCancel};
    EXPECT_EQ(reveal(), granted);
    EXPECT_EQ(reveal(), granted);
    EXPECT_EQ(fresh(), failedAnswer);
    EXPECT_EQ(fresh(), failedAnswer);
    ASSERT_EQ(audit->outcomes(), (std::vector<std::string>{"success", "reused", "failed", "cancelled"}));
    for (const auto& record : audit->records) {
        SCOPED_TRACE(record.details.at("outcome"));
        EXPECT_EQ(record.details.at("method"), "security key");
    }

    // Without a check nothing was asked, and the record says so.
    AuthenticationService bare{{main, main.clock(), nullptr, audit, &lockdownRoad}};
    EXPECT_THROW(runOn(main, bare.authenticateForReveal(AuthBoundary::revealSecret)), DeviceOwnerCheckUnavailable);
    EXPECT_EQ(audit->records.back().details.at("method"), "none");
}

// Four is one short of the five failures that lock, so the success still gets through and brings
// the count back to 0 without any lockdown being announced.
TEST_F(AuthenticationServiceTest, FourFailuresThenASuccessResetTheCount) {
    failPunitively(4);
    evaluator->answers = {true};
    EXPECT_EQ(reveal(), granted);
    EXPECT_EQ(service.failedAttempts(), 0);
    EXPECT_FALSE(service.lockoutEndTime());
    EXPECT_TRUE(reasons.empty());
}

// Built without a lockdown listener, the service still locks; that nothing else hears it is said
// once, not on every lock.
TEST_F(AuthenticationServiceTest, ALockdownNoPartHearsIsSaidOnce) {
    // The capture starts before the service is built, so the line is counted whether it is logged
    // while building or at the first lock.
    LogCapture log("Authentication");
    // Leaving out the last option gives the service no road, so the fixture's recorder stays
    // silent although this service locks.
    AuthenticationService unheard{{main, main.clock(), evaluator, audit}};
    unheard.lockSystem();
    unheard.lockSystem();
    EXPECT_TRUE(unheard.isLocked.get());
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("A lockdown reaches no other part"); }),
              1);
    EXPECT_TRUE(reasons.empty());
}

TEST_F(AuthenticationServiceTest, APunitiveFailureForgetsTheLastSuccess) {
    // No time passes between the three calls, so only the failure in the middle can explain why
    // the last reveal asks again.
    evaluator->answers = {true, false, true};
    EXPECT_EQ(reveal(), granted);
    EXPECT_EQ(fresh(AuthBoundary::exportHistory), failedAnswer) << "a plain no counts like a wrong password";
    EXPECT_EQ(service.failedAttempts(), 1);
    EXPECT_EQ(reveal(), granted);
    EXPECT_EQ(evaluator->reasons.size(), 3U) << "the earlier success is no longer reused";
}

TEST_F(AuthenticationServiceTest, LockoutsGrowAndEndWhenTheirTimePasses) {
    failPunitively(5);
    // One lock-out at the limit announces two reasons, in this order. Listeners therefore hear the
    // manual lock's reason even when the failures caused it.
    EXPECT_EQ(reasons, (std::vector<std::string>{"Manual lock", "Max authentication attempts"}));
    ASSERT_GE(audit->records.size(), 2U);
    const auto& lockout = audit->records.back();
    EXPECT_EQ(lockout.details.at("outcome"), "lockout");
    EXPECT_EQ(lockout.details.at("lockoutMinutes"), "5.0");
    EXPECT_EQ(lockout.details.at("maxFailedAttempts"), "5");
    // The fifth failure writes two records: first its own "failed", then the "lockout" it led to.
    EXPECT_EQ(audit->records[audit->records.size() - 2].details.at("outcome"), "failed");

    main.advance(1s);
    EXPECT_EQ(reveal(), lockedOut);
    EXPECT_EQ(audit->records.back().details.at("remainingMinutes"), "5") << "4 whole minutes left, plus one";
    EXPECT_EQ(evaluator->reasons.size(), 5U) << "no prompt during a lock-out";
    // The clock is now at 270 s of 300 s. The 30 s left hold no whole minute, so the record shows
    // 0 plus one.
    main.advance(4min + 29s);
    EXPECT_EQ(fresh(), lockedOut);
    EXPECT_EQ(audit->records.back().details.at("remainingMinutes"), "1");

    // This reaches 300 s exactly. The failure is answered as a wrong password and not as a
    // lock-out, so the lock is already over at its end time.
    main.advance(30s);
    failPunitively(1);
    // The sixth failure in a row starts the next, longer lock-out.
    EXPECT_EQ(audit->records.back().details.at("lockoutMinutes"), "10.0");
    EXPECT_TRUE(service.isLocked.get());

    struct Step {
        int failures;
        const char* minutes;
    };
    // The count goes on across ended lock-outs: failures seven to ten give 20, 40, 60 and 60
    // minutes. Doubling would make the ninth 80, but 60 is the ceiling.
    for (const Step step : {Step{1, "20.0"}, Step{1, "40.0"}, Step{1, "60.0"}, Step{1, "60.0"}}) {
        // One minute more than the longest lock-out, so the next failure always reaches the
        // evaluator.
        main.advance(61min);
        failPunitively(step.failures);
        EXPECT_EQ(audit->records.back().details.at("lockoutMinutes"), step.minutes);
    }
    main.advance(61min);
    evaluator->answers = {true};
    EXPECT_EQ(reveal(), granted) << "after the last lock-out ends, authentication works again";
    EXPECT_FALSE(service.isLocked.get());
}

TEST_F(AuthenticationServiceTest, ChecksThatCouldNotCompleteNeverCount) {
    struct Case {
        Outcome outcome;
        int code;
        bool unavailable;
    };
    for (const Case c : {Case{Outcome::userCancel, -2, false}, Case{Outcome::notInteractive, -1004, true},
                         Case{Outcome::notAvailable, -6, true}}) {
        SCOPED_TRACE(c.code);
        // Records are cleared for each case so that the count of five below covers this outcome
        // alone.
        audit->records.clear();
        for (int i = 0; i < 5; ++i) evaluator->answers.push_back(c.outcome);
        // Five rounds are as many as would lock the service if these outcomes counted as failures.
        for (int i = 0; i < 5; ++i) {
            bool threwUnavailable = false;
            bool threwCancelled = false;
            try {
                runOn(main, service.authenticateForReveal(AuthBoundary::openHistory));
            } catch (const DeviceOwnerCheckUnavailable&) {
                threwUnavailable = true;
            } catch (const DeviceOwnerCheckCancelled&) {
                threwCancelled = true;
            } catch (const SecurityError& error) {
                EXPECT_EQ(error.code(), SecurityError::Code::authenticationFailed);
            }
            EXPECT_EQ(threwUnavailable, c.unavailable);
            // A closed prompt is told apart from a wrong password, which its caller may report.
            EXPECT_EQ(threwCancelled, c.outcome == Outcome::userCancel);
        }
        EXPECT_EQ(service.failedAttempts(), 0);
        EXPECT_FALSE(service.isLocked.get());
        ASSERT_EQ(audit->records.size(), 5U);
        for (const auto& record : audit->records) {
            EXPECT_FALSE(record.success);
            // Unavailable checks are recorded as "cancelled" too, so laErrorCode is what separates
            // the three cases in the audit.
            EXPECT_EQ(record.details.at("outcome"), "cancelled");
            EXPECT_EQ(record.details.at("punitive"), "false");
            EXPECT_EQ(record.details.at("laErrorCode"), std::to_string(c.code));
        }
    }
    EXPECT_TRUE(reasons.empty());

    // A wrong password is no cancellation.
    evaluator->answers.push_back(Outcome::authenticationFailed);
    // The inner handler lets any other error pass on to EXPECT_THROW. A cancellation would be
    // swallowed there, so it would fail the test on both counts.
    EXPECT_THROW(
        {
            try {
                runOn(main, service.authenticateFresh(AuthBoundary::exportHistory));
            } catch (const DeviceOwnerCheckCancelled&) {
                ADD_FAILURE() << "a wrong password was taken for a closed prompt";
            }
        },
        SecurityError);
}

TEST_F(AuthenticationServiceTest, WithoutACheckEveryRequestIsRefusedAsNotAvailable) {
    AuthenticationService bare{{main, main.clock(), nullptr, audit, &lockdownRoad}};
    EXPECT_THROW(runOn(main, bare.authenticateForReveal(AuthBoundary::openHistory)), DeviceOwnerCheckUnavailable);
    EXPECT_EQ(audit->records.back().details.at("laErrorCode"), "-6");
    EXPECT_EQ(bare.getBiometricType(), "None");
}

TEST_F(AuthenticationServiceTest, AManualLockHoldsUntilTheProcessEnds) {
    service.lockSystem();
    EXPECT_EQ(reasons, std::vector<std::string>{"Manual lock"});
    // No answer is queued and no prompt is recorded, so the refusal comes from the lock itself. A
    // timed lock-out above still reports 1 in its last half minute, while this lock, which has no
    // end, reports 0 remaining minutes.
    main.advance(24h);
    EXPECT_EQ(reveal(), lockedOut);
    EXPECT_EQ(audit->records.back().details.at("remainingMinutes"), "0");
    EXPECT_TRUE(evaluator->reasons.empty());
}

} // namespace
} // namespace velmora::testing
