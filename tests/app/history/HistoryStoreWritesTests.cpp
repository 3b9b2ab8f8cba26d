/*
 * Checks the queue of history store writes and its account of what has yet to reach the store. The
 * first tests chain fake writes on a ManualExecutor, whose time moves only when a test advances
 * it, and compare which ones started and which landed. The last test makes no writes: it calls the
 * bookkeeping methods directly and reads the result through syncSnapshot and nothingPending.
 */
#include "app/history/HistoryStoreWrites.hpp"

#include "tests/app/history/HistoryTestSupport.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// The log level is shared by the whole process. It is raised here so that lower-level messages
// stay out of the test output, and set to info again afterwards.
class HistoryStoreWritesTests : public ::testing::Test {
protected:
    HistoryStoreWritesTests() { Logger::setMinimumLevel(LogLevel::fault); }
    ~HistoryStoreWritesTests() override { Logger::setMinimumLevel(LogLevel::info); }

    // A write that waits for the one before it, then takes `duration` of
    // virtual time and notes its name (or throws, for `fails`).
    void startWrite(const std::string& name, std::chrono::milliseconds duration, bool fails = false) {
        // The lambda is not a coroutine itself; it passes its captures by value to write, whose
        // frame keeps its own copies. A coroutine lambda would read its captures from the closure,
        // which may be gone by the time it resumes.
        writes.start([this, name, duration, fails](std::shared_ptr<HistoryWriteLink> previous) -> Task<void> {
            return write(std::move(previous), name, duration, fails);
        });
    }
    Task<void> write(std::shared_ptr<HistoryWriteLink> previous, std::string name, std::chrono::milliseconds duration,
                     bool fails) {
        // Nothing is noted until the write before has finished, so started shows the order in
        // which writes got their turn. A failure of that earlier write is not thrown again here.
        co_await HistoryWriteLink::after(std::move(previous));
        started.push_back(name);
        co_await sleepFor(main, duration);
        if (fails) throw std::runtime_error("disk full");
        landed.push_back(name);
    }

    // Declared before writes, which is built on it and must be destroyed first.
    ManualExecutor main;
    HistoryStoreWrites writes{main};
    std::vector<std::string> started;
    std::vector<std::string> landed;
};

TEST_F(HistoryStoreWritesTests, WritesRunOneAfterAnotherInTheOrderStartedAndAFailureDoesNotStopTheChain) {
    startWrite("slow", 50ms);
    startWrite("failing", 1ms, true);
    startWrite("quick", 1ms);
    main.runUntilIdle();
    // All three are queued, but the other two wait behind the 50 ms write.
    EXPECT_EQ(started, (std::vector<std::string>{"slow"}));
    main.advance(50ms);
    main.runUntilIdle();
    main.advance(10ms);
    main.runUntilIdle();
    EXPECT_EQ(started, (std::vector<std::string>{"slow", "failing", "quick"}));
    // The failing write throws before it notes itself as landed, and the quick one still gets its
    // turn.
    EXPECT_EQ(landed, (std::vector<std::string>{"slow", "quick"}));
}

TEST_F(HistoryStoreWritesTests, FlushWaitsForWritesStartedWhileItWaits) {
    startWrite("first", 10ms);
    auto flushed = spawn(main, writes.flush());
    // Lets the flush begin waiting while "first" is the only write, so that "second" really is
    // added during the wait.
    main.runUntilIdle();
    startWrite("second", 10ms);
    main.advance(10ms);
    main.runUntilIdle();
    // At 10 ms "first" has landed, but "second" has only just started its own 10 ms.
    EXPECT_FALSE(flushed.isDone());
    main.advance(10ms);
    main.runUntilIdle();
    EXPECT_TRUE(flushed.isDone());
    EXPECT_EQ(landed, (std::vector<std::string>{"first", "second"}));
    // With nothing queued a flush is immediate.
    auto idle = spawn(main, writes.flush());
    main.runUntilIdle();
    EXPECT_TRUE(idle.isDone());
}

TEST_F(HistoryStoreWritesTests, ADetachedChainNoLongerHoldsBackLaterWrites) {
    startWrite("old", 100ms);
    main.runUntilIdle();
    // The tail still follows the old write to its end, while writes started from now on don't wait
    // for it.
    auto tail = writes.detachChain();
    ASSERT_TRUE(tail);
    startWrite("new", 1ms);
    main.advance(1ms);
    main.runUntilIdle();
    // "new" lands after 1 ms, with 99 ms of "old" still to go.
    EXPECT_EQ(landed, (std::vector<std::string>{"new"}));
    EXPECT_FALSE(tail->isFinished());
    main.advance(100ms);
    main.runUntilIdle();
    EXPECT_TRUE(tail->isFinished());
}

TEST_F(HistoryStoreWritesTests, PendingRowsAndTheSyncSnapshotFollowWhatLanded) {
    auto row = rowOf(clip("a", 1));
    writes.notePendingUpsert(row, {"evicted"});
    writes.markUnsaved("a");
    writes.markUndeleted({"evicted", "back"});
    EXPECT_TRUE(writes.isPending("a"));
    EXPECT_FALSE(writes.nothingPending());

    // A newer version of the row is queued before the older one lands: the newer one stays queued.
    auto edited = row;
    edited.isPinned = true;
    writes.notePendingUpsert(edited, {});
    // A landed row clears the queued one only if the two are equal. This one lacks the pin, so the
    // edited version stays.
    writes.upsertLanded(row);
    auto snapshot = writes.syncSnapshot();
    ASSERT_TRUE(snapshot.pendingUpserts.contains("a"));
    EXPECT_EQ(snapshot.pendingUpserts.at("a"), edited);
    // "back" was only marked undeleted, never queued as a delete, so it isn't in the snapshot.
    EXPECT_EQ(snapshot.pendingDeletes, (std::unordered_set<std::string>{"evicted"}));
    writes.upsertLanded(edited);
    writes.deletesLanded({"evicted"});
    // The snapshot is a copy and has to be taken again to show what landed since.
    snapshot = writes.syncSnapshot();
    EXPECT_TRUE(snapshot.pendingUpserts.empty());
    EXPECT_TRUE(snapshot.pendingDeletes.empty());

    writes.markSaved("a");
    writes.forgetUndeletedIf([](const std::string& id) { return id == "back"; });
    // deletesLanded emptied the queue but left this mark, which only markDeleted below removes;
    // until then something is still pending.
    EXPECT_EQ(writes.undeletedRowIDs(), (std::unordered_set<std::string>{"evicted"}));
    writes.markDeleted(std::unordered_set<std::string>{"evicted"});
    EXPECT_TRUE(writes.nothingPending());

    // A clear drops every queued change and is itself queued until the store is opened again.
    writes.notePendingUpsert(row, {});
    writes.notePendingDeletes({"x"}, true);
    snapshot = writes.syncSnapshot();
    EXPECT_TRUE(snapshot.pendingClearAll);
    EXPECT_TRUE(snapshot.pendingUpserts.empty());
    EXPECT_TRUE(snapshot.pendingDeletes.empty());
    writes.storeOpened(nullptr);
    EXPECT_FALSE(writes.syncSnapshot().pendingClearAll);
}

} // namespace
} // namespace velmora::testing
