#include "tests/app/history_loading/LoadingFixture.hpp"

#include "app/history/HistoryLaunchReader.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <mutex>
#include <stdexcept>
#include <thread>

namespace velmora::testing {
namespace {

// The launch read on its own, with an environment the test writes: what it
// hands back depends only on the store and that environment.
class HistoryLaunchReaderTests : public LoadingFixture {
protected:
    HistoryLaunchReader::Environment environment() {
        HistoryLaunchReader::Environment env{
            .main = main,
            .background = background,
            .concurrent = nullptr,
            .sliceRows = HistoryLaunchReader::defaultSliceRows,
            .open = [this](std::span<const std::uint8_t> blob, std::span<const std::uint8_t> aad) {
                return encryption.openHistoryEnvelope(blob, aad);
            },
            .rehydrate = [this](const ClipboardHistoryMetadata& row) {
                rehydrated.push_back(row.id);
                if (row.id == "r102") throw std::runtime_error("payload damaged");
                return clip(row.id, 0);
            },
            .storedMetadata = {},
            .readDrainSource = {},
            .storeWasErased = {},
            .unreadableRowsFound = [this] { ++unreadableReports; },
        };
        return env;
    }

    // The read's result, its steps run here and on a pool's threads.
    HistoryLoadResult awaitWithPool(Task<HistoryLoadResult> task) {
        auto handle = spawn(main, std::move(task));
        while (!handle.isDone()) {
            runAll();
            std::this_thread::yield();
        }
        return handle.result();
    }

    std::vector<std::string> rehydrated;
    int unreadableReports = 0;
};

// With a pool, the rows go out in slices that come back to be read into again
// (far more slices than may be out at once), and the window is rebuilt in runs
// on the pool: the result is the same, in the same order, as read in line.
TEST_F(HistoryLaunchReaderTests, APoolReadsInRecycledSlicesAndRebuildsTheWindowInOrder) {
    std::vector<VelmoraItem> written;
    for (int i = 0; i < 150; ++i) written.push_back(clip("r" + std::to_string(1000 + i), 100 + i));
    writeHistory(written);
    useHistory(make(false));
    auto inputs = parts->launchLoad().launchReadInputs();
    ASSERT_TRUE(inputs.store);
    inputs.captureBudget = 100;

    ThreadPool pool("launch-read-test", 2);
    std::mutex lock;
    std::vector<std::string> rebuilt;
    auto env = environment();
    env.concurrent = &pool;
    env.sliceRows = 3;
    env.rehydrate = [&lock, &rebuilt, this](const ClipboardHistoryMetadata& row) {
        {
            std::lock_guard guard(lock);
            rebuilt.push_back(row.id);
        }
        if (row.id == "r1120") throw std::runtime_error("payload damaged");
        return clip(row.id, 0);
    };
    HistoryLoadResult result = awaitWithPool(HistoryLaunchReader::read(std::move(env), inputs));

    std::vector<std::string> window;
    for (int i = 149; i >= 50; --i) {
        if (i != 120) window.push_back("r" + std::to_string(1000 + i));
    }
    std::vector<std::string> rest;
    for (int i = 49; i >= 0; --i) rest.push_back("r" + std::to_string(1000 + i));
    EXPECT_EQ(idsOf(result.items), window);
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].row.id, "r1120");
    EXPECT_EQ(idsOf(result.unloaded), rest);
    EXPECT_EQ(rebuilt.size(), 100u);
    ASSERT_TRUE(result.storeTable);
    EXPECT_EQ(result.storeTable->count(), 150u);
    EXPECT_EQ(unreadableReports, 0);
    // The store's ids were digested on the pool, of the very rows handed over for the check.
    ASSERT_TRUE(result.storeIDs && result.storeIDs->entriesDigest);
    const auto digest = HeldStoreIDs::digestOf(*result.storeIDs->entries);
    EXPECT_EQ(result.storeIDs->entriesDigest->rows(), 150u);
    EXPECT_EQ(result.storeIDs->entriesDigest->digest(), digest.digest());
    EXPECT_EQ(result.storeIDs->entriesDigest->secondDigest(), digest.secondDigest());

    // The unloaded rows' tally is counted on the pool after the read has returned. Taken, it is
    // the whole count of those rows, and it holds them itself: the result's list may go first.
    const UnloadedRowTally whole = UnloadedRowTally::of(result.unloaded);
    result.unloaded.clear();
    auto taking = spawn(main, HistoryLaunchReader::takeTally(result));
    while (!taking.isDone()) {
        runAll();
        std::this_thread::yield();
    }
    taking.result();
    EXPECT_FALSE(result.unloadedTallying);
    ASSERT_TRUE(result.unloadedTally);
    EXPECT_EQ(result.unloadedTally->idCount(), 50u);
    EXPECT_TRUE(result.unloadedTally->contains("r1000"));
    EXPECT_FALSE(result.unloadedTally->contains("r1050"));
    EXPECT_EQ(result.unloadedTally->countableBytes(), whole.countableBytes());
    EXPECT_EQ(result.unloadedTally->authoredCount(), whole.authoredCount());
    EXPECT_EQ(result.unloadedTally->countedBytes("r1049"), whole.countedBytes("r1049"));
}

TEST_F(HistoryLaunchReaderTests, RehydratesTheNewestUpToTheBudgetAndKeepsTheRestAsRows) {
    std::vector<VelmoraItem> written;
    for (int i = 0; i < 6; ++i) written.push_back(fullClip("r" + std::to_string(100 + i), 100 + i));
    writeHistory(written);
    useHistory(make(false));
    auto inputs = parts->launchLoad().launchReadInputs();
    ASSERT_TRUE(inputs.store);
    inputs.captureBudget = 3;

    const HistoryLoadResult result = await(HistoryLaunchReader::read(environment(), inputs));
    EXPECT_EQ(rehydrated, (std::vector<std::string>{"r105", "r104", "r103"}));
    EXPECT_EQ(idsOf(result.items), (std::vector<std::string>{"r105", "r104", "r103"}));
    EXPECT_EQ(idsOf(result.unloaded), (std::vector<std::string>{"r102", "r101", "r100"}));
    EXPECT_TRUE(result.failed.empty());
    ASSERT_TRUE(result.storeTable);
    EXPECT_EQ(result.storeTable->count(), 6u);
    ASSERT_TRUE(result.storeIDs);
    EXPECT_EQ(result.storeIDs->all().size(), 6u);
    EXPECT_EQ(unreadableReports, 0);

    // A row whose payload does not open is reported as failed, not dropped.
    inputs.captureBudget = 4;
    rehydrated.clear();
    const HistoryLoadResult withFailure = await(HistoryLaunchReader::read(environment(), inputs));
    ASSERT_EQ(withFailure.failed.size(), 1u);
    EXPECT_EQ(withFailure.failed[0].row.id, "r102");
    EXPECT_EQ(idsOf(withFailure.items), (std::vector<std::string>{"r105", "r104", "r103"}));
}

// The clips the launch shows already (its first page) keep their places in
// the window, but their payloads are not read again: they are neither rebuilt
// nor reported failed, and the rows past the window are the same.
TEST_F(HistoryLaunchReaderTests, TheClipsTheLaunchHoldsAreNotRebuiltAgain) {
    std::vector<VelmoraItem> written;
    for (int i = 0; i < 6; ++i) written.push_back(fullClip("r" + std::to_string(100 + i), 100 + i));
    writeHistory(written);
    useHistory(make(false));
    auto inputs = parts->launchLoad().launchReadInputs();
    ASSERT_TRUE(inputs.store);
    inputs.captureBudget = 4;
    // r102 would throw were it rebuilt; held, it is not read at all.
    inputs.heldClipIDs = {"r105", "r102", "r100"};

    const HistoryLoadResult result = await(HistoryLaunchReader::read(environment(), inputs));
    EXPECT_EQ(rehydrated, (std::vector<std::string>{"r104", "r103"}));
    EXPECT_EQ(idsOf(result.items), (std::vector<std::string>{"r104", "r103"}));
    EXPECT_TRUE(result.failed.empty());
    EXPECT_EQ(result.heldInWindow, 2u);
    // r100 is past the window: held or not, it stays a row.
    EXPECT_EQ(idsOf(result.unloaded), (std::vector<std::string>{"r101", "r100"}));
    ASSERT_TRUE(result.storeTable);
    EXPECT_EQ(result.storeTable->count(), 6u);
}

TEST_F(HistoryLaunchReaderTests, RowsThatDoNotOpenAreLeftOutAndReported) {
    writeHistory({fullClip("r100", 100), fullClip("r101", 101)});
    useHistory(make(false));
    auto inputs = parts->launchLoad().launchReadInputs();
    auto env = environment();
    env.open = [this](std::span<const std::uint8_t> blob, std::span<const std::uint8_t> aad) -> Bytes {
        Bytes opened = encryption.openHistoryEnvelope(blob, aad);
        const std::string text(opened.begin(), opened.end());
        if (text.find("r100") != std::string::npos) throw std::runtime_error("tag mismatch");
        return opened;
    };
    const HistoryLoadResult result = await(HistoryLaunchReader::read(std::move(env), inputs));
    EXPECT_EQ(idsOf(result.items), (std::vector<std::string>{"r101"}));
    // The row that did not open still counts as the store's, so nothing else takes its id.
    ASSERT_TRUE(result.storeIDs);
    EXPECT_TRUE(result.storeIDs->all().contains("r100"));
    EXPECT_EQ(result.storeTable->count(), 1u);
    EXPECT_EQ(unreadableReports, 1);
}

} // namespace
} // namespace velmora::testing
