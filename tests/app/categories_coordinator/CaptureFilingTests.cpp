/*
 * Follows a freshly captured clip from the checks that decide whether to ask the categorizer to
 * the label being written to the list, the metadata table and the history. A capture is started on
 * the manual queue and its answer waits for a fixed delay, so a test can change the clip, flip the
 * switch or lock the vault before finish() delivers it. Further tests cover the discovery pass set
 * off by repeated "Other" labels, direct label writes, and counting by category.
 */
#include "tests/app/categories_coordinator/CoordinatorTestSupport.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// The word "river" makes the fixture's embedder give these texts the same vector, so the discovery
// test can treat them as one cluster.
const std::string riverWalk = "We walked along the river and talked about the garden";

class CaptureFiling : public CoordinatorFixture {
public:
    // The returned reference points into the list, so it is good only until the next add, which
    // may move the items, or until the list is cleared.
    VelmoraItem& add(VelmoraItem item) {
        history->items.push_back(std::move(item));
        return history->items.back();
    }
};

TEST_F(CaptureFiling, AtMostEightCapturesWaitOnTheCategorizerAndTheNinthStaysUnfiled) {
    std::vector<JoinHandle<void>> filings;
    for (int i = 0; i < 9; ++i) {
        const VelmoraItem& item =
            add(textClip("clip-" + std::to_string(i), riverWalk + " on walk " + std::to_string(i)));
        filings.push_back(start(coordinator->itemCaptured(item)));
    }
    // Started captures are held in the answer delay, so eight are open at once. The ninth finds no
    // free place and ends straight away without a request.
    EXPECT_EQ(coordinator->inFlightCategorizations(), 8);
    EXPECT_EQ(labelRequests, 8);
    EXPECT_TRUE(filings[8].isDone());

    // The eight delays began at the same manual time, so one advance ends them together.
    finish();
    EXPECT_EQ(coordinator->inFlightCategorizations(), 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(history->metadataCategory("clip-" + std::to_string(i)), "Notes") << i;
    }
    EXPECT_EQ(history->metadataCategory("clip-8"), std::nullopt);
    // Each capture's label is written through: metadata table, header row, save. Filing is no edit
    // of the clip: its sync version stays.
    EXPECT_EQ(table.entries.size(), 8u);
    EXPECT_EQ(history->upserts.size(), 8u);
    EXPECT_EQ(history->saves, 8);
    EXPECT_EQ(history->revisionBumps, 0);
    // One change notice per label written.
    EXPECT_EQ(changes, 8);
}

TEST_F(CaptureFiling, OnlyUnfiledTextClipsThatHoldNoSecretReachTheCategorizer) {
    struct Case {
        const char* name;
        std::function<void(VelmoraItem&)> shape;
        bool asked;
    };
    // Two cases differ by type alone: a clip marked clean skips the scan when it is text, but an
    // HTML clip with the same mark is scanned and held back. A rule label doesn't count as filed,
    // so that clip is still asked about.
    const std::vector<Case> cases = {
        {"plain text", [](VelmoraItem&) {}, true},
        {"image", [](VelmoraItem& item) { item.contentTypes = {ClipboardContentType::image}; }, false},
        {"file",
         [](VelmoraItem& item) {
             item.contentTypes = {ClipboardContentType::text, ClipboardContentType::file};
         },
         false},
        {"already filed", [](VelmoraItem& item) { item.metadata = coordinatorMetadata(item.id, "Code"); }, false},
        {"only a rule label", [](VelmoraItem& item) { item.contentRuleCategory = "Work"; }, true},
        {"marked sensitive",
         [](VelmoraItem& item) { item.metadata = coordinatorMetadata(item.id, std::nullopt, true); }, false},
        {"holds a secret", [](VelmoraItem& item) { item.content = "secret-marker " + item.content; }, false},
        {"marked clean text is not scanned",
         [](VelmoraItem& item) {
             item.content = "secret-marker " + item.content;
             item.metadata = coordinatorMetadata(item.id, std::nullopt, false);
         },
         true},
        {"marked clean but not text is scanned",
         [](VelmoraItem& item) {
             item.content = "secret-marker " + item.content;
             item.contentTypes = {ClipboardContentType::html};
             item.metadata = coordinatorMetadata(item.id, std::nullopt, false);
         },
         false},
        {"empty content labelled from its preview",
         [](VelmoraItem& item) {
             item.content.clear();
             item.preview.text = riverWalk;
         },
         true},
        {"empty content and preview",
         [](VelmoraItem& item) {
             item.content.clear();
             item.preview.text.clear();
         },
         false},
    };
    // The scan is replaced by a plain search for a marker word, so a case decides by its text
    // whether it holds a secret.
    coordinator->setCapturedItemContentScan(
        [](std::string_view text) { return text.find("secret-marker") != std::string_view::npos; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        history->items.clear();
        labelRequests = 0;
        VelmoraItem item = textClip("clip", riverWalk);
        // The clip is shaped before it is added, so the list and the call see the same state.
        c.shape(item);
        add(item);
        start(coordinator->itemCaptured(item));
        finish();
        EXPECT_EQ(labelRequests, c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(history->metadataCategory("clip"), "Notes");
        }
    }
}

TEST_F(CaptureFiling, ALabelComputedForAClipThatChangedMeanwhileIsDropped) {
    struct Case {
        const char* name;
        std::function<void(CaptureFiling&)> meanwhile;
    };
    const std::vector<Case> cases = {
        {"switched off", [](CaptureFiling& t) { t.defaults->set("aiOrganizationEnabled", DefaultsValue(false)); }},
        {"content edited", [](CaptureFiling& t) { t.history->find("clip")->content = "Something else entirely here"; }},
        {"filed by hand",
         [](CaptureFiling& t) { t.history->find("clip")->metadata = coordinatorMetadata("clip", "Work"); }},
        {"deleted", [](CaptureFiling& t) { t.history->items.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves the switch off. Without this reset the later ones would send no
        // request and the in-flight check would fail.
        defaults->removeObject("aiOrganizationEnabled");
        history->items.clear();
        table.entries.clear();
        const VelmoraItem& item = add(textClip("clip", riverWalk));
        start(coordinator->itemCaptured(item));
        ASSERT_EQ(coordinator->inFlightCategorizations(), 1);
        // The request is open and its answer still delayed, so the change falls between asking and
        // writing.
        c.meanwhile(*this);
        finish();
        EXPECT_EQ(coordinator->inFlightCategorizations(), 0);
        // The table would keep a label even for a clip that has left the list, so it is checked on
        // its own.
        EXPECT_TRUE(table.entries.empty());
        if (VelmoraItem* still = history->find("clip")) {
            // The clip filed by hand rightly holds "Work", so the check is for the absence of the
            // computed label, not for no label at all.
            EXPECT_NE(still->metadata ? still->metadata->category : std::nullopt, std::optional<std::string>("Notes"));
        }
    }
}

TEST_F(CaptureFiling, SwitchedOffBeforehandNothingIsAsked) {
    defaults->set("aiOrganizationEnabled", DefaultsValue(false));
    const VelmoraItem& item = add(textClip("clip", riverWalk));
    start(coordinator->itemCaptured(item));
    finish();
    EXPECT_EQ(labelRequests, 0);
    EXPECT_FALSE(coordinator->aiLabellingEnabled());
    // The switch is read when asked, so turning it back on takes effect on the same coordinator.
    defaults->set("aiOrganizationEnabled", DefaultsValue(true));
    EXPECT_TRUE(coordinator->aiLabellingEnabled());
}

TEST_F(CaptureFiling, TheVaultLockingDuringFilingLocksTheStoreAndTellsTheInterface) {
    setCategories({"Work"});
    const VelmoraItem& item = add(textClip("clip", riverWalk));
    start(coordinator->itemCaptured(item));
    ASSERT_EQ(coordinator->inFlightCategorizations(), 1);
    // Counted after the setup, so just the notice caused by locking is measured.
    const int before = changes;

    center.post(CategoryStore::vaultDidLock);
    queue.runUntilIdle();
    EXPECT_EQ(store->state(), CategoryStore::State::locked);
    // User category names must not be offered while the store is locked.
    EXPECT_TRUE(coordinator->actionAffordances().userCategoryKeys.empty());
    EXPECT_EQ(changes, before + 1);

    // The answer arrives with the store locked: the capture must give its place back and must not
    // bring the store out of the locked state.
    finish();
    EXPECT_EQ(coordinator->inFlightCategorizations(), 0);
    EXPECT_EQ(store->state(), CategoryStore::State::locked);

    center.post(CategoryStore::vaultDidUnlock);
    queue.runUntilIdle();
    // Unlocking runs the migration of older categories once, and the names are available again as
    // lower-case keys.
    EXPECT_EQ(migrations, 1);
    EXPECT_EQ(coordinator->actionAffordances().userCategoryKeys, std::set<std::string>{"work"});
    EXPECT_EQ(store->state(), CategoryStore::State::loaded);
}

TEST_F(CaptureFiling, TheTwelfthExactOtherStartsADiscoveryPassAndTheCountRestarts) {
    defaultAnswer = "Other";
    for (int i = 0; i < 12; ++i) {
        const VelmoraItem& item =
            add(textClip("clip-" + std::to_string(i), riverWalk + " on walk " + std::to_string(i)));
        auto filing = start(coordinator->itemCaptured(item));
        // The first finish() delivers the label. On the twelfth clip that starts a discovery pass
        // whose naming request has a delay of its own, which the second finish() ends.
        finish();
        finish();
        EXPECT_TRUE(filing.isDone());
        // The count runs 1 to 11 and is back at 0 after the twelfth clip: for i = 11, 12 % 12 = 0.
        EXPECT_EQ(coordinator->uncategorizedSinceDiscovery(), (i + 1) % 12);
        // No category exists up to i = 10; the pass at i = 11 creates the first one.
        EXPECT_EQ(store->record().categories.empty(), i < 11) << i;
    }
    // The pass filed the whole cluster under the new category.
    EXPECT_EQ(store->record().categories, std::vector<std::string>{"Walks"});
    EXPECT_EQ(history->metadataCategory("clip-0"), "Walks");
    EXPECT_EQ(history->metadataCategory("clip-11"), "Walks");
    EXPECT_FALSE(coordinator->discoveryRunning());
}

TEST_F(CaptureFiling, AHandMadeChoiceClearsTheRuleLabelInTheListAndThePayload) {
    VelmoraItem& item = add(textClip("clip", riverWalk));
    item.contentRuleCategory = "Work";
    // The last argument asks for the rule label to be cleared too. Left in place, it would win
    // over the label chosen by hand.
    coordinator->writeCategory("Personal", "clip", true, true);
    // The payload rewrite is a task on the queue and has not been recorded until the queue runs.
    queue.runUntilIdle();
    EXPECT_EQ(history->find("clip")->contentRuleCategory, std::nullopt);
    EXPECT_EQ(history->metadataCategory("clip"), "Personal");
    ASSERT_EQ(history->payloadRewrites.size(), 1u);
    EXPECT_EQ(history->payloadRewrites[0].second, std::nullopt);

    // No label: both labels go.
    history->find("clip")->contentRuleCategory = "Work";
    coordinator->writeCategory(std::nullopt, "clip", true, true);
    queue.runUntilIdle();
    EXPECT_EQ(history->find("clip")->contentRuleCategory, std::nullopt);
    EXPECT_EQ(history->metadataCategory("clip"), std::nullopt);
}

TEST_F(CaptureFiling, AFailedPayloadRewriteIsLoggedAndTheListKeepsTheNewLabel) {
    // Must exist before the write so that it catches the line logged by the failing rewrite.
    LogCapture logs;
    history->payloadRewriteFails = true;
    VelmoraItem& item = add(textClip("clip-7", riverWalk));
    item.contentRuleCategory = "Work";
    coordinator->writeCategory("Personal", "clip-7", true, true);
    queue.runUntilIdle();
    // The list is not rolled back when the payload can't be written; the failure is reported in
    // the log alone.
    EXPECT_EQ(history->find("clip-7")->contentRuleCategory, std::nullopt);
    const auto lines = logs.lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "CategoryOrganization: Content-rule label rewrite failed for clip-7: payload file is read-only"),
        lines.end());
}

TEST_F(CaptureFiling, LabelWrittenForAClipWithoutMetadataAnywhereCreatesFreshMetadata) {
    add(textClip("clip", riverWalk));
    coordinator->writeCategory("Notes", "clip", false, false);
    ASSERT_EQ(table.entries.count("clip"), 1u);
    const ClipboardMetadata& stored = table.entries.at("clip");
    EXPECT_EQ(stored.identifier, "clip");
    // With no entry to copy from, the new metadata starts with an empty checksum and no accesses,
    // unlike the values coordinatorMetadata() fills in.
    EXPECT_EQ(stored.checksum, "");
    EXPECT_EQ(stored.accessCount, 0);
    EXPECT_EQ(stored.contentType, "text");
    EXPECT_EQ(stored.category, "Notes");
    // persist false: no header row, no save.
    EXPECT_TRUE(history->upserts.empty());
    EXPECT_EQ(history->saves, 0);

    // The table's entry wins over the loaded clip's metadata.
    table.entries.insert_or_assign("clip", coordinatorMetadata("clip", std::nullopt));
    coordinator->writeCategory("Code", "clip", true, false);
    // The entry created above had an empty checksum, so "sum" shows that the table's copy was the
    // one extended.
    EXPECT_EQ(table.entries.at("clip").checksum, "sum");
    EXPECT_EQ(history->upserts, std::vector<std::string>{"clip"});
}

TEST_F(CaptureFiling, CountsAndAssignableLabelsIgnoreLetterCase) {
    add(textClip("a", riverWalk)).metadata = coordinatorMetadata("a", "work");
    add(textClip("b", riverWalk)).contentRuleCategory = "WORK";
    VelmoraItem& ruleWins = add(textClip("c", riverWalk));
    ruleWins.metadata = coordinatorMetadata("c", "Work");
    // The rule label wins over the metadata label, so this clip counts under "Home".
    ruleWins.contentRuleCategory = "Home";
    history->rows = {historyRow("r1", "Work"), historyRow("r2", "Home"), historyRow("r3", std::nullopt)};
    // Clips a and b plus row r1 make 3. "Home" gets clip c and row r2, which makes 2; the
    // unlabelled row counts for neither.
    EXPECT_EQ(coordinator->itemCount("Work"), 3);
    EXPECT_EQ(coordinator->itemCount("home"), 2);

    const auto labels = CategoryOrganizationCoordinator::assignableLabels({"other", "Work", "OTHER"});
    // "Other" is left out in whatever spelling it comes, so it can't be assigned as a user
    // category.
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                            [](const std::string& l) { return l == "Other" || l == "other" || l == "OTHER"; }),
              0);
    EXPECT_EQ(labels.back(), "Work");

    // Dropping the fixture's pointer is enough to end the history: the coordinator doesn't keep it
    // alive and counts nothing once it is gone.
    history.reset();
    EXPECT_EQ(coordinator->itemCount("Work"), 0);
}

} // namespace
} // namespace velmora::testing
