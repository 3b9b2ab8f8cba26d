#include "tests/app/sync_ingest/SyncIngestFixture.hpp"

#include "app/model/classification/ContentClassifier.hpp"
#include "core/sync/SyncBlob.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {
namespace {

// The same text copied on several computers: each computer holds its own copy
// and receives the others', in some order. Every computer runs this code, so
// each one's view is one run here.
class SyncFoldTest : public testing::SyncIngestFixture {
protected:
    void arrange(HistoryComponents::Inputs& dependencies) override {
        SyncIngestFixture::arrange(dependencies);
        dependencies.syncIngest.recordFolded = [this](const std::vector<std::string>& ids) {
            folded.insert(folded.end(), ids.begin(), ids.end());
        };
    }

    struct Copy {
        std::string id;
        bool pinned = false;
        double capturedAt = 0;
    };

    SyncItemMutableState stateOf(const Copy& copy) {
        SyncItemMutableState mutableState = state(true, copy.pinned);
        if (copy.pinned) mutableState.pinnedAt = Date(copy.capturedAt + 1);
        mutableState.capturedAt = Date(copy.capturedAt);
        return mutableState;
    }

    void receive(const Copy& copy, const std::string& text, std::int64_t version = 1) {
        ingest(copy.id, textPayload(text), version, copy.capturedAt, stateOf(copy));
    }

    void receiveTogether(const std::vector<Copy>& copies, const std::string& text) {
        std::vector<SyncArrival> arrivals;
        for (const Copy& copy : copies) {
            SyncArrival arrival;
            arrival.id = copy.id;
            arrival.encrypted = textPayload(text);
            arrival.version = 1;
            arrival.modifiedAt = Date(copy.capturedAt);
            arrival.contentTypes = {"text"};
            arrival.mutableState = stateOf(copy);
            arrivals.push_back(std::move(arrival));
        }
        const auto outcomes = await(parts->syncIngest().ingestSyncedBatch(std::move(arrivals)));
        for (const auto& outcome : outcomes) EXPECT_FALSE(outcome);
    }

    std::vector<VelmoraItem> holding(const std::string& text) const {
        const std::string hash = ContentClassifier::calculateContentHash(textData(text));
        std::vector<VelmoraItem> found;
        for (const auto& item : manager->clipboardItems()) {
            if (item.checksum == hash) found.push_back(item);
        }
        return found;
    }

    std::vector<std::string> folded;
};

struct FoldRun {
    std::string own;
    std::vector<std::string> arrivalOrder;
    bool together = false;
};

// Two and three computers, each computer's view, in every order of arrival, one by one and within one pass.
std::vector<FoldRun> foldRuns() {
    std::vector<FoldRun> runs;
    const std::vector<std::vector<std::string>> groups{{"A", "B"}, {"A", "B", "C"}};
    for (const auto& group : groups) {
        for (const auto& own : group) {
            std::vector<std::string> others;
            for (const auto& id : group) {
                if (id != own) others.push_back(id);
            }
            std::sort(others.begin(), others.end());
            do {
                runs.push_back({own, others, false});
                if (others.size() > 1) runs.push_back({own, others, true});
            } while (std::next_permutation(others.begin(), others.end()));
        }
    }
    return runs;
}

TEST_F(SyncFoldTest, EveryComputerEndsWithOneClipUnderTheSameIdKeepingAnyPin) {
    // Which copy the user pinned: none, or one of them.
    const std::vector<std::string> pinnedChoices{"", "A", "B", "C"};
    int run = 0;
    for (const auto& pinnedID : pinnedChoices) {
        for (const FoldRun& shape : foldRuns()) {
            const bool threeComputers = shape.arrivalOrder.size() == 2;
            if (pinnedID == "C" && !threeComputers) continue;
            const std::string prefix = "run" + std::to_string(run++) + "-";
            const std::string text = "the same text, " + prefix;
            SCOPED_TRACE(prefix + " own " + shape.own + " pinned " + pinnedID + (shape.together ? " together" : ""));
            const auto copyOf = [&](const std::string& name) {
                // Each computer copied the text at its own moment; A's id sorts first.
                return Copy{prefix + name, name == pinnedID, 100.0 + (name[0] - 'A') * 10};
            };
            receive(copyOf(shape.own), text);
            if (shape.together) {
                std::vector<Copy> copies;
                for (const auto& name : shape.arrivalOrder) copies.push_back(copyOf(name));
                receiveTogether(copies, text);
            } else {
                for (const auto& name : shape.arrivalOrder) receive(copyOf(name), text);
            }
            runAll();
            const auto held = holding(text);
            ASSERT_EQ(held.size(), 1u);
            EXPECT_EQ(held.front().id, prefix + "A");
            EXPECT_EQ(held.front().isPinned, !pinnedID.empty());
            EXPECT_EQ(held.front().content, text);

            // The survivor comes back from another computer at a later revision, as it settled
            // there: nothing is added, and the folded copies stay out.
            receive(copyOf("A"), text, 3);
            for (const auto& name : shape.arrivalOrder) receive(copyOf(name), text);
            runAll();
            EXPECT_EQ(holding(text).size(), 1u);
        }
    }
    // A fold is no deletion: nothing is owed to the other computers.
    EXPECT_TRUE(ledgers.tombstones.empty());
    EXPECT_TRUE(ledgers.deletions.empty());
    EXPECT_TRUE(tombstones->sortedIDs().empty());
}

TEST_F(SyncFoldTest, WhatTheUserSetTravelsBackOnlyWhenTheFoldChangedIt) {
    // Held "B" is pinned; "A" arrives unpinned: A is kept, takes the pin, and goes out again.
    receive(Copy{"B", true, 100}, "pinned text");
    receive(Copy{"A", false, 90}, "pinned text");
    auto kept = loaded("A");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isPinned);
    EXPECT_EQ(kept->pinnedAt, Date(101));
    EXPECT_GT(kept->syncRevision.value_or(0), 1);
    EXPECT_FALSE(loaded("B"));
    EXPECT_FALSE(unloadedHolds("B"));
    runAll();
    EXPECT_TRUE(storedRow("A").isPinned);
    EXPECT_EQ(folded, std::vector<std::string>{"B"});

    // Held "C" unpinned and filed; "D" arrives pinned: C is kept and takes the pin and the category.
    SyncItemMutableState filed = state(true, true);
    filed.category = "work";
    filed.capturedAt = Date(300);
    receive(Copy{"C", false, 200}, "filed text");
    ingest("D", textPayload("filed text"), 1, 300, filed);
    kept = loaded("C");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isPinned);
    ASSERT_TRUE(kept->metadata);
    EXPECT_EQ(kept->metadata->category, "Work");
    EXPECT_EQ(kept->lastAccessed, Date(300));
    EXPECT_GT(kept->syncRevision.value_or(0), 1);
    EXPECT_FALSE(loaded("D"));
    EXPECT_EQ(folded, (std::vector<std::string>{"B", "D"}));

    // Nothing to take over: the kept clip stays at its revision, so no fold echoes back and forth.
    receive(Copy{"E", false, 400}, "plain text");
    receive(Copy{"F", false, 410}, "plain text");
    kept = loaded("E");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->syncRevision, 1);
    EXPECT_FALSE(loaded("F"));

    // A folded copy that comes again unchanged is left unopened by the next pass; a changed one is opened.
    const auto declined = parts->syncIngest().declinedArrivals(
        {SyncBlobMetadata{"F", Date(410), 1}, SyncBlobMetadata{"D", Date(300), 2}});
    EXPECT_EQ(declined, std::set<std::string>{"F"});
}

TEST_F(SyncFoldTest, SnippetsAndDifferentContentAreNotFolded) {
    receive(Copy{"B", false, 100}, "one text");
    receive(Copy{"A", false, 100}, "another text");
    EXPECT_TRUE(loaded("A"));
    EXPECT_TRUE(loaded("B"));
    // A snippet with the text of a copied clip stays a snippet of its own.
    ingest("S", textPayload("one text"), 1, 120, state(true, false, ClipboardItemKind::authored));
    EXPECT_TRUE(loaded("S"));
    EXPECT_TRUE(loaded("B"));
    EXPECT_TRUE(folded.empty());
}

} // namespace
} // namespace velmora
