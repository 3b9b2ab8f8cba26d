#include "core/account/keys/PendingCommitmentRecord.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(PendingCommitmentRecordTest, ANewerWriteSupersedesOneThatHasNotWrittenYet) {
    ManualExecutor executor;
    std::vector<std::string> written;
    const auto work = [&written](std::string name) {
        return [&written, name](CancellationToken cancelled) -> Task<void> {
            // The check before the write.
            if (!cancelled.isCancelled()) written.push_back(name);
            co_return;
        };
    };
    PendingCommitmentRecord record(executor);
    record.start(work("first"));
    record.start(work("second"));
    executor.runUntilIdle();
    EXPECT_EQ(written, std::vector<std::string>{"second"});

    // A write that already ran is not undone, and dropping the record cancels nothing.
    {
        PendingCommitmentRecord dropped(executor);
        dropped.start(work("third"));
    }
    executor.runUntilIdle();
    EXPECT_EQ(written, (std::vector<std::string>{"second", "third"}));
}

TEST(PendingCommitmentRecordTest, WaitersResumeWhenTheHeldWorkEndsOrIsCancelledAndALaterStartDoesNotExtendTheWait) {
    ManualExecutor executor;
    PendingCommitmentRecord record(executor);
    std::vector<std::string> events;
    const auto waiter = [&events, &record](std::string name) -> Task<void> {
        auto waiting = record.finished();
        co_await std::move(waiting);
        events.push_back(name);
    };
    const auto slowWork = [&events, &executor](std::string name) {
        return [&events, &executor, name](CancellationToken cancelled) -> Task<void> {
            co_await sleepFor(executor, std::chrono::seconds(5));
            if (!cancelled.isCancelled()) events.push_back(name);
        };
    };

    // Nothing held: the wait ends at once.
    JoinHandle<void> idle = spawn(executor, waiter("idle"));
    executor.runUntilIdle();
    EXPECT_TRUE(idle.isDone());

    // Two waiters on one work: both go on once it has written.
    record.start(slowWork("write 1"));
    JoinHandle<void> first = spawn(executor, waiter("waiter a"));
    JoinHandle<void> second = spawn(executor, waiter("waiter b"));
    executor.runUntilIdle();
    EXPECT_FALSE(first.isDone());
    executor.advance(std::chrono::seconds(5));
    EXPECT_TRUE(first.isDone() && second.isDone());
    EXPECT_EQ(events, (std::vector<std::string>{"idle", "write 1", "waiter a", "waiter b"}));

    // A cancelled work releases its waiters before it reaches its own check; a newer one started
    // meanwhile is not waited for.
    events.clear();
    record.start(slowWork("write 2"));
    JoinHandle<void> third = spawn(executor, waiter("waiter c"));
    executor.runUntilIdle();
    record.start(slowWork("write 3"));
    executor.runUntilIdle();
    EXPECT_TRUE(third.isDone());
    EXPECT_EQ(events, std::vector<std::string>{"waiter c"});
    record.cancel();
    JoinHandle<void> fourth = spawn(executor, waiter("waiter d"));
    executor.runUntilIdle();
    EXPECT_TRUE(fourth.isDone());
    executor.advance(std::chrono::seconds(5));
    EXPECT_EQ(events, (std::vector<std::string>{"waiter c", "waiter d"}));
}

} // namespace
} // namespace velmora
