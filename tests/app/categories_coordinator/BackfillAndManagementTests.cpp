/*
 * Checks the coordinator's bulk work: labelling older unfiled clips, and creating, renaming and
 * deleting categories. Backfill tests start a run on the manual queue and answer its label
 * requests one by one, which lets a test edit a clip or cancel between two answers. Management
 * tests file clips, unloaded rows and rules under one category, make a change, and compare the
 * store, the loaded list, the metadata table and the recorded payload rewrites. Payload rewrites
 * run as queued work, so the queue is drained before they are checked.
 */
#include "platform/runtime/CancellationSource.hpp"
#include "tests/app/categories_coordinator/CoordinatorTestSupport.hpp"

namespace velmora::testing {
namespace {

const std::string gardenWalk = "We walked along the river and talked about the garden";

// The number gives clips with the same wording different contents.
std::string gardenText(int i) { return gardenWalk + " on walk " + std::to_string(i); }

class Backfill : public CoordinatorFixture {
public:
    // Starts a run and answers one label per finish(). The bound of 200 rounds leaves room for the
    // 100 labels used here and ends the loop if a run hangs.
    std::int64_t backfill(std::int64_t max) {
        auto handle = start(coordinator->backfillUncategorizedItems(max));
        // Label requests are answered one after another.
        for (int i = 0; i < 200 && !handle.isDone(); ++i) finish();
        EXPECT_TRUE(handle.isDone());
        return handle.result();
    }
};

TEST_F(Backfill, LabelsTheFirstUnfiledTextClipsInListOrderAndSavesOnce) {
    for (int i = 0; i < 150; ++i) history->items.push_back(textClip("clip-" + std::to_string(i), gardenText(i)));
    EXPECT_EQ(backfill(100), 100);
    // With a limit of 100 out of 150, clip-0 to clip-99 are labelled; clip-100 is the 101st and
    // stays unfiled.
    EXPECT_EQ(history->metadataCategory("clip-99"), "Notes");
    EXPECT_EQ(history->metadataCategory("clip-100"), std::nullopt);
    EXPECT_EQ(history->upserts.size(), 100u);
    // A header write per clip but one save for the whole run, unlike captures, which save once per
    // label.
    EXPECT_EQ(history->saves, 1);
    // Labelling is no edit: no clip is made newer, so none is sent to the paired computers again.
    EXPECT_EQ(history->revisionBumps, 0);
}

TEST_F(Backfill, EndsQuietlyWithNothingWhenItMayNotRun) {
    history->items.push_back(textClip("clip", gardenWalk));
    EXPECT_EQ(backfill(0), 0);
    defaults->set("aiOrganizationEnabled", DefaultsValue(false));
    EXPECT_EQ(backfill(100), 0);
    // Removing the key brings back the default, which is on, so the next zero comes from the
    // missing history alone.
    defaults->removeObject("aiOrganizationEnabled");
    // The fixture still holds the fake history after this, so the checks below can read it.
    coordinator->attachHistoryOwner({});
    EXPECT_EQ(backfill(100), 0);
    EXPECT_EQ(labelRequests, 0);
    EXPECT_EQ(history->metadataCategory("clip"), std::nullopt);
    EXPECT_EQ(history->saves, 0);
}

TEST_F(Backfill, CandidatesAreUnfiledTextClipsWithoutAKnownSecret) {
    std::vector<VelmoraItem> items;
    items.push_back(textClip("plain", gardenWalk));
    items.push_back(textClip("image", gardenWalk));
    items.back().contentTypes = {ClipboardContentType::image};
    items.push_back(textClip("filed", gardenWalk));
    // Filed, so it is left out although it is a text clip.
    items.back().metadata = coordinatorMetadata("filed", "Code");
    items.push_back(textClip("sensitive", gardenWalk));
    // The last argument is the sensitivity mark: true leaves the clip out, false spares it the
    // full scan, and no value means the scan is still needed.
    items.back().metadata = coordinatorMetadata("sensitive", std::nullopt, true);
    items.push_back(textClip("clean", gardenWalk));
    items.back().metadata = coordinatorMetadata("clean", std::nullopt, false);
    items.push_back(textClip("preview-only", ""));
    // No content types and no content: the clip still counts as text through its preview, which
    // then stands in as the full content.
    items.back().contentTypes = {};
    items.back().preview.text = gardenWalk;

    const auto candidates = CategoryOrganizationCoordinator::snapshotBackfillCandidates(items, 10);
    std::vector<std::pair<std::string, bool>> seen;
    for (const auto& c : candidates) seen.emplace_back(c.id, c.needsFullSecretScan);
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, bool>>{{"plain", true}, {"clean", false}, {"preview-only", true}}));
    EXPECT_EQ(candidates.back().fullContent, gardenWalk);
}

TEST_F(Backfill, ASecretFoundInFullLeavesTheClipUnlabelledAndAnEditedClipKeepsNoLabel) {
    coordinator->setCapturedItemContentScan(
        [](std::string_view text) { return text.find("secret-marker") != std::string_view::npos; });
    history->items.push_back(textClip("secret", "secret-marker " + gardenWalk));
    history->items.push_back(textClip("edited", gardenText(1)));
    history->items.push_back(textClip("kept", gardenText(2)));

    // The clip with the marker is stopped by the scan, so when start() returns the pending request
    // is the one for "edited". The edit on the next line therefore lands between its request and
    // its answer.
    auto handle = start(coordinator->backfillUncategorizedItems(10));
    history->find("edited")->content = "Rewritten while it was labelled";
    for (int i = 0; i < 5 && !handle.isDone(); ++i) finish();
    ASSERT_TRUE(handle.isDone());
    // Two clips were asked about, "edited" and "kept". The answer for "edited" is dropped because
    // its content no longer matches, so one label counts.
    EXPECT_EQ(handle.result(), 1);
    EXPECT_EQ(labelRequests, 2);
    EXPECT_EQ(history->metadataCategory("secret"), std::nullopt);
    EXPECT_EQ(history->metadataCategory("edited"), std::nullopt);
    EXPECT_EQ(history->metadataCategory("kept"), "Notes");
}

TEST_F(Backfill, CancellingStopsTheLabellingButWritesTheLabelsAlreadyComputed) {
    for (int i = 0; i < 5; ++i) history->items.push_back(textClip("clip-" + std::to_string(i), gardenText(i)));
    CancellationSource source;
    auto handle = start(coordinator->backfillUncategorizedItems(10, source.token()));
    finish(); // the first label comes back, the second is asked for
    // By now clip-0 has its label and the request for clip-1 is waiting. Cancelling doesn't
    // withdraw that request: its answer is still used, clip-2 is not asked about, and the result
    // is 2.
    source.cancel();
    for (int i = 0; i < 5 && !handle.isDone(); ++i) finish();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.result(), 2);
    EXPECT_EQ(labelRequests, 2);
    EXPECT_EQ(history->metadataCategory("clip-1"), "Notes");
    EXPECT_EQ(history->metadataCategory("clip-2"), std::nullopt);
    // Both labels go out in a single save even though the run was cut short.
    EXPECT_EQ(history->saves, 1);
}

class Management : public CoordinatorFixture {
public:
    // Three clips filed under Work in three ways, one unloaded row, one rule.
    void fileUnderWork() {
        // Loaded clips and rows carry the label in three spellings, "Work", "work" and "WORK", so
        // a rename or delete that compares letter case would miss some of them.
        setCategories({"Work", "Home"});
        ASSERT_TRUE(store->setRules({makeRule("Jira", "jira", "Work"), makeRule("Recipes", "soup", "Home")}));
        history->items.push_back(textClip("by-classifier", gardenText(1)));
        history->items.back().metadata = coordinatorMetadata("by-classifier", "Work");
        history->items.push_back(textClip("by-rule", gardenText(2)));
        // This label comes from a content rule and sits outside the metadata, so it has to be
        // changed separately, in the list and in the payload.
        history->items.back().contentRuleCategory = "work";
        history->items.push_back(textClip("elsewhere", gardenText(3)));
        history->items.back().metadata = coordinatorMetadata("elsewhere", "Home");
        history->rows = {historyRow("row-work", "WORK"), historyRow("row-home", "Home")};
        // An unloaded clip has its label in two places, the header row and the metadata table, and
        // both must change together.
        table.entries.insert_or_assign("row-work", coordinatorMetadata("row-work", "WORK"));
    }
    void refuseStoreWrites() {
        // The hook throws when the store seals its data, so later store writes fail. Call this
        // after fileUnderWork(), whose own writes have to succeed.
        bench.beforeSeal = [] { throw std::runtime_error("disk full"); };
    }
    // Compares the places a category name is kept with the state fileUnderWork() left, including
    // the original letter case, and expects no recorded writes.
    void expectNothingMoved() {
        EXPECT_EQ(history->metadataCategory("by-classifier"), "Work");
        EXPECT_EQ(history->find("by-rule")->contentRuleCategory, "work");
        EXPECT_EQ(history->rows[0].category, "WORK");
        EXPECT_EQ(table.entries.at("row-work").category, "WORK");
        EXPECT_TRUE(history->payloadRewrites.empty());
        EXPECT_TRUE(history->rowUpserts.empty());
        EXPECT_EQ(history->saves, 0);
        const auto record = store->record();
        EXPECT_EQ(record.categories, (std::vector<std::string>{"Work", "Home"}));
        ASSERT_EQ(record.rules.size(), 2u);
        EXPECT_EQ(record.rules[0].category, "Work");
        EXPECT_TRUE(record.declinedNames.empty());
    }
};

TEST_F(Management, CreateRefusesTheThirteenthReservedAndClashingNames) {
    // The name is stored with a capital first letter. std::get throws if the variant holds the
    // other alternative, so an unexpected error fails the test here.
    EXPECT_EQ(std::get<std::string>(coordinator->createCategory("recipes")), "Recipes");
    EXPECT_EQ(std::get<CategoryCreationError>(coordinator->createCategory("code")),
              CategoryCreationError::duplicate("Code"));
    EXPECT_EQ(std::get<CategoryCreationError>(coordinator->createCategory("other")),
              CategoryCreationError::duplicate("Other"));
    // Names are compared without regard to letter case or extra spaces, and the error carries the
    // existing spelling instead of the typed one.
    EXPECT_EQ(std::get<CategoryCreationError>(coordinator->createCategory(" emails  &  MESSAGES ")),
              CategoryCreationError::duplicate("Emails & Messages"));
    EXPECT_EQ(std::get<CategoryCreationError>(coordinator->createCategory("RECIPES")),
              CategoryCreationError::duplicate("Recipes"));
    EXPECT_EQ(std::get<CategoryCreationError>(coordinator->createCategory("!!")),
              CategoryCreationError::of(CategoryCreationError::Kind::invalidName));
    EXPECT_EQ(std::get<std::string>(coordinator->createCategory("travel plans")), "Travel Plans");
    // A new category goes to the front of the list, ahead of "Recipes".
    EXPECT_EQ(store->record().categories.front(), "Travel Plans");

    std::vector<std::string> twelve;
    for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India",
                             "Juliet", "Kilo", "Lima"}) {
        twelve.emplace_back(name);
    }
    // The list now holds exactly twelve names, so "Mike" would be the thirteenth.
    setCategories(twelve);
    EXPECT_EQ(std::get<CategoryCreationError>(coordinator->createCategory("Mike")),
              CategoryCreationError::capReached(12));
}

TEST_F(Management, ARefusedStoreWriteMovesNoClipAndNoRule) {
    fileUnderWork();
    refuseStoreWrites();
    const auto renamed = coordinator->renameCategory("work", "Office");
    EXPECT_EQ(std::get<CategoryCreationError>(renamed),
              CategoryCreationError::of(CategoryCreationError::Kind::categoriesUnavailable));
    expectNothingMoved();

    EXPECT_EQ(coordinator->deleteCategory("Work"),
              CategoryCreationError::of(CategoryCreationError::Kind::categoriesUnavailable));
    // A payload rewrite would run on the queue, so one started by mistake shows up only after
    // draining it.
    queue.runUntilIdle();
    expectNothingMoved();
}

TEST_F(Management, RenameAndDeleteBeforeTheHistoryIsAttachedChangeNothing) {
    fileUnderWork();
    coordinator->attachHistoryOwner({});
    EXPECT_EQ(std::get<CategoryCreationError>(coordinator->renameCategory("Work", "Office")),
              CategoryCreationError::of(CategoryCreationError::Kind::itemsUnavailable));
    EXPECT_EQ(coordinator->deleteCategory("Work"),
              CategoryCreationError::of(CategoryCreationError::Kind::itemsUnavailable));
    expectNothingMoved();
    // Name checks come before the check for a history: an unknown or clashing name gets its own
    // error even though no history is attached.
    EXPECT_EQ(std::get<CategoryCreationError>(coordinator->renameCategory("Nowhere", "Office")),
              CategoryCreationError::of(CategoryCreationError::Kind::unknownCategory));
    EXPECT_EQ(std::get<CategoryCreationError>(coordinator->renameCategory("Work", "home")),
              CategoryCreationError::duplicate("Home"));
}

TEST_F(Management, RenameMovesLoadedClipsUnloadedRowsPayloadsAndRules) {
    fileUnderWork();
    // The old name is found despite its letter case, and the new one is tidied to "Office" before
    // it is stored and returned.
    EXPECT_EQ(std::get<std::string>(coordinator->renameCategory("WORK", "office")), "Office");
    queue.runUntilIdle();
    const auto record = store->record();
    EXPECT_EQ(record.categories, (std::vector<std::string>{"Office", "Home"}));
    // The old name is kept as a lower-case key among the declined names.
    EXPECT_EQ(record.declinedNames, std::vector<std::string>{"work"});
    EXPECT_EQ(record.rules[0].category, "Office");
    EXPECT_EQ(record.rules[1].category, "Home");
    EXPECT_EQ(history->metadataCategory("by-classifier"), "Office");
    EXPECT_EQ(history->metadataCategory("elsewhere"), "Home");
    EXPECT_EQ(history->find("by-rule")->contentRuleCategory, "Office");
    // The payload holds the rule label, so "by-rule" is rewritten and "by-classifier", labelled in
    // its metadata, is not.
    EXPECT_EQ(history->payloadRewrites,
              (std::vector<std::pair<std::string, std::optional<std::string>>>{{"by-rule", "Office"}}));
    EXPECT_EQ(history->rows[0].category, "Office");
    EXPECT_EQ(history->rows[1].category, "Home");
    EXPECT_EQ(table.entries.at("row-work").category, "Office");
    // The "Home" row is untouched, so it gets no header write.
    EXPECT_EQ(history->rowUpserts, std::vector<std::string>{"row-work"});
    EXPECT_EQ(history->saves, 1);

    // A change of letter case only keeps one category and declines nothing more.
    EXPECT_EQ(std::get<std::string>(coordinator->renameCategory("Office", "office")), "Office");
    EXPECT_EQ(store->record().declinedNames, std::vector<std::string>{"work"});
}

TEST_F(Management, DeleteUnfilesEveryClipDropsItsRulesAndDeclinesTheName) {
    fileUnderWork();
    // An empty result means success; otherwise the error is returned.
    EXPECT_EQ(coordinator->deleteCategory("work"), std::nullopt);
    queue.runUntilIdle();
    const auto record = store->record();
    EXPECT_EQ(record.categories, std::vector<std::string>{"Home"});
    EXPECT_EQ(record.declinedNames, std::vector<std::string>{"work"});
    ASSERT_EQ(record.rules.size(), 1u);
    EXPECT_EQ(record.rules[0].category, "Home");
    EXPECT_EQ(history->metadataCategory("by-classifier"), std::nullopt);
    EXPECT_EQ(history->find("by-rule")->contentRuleCategory, std::nullopt);
    // The empty second value tells the payload writer to remove the label, not to replace it.
    EXPECT_EQ(history->payloadRewrites,
              (std::vector<std::pair<std::string, std::optional<std::string>>>{{"by-rule", std::nullopt}}));
    EXPECT_EQ(history->rows[0].category, std::nullopt);
    // Deleting a category removes labels, not clips.
    EXPECT_EQ(history->items.size(), 3u);

    // Deleting an unknown category counts as success and sends no change notice, whereas renaming
    // one is an error.
    const int before = changes;
    EXPECT_EQ(coordinator->deleteCategory("Nowhere"), std::nullopt);
    EXPECT_EQ(changes, before);
}

TEST_F(Management, DeclinedNamesStaySortedWithoutDuplicates) {
    // The order is by character code, where capitals come before small letters: "Zulu", "alpha",
    // "mike". The added name is lower-cased while existing entries keep their spelling.
    EXPECT_EQ(CategoryOrganizationCoordinator::declined({"alpha", "Zulu"}, "Mike"),
              (std::vector<std::string>{"Zulu", "alpha", "mike"}));
    // "MIKE" becomes "mike", which is already there, so the list doesn't grow.
    EXPECT_EQ(CategoryOrganizationCoordinator::declined({"mike"}, "MIKE"), std::vector<std::string>{"mike"});
}

} // namespace
} // namespace velmora::testing
