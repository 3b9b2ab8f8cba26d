/*
 * Checks the model behind the Recently Deleted sheet: its rows, restoring, erasing and previews.
 * Tests put rows in the bin, build the model and run the queued work to see the list follow the
 * bin and the history. An erase takes two steps, a request that leaves a pending confirmation and
 * then a confirm or cancel, while a restore starts at once. Both empty the selection immediately
 * and report trouble through a notice once the work has run. Previews are read for the rows named
 * as visible and dropped when those rows leave.
 */
#include "app/security/secrets/PreviewMask.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"
#include "app/settings/RecentlyDeletedList.hpp"
#include "tests/app/settings_review/ReviewFixture.hpp"

#include <memory>

namespace velmora {
namespace {

using Ids = std::vector<std::string>;
using IdSet = std::set<std::string>;

class RecentlyDeletedSheetModelTest : public testing::ReviewFixture {
protected:
    void open() {
        sheet = std::make_unique<RecentlyDeletedSheetModel>(sheetsHistory(), main, *settings);
        // The handler tells changes that altered the rows from other changes, so tests can prove
        // that a change in the history does not cause the rows to be read again.
        sheet->setChangeHandler([this](bool rowsChanged) {
            ++changes;
            if (rowsChanged) ++rowChanges;
        });
    }
    // The order is kept, so comparisons also check sorting: the row with the higher time comes
    // first, as B at 20 before A at 10.
    Ids tableIDs() const {
        Ids ids;
        for (const auto& row : sheet->list().rows()) ids.push_back(row.id);
        return ids;
    }

    std::unique_ptr<RecentlyDeletedSheetModel> sheet;
    int changes = 0;
    int rowChanges = 0;
};

TEST_F(RecentlyDeletedSheetModelTest, TheListFollowsTheBinAndTheHistoryAfterItIsBuilt) {
    binRow("A", 10);
    binRow("B", 20);
    // Work queued by filling the bin is drained before the model exists. Otherwise it could arrive
    // later and blur the check that building causes no change report.
    runAll();
    open();
    EXPECT_EQ(tableIDs(), (Ids{"B", "A"}));
    EXPECT_EQ(sheet->list().erasable(), (IdSet{"A", "B"}));
    runAll();
    EXPECT_EQ(changes, 0) << "the values read when built stand for the current ones";

    binRow("C", 30);
    EXPECT_EQ(tableIDs(), (Ids{"B", "A"})) << "delivered on main, not at once";
    runAll();
    EXPECT_EQ(tableIDs(), (Ids{"C", "B", "A"}));
    EXPECT_EQ(sheet->list().erasable(), (IdSet{"A", "B", "C"}));

    // The history takes B's id: B stays listed but can no longer be erased.
    const int before = changes;
    const int rowsBefore = rowChanges;
    addText("B", 40, "live again");
    runAll();
    EXPECT_GT(changes, before);
    EXPECT_EQ(rowChanges, rowsBefore) << "the rows are not read again for a change of the history";
    EXPECT_EQ(tableIDs(), (Ids{"C", "B", "A"}));
    EXPECT_EQ(sheet->list().erasable(), (IdSet{"A", "C"}));

    // Not-yet-loaded rows count as the history too.
    auto unloaded = manager->unloadedHistoryRows();
    // An id that exists just as an unloaded row still blocks erasing, so C drops out and A alone
    // remains. The static function, asked directly, gives the same answer as the list.
    unloaded.push_back(testing::rowOf(testing::clip("C", 2)));
    manager->setUnloadedHistoryRows(std::move(unloaded));
    runAll();
    EXPECT_EQ(sheet->list().erasable(), (IdSet{"A"}));
    EXPECT_EQ(RecentlyDeletedList::erasableIDs(parts->removal()), (IdSet{"A"}));
}

TEST_F(RecentlyDeletedSheetModelTest, DeleteNowCountsOnlyErasableRowsAndErasesOnlyThem) {
    binRow("A", 10);
    binRow("B", 20);
    binRow("LIVE", 30);
    // LIVE is now both in the bin and in the history under one id. It can be restored, but erasing
    // it would take the payload that the history item uses.
    addText("LIVE", 40, "in the history");
    open();

    sheet->setSelection({"LIVE"});
    EXPECT_TRUE(sheet->canRestore());
    EXPECT_FALSE(sheet->canDeleteNow());
    // A refused request returns false and leaves no pending confirmation, so there is nothing for
    // a later confirm to act on.
    EXPECT_FALSE(sheet->requestDeleteNow());
    EXPECT_EQ(sheet->pendingErase(), std::nullopt);

    sheet->setSelection({"A", "B", "LIVE"});
    EXPECT_TRUE(sheet->canDeleteNow());
    ASSERT_TRUE(sheet->requestDeleteNow());
    ASSERT_TRUE(sheet->pendingErase().has_value());
    // Three rows are selected but LIVE cannot be erased, so the confirmation promises two.
    EXPECT_EQ(sheet->pendingErase()->count, 2);
    EXPECT_EQ(RecentlyDeletedSheetModel::eraseConfirmationTitle(*sheet->pendingErase()),
              "Erase 2 clips from Recently Deleted?");

    // Cancel keeps the selection.
    sheet->cancelErase();
    EXPECT_EQ(sheet->pendingErase(), std::nullopt);
    EXPECT_EQ(sheet->selection(), (IdSet{"A", "B", "LIVE"}));

    ASSERT_TRUE(sheet->requestDeleteNow());
    sheet->confirmErase();
    EXPECT_TRUE(sheet->selection().empty()) << "emptied before the erase runs";
    EXPECT_EQ(sheet->pendingErase(), std::nullopt);
    runAll();
    EXPECT_EQ(tableIDs(), (Ids{"LIVE"}));
    // LIVE was in the selection when the erase was confirmed, yet its payload must survive. As it
    // is the last row left, there is also nothing to empty, so that request is refused too.
    EXPECT_TRUE(storage.payloadIsStored("LIVE"));
    EXPECT_FALSE(storage.payloadIsStored("A"));
    EXPECT_EQ(audit.entries.back().details.at("action"), "recently_deleted_delete_now");
    EXPECT_EQ(sheet->currentNotice(), std::nullopt);
    EXPECT_FALSE(sheet->canEmpty());
    EXPECT_FALSE(sheet->requestEmpty());
}

TEST_F(RecentlyDeletedSheetModelTest, EmptyingActsOnTheBinAsItIsWhenEraseIsPressed) {
    binRow("A", 10);
    open();
    ASSERT_TRUE(sheet->canEmpty());
    // The title counts the bin at this moment, one clip, but the number is not a fixed list of
    // ids: the audit entry below records two.
    ASSERT_TRUE(sheet->requestEmpty());
    EXPECT_EQ(RecentlyDeletedSheetModel::eraseConfirmationTitle(*sheet->pendingErase()),
              "Empty Recently Deleted and erase 1 clip?");
    // A row arrives while the confirmation is open: the erase takes it too.
    binRow("B", 20);
    runAll();
    sheet->confirmErase();
    runAll();
    EXPECT_TRUE(binIDs().empty());
    EXPECT_TRUE(tableIDs().empty());
    EXPECT_EQ(audit.entries.back().details.at("action"), "recently_deleted_empty");
    EXPECT_EQ(audit.entries.back().details.at("itemCount"), "2");
}

TEST_F(RecentlyDeletedSheetModelTest, AnEraseThatLeavesStoredFilesBehindIsReported) {
    binRow("GONE", 10);
    binRow("HELD", 20);
    // One stored file of HELD resists erasing. Its row still leaves the bin, and the notice counts
    // HELD alone, because GONE was erased completely.
    makeUnerasable("HELD#thumb");
    open();
    ASSERT_TRUE(sheet->requestEmpty());
    sheet->confirmErase();
    runAll();
    EXPECT_EQ(sheet->currentNotice(),
              "1 clip was removed from Recently Deleted, but its stored copy could not be erased from this computer.");
}

TEST_F(RecentlyDeletedSheetModelTest, RestoreEmptiesTheSelectionAndShowsWhatStayedBehind) {
    settings->set("maxHistoryItems", std::int64_t{1});
    addText("NEW", 100, "newest");
    // OLD was copied before the one clip the limit keeps; BROKEN's stored copy is gone.
    binRow("OLD", 10);
    binRow("BROKEN", 11);
    // The row stays in the bin while its payload is removed, which makes the restore fail on
    // reading. BROKEN is also older than NEW, yet it is counted once, as unreadable and not as too
    // old.
    await(storage.eraseStoredFile("BROKEN"));
    open();

    sheet->setSelection({"OLD", "BROKEN"});
    sheet->restore();
    EXPECT_TRUE(sheet->selection().empty());
    runAll();
    EXPECT_EQ(sheet->currentNotice(),
              "1 not restored: older than every clip Maximum items keeps. Raise Maximum items in History Limits to "
              "restore them. 1 not restored: the stored copy could not be read.");
    EXPECT_EQ(tableIDs(), (Ids{"BROKEN", "OLD"}));

    // A later restore that brings everything back clears the notice.
    settings->set("maxHistoryItems", std::int64_t{0});
    sheet->setSelection({"OLD"});
    sheet->restore();
    runAll();
    EXPECT_EQ(sheet->currentNotice(), std::nullopt);
    EXPECT_EQ(tableIDs(), (Ids{"BROKEN"}));
    EXPECT_NE(loaded("OLD"), nullptr);
}

TEST_F(RecentlyDeletedSheetModelTest, ARestoreWhoseSaveFailsKeepsTheRowsAndSaysToRetry) {
    binRow("A", 10);
    open();
    // Writes start failing after the bin row is in place, so the failure hits the restore and not
    // the setup. The row has to stay, or the clip would be lost from both places.
    failWrites = true;
    sheet->setSelection({"A"});
    sheet->restore();
    runAll();
    EXPECT_EQ(sheet->currentNotice(),
              "1 could not be saved to disk, so they also stay here. Choose Restore again to retry.");
    EXPECT_EQ(tableIDs(), (Ids{"A"}));
}

TEST_F(RecentlyDeletedSheetModelTest, RestoreBeforeTheHistoryHasLoadedDoesNothing) {
    // The rebuilt parts have no loaded history yet. The restore still empties the selection but
    // shows no notice, even for an id that is in no row.
    build(true);
    open();
    sheet->setSelection({"anything"});
    sheet->restore();
    runAll();
    EXPECT_TRUE(sheet->selection().empty());
    EXPECT_EQ(sheet->currentNotice(), std::nullopt);
}

TEST_F(RecentlyDeletedSheetModelTest, ASheetClosedWhileItsRestoreRunsIsLeftAlone) {
    binRow("A", 10);
    open();
    sheet->setSelection({"A"});
    sheet->restore();
    // Running the main queue alone leaves the restore half done, which the next assertion
    // confirms. Closing the sheet at this point must not stop it: the clip still reaches the
    // history once everything runs.
    main.runUntilIdle();
    ASSERT_EQ(binIDs(), (Ids{"A"})) << "the restore is still running";
    sheet.reset();
    runAll();
    EXPECT_TRUE(binIDs().empty());
    EXPECT_NE(loaded("A"), nullptr);
}

// --- previews -----------------------------------------------------------------------------------

TEST_F(RecentlyDeletedSheetModelTest, OnlyRowsOnScreenAreReadAndLeavingForgetsThePreview) {
    binRow("A", 10, "alpha\nsecond line");
    binRow("B", 20, "bravo");
    binRow("IMG", 30, "", {ClipboardContentType::image});
    open();
    auto& list = sheet->list();

    list.setVisiblePreviewRows({"A", "IMG"});
    EXPECT_EQ(sheet->previewText("A"), "") << "empty while loading";
    runAll();
    // The preview is the first line of the text. IMG was asked for as well, but a clip without
    // text gives an empty preview.
    EXPECT_EQ(sheet->previewText("A"), "alpha");
    EXPECT_EQ(sheet->previewText("IMG"), "");
    EXPECT_EQ(list.previews().preview("B"), nullptr) << "never on screen, never read";
    EXPECT_EQ(list.previews().wanted(), (IdSet{"A", "IMG"}));

    list.setVisiblePreviewRows({"B"});
    // The preview of A is gone at once, before any queued work runs, so the shown previews do not
    // pile up while scrolling.
    EXPECT_EQ(list.previews().preview("A"), nullptr);
    runAll();
    EXPECT_EQ(list.previews().shown().size(), 1u);
    EXPECT_EQ(sheet->previewText("B"), "bravo");
}

TEST_F(RecentlyDeletedSheetModelTest, AReadTextShowsItsOwnSizeNotThePayloadsItWasStoredAs) {
    // The stored size is that of the sealed payload, larger than the 16 bytes of the text itself.
    binRow("T", 10, "2026-12-28 14:05", {ClipboardContentType::text}, 362);
    binRow("U", 20, "Gr\u00fc\u00dfe", {ClipboardContentType::text}, 300);
    binRow("IMG", 30, "", {ClipboardContentType::image}, 2048);
    open();
    auto& list = sheet->list();
    // The fallback text makes a missing row fail the comparison with a readable message.
    auto sizeOf = [&](const std::string& id) {
        for (const auto& row : list.rows()) {
            if (row.id == id) return sheet->sizeText(row);
        }
        return std::string("no row");
    };
    list.setVisiblePreviewRows({"T", "U", "IMG"});
    runAll();
    EXPECT_EQ(sizeOf("T"), "16 bytes");
    // The two accented letters take two bytes each in UTF-8: 3 + 4 = 7 for five characters. The
    // stored 300 is no longer shown once the text is read.
    EXPECT_EQ(sizeOf("U"), "7 bytes") << "UTF-8 bytes, not characters";
    EXPECT_EQ(sizeOf("IMG"), "2 KB") << "a clip of no text keeps its stored size";
}

TEST_F(RecentlyDeletedSheetModelTest, AReadThatEndsAfterItsRowLeftIsDroppedAndAReturnReadsAgain) {
    binRow("A", 10, "alpha");
    open();
    auto& list = sheet->list();
    // The read is asked for, and the row scrolls away before it comes back.
    list.setVisiblePreviewRows({"A"});
    list.setVisiblePreviewRows({});
    runAll();
    EXPECT_TRUE(list.previews().shown().empty());

    // The dropped read must not leave the row marked as done or still loading, or this second
    // visit would show nothing.
    list.setVisiblePreviewRows({"A"});
    runAll();
    EXPECT_EQ(sheet->previewText("A"), "alpha");

    // The sheet closes with a read out: nothing is kept and nothing breaks.
    list.setVisiblePreviewRows({});
    list.setVisiblePreviewRows({"A"});
    // The main queue runs so that the read can get under way, and the sheet is destroyed before
    // the rest of the work is drained. A late result then finds no model to deliver to.
    main.runUntilIdle();
    sheet.reset();
    runAll();
}

TEST_F(RecentlyDeletedSheetModelTest, ASecretPreviewIsMaskedUnlessThePolicyOnlyFlagsSecrets) {
    binRow("S", 10);
    ClipboardData secret = textData("my private words");
    secret.hasSensitiveData = true;
    // This stores a payload marked as sensitive under the row's id, so the preview read finds the
    // mark together with the text.
    storeData("S", secret);
    open();
    sheet->list().setVisiblePreviewRows({"S"});
    runAll();
    const std::string mask(PreviewMask::text);
    EXPECT_EQ(sheet->previewText("S"), mask);
    settings->set(secretRedactionPolicyKey, std::string(rawValue(SecretRedactionPolicy::redactPreview)));
    // No work is run between a policy change and these checks, so previewText must consult the
    // setting on each call. With flagOnly the words appear without a new read.
    EXPECT_EQ(sheet->previewText("S"), mask);
    settings->set(secretRedactionPolicyKey, std::string(rawValue(SecretRedactionPolicy::flagOnly)));
    EXPECT_EQ(sheet->previewText("S"), "my private words");
}

} // namespace
} // namespace velmora
