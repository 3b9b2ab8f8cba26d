/*
 * Checks the model behind a sheet that lists clipboard items over the image size limit and lets
 * the user delete a selection of them. The first tests call its static functions with hand-made
 * items, so wording, totals and selection rules are checked without a history. The fixture tests
 * then fill a history, refresh the storage review and build the model on top of it. A selection
 * goes in through changeSelection, deleteSelected starts the removal, and runAll carries the
 * queued work through before results are read. Callbacks record what the model announces and when
 * it asks to be closed.
 */
#include "app/settings/OversizedItemsReviewModel.hpp"
#include "app/sync/AccountSyncSetting.hpp"
#include "tests/app/settings_review/ReviewFixture.hpp"

#include <memory>

namespace velmora {
namespace {

using Review = OversizedItemsReviewModel;
using Item = ClipboardHistoryPolicy::OversizedItem;
using IdSet = std::set<std::string>;

// One argument fills both boolean fields, so a durable item here is kept and protected at once. A
// test that needs just one of them sets the field itself afterwards, as the kept-only item does.
Item listed(const std::string& id, std::int64_t size, bool durable = false) {
    return Item{id, size, Date(1), durable, durable, "Image"};
}

TEST(OversizedItemsReviewRules, TheHeaderCountsTheListedItemsAndTheirBytes) {
    const std::string captured = ". These were captured before your current image limit applied. ";
    const std::string automatic =
        "Older clips are removed automatically to stay within your storage limits. Pinned and written clips are kept.";
    const std::string manual = "Nothing is removed unless you choose it.";
    // Sizes are decimal: 1,000,000 + 2,000,000 bytes read as 3 MB. The flag picks just the closing
    // sentence, and an empty list still gets a full header with a plural noun.
    const struct {
        std::vector<Item> items;
        bool automaticRemoval;
        std::string text;
    } cases[] = {
        {{listed("a", 1'500'000)}, false, "1 item is using 1.5 MB" + captured + manual},
        {{listed("a", 1'000'000), listed("b", 2'000'000)}, true, "2 items are using 3 MB" + captured + automatic},
        {{}, false, "0 items are using 0 bytes" + captured + manual},
    };
    for (const auto& c : cases) EXPECT_EQ(Review::headerText(c.items, c.automaticRemoval), c.text);
}

TEST(OversizedItemsReviewRules, TheFooterAndTheConfirmationCountTheSelection) {
    const std::vector<Item> items = {listed("a", 1'000'000), listed("b", 2'000'000), listed("c", 500)};
    // The id "gone" matches no item and adds nothing, so the sum is 1,000,000 + 500. The summary
    // below rounds those 1,000,500 bytes to 1 MB.
    EXPECT_EQ(Review::selectedBytes(items, {"a", "c", "gone"}), 1'000'500);
    EXPECT_EQ(Review::selectionSummary(0, 0), "Select items to remove.");
    EXPECT_EQ(Review::selectionSummary(2, 1'000'500), "2 selected \u00B7 1 MB");
    EXPECT_EQ(Review::deleteConfirmationTitle(1), "Delete this item?");
    EXPECT_EQ(Review::deleteConfirmationTitle(3), "Delete 3 items?");
    EXPECT_EQ(Review::retentionAccessibleLabel(listed("p", 1, true)), "Kept, protected from bulk removal");
    Item keptOnly = listed("k", 1);
    // With this flag alone the label loses its part about bulk removal, so the label has to look
    // at both flags and not treat them as one.
    keptOnly.isUserKept = true;
    EXPECT_EQ(Review::retentionAccessibleLabel(keptOnly), "Kept");
    EXPECT_EQ(Review::retentionAccessibleLabel(listed("n", 1)), "");
}

TEST(OversizedItemsReviewRules, TheSelectionGuardKeepsProtectedItemsOut) {
    const std::vector<Item> items = {listed("a", 3), listed("b", 2), listed("pin", 1, true)};
    const struct {
        const char* name;
        IdSet from, to;
        bool priorNotice;
        // The expected triple is the corrected selection, whether the notice shows, and whether it
        // is announced now. A protected id in the new selection triggers the announcement. A
        // change that drops just the protected id, as from a, b, pin to a, b, counts as the table
        // catching up, and the notice stays as it was. Dropping b as well, down to a, counts as a
        // real change and hides the notice.
        Review::SelectionResolution result;
    } cases[] = {
        {"a protected row alone", {}, {"pin"}, false, {{}, true, true}},
        {"with an ordinary row", {"a"}, {"a", "pin"}, false, {{"a"}, true, true}},
        {"select all", {}, {"a", "b", "pin"}, false, {{"a", "b"}, true, true}},
        {"the echo of the correction", {"a", "b", "pin"}, {"a", "b"}, true, {{"a", "b"}, true, false}},
        {"the echo keeps a hidden notice hidden", {"a", "pin"}, {"a"}, false, {{"a"}, false, false}},
        {"an ordinary change hides the notice", {"a", "b"}, {"a"}, true, {{"a"}, false, false}},
        {"deselecting more than the protected row", {"a", "b", "pin"}, {"a"}, true, {{"a"}, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Review::resolveSelectionChange(c.from, c.to, items, c.priorNotice), c.result);
    }
}

TEST(OversizedItemsReviewRules, TheConfirmationSaysWhereTheContentGoesAndHowFarTheDeletionReaches) {
    const std::string kept =
        "The clipboard content is moved to Recently Deleted. You can restore it from Recently Deleted in Settings "
        "\u203A History & Storage for up to 30 days.";
    const std::string gone = "The clipboard content is permanently removed from this computer. This cannot be undone.";
    const std::string others = " It's also deleted on your other computers when they next sync.";
    // The first argument chooses the base text and the reach decides on the extra sentence. For a
    // permanent removal, staysLocal reads the same as not syncing at all.
    EXPECT_EQ(Review::deleteConfirmationMessage(true, SyncDeletionReach::notSyncing), kept);
    EXPECT_EQ(Review::deleteConfirmationMessage(false, SyncDeletionReach::notSyncing), gone);
    EXPECT_EQ(Review::deleteConfirmationMessage(true, SyncDeletionReach::propagates), kept + others);
    EXPECT_EQ(Review::deleteConfirmationMessage(false, SyncDeletionReach::staysLocal), gone);
}

class OversizedItemsReviewModelTest : public testing::ReviewFixture {
protected:
    static constexpr std::int64_t large = 3 * 1024 * 1024;

    void SetUp() override {
        ReviewFixture::SetUp();
        // With the limit at 1, the 3 MiB clips that the helpers below add are over it and so get
        // listed for review.
        settings->set("MaxImageSize", std::int64_t{1});
    }
    // The payload is stored under the item's id before the item enters the history. The queue is
    // then drained, so the next step of a test starts from a settled state.
    void addLarge(const std::string& id, double timestamp, bool pinned = false) {
        VelmoraItem item = testing::clip(id, timestamp, large);
        item.isPinned = pinned;
        storeData(id, textData("large " + id));
        manager->insertIntoHistory(item);
        runAll();
    }
    // The setter is given the full list, so the present rows are read, extended and handed back;
    // passing the new row alone would lose earlier ones. Nothing is drained here, unlike in
    // addLarge.
    void addUnloaded(const std::string& id, double timestamp) {
        auto rows = manager->unloadedHistoryRows();
        rows.push_back(testing::rowOf(testing::clip(id, timestamp, large)));
        manager->setUnloadedHistoryRows(std::move(rows));
        storeData(id, textData("stored " + id));
    }
    void open() {
        // The refresh has to finish before the model is built, because tests read the listed items
        // right after open without running further work.
        await(parts->storageReview().refresh(settings.get()));
        review = std::make_unique<Review>(
            sheetsHistory(), main, *settings,
            [this](const std::string& text, int priority) { announced.emplace_back(text, priority); },
            [this] { ++dismissals; });
    }
    // A set is returned, so tests compare which items are listed and leave their order open.
    IdSet listedIDs() const {
        IdSet ids;
        for (const auto& item : review->items()) ids.insert(item.id);
        return ids;
    }

    std::unique_ptr<Review> review;
    std::vector<std::pair<std::string, int>> announced;
    int dismissals = 0;
};

TEST_F(OversizedItemsReviewModelTest, SelectingAllLeavesProtectedItemsOutAndAnnouncesItOnce) {
    addLarge("A", 10);
    addLarge("B", 11);
    addLarge("PIN", 12, true);
    open();
    ASSERT_EQ(listedIDs(), (IdSet{"A", "B", "PIN"}));

    // The protected id is refused, and the return value is the selection that now holds, which the
    // table can show instead of the one it sent.
    EXPECT_EQ(review->changeSelection({"A", "B", "PIN"}), (IdSet{"A", "B"}));
    EXPECT_TRUE(review->showsDurableSelectionNotice());
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], (std::pair<std::string, int>{std::string(Review::durableNotice), 50}));
    // Two clips of 3,145,728 bytes make 6,291,456, which the decimal format shows as 6.3 MB. PIN
    // is not part of the sum.
    EXPECT_EQ(review->selectionSummary(), "2 selected \u00B7 6.3 MB");

    // The table showing the corrected selection is no change: nothing more is said.
    review->changeSelection({"A", "B"});
    EXPECT_TRUE(review->showsDurableSelectionNotice());
    EXPECT_EQ(announced.size(), 1u);

    review->changeSelection({"A"});
    EXPECT_FALSE(review->showsDurableSelectionNotice());

    // Only protected rows: nothing stays selected and nothing can be deleted.
    review->changeSelection({"PIN"});
    EXPECT_TRUE(review->selection().empty());
    EXPECT_TRUE(review->showsDurableSelectionNotice());
    EXPECT_FALSE(review->canDelete());
    EXPECT_EQ(review->selectionSummary(), "Select items to remove.");
    // The change to A alone had hidden the notice, so the new attempt on a protected row is
    // announced again.
    EXPECT_EQ(announced.size(), 2u);
}

TEST_F(OversizedItemsReviewModelTest, TheConfirmationReadsTheSettingsWhenItOpens) {
    addLarge("A", 10);
    open();
    // One open model serves all cases while the settings change under it, so a message fixed at
    // construction would fail here. A stored "multipeer" backend is enough without account sync,
    // while "iCloud" leaves the sentence out even with account sync on.
    const struct {
        const char* name;
        std::optional<bool> accountSync;
        std::optional<std::string> backend;
        bool appendsOtherComputers;
    } cases[] = {
        {"no sync", std::nullopt, std::nullopt, false},
        {"account sync, no backend stored", true, std::nullopt, true},
        {"account sync, account backend", true, "account", true},
        {"the nearby backend", std::nullopt, "multipeer", true},
        {"the retired iCloud backend", true, "iCloud", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are cleared first, so a case without a value tests an absent key and not what
        // the previous case left behind.
        settings->removeObject("sync.accountSyncEnabled");
        settings->removeObject("sync.backend");
        if (c.accountSync) settings->set("sync.accountSyncEnabled", *c.accountSync);
        if (c.backend) settings->set("sync.backend", *c.backend);
        const std::string message = review->deleteConfirmationMessage();
        EXPECT_EQ(message.ends_with("when they next sync."), c.appendsOtherComputers) << message;
        EXPECT_TRUE(message.starts_with("The clipboard content is moved to Recently Deleted.")) << message;
    }
}

TEST_F(OversizedItemsReviewModelTest, RemovalsNotKeptAreSaidToBePermanent) {
    build(true);
    // This precondition gives the text check its meaning: the wording has to follow what the
    // removal does with deleted items. Null callbacks will do, since nothing here is announced or
    // dismissed.
    ASSERT_FALSE(parts->removal().keepsRemovalsInRecentlyDeleted());
    review = std::make_unique<Review>(sheetsHistory(), main, *settings, nullptr, nullptr);
    EXPECT_TRUE(review->deleteConfirmationMessage().starts_with("The clipboard content is permanently removed"));
}

TEST_F(OversizedItemsReviewModelTest, DeletingLoadedAndUnloadedItemsRefreshesAndClosesWhenNothingIsLeft) {
    addLarge("A", 10);
    addUnloaded("U", 5);
    addLarge("KEEP", 11);
    open();
    ASSERT_EQ(listedIDs(), (IdSet{"A", "KEEP", "U"}));

    // The extra id matches no listed item. It must not hold up the two real ones, nor be reported
    // as a refusal.
    review->changeSelection({"A", "U", "gone-meanwhile"});
    review->deleteSelected();
    EXPECT_TRUE(review->isDeleting());
    EXPECT_FALSE(review->canDelete());
    EXPECT_FALSE(review->canFinish());
    // A second Delete while the first is running changes nothing: the bin still ends with exactly
    // two rows and no refusal is set.
    review->deleteSelected();
    runAll();
    EXPECT_FALSE(review->isDeleting());
    EXPECT_TRUE(review->selection().empty());
    EXPECT_EQ(listedIDs(), (IdSet{"KEEP"}));
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(loaded("A"), nullptr);
    EXPECT_TRUE(manager->unloadedHistoryRows().empty());
    EXPECT_EQ(binIDs().size(), 2u) << "both went to Recently Deleted";
    EXPECT_EQ(review->refusal(), std::nullopt);

    // KEEP is the last listed item. Its removal empties the list, and that is what triggers the
    // single dismissal; the earlier run left a row and kept the sheet open.
    review->changeSelection({"KEEP"});
    review->deleteSelected();
    runAll();
    EXPECT_TRUE(review->items().empty());
    EXPECT_EQ(dismissals, 1);
}

// The sheet's one Delete is one request, however many items are chosen: all of them go.
// Only when deletions were already coming at machine speed does the manager refuse it,
// and then it refuses it whole and the sheet says how many stayed.
TEST_F(OversizedItemsReviewModelTest, DeletingManyIsOneRequestAndARefusalIsReported) {
    // The 45 clips outnumber the 40 single deletions that use up the limit further down, so this
    // Delete could not pass if its items were counted one by one. The three D clips remain for the
    // refused attempt.
    for (int i = 0; i < 45; ++i) addLarge("C" + std::to_string(i), 10 + i);
    for (int i = 0; i < 3; ++i) addLarge("D" + std::to_string(i), 100 + i);
    open();
    IdSet many;
    for (const auto& item : review->items()) {
        if (item.id[0] == 'C') many.insert(item.id);
    }
    review->changeSelection(many);
    review->deleteSelected();
    runAll();
    EXPECT_EQ(review->items().size(), 3u);
    EXPECT_EQ(review->refusal(), std::nullopt);

    // A script deleting as fast as it can uses up the deletion limit...
    for (int i = 0; i < 40; ++i) {
        // Each scratch clip is deleted by its own awaited request. The results are discarded,
        // because the last ones may already be refused and the test needs just the limit to be
        // used up.
        const std::string id = "S" + std::to_string(i);
        VelmoraItem scratch = testing::clip(id, 200 + i, 10);
        storeData(id, textData("scratch " + id));
        manager->insertIntoHistory(scratch);
        (void)await(parts->removal().deleteClip(scratch));
    }
    // ...and the sheet's Delete right after it is refused as a whole.
    IdSet rest;
    for (const auto& item : review->items()) rest.insert(item.id);
    review->changeSelection(rest);
    review->deleteSelected();
    runAll();
    EXPECT_EQ(review->items().size(), 3u);
    EXPECT_EQ(review->refusal(), "3 items were not deleted: too many deletions in a short time. Try again in a moment.");
    EXPECT_EQ(dismissals, 0);
}

TEST_F(OversizedItemsReviewModelTest, ASheetClosedDuringTheRunLetsTheRunFinish) {
    addLarge("A", 10);
    open();
    review->changeSelection({"A"});
    review->deleteSelected();
    // The model is destroyed after the removal was requested but before runAll carries it out. The
    // run must neither need the model nor call its dismiss callback later: A is gone and the count
    // stays 0.
    review.reset();
    runAll();
    EXPECT_EQ(loaded("A"), nullptr);
    EXPECT_EQ(dismissals, 0);
}

} // namespace
} // namespace velmora
