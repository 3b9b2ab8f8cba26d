/*
 * Tests SyncActor, which runs sync steps by kind, refuses a kind that ended less than five seconds
 * ago, counts failures in a row, and offers batches and a priority queue. Helper coroutines act as
 * steps that succeed, fail or wait, and write to a shared trace that shows what ran and in which
 * order. Most tests use a fixture with a manual clock and executor, so time moves only when a test
 * advances it and each interval is exact. The last test repeats a batch on real queues.
 */
#include "app/collaboration/SyncActor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "platform/runtime/SystemClock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace sync_actor_tests {

using namespace std::chrono_literals;

// What a step throws, with its name so a test can tell whose error came back.
struct StepFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The defaulted equality compares level and text, which lets a test compare a whole vector of
// lines at once.
struct LogLine {
    LogLevel level;
    std::string message;
    bool operator==(const LogLine&) const = default;
};

// The actor's log lines, with their levels.
class ActorLog {
public:
    ActorLog() {
        // Replaces the logger's sink for the lifetime of this object and keeps the former one for
        // the destructor. The lambda holds this, so the object must stay where it is; that is why
        // copying is deleted below.
        previous_ = Logger::setSink(
            [this](LogLevel level, const std::string&, const std::string& category, const std::string& message) {
                if (category != "SyncActor") return;
                // The lock covers lines_ here and in take(), so a line may be logged on one thread
                // while another reads.
                std::lock_guard lock(mutex_);
                lines_.push_back({level, message});
            });
    }
    ~ActorLog() { Logger::setSink(previous_); }
    ActorLog(const ActorLog&) = delete;
    ActorLog& operator=(const ActorLog&) = delete;

    std::vector<LogLine> take() {
        std::lock_guard lock(mutex_);
        // Empties the list while returning it, so each call yields only the lines logged since the
        // one before. Tests also call it just to drop lines from their setup.
        return std::exchange(lines_, {});
    }

private:
    Logger::Sink previous_;
    std::mutex mutex_;
    std::vector<LogLine> lines_;
};

const LogLine completedPinboards{LogLevel::info, "Completed pinboards sync successfully"};
const LogLine pinboardsFailedThree{LogLevel::error, "pinboards sync has failed 3 times consecutively"};

// Steps are named coroutines taking what they need by value, wrapped by
// lambdas that only call them, so no step reads a closure that has gone.
Task<void> succeed(std::shared_ptr<std::vector<std::string>> trace, std::string name) {
    // The trace is optional here and in fail(); waitThen() uses its trace unchecked and needs a
    // real one.
    if (trace) trace->push_back(name);
    co_return;
}

Task<void> fail(std::shared_ptr<std::vector<std::string>> trace, std::string name) {
    if (trace) trace->push_back(name);
    throw StepFailure(name);
    // Not reached, but it makes this function a coroutine. Without it the throw would happen in
    // the plain call that creates the task, not inside the task where a step's failure belongs.
    co_return;
}

Task<void> waitThen(Executor& executor, std::chrono::nanoseconds delay, bool failing,
                    std::shared_ptr<std::vector<std::string>> trace, std::string name) {
    trace->push_back(name + " starts");
    // Suspends until the executor's clock has moved by delay. The failure comes only after this
    // wait, so even a failing step writes both its start and its end.
    co_await sleepFor(executor, delay);
    trace->push_back(name + " ends");
    if (failing) throw StepFailure(name);
}

SyncStep succeeding(std::shared_ptr<std::vector<std::string>> trace = nullptr, std::string name = "ok") {
    // Captures copies and passes them on by value, so the coroutine owns its name and a share of
    // the trace even after this lambda is destroyed.
    return [trace, name] { return succeed(trace, name); };
}

SyncStep failing(std::string name, std::shared_ptr<std::vector<std::string>> trace = nullptr) {
    return [trace, name] { return fail(trace, name); };
}

SyncStep waiting(Executor& executor, std::chrono::nanoseconds delay, bool fails,
                 std::shared_ptr<std::vector<std::string>> trace, std::string name) {
    // The executor is captured by reference and must outlive the step; the other values are
    // copied.
    return [&executor, delay, fails, trace, name] { return waitThen(executor, delay, fails, trace, name); };
}

// A step that runs `inner` through the same actor, as the collaboration
// manager's steps do inside a batch.
Task<void> runNested(std::shared_ptr<SyncActor> actor, SyncType type, SyncStep inner) {
    // The actor parameter is a shared_ptr held in this coroutine's frame, so the actor stays alive
    // until the inner run has ended. An inner failure leaves through co_await and becomes the
    // outer step's failure too.
    auto call = actor->executeSync(type, std::move(inner));
    co_await std::move(call);
}

// What the error says; empty for no error.
std::string messageOf(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        // An exception_ptr can only be looked into by throwing it again, so the text is taken in
        // the handler.
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "(not a std::exception)";
    }
}

// The scheduler's own refusal, if that is what `error` is.
std::optional<SyncError> syncErrorOf(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const SyncError& caught) {
        return caught;
    } catch (...) {
        // No error and an error of another type both give nullopt. A caller that must tell them
        // apart also checks the pointer for null.
        return std::nullopt;
    }
}

// Gives each test a fresh actor on a hand-driven clock. start() is for tasks that may still be
// waiting, finish() for tasks that must be done without time passing, and sync() turns the outcome
// of one step into an exception pointer that can be compared with null.
class SyncActorTest : public ::testing::Test {
protected:
    // Runs `task` on the executor until nothing is ready and hands back the
    // finished handle.
    template <typename T>
    JoinHandle<T> start(Task<T> task) {
        JoinHandle<T> handle = spawn(executor, std::move(task));
        executor.runUntilIdle();
        return handle;
    }

    template <typename T>
    T finish(Task<T> task) {
        JoinHandle<T> handle = start(std::move(task));
        // Nothing but the test moves the clock, so a sleeping task would wait forever. Throwing
        // turns that into a test failure instead of a hang.
        if (!handle.isDone()) throw std::logic_error("the task is still waiting");
        return handle.result();
    }

    // The step's error, or null when it succeeded.
    std::exception_ptr sync(SyncType type, SyncStep step) {
        try {
            // Whatever finish() throws is returned as the error, including its own complaint about
            // a waiting task. Where the cause matters, tests look at it with messageOf() or
            // syncErrorOf().
            finish(actor->executeSync(type, std::move(step)));
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    }

    SyncStats stats() { return finish(actor->getSyncStats()); }

    // Declaration order matters: the executor uses the clock and the actor uses both, so they are
    // built in this order and destroyed in reverse. The log comes last, and so gives the former
    // sink back before the actor member is released.
    ManualClock clock;
    ManualExecutor executor{clock};
    std::shared_ptr<SyncActor> actor = SyncActor::make(executor, clock);
    ActorLog log;
};

Date wallDate(const ManualClock& clock) { return Date::fromTimePoint(clock.wallNow()); }

TEST_F(SyncActorTest, KindsNeverRunAreNotRefusedAndEachKindCoolsDownAlone) {
    for (SyncType type : allSyncTypes) {
        SCOPED_TRACE(std::string(rawValue(type)));
        // The clock stands still through this loop. If the kinds shared one interval, the second
        // would be refused.
        EXPECT_EQ(sync(type, succeeding()), nullptr);
    }
    const SyncStats after = stats();
    EXPECT_EQ(after.lastSyncTimes.size(), allSyncTypes.size());
    for (SyncType type : allSyncTypes) {
        // at() throws for a missing key, so these lines also check that a successful run leaves a
        // time and a count of 0 for its kind.
        EXPECT_EQ(after.lastSyncTimes.at(type), wallDate(clock));
        EXPECT_EQ(after.errorCounts.at(type), 0);
    }
}

TEST_F(SyncActorTest, TheIntervalRuleCountsFromTheEndOfTheLastRun) {
    struct Case {
        const char* name;
        // The expected remaining time is five seconds minus the gap: 5 - 4.2 leaves 0.8, and 5 -
        // (-10) leaves 15. A gap of exactly five seconds is allowed.
        std::chrono::nanoseconds gap; // negative: the wall clock is set back
        bool allowed;
        double remaining;
        const char* description;
    };
    const Case cases[] = {
        {"exactly five seconds", 5s, true, 0, ""},
        {"well past", 60s, true, 0, ""},
        {"4.2 seconds", 4200ms, false, 0.8, "Sync rate limited. Try again in 0 seconds."},
        {"at once", 0s, false, 5.0, "Sync rate limited. Try again in 5 seconds."},
        {"a hair short", 4999ms, false, 0.001, "Sync rate limited. Try again in 0 seconds."},
        {"clock set back", -10s, false, 15.0, "Sync rate limited. Try again in 15 seconds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own clock and executor, so a clock set back in one case cannot affect
        // another. The fixture's executor does not drive this actor, hence the local versions of
        // sync() and stats() below.
        ManualClock caseClock;
        ManualExecutor caseExecutor{caseClock};
        actor = SyncActor::make(caseExecutor, caseClock);
        auto run = [&](SyncStep step) -> std::exception_ptr {
            auto handle = spawn(caseExecutor, actor->executeSync(SyncType::invitations, std::move(step)));
            caseExecutor.runUntilIdle();
            try {
                handle.result();
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        };
        auto statsNow = [&] {
            auto handle = spawn(caseExecutor, actor->getSyncStats());
            caseExecutor.runUntilIdle();
            return handle.result();
        };

        // A failure, so a refusal that wrongly ran or counted would show.
        EXPECT_NE(run(failing("first")), nullptr);
        // The first step takes no time on this clock, so the present wall time is also the time
        // its run ended.
        const Date firstEnd = Date::fromTimePoint(caseClock.wallNow());
        if (c.gap >= 0s) {
            caseClock.advance(c.gap);
        } else {
            // Advancing covers only gaps of zero or more; a negative gap is made by setting the
            // wall time to an earlier moment.
            caseClock.setWallNow(caseClock.wallNow() + c.gap);
        }
        // Drops what the first run may have logged, so that the check for an empty log concerns
        // the refusal alone.
        log.take();

        auto trace = std::make_shared<std::vector<std::string>>();
        const std::exception_ptr second = run(succeeding(trace, "second"));
        const SyncStats after = statsNow();
        if (c.allowed) {
            EXPECT_EQ(second, nullptr);
            EXPECT_EQ(*trace, std::vector<std::string>{"second"});
            EXPECT_EQ(after.lastSyncTimes.at(SyncType::invitations), Date::fromTimePoint(caseClock.wallNow()));
            EXPECT_EQ(after.errorCounts.at(SyncType::invitations), 0);
        } else {
            const std::optional<SyncError> refusal = syncErrorOf(second);
            ASSERT_TRUE(refusal.has_value());
            EXPECT_EQ(refusal->errorCase(), SyncError::Case::rateLimited);
            ASSERT_TRUE(refusal->remainingTime().has_value());
            // The remaining time is a double of seconds, so a small tolerance absorbs rounding.
            // The next check still demands more than zero, which matters for the 4999 ms case,
            // where only 0.001 is left.
            EXPECT_NEAR(*refusal->remainingTime(), c.remaining, 1e-6);
            EXPECT_GT(*refusal->remainingTime(), 0.0);
            EXPECT_EQ(refusal->errorDescription(), std::string(c.description));
            EXPECT_STREQ(refusal->what(), c.description);
            // Refused before anything: the step did not run and the books are as they were.
            EXPECT_TRUE(trace->empty());
            // A refusal does not move the last time, so asking again too early does not lengthen
            // the wait. The count of 1 comes from the first failure.
            EXPECT_EQ(after.lastSyncTimes.at(SyncType::invitations), firstEnd);
            EXPECT_EQ(after.errorCounts.at(SyncType::invitations), 1);
            EXPECT_TRUE(log.take().empty());
        }
        EXPECT_EQ(after.activeSyncCount, 0);
        EXPECT_EQ(after.pendingOperations, 0);
        // Releases the actor while the clock and executor it was made with still exist; both go at
        // the end of this pass.
        actor.reset();
    }
}

TEST_F(SyncActorTest, FailuresInARowAreCountedAndFromTheThirdOnLoggedWithTheLimit) {
    const std::vector<LogLine> none;
    const std::vector<LogLine> limitLine{pinboardsFailedThree};
    struct Round {
        bool fails;
        std::int64_t countAfter;
        // A reference, so the vectors it names are declared before the table and must live as long
        // as it does.
        const std::vector<LogLine>& logged;
    };
    const std::vector<LogLine> completed{completedPinboards};
    // Two failures log nothing, and the third and each later one in the row log the same line,
    // which names the limit of 3 and not the current count. The success in round six sets the
    // count to 0, so the failure after it counts as 1 and is silent again.
    const Round rounds[] = {
        {true, 1, none},       {true, 2, none},  {true, 3, limitLine}, {true, 4, limitLine},
        {true, 5, limitLine},  {false, 0, completed}, {true, 1, none},
    };
    int index = 0;
    for (const Round& round : rounds) {
        SCOPED_TRACE("round " + std::to_string(++index));
        const std::string name = "failure " + std::to_string(index);
        const std::exception_ptr error = sync(SyncType::pinboards, round.fails ? failing(name) : succeeding());
        if (round.fails) {
            // The step's own error, unchanged.
            ASSERT_NE(error, nullptr);
            // An empty result here shows that the error was neither replaced by nor wrapped in a
            // SyncError.
            EXPECT_FALSE(syncErrorOf(error).has_value());
            EXPECT_EQ(messageOf(error), name);
        } else {
            EXPECT_EQ(error, nullptr);
        }
        const SyncStats after = stats();
        EXPECT_EQ(after.errorCounts.at(SyncType::pinboards), round.countAfter);
        // A failed run books its end time just like a successful one, so a retry has to wait out
        // the interval too.
        EXPECT_EQ(after.lastSyncTimes.at(SyncType::pinboards), wallDate(clock));
        EXPECT_EQ(log.take(), round.logged);
        // Reaching the limit neither stops nor delays the next run.
        executor.advance(5s);
    }
}

TEST_F(SyncActorTest, ResettingTheCountMakesTheNextFailureTheFirst) {
    for (int round = 0; round < 3; ++round) {
        EXPECT_NE(sync(SyncType::userData, failing("down")), nullptr);
        // Without this gap the next run would be refused, and a refusal does not raise the count.
        executor.advance(5s);
    }
    EXPECT_EQ(stats().errorCounts.at(SyncType::userData), 3);
    finish(actor->resetErrorCount(SyncType::userData));
    EXPECT_EQ(stats().errorCounts.at(SyncType::userData), 0);
    // Discards the limit line from the third failure. The failure that follows must log nothing,
    // because its count is 1 and not 4.
    log.take();
    EXPECT_NE(sync(SyncType::userData, failing("again")), nullptr);
    EXPECT_EQ(stats().errorCounts.at(SyncType::userData), 1);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(SyncActorTest, ARunningStepIsOnTheBooksOnlyWhileItRuns) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing step" : "succeeding step");
        auto trace = std::make_shared<std::vector<std::string>>();
        // Uses start() and not finish(), as the step sleeps for two seconds and the handle is
        // still open when the call returns.
        JoinHandle<void> running = start(actor->executeSync(SyncType::items, waiting(executor, 2s, fails, trace, "s")));
        ASSERT_FALSE(running.isDone());
        // The actor answers while the step is awaited.
        const SyncStats during = stats();
        EXPECT_EQ(during.activeSyncCount, 1);
        EXPECT_TRUE(finish(actor->isSyncing()));
        // Moves the clock by exactly the step's delay, which lets the step end and the actor book
        // the result.
        executor.advance(2s);
        ASSERT_TRUE(running.isDone());
        if (fails) {
            EXPECT_THROW(running.result(), StepFailure);
        } else {
            EXPECT_NO_THROW(running.result());
        }
        const SyncStats after = stats();
        EXPECT_EQ(after.activeSyncCount, 0);
        EXPECT_EQ(after.pendingOperations, 0);
        EXPECT_FALSE(finish(actor->isSyncing()));
        // Lets the interval pass, so that the next pass of the loop and the run after it are not
        // refused.
        executor.advance(5s);
    }
    // A refused step never enters the books.
    EXPECT_EQ(sync(SyncType::items, succeeding()), nullptr);
    executor.advance(1s);
    EXPECT_NE(sync(SyncType::items, succeeding()), nullptr);
    EXPECT_EQ(stats().activeSyncCount, 0);
}

TEST_F(SyncActorTest, ANestedRunOfTheSameKindIsCheckedAndCountedAtBothLevels) {
    // The inner run is accepted while the outer run of the same kind is still going: the interval
    // looks at finished runs, and the outer one has not finished. Each level then books its own
    // success, which gives two completion lines.
    EXPECT_EQ(sync(SyncType::pinboards,
                   [actor = actor] { return runNested(actor, SyncType::pinboards, succeeding()); }),
              nullptr);
    EXPECT_EQ(log.take(), (std::vector<LogLine>{completedPinboards, completedPinboards}));
    EXPECT_EQ(stats().errorCounts.at(SyncType::pinboards), 0);

    executor.advance(5s);
    const std::exception_ptr error =
        sync(SyncType::pinboards, [actor = actor] { return runNested(actor, SyncType::pinboards, failing("inner")); });
    EXPECT_EQ(messageOf(error), "inner");
    // One failing step counts twice: the inner run takes the count from 0 to 1, and the same error
    // passing through the outer run takes it to 2.
    EXPECT_EQ(stats().errorCounts.at(SyncType::pinboards), 2);

    // The second failed sync takes the count to 3 at the inner level and 4 at
    // the outer: the limit line twice.
    executor.advance(5s);
    log.take();
    EXPECT_NE(sync(SyncType::pinboards,
                   [actor = actor] { return runNested(actor, SyncType::pinboards, failing("inner")); }),
              nullptr);
    EXPECT_EQ(stats().errorCounts.at(SyncType::pinboards), 4);
    EXPECT_EQ(log.take(), (std::vector<LogLine>{pinboardsFailedThree, pinboardsFailedThree}));
}

TEST_F(SyncActorTest, AnEmptyBatchGivesNoErrors) {
    // With no kinds to run, the batch must end at once; otherwise finish() would throw because the
    // task was still waiting.
    EXPECT_TRUE(finish(actor->batchSync({})).empty());
    EXPECT_TRUE(stats().lastSyncTimes.empty());
    EXPECT_TRUE(log.take().empty());
}

TEST_F(SyncActorTest, OneFailingKindInABatchGivesOneErrorAndTheOthersComplete) {
    std::vector<std::pair<SyncType, SyncStep>> operations;
    operations.emplace_back(SyncType::pinboards, succeeding());
    operations.emplace_back(SyncType::invitations, failing("invitations down"));
    operations.emplace_back(SyncType::userData, succeeding());
    const std::vector<std::exception_ptr> errors = finish(actor->batchSync(std::move(operations)));
    // The list holds errors only, with no entry for a kind that succeeded, so its positions do not
    // match those of the operations.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(messageOf(errors[0]), "invitations down");

    const SyncStats after = stats();
    EXPECT_EQ(after.errorCounts.at(SyncType::pinboards), 0);
    EXPECT_EQ(after.errorCounts.at(SyncType::invitations), 1);
    EXPECT_EQ(after.errorCounts.at(SyncType::userData), 0);
    // All three kinds have a time, the failed one included.
    EXPECT_EQ(after.lastSyncTimes.size(), 3u);
    EXPECT_EQ(after.activeSyncCount, 0);
}

TEST_F(SyncActorTest, BatchKindsRunSideBySideAndErrorsComeInTheOrderKindsEnd) {
    auto trace = std::make_shared<std::vector<std::string>>();
    std::vector<std::pair<SyncType, SyncStep>> operations;
    // The step queued first is the slowest and both waiting steps fail, so the order of ending is
    // the reverse of the order of queuing.
    operations.emplace_back(SyncType::pinboards, waiting(executor, 3s, true, trace, "pinboards"));
    operations.emplace_back(SyncType::invitations, waiting(executor, 1s, true, trace, "invitations"));
    operations.emplace_back(SyncType::userData, succeeding(trace, "userData"));
    JoinHandle<std::vector<std::exception_ptr>> batch = start(actor->batchSync(std::move(operations)));

    // Every kind has started while pinboards still waits.
    ASSERT_FALSE(batch.isDone());
    EXPECT_EQ(*trace, (std::vector<std::string>{"pinboards starts", "invitations starts", "userData"}));
    // Two and not three, since userData has no wait and has already ended.
    EXPECT_EQ(stats().activeSyncCount, 2);
    executor.advance(1s);
    EXPECT_FALSE(batch.isDone());
    EXPECT_EQ(trace->back(), "invitations ends");
    // One second and then two more make up the three seconds pinboards waits for.
    executor.advance(2s);
    ASSERT_TRUE(batch.isDone());
    EXPECT_EQ(trace->back(), "pinboards ends");

    const std::vector<std::exception_ptr> errors = batch.result();
    ASSERT_EQ(errors.size(), 2u);
    // Invitations ended at one second and pinboards at three, so the errors come in that order
    // although pinboards was queued first.
    EXPECT_EQ(messageOf(errors[0]), "invitations");
    EXPECT_EQ(messageOf(errors[1]), "pinboards");
    EXPECT_EQ(stats().activeSyncCount, 0);
}

TEST_F(SyncActorTest, StepsOfOneKindInABatchRunInOrderAndTheFirstFailureEndsTheKind) {
    struct Case {
        const char* name;
        bool firstFails;
        const char* error;
    };
    // A second step of a kind starts as the first ends, so the interval rule
    // refuses it; either way the third never runs.
    const Case cases[] = {
        {"first fails", true, "first"},
        {"second refused", false, "Sync rate limited. Try again in 5 seconds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock does not move between the cases. A reused actor would still hold the pinboards
        // time from the first case and refuse the very first step of the second.
        actor = SyncActor::make(executor, clock);
        auto trace = std::make_shared<std::vector<std::string>>();
        std::vector<std::pair<SyncType, SyncStep>> operations;
        operations.emplace_back(SyncType::pinboards, c.firstFails ? failing("first", trace) : succeeding(trace, "first"));
        operations.emplace_back(SyncType::userData, succeeding(trace, "userData"));
        operations.emplace_back(SyncType::pinboards, succeeding(trace, "second"));
        operations.emplace_back(SyncType::pinboards, succeeding(trace, "third"));
        const std::vector<std::exception_ptr> errors = finish(actor->batchSync(std::move(operations)));
        // One error per kind at most: the kind stops at its first failure or refusal, so the steps
        // left add none of their own.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(messageOf(errors[0]), c.error);
        // The trace is the same in both cases because neither a refused step nor one left out
        // writes to it. UserData runs either way, as the end of one kind does not affect another.
        EXPECT_EQ(*trace, (std::vector<std::string>{"first", "userData"}));
    }
}

TEST_F(SyncActorTest, ABatchSkipsTheStepsLeftOnceTheActorIsGone) {
    auto trace = std::make_shared<std::vector<std::string>>();
    std::vector<std::pair<SyncType, SyncStep>> operations;
    operations.emplace_back(SyncType::pinboards, waiting(executor, 1s, false, trace, "first"));
    operations.emplace_back(SyncType::pinboards, succeeding(trace, "second"));
    JoinHandle<std::vector<std::exception_ptr>> batch = start(actor->batchSync(std::move(operations)));
    // A weak pointer watches the actor without keeping it alive, so expired() tells when the last
    // owner has let go.
    const std::weak_ptr<SyncActor> watched = actor;
    // Gives up the test's own share while the first step sleeps. The member is null from here on,
    // so stats() and sync() can no longer be used.
    actor.reset();
    // The running step keeps the actor until it has been booked.
    EXPECT_FALSE(watched.expired());
    executor.advance(1s);
    ASSERT_TRUE(batch.isDone());
    EXPECT_TRUE(watched.expired());
    // Skipped, not refused: no error for the second step.
    EXPECT_TRUE(batch.result().empty());
    // Shows that the first step still ran to its end after the test let go of the actor, and that
    // the second was not started.
    EXPECT_EQ(*trace, (std::vector<std::string>{"first starts", "first ends"}));
}

TEST_F(SyncActorTest, QueuedStepsRunByPriorityThenQueueOrderUnderTheIntervalRule) {
    auto trace = std::make_shared<std::vector<std::string>>();
    // Queued with the lowest priority first, so running in plain queue order would give a
    // different trace.
    finish(actor->queueSync(SyncType::items, 1, succeeding(trace, "items p1")));
    finish(actor->queueSync(SyncType::pinboards, 5, succeeding(trace, "pinboards p5")));
    finish(actor->queueSync(SyncType::invitations, 5, failing("invitations p5", trace)));
    finish(actor->queueSync(SyncType::pinboards, 2, succeeding(trace, "pinboards p2")));
    // Queuing only stores a step; all four wait until executePendingSync() is called.
    EXPECT_EQ(stats().pendingOperations, 4);

    const std::vector<std::exception_ptr> errors = finish(actor->executePendingSync());
    // The order is 5, 5, 2, 1, with the two fives in queue order. The pinboards step of priority 2
    // is missing from the trace because the priority 5 one has just ended, so it is refused.
    // Neither that refusal nor the failed invitations step keeps items from running.
    EXPECT_EQ(*trace, (std::vector<std::string>{"pinboards p5", "invitations p5", "items p1"}));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(messageOf(errors[0]), "invitations p5");
    const std::optional<SyncError> refusal = syncErrorOf(errors[1]);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->errorCase(), SyncError::Case::rateLimited);

    const SyncStats after = stats();
    // Failed and refused steps leave the queue as well, so the second call below finds nothing to
    // retry.
    EXPECT_EQ(after.pendingOperations, 0);
    EXPECT_EQ(after.activeSyncCount, 0);
    EXPECT_TRUE(finish(actor->executePendingSync()).empty());
}

// A step that does its work on another queue, as the manager's steps do.
Task<void> workElsewhere(Executor& worker, bool failing, std::string name) {
    // Everything after this line runs on the worker, so the failure is thrown away from the
    // actor's own executor.
    co_await resumeOn(worker);
    if (failing) throw StepFailure(name);
}

TEST(SyncActorOnQueues, ABatchWhoseStepsHopToAnotherQueueComesBackWhole) {
    // The clock and both queues are declared before the actor and the steps that refer to them, so
    // they are destroyed after them.
    SystemClock clock;
    SerialQueue actorQueue("sync actor");
    SerialQueue worker("sync worker");
    const std::shared_ptr<SyncActor> actor = SyncActor::make(actorQueue, clock);
    std::vector<std::pair<SyncType, SyncStep>> operations;
    for (SyncType type : {SyncType::pinboards, SyncType::invitations, SyncType::userData}) {
        const bool fails = type == SyncType::invitations;
        // The worker is captured by reference, while the flag and kind are copied because they
        // change with each pass of the loop.
        operations.emplace_back(type, [&worker, fails, type] {
            return workElsewhere(worker, fails, std::string(rawValue(type)));
        });
    }
    // No manual executor drives this test, so syncWait blocks the test's thread until the batch
    // has ended.
    const std::vector<std::exception_ptr> errors = syncWait(actor->batchSync(std::move(operations)));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(messageOf(errors[0]), "invitations");
    const SyncStats after = syncWait(actor->getSyncStats());
    // The counts and times must come out as they do on the manual executor, even though the steps
    // ended on another queue.
    EXPECT_EQ(after.activeSyncCount, 0);
    EXPECT_EQ(after.lastSyncTimes.size(), 3u);
    EXPECT_EQ(after.errorCounts.at(SyncType::invitations), 1);
    EXPECT_EQ(after.errorCounts.at(SyncType::pinboards), 0);
}

} // namespace sync_actor_tests
} // namespace velmora
