/*
 * Tests a store of deletions still owed to peers: for each peer, a map from item to version.
 * Enqueuing raises versions, an acknowledgement clears what it covers, and retain drops peers that
 * are no longer wanted. Changes go to a persistence object that the outbox owns and reads back
 * when it is created. The first tests count saves on an in-memory fake, the next ones check the
 * JSON kept in UserDefaults, and the last one calls a single outbox from several threads.
 */
#include "PeerTestSupport.hpp"

#include "app/sync/peer/PeerDeletionOutbox.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <thread>

namespace velmora {
namespace {

using testing::peerBytesOf;
using Pending = PeerDeletionOutbox::Pending;
using Versions = std::map<std::string, std::int64_t>;

// Counts the saves of an in-memory persistence.
class CountingPersistence final : public PeerDeletionOutbox::Persistence {
public:
    explicit CountingPersistence(Pending initial = {}) : stored(std::move(initial)) {}
    Pending load() override { return stored; }
    void save(const Pending& pending) override {
        stored = pending;
        // The count lets a test tell a call that changed nothing from one that wrote the same
        // content again.
        ++saves;
    }
    Pending stored;
    int saves{0};
};

class PeerDeletionOutboxTest : public ::testing::Test {
protected:
    PeerDeletionOutboxTest() {
        auto owned = std::make_unique<CountingPersistence>();
        // The outbox takes ownership in the next line, so the plain pointer is fetched first; it
        // is valid as long as the outbox lives.
        persistence = owned.get();
        outbox = std::make_unique<PeerDeletionOutbox>(std::move(owned));
    }
    // Sorted so that the tests do not depend on the order in which peers are listed.
    std::vector<std::string> owedSorted() {
        auto peers = outbox->peersOwed();
        std::sort(peers.begin(), peers.end());
        return peers;
    }

    CountingPersistence* persistence{nullptr};
    std::unique_ptr<PeerDeletionOutbox> outbox;
};

TEST_F(PeerDeletionOutboxTest, EnqueueKeepsTheHigherVersionPerPeer) {
    // No items or no peers means nothing is owed: neither call may save or leave an empty entry
    // for P behind.
    outbox->enqueue({}, {"P"});
    outbox->enqueue({{"x", 2}}, {});
    EXPECT_EQ(persistence->saves, 0);
    EXPECT_TRUE(outbox->peersOwed().empty());

    outbox->enqueue({{"x", 5}}, {"P"});
    // A late, lower version must not undo a higher one: 3 after 5 leaves 5, while 7 below replaces
    // it.
    outbox->enqueue({{"x", 3}}, {"P"});
    EXPECT_EQ(outbox->pending("P"), (Versions{{"x", 5}}));
    outbox->enqueue({{"x", 7}, {"y", 1}}, {"P", "Q"});
    EXPECT_EQ(outbox->pending("P"), (Versions{{"x", 7}, {"y", 1}}));
    EXPECT_EQ(outbox->pending("Q"), (Versions{{"x", 7}, {"y", 1}}));
    EXPECT_EQ(persistence->saves, 3);
    EXPECT_EQ(persistence->stored, (Pending{{"P", {{"x", 7}, {"y", 1}}}, {"Q", {{"x", 7}, {"y", 1}}}}));
    // Asking about an unknown peer gives an empty map and not an error.
    EXPECT_TRUE(outbox->pending("R").empty());
}

TEST_F(PeerDeletionOutboxTest, AcknowledgementsRemoveOnlyWhatTheyCover) {
    outbox->enqueue({{"x", 5}}, {"P"});
    const int afterEnqueue = persistence->saves;

    // An acknowledgement clears an item only if its version is at least the one owed. Version 4
    // says nothing about deletion 5, so the debt stays, and since nothing changed nothing is
    // saved.
    outbox->acknowledge({{"x", 4}}, "P");      // older than owed
    outbox->acknowledge({{"y", 9}}, "P");      // not owed
    outbox->acknowledge({{"x", 9}}, "Nobody"); // peer owes nothing
    EXPECT_EQ(persistence->saves, afterEnqueue);
    EXPECT_EQ(outbox->pending("P"), (Versions{{"x", 5}}));

    outbox->acknowledge({{"x", 5}}, "P");
    EXPECT_TRUE(outbox->pending("P").empty());
    EXPECT_TRUE(outbox->peersOwed().empty());
    EXPECT_EQ(persistence->saves, afterEnqueue + 1);
    // With its last item gone the peer itself disappears from the stored copy, so no empty map is
    // left under its name.
    EXPECT_TRUE(persistence->stored.empty());
}

TEST_F(PeerDeletionOutboxTest, OwedVersionsAndRetain) {
    outbox->enqueue({{"x", 3}}, {"P"});
    outbox->enqueue({{"x", 5}, {"y", 2}}, {"Q"});
    // Across peers the highest version of an item counts: P owes x at 3 and Q at 5, which gives 5.
    EXPECT_EQ(outbox->owedVersions(), (Versions{{"x", 5}, {"y", 2}}));
    EXPECT_EQ(owedSorted(), (std::vector<std::string>{"P", "Q"}));

    const int before = persistence->saves;
    outbox->retain({"P"});
    EXPECT_EQ(persistence->saves, before + 1);
    EXPECT_EQ(owedSorted(), std::vector<std::string>{"P"});
    // Z is not known and is not added by being retained. Nothing is dropped either, so there is no
    // further save.
    outbox->retain({"P", "Z"});
    EXPECT_EQ(persistence->saves, before + 1);
    // With Q gone its 5 no longer counts, and x falls back to the 3 owed to P.
    EXPECT_EQ(outbox->owedVersions(), (Versions{{"x", 3}}));
}

TEST(PeerDeletionOutboxLoadTest, AStoredPeerWithNothingOwedOwesNothing) {
    // An empty entry can be present in stored data, and loading must not turn it into a peer that
    // is owed something.
    PeerDeletionOutbox outbox(std::make_unique<CountingPersistence>(Pending{{"P", {}}, {"Q", {{"x", 1}}}}));
    EXPECT_EQ(outbox.peersOwed(), std::vector<std::string>{"Q"});
    EXPECT_TRUE(outbox.pending("P").empty());
    EXPECT_EQ(outbox.owedVersions(), (Versions{{"x", 1}}));
}

TEST(PeerDeletionOutboxDefaultsTest, TheStoredFormIsJsonDataAndSurvivesARestart) {
    auto defaults = UserDefaults::makeInMemory();
    {
        PeerDeletionOutbox outbox(
            std::make_unique<PeerDeletionOutbox::UserDefaultsPersistence>(*defaults, PeerDeletionOutbox::defaultsKey));
        outbox.enqueue({{"x", 2}}, {"Office Mac", "Q"});
    }
    // The key is spelled out here instead of using defaultsKey: renaming the constant would lose
    // the deletions already stored under the old name, and this line would fail.
    const auto stored = defaults->dataForKey("sync.multipeer.deletionOutbox");
    ASSERT_TRUE(stored);
    EXPECT_EQ(nlohmann::json::parse(testing::peerTextOf(*stored)),
              nlohmann::json::parse(R"({"Office Mac":{"x":2},"Q":{"x":2}})"));

    PeerDeletionOutbox restarted(
        std::make_unique<PeerDeletionOutbox::UserDefaultsPersistence>(*defaults, PeerDeletionOutbox::defaultsKey));
    EXPECT_EQ(restarted.pending("Q"), (Versions{{"x", 2}}));

    // What an earlier run wrote, in any key order, loads.
    defaults->set("k", peerBytesOf(R"({"Office Mac":{"b":1,"a":4}})"));
    PeerDeletionOutbox::UserDefaultsPersistence earlier(*defaults, "k");
    EXPECT_EQ(earlier.load(), (Pending{{"Office Mac", {{"a", 4}, {"b", 1}}}}));
}

TEST(PeerDeletionOutboxDefaultsTest, StoredValuesOfAnotherFormLoadEmptyAndAreOverwritten) {
    auto defaults = UserDefaults::makeInMemory();
    PeerDeletionOutbox::UserDefaultsPersistence persistence(*defaults, "k");
    EXPECT_TRUE(persistence.load().empty());

    // One unusable value empties the whole result, and 2.5 is not rounded to a version. Loading
    // never throws for these, so an outbox can still be created over them.
    const std::vector<std::string> damaged{
        "not json",   "[]", R"({"P":[]})", R"({"P":{"x":"2"}})", R"({"P":{"x":2.5}})", R"({"P":{"x":null}})",
        R"({"P":5})",
    };
    for (const std::string& text : damaged) {
        defaults->set("k", peerBytesOf(text));
        EXPECT_TRUE(persistence.load().empty()) << text;
    }
    defaults->set("k", std::string(R"({"P":{"x":2}})")); // text, not data
    EXPECT_TRUE(persistence.load().empty());

    defaults->set("k", peerBytesOf("not json"));
    // The outbox starts empty over the damaged value, and its first save replaces it with a
    // readable one.
    PeerDeletionOutbox outbox(std::make_unique<PeerDeletionOutbox::UserDefaultsPersistence>(*defaults, "k"));
    outbox.enqueue({{"x", 1}}, {"P"});
    EXPECT_EQ(persistence.load(), (Pending{{"P", {{"x", 1}}}}));
}

TEST(PeerDeletionOutboxDefaultsTest, ANameThatCannotBeWrittenLeavesTheStoredCopy) {
    auto defaults = UserDefaults::makeInMemory();
    PeerDeletionOutbox outbox(std::make_unique<PeerDeletionOutbox::UserDefaultsPersistence>(*defaults, "k"));
    outbox.enqueue({{"x", 1}}, {"P"});
    // The byte FF is not valid UTF-8 and cannot be written as JSON. The call does not throw:
    // memory holds the new entry, while the stored copy stays as the previous save left it, with P
    // intact.
    outbox.enqueue({{"y", 1}}, {std::string("\xFF")});
    EXPECT_EQ(outbox.pending(std::string("\xFF")), (Versions{{"y", 1}}));
    PeerDeletionOutbox::UserDefaultsPersistence reader(*defaults, "k");
    EXPECT_EQ(reader.load(), (Pending{{"P", {{"x", 1}}}}));
}

TEST(PeerDeletionOutboxConcurrencyTest, ConcurrentCallsLoseNothing) {
    auto persistence = std::make_unique<PeerDeletionOutbox::InMemoryPersistence>();
    // Owned by the outbox from the next line on; kept to look at the stored copy after the threads
    // are done.
    auto* stored = persistence.get();
    PeerDeletionOutbox outbox(std::move(persistence));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&outbox, t] {
            for (int i = 0; i < 200; ++i) {
                // Thread and loop numbers make each item unique, so nothing is merged and the
                // total must be 4 x 200 = 800 per peer.
                outbox.enqueue({{"item-" + std::to_string(t) + "-" + std::to_string(i), i + 1}}, {"P", "Q"});
                // Reads run between the writes of other threads, so an unguarded map would be
                // walked while it changes.
                outbox.owedVersions();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(outbox.pending("P").size(), 800u);
    // The stored copy must be complete too: if an older state could be saved after a newer one, it
    // might end with fewer than 800.
    EXPECT_EQ(stored->load().at("Q").size(), 800u);
}

} // namespace
} // namespace velmora
