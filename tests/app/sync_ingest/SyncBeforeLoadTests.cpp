#include "tests/app/sync_ingest/SyncIngestFixture.hpp"

#include "app/history/HistoryStoreAttention.hpp"
#include "app/history/HistoryStoreRecovery.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::SyncIngestFixture;

using IDs = std::vector<std::string>;

IDs sortedIDs(IDs ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A launch whose history is still loading when another computer's changes come in: history.sqlite
// holds "kept" and "gone" from the launch before, and the list holds nothing yet.
class SyncBeforeLoadTest : public SyncIngestFixture {
protected:
    void SetUp() override {
        SyncIngestFixture::SetUp();
        manager->insertIntoHistory(capture("kept", 10));
        manager->insertIntoHistory(capture("gone", 20));
        runAll();
        ASSERT_EQ(sortedIDs(storedIDs()), (IDs{"gone", "kept"}));
        build(true);
        ASSERT_TRUE(manager->clipboardItems().empty());
        deps = bridge();
    }

    void arrange(HistoryComponents::Inputs& dependencies) override {
        SyncIngestFixture::arrange(dependencies);
        dependencies.loading.activeKeyAvailable = [this] { return keys.hasKey; };
    }

    void runLaunchLoad() { await(parts->launchLoad().loadClipboardHistory()); }

    IDs heldIDs() const {
        IDs ids;
        for (const auto& item : manager->clipboardItems()) ids.push_back(item.id);
        for (const auto& row : manager->unloadedHistoryRows()) ids.push_back(row.id);
        return sortedIDs(ids);
    }

    HistoryFileEncryptedStore::Dependencies deps;
};

// The deletion and the new clip wait for the load, and are applied to the whole history once it
// is in: the deleted clip leaves the list, its row and its payload; the new one is listed. Until
// then neither call returns, so the pass that made them acknowledges nothing.
TEST_F(SyncBeforeLoadTest, ADeletionAndAClipThatComeWhileTheHistoryLoadsAreAppliedOnceItIsLoaded) {
    JoinHandle<void> removal = spawn(main, deps.removeLocally({"gone"}));
    JoinHandle<void> arrival =
        spawn(main, deps.ingest("new", textPayload("from the other computer"), 1, Date(500), {"text"}, state(true)));
    runAll();
    EXPECT_FALSE(removal.isDone()) << "nothing is removed from a history that is not loaded";
    EXPECT_FALSE(arrival.isDone()) << "nor is anything taken in";
    EXPECT_TRUE(manager->clipboardItems().empty());
    EXPECT_EQ(sortedIDs(storedIDs()), (IDs{"gone", "kept"}));

    runLaunchLoad();

    ASSERT_TRUE(removal.isDone());
    ASSERT_TRUE(arrival.isDone());
    EXPECT_NO_THROW(removal.result());
    EXPECT_NO_THROW(arrival.result());
    EXPECT_EQ(heldIDs(), (IDs{"kept", "new"}));
    EXPECT_EQ(sortedIDs(storedIDs()), (IDs{"kept", "new"}));
    EXPECT_FALSE(hasPayload("gone"));
    ASSERT_TRUE(loaded("new"));
    EXPECT_EQ(loaded("new")->content, "from the other computer");
}

// The listing a pass starts from is read once the load is in, so it names what the history holds.
TEST_F(SyncBeforeLoadTest, TheListingWaitsForTheLoad) {
    JoinHandle<std::vector<ClipboardHistoryMetadata>> listing = spawn(main, deps.historyMetadata());
    runAll();
    EXPECT_FALSE(listing.isDone());

    runLaunchLoad();

    ASSERT_TRUE(listing.isDone());
    EXPECT_EQ(sortedIDs(testing::idsOf(listing.result())), (IDs{"gone", "kept"}));
}

// A quit before the load ends: the deletion never returned, so it was not acknowledged and comes
// again; the clip is still stored, and the next launch's load lets the deletion through.
TEST_F(SyncBeforeLoadTest, AQuitBeforeTheLoadEndsLeavesTheDeletionToComeAgain) {
    JoinHandle<void> removal = spawn(main, deps.removeLocally({"gone"}));
    runAll();
    ASSERT_FALSE(removal.isDone());

    build(true);
    runAll();
    ASSERT_TRUE(removal.isDone()) << "the quit ends the deletion's wait instead of leaving it suspended";
    EXPECT_THROW(removal.result(), CancelledError) << "the quit ended the deletion's pass before it applied anything";
    EXPECT_EQ(sortedIDs(storedIDs()), (IDs{"gone", "kept"}));

    deps = bridge();
    JoinHandle<void> again = spawn(main, deps.removeLocally({"gone"}));
    runLaunchLoad();
    ASSERT_TRUE(again.isDone());
    EXPECT_NO_THROW(again.result());
    EXPECT_EQ(heldIDs(), (IDs{"kept"}));
    EXPECT_EQ(storedIDs(), (IDs{"kept"}));
}

// A load that ends without loading the history (its key is not to be had): the changes fail, so
// the pass acknowledges nothing, and the stored clips stay as they are.
TEST_F(SyncBeforeLoadTest, ChangesFailWhenTheLoadEndsWithoutTheHistory) {
    const EncryptedData payload = textPayload("from the other computer");
    keys.hasKey = false;
    JoinHandle<void> removal = spawn(main, deps.removeLocally({"gone"}));
    JoinHandle<void> arrival = spawn(main, deps.ingest("new", payload, 1, Date(500), {"text"}, state(true)));
    runLaunchLoad();
    ASSERT_TRUE(removal.isDone());
    ASSERT_TRUE(arrival.isDone());
    EXPECT_ANY_THROW(removal.result());
    EXPECT_ANY_THROW(arrival.result());
    EXPECT_EQ(sortedIDs(storedIDs()), (IDs{"gone", "kept"}));
}

// The keyring holds another key than the one history.sqlite was sealed with: the load reads the
// store but none of its rows opens. That history is not the whole history: the listing, a
// deletion, a clip and a batch from another computer all fail with the reason, so the pass
// acknowledges nothing, and every row and payload stays for the key that opens them.
class SyncOverAnUnreadHistoryTest : public SyncBeforeLoadTest {
protected:
    void SetUp() override {
        SyncBeforeLoadTest::SetUp();
        keys.holdsAnotherKey = true;
        runLaunchLoad();
        ASSERT_TRUE(manager->clipboardItems().empty());
        ASSERT_EQ(parts->launchLoad().rowsLeftUnopened(), 2);
    }

    // Each road of the binding, run to its end; the failure it answered, or none.
    template <typename T>
    std::exception_ptr failureOfTask(Task<T> task) {
        JoinHandle<T> handle = spawn(main, std::move(task));
        runAll();
        if (!handle.isDone()) return std::make_exception_ptr(std::runtime_error("still waiting"));
        try {
            (void)handle.result();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    std::optional<std::string> failureOf(const std::string& road) {
        std::exception_ptr failure;
        if (road == "listing") {
            failure = failureOfTask(deps.historyMetadata());
        } else if (road == "deletion") {
            failure = failureOfTask(deps.removeLocally({"gone"}));
        } else if (road == "arrival") {
            failure = failureOfTask(
                deps.ingest("gone", textPayload("from the other computer"), 2, Date(500), {"text"}, state(true)));
        } else {
            std::vector<SyncArrival> batch;
            batch.push_back(boundTextArrival("new", "from the other computer", 1, 500));
            JoinHandle<std::vector<std::exception_ptr>> ingesting = spawn(main, deps.ingestBatch(std::move(batch)));
            runAll();
            const auto outcomes = ingesting.result();
            if (outcomes.size() == 1) failure = outcomes.front();
        }
        if (!failure) return std::nullopt;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    }
};

TEST_F(SyncOverAnUnreadHistoryTest, EachRoadFailsAndLeavesTheStoreForTheKeyThatOpensIt) {
    for (const std::string road : {"listing", "deletion", "arrival", "batch"}) {
        SCOPED_TRACE(road);
        const auto failure = failureOf(road);
        ASSERT_TRUE(failure.has_value()) << "nothing may be acknowledged over a history that was not read";
        EXPECT_EQ(*failure, "the history could not be read: 2 of its rows do not open");
        EXPECT_EQ(sortedIDs(storedIDs()), (IDs{"gone", "kept"}));
        EXPECT_TRUE(hasPayload("gone"));
        EXPECT_FALSE(hasPayload("new"));
    }

    keys.holdsAnotherKey = false;
    build(true);
    deps = bridge();
    runLaunchLoad();
    EXPECT_EQ(heldIDs(), (IDs{"gone", "kept"}));
    EXPECT_FALSE(failureOf("deletion").has_value()) << "with the key back the deletion goes through";
    EXPECT_EQ(sortedIDs(storedIDs()), (IDs{"kept"}));
}

// What the history says of its rows that do not open after a clear: a clear that keeps pinned
// clips keeps them (their pins cannot be read), and so the notice of them; a total clear and the
// erasure of all data take them, and the notice with them.
TEST_F(SyncOverAnUnreadHistoryTest, AClearTellsWhetherTheRowsThatDoNotOpenAreLeft) {
    struct Case {
        const char* name;
        std::function<Task<HistoryErasureOutcome>()> clear;
        std::int64_t leftUnopened;
    };
    const std::vector<Case> cases = {
        {"a clear that keeps pinned clips", [this] { return parts->removal().clearHistory(true); }, 2},
        {"a total clear", [this] { return parts->removal().clearHistory(false); }, 0},
        {"the erasure of all stored data",
         [this] { return parts->removal().performUserDataDeletion(HistoryRemoval::TotalErasureOrigin::clearAllStoredData); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases.front()) {
            // The same history again, written with the keyring's own key and read with another.
            keys.holdsAnotherKey = false;
            SetUp();
        }
        ASSERT_EQ(parts->launchLoad().rowsLeftUnopened(), 2);
        const auto toldOfUnopened = [this] {
            const auto attention = parts->storeRecovery().historyStoreAttention.get();
            return attention && attention->kind == HistoryStoreAttention::Kind::clipsDoNotOpen;
        };
        ASSERT_TRUE(toldOfUnopened());
        (void)await(c.clear());
        EXPECT_EQ(parts->launchLoad().rowsLeftUnopened(), c.leftUnopened);
        EXPECT_EQ(toldOfUnopened(), c.leftUnopened > 0);
    }
}

// A total Clear History over the same history: what the user cleared stays cleared once the key
// that opens it is back.
TEST_F(SyncOverAnUnreadHistoryTest, ATotalClearLeavesNothingToComeBackWithTheKey) {
    (void)await(parts->removal().clearHistory(false));
    keys.holdsAnotherKey = false;
    build(true);
    runLaunchLoad();
    EXPECT_EQ(heldIDs(), IDs{}) << "cleared clips came back";
    EXPECT_EQ(storedIDs(), IDs{});
    EXPECT_FALSE(hasPayload("gone"));
    EXPECT_FALSE(hasPayload("kept"));
}

} // namespace
} // namespace velmora
