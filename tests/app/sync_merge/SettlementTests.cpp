/*
 * Checks how a received version of a copied clip is settled against the local one: which text
 * stays, and which revision and modification time the clip ends with. Clips come from addSettled,
 * settle applies one arrival, and the tests compare the loaded clip, its payload and the upserts
 * in the write log. The last two tests cover the time after an adoption, when markPeerEditSeen
 * takes the badge off and stores the moment it was seen.
 */
#include "tests/app/sync_merge/SyncMergeFixture.hpp"

#include <functional>

namespace velmora {
namespace {

using testing::SyncMergeFixture;

class SettlementTest : public SyncMergeFixture {
protected:
    // A copied clip at revision 4 (unless told otherwise), changed at Date(20),
    // edited twice on "B", unpinned and without a category.
    void addSettled(const std::string& id, std::optional<std::int64_t> revision = 4) {
        addCopied(id, "local text", record(2, "B", Date(15)), revision);
    }

    // Sets only the binding and leaves the other fields at their defaults, which count as equal to
    // an unpinned clip without a category. A test therefore changes just the field that should
    // differ.
    SyncItemMutableState state(bool bound = true) const {
        SyncItemMutableState mutableState;
        mutableState.openedBoundToItsID = bound;
        return mutableState;
    }

    void settle(const std::string& id, EncryptedData sealed, std::int64_t revision, Date modifiedAt,
                ClipEditRecord incoming, SyncItemMutableState mutableState) {
        // The position is looked up for each call, because clips inserted in between can move the
        // one meant.
        await(parts->syncIngest().settleCopiedClipEdit(indexOf(id), id, std::move(sealed), revision, modifiedAt,
                                                       {"text"}, std::move(incoming), std::move(mutableState)));
    }
};

TEST_F(SettlementTest, SettlesTheRevisionByWhatDiffersAndWhoIsAhead) {
    const Date recent = now().addingTimeInterval(-60);
    // Local clips hold count 2. The record behind has 1 and the record ahead has 3, and both carry
    // the same edit time, so time cannot be what tells them apart.
    const ClipEditRecord same = record(2, "B", Date(15));
    const ClipEditRecord behind = record(1, "Z", recent);
    const ClipEditRecord ahead = record(3, "C", recent);
    using StateShape = std::function<void(SyncItemMutableState&)>;
    struct Case {
        const char* name;
        ClipEditRecord incoming;
        std::int64_t revision;
        double modifiedAt;
        // An empty function means that the arrival agrees with the clip on pin and category.
        StateShape shape;
        std::optional<std::int64_t> localRevision;
        // What the clip holds afterwards; a time of -1 stands for now.
        std::optional<std::int64_t> revisionAfter;
        double modifiedAfter;
        bool rowWritten;
        const char* textAfter;
    };
    const double bumped = -1;
    // With local revision 4, a difference the peer has to learn of gives 4 + 1 = 5 and the time
    // now. Otherwise an arrival at 6 is taken over with its time 30, and one at 3 leaves 4 and
    // time 20 as they were. Adopting the peer's text does not raise the revision by itself: "older
    // but adopted" stays at 4, and only the added pin brings it to 5.
    const std::vector<Case> cases = {
        {"pinned elsewhere", same, 3, 30, [](SyncItemMutableState& m) { m.isPinned = true; }, 4, 5, bumped, true,
         "local text"},
        {"a favourite elsewhere counts as pinned", same, 3, 30, [](SyncItemMutableState& m) { m.isFavorite = true; }, 4,
         5, bumped, true, "local text"},
        {"another category elsewhere", same, 3, 30, [](SyncItemMutableState& m) { m.category = "Work"; }, 4, 5, bumped,
         true, "local text"},
        {"the local edit is ahead", behind, 3, 30, nullptr, 4, 5, bumped, true, "local text"},
        {"adopted, and pinned elsewhere", ahead, 3, 30, [](SyncItemMutableState& m) { m.isPinned = true; }, 4, 5,
         bumped, true, "peer text"},
        {"the arrival's revision is newer", same, 6, 30, nullptr, 4, 6, 30, true, "local text"},
        {"same revision, another time", same, 4, 30, nullptr, 4, 4, 30, true, "local text"},
        {"no revision here", same, 1, 30, nullptr, std::nullopt, 1, 30, true, "local text"},
        {"older and unchanged: the index is rewritten", same, 3, 30, nullptr, 4, 4, 20, true, "local text"},
        {"same revision and time: the index is rewritten", same, 4, 20, nullptr, 4, 4, 20, true, "local text"},
        {"older but adopted", ahead, 3, 30, nullptr, 4, 4, 20, true, "peer text"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case (S0, S1 and so on) keeps one case's revision and upserts out of
        // the next.
        const std::string id = "S" + std::to_string(n++);
        addSettled(id, c.localRevision);
        const std::size_t upserts = upsertsOf(id);
        SyncItemMutableState mutableState = state();
        // Calling an empty std::function throws, so the cases with nullptr must skip this.
        if (c.shape) c.shape(mutableState);

        settle(id, arrival("peer text"), c.revision, Date(c.modifiedAt), c.incoming, mutableState);
        const VelmoraItem* held = loaded(id);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->syncRevision, c.revisionAfter);
        // The stamp is compared with now() exactly, so the clock must not move between settling
        // and this check.
        EXPECT_EQ(held->contentModifiedAt,
                  std::optional<Date>(c.modifiedAfter == bumped ? now() : Date(c.modifiedAfter)));
        EXPECT_EQ(upsertsOf(id) > upserts, c.rowWritten);
        EXPECT_EQ(held->content, c.textAfter);
        // The text is held twice, in the loaded clip and in its payload, and the two must agree
        // after an adoption as well as without one.
        EXPECT_EQ(payload(id).text, std::optional<std::string>(c.textAfter));
        EXPECT_FALSE(ingestError().has_value());
    }
}

TEST_F(SettlementTest, AnUnboundArrivalNeverChangesTheContent) {
    addSettled("U");
    // Count 3 against the local 2 would win if the arrival were bound to its id; state(false) is
    // what keeps the text out.
    settle("U", arrival("peer text"), 3, Date(30), record(3, "C", now()), state(false));
    EXPECT_EQ(loaded("U")->content, "local text");
    EXPECT_EQ(payload("U").text, std::optional<std::string>("local text"));
    EXPECT_EQ(loaded("U")->edit->count, 2);
    EXPECT_EQ(loaded("U")->syncRevision, std::optional<std::int64_t>(4));
    EXPECT_EQ(peerReplacements(), 0u);
}

TEST_F(SettlementTest, ARefusedMergeStampsNothing) {
    // A pin that differs would bump the revision, and a newer revision would be
    // taken: neither happens when the content could not be merged.
    for (const auto& [id, sealed] :
         {std::pair{std::string("R1"), undecodableArrival()}, std::pair{std::string("R2"), unopenableArrival()}}) {
        SCOPED_TRACE(id);
        addSettled(id);
        const std::size_t upserts = upsertsOf(id);
        // The first round leaves an error behind. Without this reset the second round's check
        // could pass on that old error.
        parts->syncIngest().lastError = nullptr;
        SyncItemMutableState pinned = state();
        pinned.isPinned = true;
        // Everything here favours the arrival: revision 9 over 4, count 3 over 2, a later time and
        // a different pin. Only the failed merge holds it back.
        settle(id, sealed, 9, Date(40), record(3, "C", now()), pinned);
        EXPECT_TRUE(ingestError().has_value());
        const VelmoraItem* held = loaded(id);
        EXPECT_EQ(held->syncRevision, std::optional<std::int64_t>(4));
        EXPECT_EQ(held->contentModifiedAt, std::optional<Date>(Date(20)));
        EXPECT_FALSE(held->isPinned);
        // Unlike the cases in the table above, where even an unchanged clip has its row rewritten,
        // a refused merge writes no row.
        EXPECT_EQ(upsertsOf(id), upserts);
    }
}

TEST_F(SettlementTest, TheBadgeShowsAnAdoptedEditUntilItIsSeen) {
    addCopied("A", "local text");
    ASSERT_EQ(await(merge("A", arrival("peer text"), record(1, "PEER", now()))), Outcome::adopted);
    ASSERT_TRUE(loaded("A")->edit.has_value());
    EXPECT_TRUE(loaded("A")->edit->marksPeerRewrite());
    EXPECT_EQ(loaded("A")->edit->detailLabel(), "Edited on another computer");
    const auto revision = loaded("A")->syncRevision;
    std::size_t upserts = upsertsOf("A");

    // Moves the clock past the adoption, so that a seen time equal to now() cannot be the edit's
    // own time.
    clock.advance(std::chrono::seconds(5));
    parts->syncIngest().markPeerEditSeen("A");
    runAll();
    EXPECT_FALSE(loaded("A")->edit->marksPeerRewrite());
    EXPECT_EQ(loaded("A")->edit->seenAt, std::optional<Date>(now()));
    // Only the badge goes; the label still says where the edit was made.
    EXPECT_EQ(loaded("A")->edit->detailLabel(), "Edited on another computer");
    // Seeing an edit is not a change to sync.
    EXPECT_EQ(loaded("A")->syncRevision, revision);
    EXPECT_EQ(upsertsOf("A"), upserts + 1);
    ASSERT_TRUE(storedRow("A").edit.has_value());
    EXPECT_EQ(storedRow("A").edit->seenAt, std::optional<Date>(now()));

    upserts = upsertsOf("A");
    parts->syncIngest().markPeerEditSeen("A");
    runAll();
    // A second call finds the edit already marked, so it neither writes the row again nor needs to
    // move the seen time.
    EXPECT_EQ(upsertsOf("A"), upserts);

    // A later adoption brings the badge back.
    ASSERT_EQ(await(merge("A", arrival("peer text 2"), record(2, "PEER", now()))), Outcome::adopted);
    // The seen mark belonged to the edit with count 1 and does not carry over to the one with
    // count 2.
    EXPECT_TRUE(loaded("A")->edit->marksPeerRewrite());
}

// Three ways to have nothing to mark: an edit that was not adopted from a peer, a clip with no
// edit record, and an id that is not in the history.
TEST_F(SettlementTest, SeeingAClipWithoutAnAdoptedEditWritesNothing) {
    addCopied("LOCAL", "text", record(1, "B", Date(15)));
    addCopied("NONE", "text");
    const std::size_t before = writeLog.size();
    parts->syncIngest().markPeerEditSeen("LOCAL");
    parts->syncIngest().markPeerEditSeen("NONE");
    parts->syncIngest().markPeerEditSeen("MISSING");
    runAll();
    EXPECT_EQ(writeLog.size(), before);
    EXPECT_EQ(loaded("LOCAL")->edit->detailLabel(), "Edited");
    EXPECT_FALSE(loaded("LOCAL")->edit->seenAt.has_value());
}

} // namespace
} // namespace velmora
