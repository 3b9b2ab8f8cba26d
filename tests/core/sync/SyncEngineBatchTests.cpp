/*
 * Runs whole sync passes between two devices and one in-memory remote, and checks how the batch
 * bounds in SyncEngineOptions cut up the work. Clips are written on one device, passes are run to
 * the end on the test's executor, and the returned counters are compared with the calls the remote
 * recorded, so a pass that reports one thing and sends another fails. Stores and remote live in
 * the world object and carry over from pass to pass, so the order of the passes matters; table
 * cases start from a fresh world.
 */
#include "SyncTestHarness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace velmora {
namespace {

using testing::syncText;
using testing::TwoDevicesOneServer;
using ::testing::ElementsAreArray;
using Operation = InMemorySyncRemote::Operation;

// Starts a pass and drains the executor, so it either ends here or is stuck. A stuck pass fails
// the test and gives an empty outcome instead of asking an unfinished handle for its result. A
// pass that failed throws from result().
SyncOutcome batchPass(TwoDevicesOneServer& world, testing::SyncTestDevice& device, SyncEngineOptions options) {
    auto handle = world.start(device, options);
    world.executor().runUntilIdle();
    EXPECT_TRUE(handle.isDone());
    if (!handle.isDone()) return {};
    return handle.result();
}

// Keeps one entry per call in the order recorded, so an extra or an empty call shows up as well as
// a wrong size.
std::vector<std::size_t> batchCallSizes(const std::vector<InMemorySyncRemote::Call>& calls) {
    std::vector<std::size_t> sizes;
    for (const auto& call : calls) sizes.push_back(call.ids.size());
    return sizes;
}

// Bodies are exactly the given number of bytes, which the byte bounds below rely on. The modulo
// keeps the fill letter within a to z for any count.
void writeClips(testing::SyncTestDevice& device, int count, std::size_t bytes) {
    for (int index = 0; index < count; ++index) {
        device.store->write("clip-" + std::to_string(index),
                            syncText(std::string(bytes, static_cast<char>('a' + index % 26))));
    }
}

// However long the backlog, one pass seals and pushes one bounded batch and counts
// what it left; the following passes take the rest, and nothing goes twice.
TEST(SyncEngineBatches, ABacklogGoesOneBoundedBatchPerPass) {
    struct Case {
        const char* name;
        std::size_t count;
        // Zero sets no byte bound: the first case still sends three 10-byte clips in one call.
        std::int64_t bytes;
        int clips;
        std::size_t clipBytes;
        // Expected size of each pass's batch; its length also sets how many passes are run.
        std::vector<std::size_t> batches;
    };
    // A bound of 20 bytes takes two 10-byte clips, so seven go as 2, 2, 2, 1. A 50-byte clip
    // exceeds that bound by itself and must still go, or the backlog would never shrink.
    const std::vector<Case> cases{
        {"bounded by count", 3, 0, 7, 10, {3, 3, 1}},
        {"bounded by bytes", 100, 20, 7, 10, {2, 2, 2, 1}},
        {"a copy larger than the byte bound goes alone", 100, 20, 3, 50, {1, 1, 1}},
        {"a backlog that fits goes in one", 500, 0, 7, 10, {7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoDevicesOneServer world;
        writeClips(world.a, c.clips, c.clipBytes);
        SyncEngineOptions options;
        options.pushBatchCount = c.count;
        options.pushBatchBytes = c.bytes;

        std::vector<std::size_t> pushed;
        // Counted down by hand beside the engine's own figure: with batches of 3, 3, 1 it runs 7,
        // 4, 1, 0.
        int left = c.clips;
        for (std::size_t pass = 0; pass < c.batches.size(); ++pass) {
            const SyncOutcome outcome = batchPass(world, world.a, options);
            pushed.push_back(static_cast<std::size_t>(outcome.pushed));
            left -= outcome.pushed;
            EXPECT_EQ(outcome.leftToPush, left);
            EXPECT_EQ(outcome.hasBacklog(), left > 0);
        }
        EXPECT_EQ(pushed, c.batches);
        // This compares calls, not totals: a pass that split its batch over two calls would push
        // the right number and still fail here.
        EXPECT_THAT(batchCallSizes(world.remote->calls(Operation::push)), ElementsAreArray(c.batches));
        // The multiset keeps repeated ids and the set drops them, so equal sizes mean no id was
        // sent twice.
        std::multiset<std::string> ids;
        for (const auto& call : world.remote->calls(Operation::push)) ids.insert(call.ids.begin(), call.ids.end());
        EXPECT_EQ(ids.size(), static_cast<std::size_t>(c.clips));
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << "a copy went twice";

        // One pass more than the backlog needs must find nothing to do.
        const SyncOutcome settled = batchPass(world, world.a, options);
        EXPECT_EQ(settled, SyncOutcome{});
    }
}

// A batch that fails is not counted as sent: the next pass sends exactly it, and
// the other computer ends up with every clip once.
TEST(SyncEngineBatches, AFailedBatchIsSentAgainAloneAndNothingIsLostOrDoubled) {
    TwoDevicesOneServer world;
    writeClips(world.a, 5, 10);
    SyncEngineOptions options;
    options.pushBatchCount = 2;

    EXPECT_EQ(batchPass(world, world.a, options).pushed, 2);
    // The failure is used up by one push call, so the retry below needs no reset.
    world.remote->failNext(Operation::push, SyncTransportError::unreachable("connection reset"));
    // Started by hand because batchPass would let the exception leave the test.
    auto failing = world.start(world.a, options);
    world.executor().runUntilIdle();
    ASSERT_TRUE(failing.isDone());
    EXPECT_THROW(failing.result(), SyncTransportError);
    // The remote records a call even when it fails, which gives the ids the retry has to repeat.
    const auto failedCall = world.remote->calls(Operation::push).back();
    EXPECT_EQ(world.remote->records().size(), 2u);

    const SyncOutcome retried = batchPass(world, world.a, options);
    EXPECT_EQ(retried.pushed, 2);
    // Two sent, two sent again after the failure, one of five left.
    EXPECT_EQ(retried.leftToPush, 1);
    EXPECT_EQ(world.remote->calls(Operation::push).back().ids, failedCall.ids);
    EXPECT_EQ(batchPass(world, world.a, options).pushed, 1);
    EXPECT_EQ(world.remote->records().size(), 5u);

    const SyncOutcome arrival = world.pass(world.b);
    EXPECT_EQ(arrival.pulled, 5);
    EXPECT_EQ(world.b.store->items().size(), 5u);
    EXPECT_EQ(world.pass(world.b), SyncOutcome{});
}

// Bodies the remote keeps are fetched a batch at a time (the next pass lists the
// rest again); bodies the page carries are the pass's only delivery and all go in.
TEST(SyncEngineBatches, RemoteBodiesAreFetchedABatchAtATimeUnlessThePageCarriesThem) {
    struct Case {
        const char* name;
        bool inlinePayloads;
        std::vector<int> pulled;
        std::vector<int> left;
    };
    const std::vector<Case> cases{
        {"hydrated", false, {3, 3, 1}, {4, 1, 0}},
        {"carried in the page", true, {7}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoDevicesOneServer world({c.inlinePayloads, std::nullopt});
        writeClips(world.a, 7, 10);
        // Device A sends all seven without the small bound, so only B's pulling is under test.
        world.pass(world.a);
        SyncEngineOptions options;
        // Seven bodies at three per pass arrive as 3, 3, 1 and leave 4, 1, 0. When the page
        // carries them, the same bound must not hold any back.
        options.applyBatchCount = 3;

        std::vector<int> pulled;
        std::vector<int> left;
        for (std::size_t pass = 0; pass < c.pulled.size(); ++pass) {
            const SyncOutcome outcome = batchPass(world, world.b, options);
            pulled.push_back(outcome.pulled);
            left.push_back(outcome.leftToPull);
            EXPECT_EQ(outcome.pushed, 0);
        }
        EXPECT_EQ(pulled, c.pulled);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(world.b.store->items().size(), 7u);
        // Without hydrate calls, as when bodies come inline, this loop has nothing to check.
        for (const auto& call : world.remote->calls(Operation::hydrate)) EXPECT_LE(call.ids.size(), 3u);
        EXPECT_EQ(batchPass(world, world.b, options), SyncOutcome{});
    }
}

} // namespace
} // namespace velmora
