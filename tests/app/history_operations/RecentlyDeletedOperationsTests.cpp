/*
 * Exercises deleted clips that stay restorable, the storage review that counts payload files
 * without an owner, and an edit that races a delete. Tests put rows in the bin by deleting a real
 * clip or by setting the row directly, then run a restore, erase or sweep and compare history,
 * bin, payload files and audit. A kept clip has an id of its own beside the original one, and its
 * payload is stored under the kept id. Several cases let a row and a live clip share an id, where
 * erasing the row would destroy the clip's payload.
 */
#include "tests/app/history_operations/OperationsFixture.hpp"

#include "app/history/RecentlyDeletedFile.hpp"
#include "app/security/secrets/PreviewMask.hpp"
#include "platform/foundation/Files.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"

namespace velmora {
namespace {

using testing::OperationsFixture;
using Outcome = HistoryRemoval::RestoreOutcome;
using Ids = std::vector<std::string>;

class RecentlyDeletedOperationsTest : public OperationsFixture {
protected:
    void SetUp() override {
        OperationsFixture::SetUp();
        // A fatal failure in `SetUp` skips the test body. The cases need a loaded bin, because
        // sweeps leave a bin in another state untouched.
        ASSERT_EQ(parts->recentlyDeletedBin().state(), RecentlyDeletedState::loaded);
    }

    // Deletes a text clip so that Recently Deleted keeps it; returns its row's id.
    std::string deleteKept(const std::string& id, double timestamp, const std::string& text) {
        VelmoraItem item = addText(id, timestamp, text);
        (void)await(parts->removal().deleteClip(item));
        // Finds the row by the clip's original id and returns the new id it is kept under, which
        // restore and erase expect. If several rows share the original id, the first one in the
        // bin wins.
        for (const auto& row : parts->recentlyDeletedBin().rows.get()) {
            if (row.originalID == id) return row.metadata.id;
        }
        // Records a failure without stopping the test, so the caller goes on with an empty id.
        ADD_FAILURE() << "not kept: " << id;
        return {};
    }

    // A row put straight into the bin, its payload stored under its id.
    RecentlyDeletedRow keptRow(const std::string& id, double removedAt, std::int64_t size) {
        RecentlyDeletedRow row{testing::rowOf(testing::clip(id, 1, size)), "original-" + id, Date(removedAt),
                               RecentlyDeletedRow::Reason::deleted};
        storeData(id, textData("kept " + id));
        auto bin = parts->recentlyDeletedBin().rows.get();
        bin.push_back(row);
        parts->recentlyDeletedBin().rows.set(bin);
        return row;
    }

    Ids binIDs() const {
        Ids ids;
        for (const auto& row : parts->recentlyDeletedBin().rows.get()) ids.push_back(row.metadata.id);
        return ids;
    }

    // Reads and decrypts the saved file, which shows what was persisted and not merely what the
    // bin holds in memory.
    std::vector<RecentlyDeletedRow> fileRows() {
        const Bytes bytes = Files::readFile(folder / RecentlyDeletedFile::fileName, 1 << 24);
        return RecentlyDeletedFile::decode(bytes, [this](const EncryptedData& sealed) { return encryption.decrypt(sealed); });
    }
};

TEST_F(RecentlyDeletedOperationsTest, RestoreBringsTheClipBackUnderItsKeptIdAndEmptiesTheRow) {
    const std::string kept = deleteKept("A", 10, "restore me");
    ASSERT_FALSE(kept.empty());
    const Outcome outcome = await(parts->removal().restoreFromRecentlyDeleted({kept}));
    // The first number counts restored clips. The others count requested rows that were not fully
    // restored, for different reasons.
    EXPECT_EQ(outcome, (Outcome{1, 0, 0, 0}));
    ASSERT_NE(loaded(kept), nullptr);
    EXPECT_EQ(loaded(kept)->content, "restore me");
    // The clip returns under the kept id, so the id it had before the deletion stays free.
    EXPECT_EQ(loaded("A"), nullptr);
    EXPECT_TRUE(binIDs().empty());
    EXPECT_TRUE(fileRows().empty());
    ASSERT_FALSE(audit.entries.empty());
    EXPECT_EQ(audit.entries.back().details.at("action"), "recently_deleted_restore");
    EXPECT_EQ(audit.entries.back().details.at("itemCount"), "1");
    auto stored = storedIDs();
    EXPECT_NE(std::find(stored.begin(), stored.end(), kept), stored.end());
}

TEST_F(RecentlyDeletedOperationsTest, RestoreScansTextPastTheScannerBoundForSecrets) {
    std::vector<std::string> registered;
    HistoryComponents::LoadingCollaborators collaborators;
    collaborators.registerSecret = [&registered](const std::string& text) { registered.push_back(text); };
    // Collaborators are handed over when a manager is built, so the rebuild has to come before the
    // clips are made.
    rebuildWith(std::move(collaborators));
    const std::string secret = "eyJ" + testing::synthetic(90, 1) + ".eyJ" + testing::synthetic(90, 2) + "." +
                               testing::synthetic(90, 3);
    // The token sits behind 250,000 dashes, so a scan of just the start of the text would find
    // nothing. The second clip has the same dashes without the token and shows that length alone
    // does not cause a registration.
    const std::string longText = std::string(250'000, '-') + secret;
    const std::string kept = deleteKept("L", 10, longText);
    const std::string plain = deleteKept("P", 11, std::string(250'000, '-'));
    // Nothing has been registered by adding and deleting, so what is found below comes from the
    // restore.
    ASSERT_TRUE(registered.empty());
    EXPECT_EQ(await(parts->removal().restoreFromRecentlyDeleted({kept, plain})), (Outcome{2, 0, 0, 0}));
    // Runs what the restore may have left queued before the registrations are compared.
    runAll();
    EXPECT_EQ(registered, (std::vector<std::string>{longText}));
}

TEST_F(RecentlyDeletedOperationsTest, RestoreAfterTheOriginalIdWasReusedKeepsBothClips) {
    const std::string kept = deleteKept("A", 10, "the old text");
    // A new copy now lives under the id the kept clip once had.
    addText("A", 20, "a new copy");
    EXPECT_EQ(await(parts->removal().restoreFromRecentlyDeleted({kept})), (Outcome{1, 0, 0, 0}));
    ASSERT_NE(loaded("A"), nullptr);
    ASSERT_NE(loaded(kept), nullptr);
    EXPECT_EQ(loaded("A")->content, "a new copy");
    EXPECT_EQ(loaded(kept)->content, "the old text");
    // The payloads are read back as well, because two clips sharing one file could still show
    // different text in the list.
    EXPECT_EQ(payload("A").text, std::optional<std::string>("a new copy"));
    EXPECT_EQ(payload(kept).text, std::optional<std::string>("the old text"));
}

TEST_F(RecentlyDeletedOperationsTest, RestoreCountsWhatStaysBehind) {
    settings->set("maxHistoryItems", std::int64_t{2});
    const std::string old = deleteKept("OLD", 1, "old");
    const std::string fine = deleteKept("FINE", 200, "fine");
    const RecentlyDeletedRow broken = keptRow("BROKEN", 5, 10);
    ASSERT_TRUE(storage.payloadIsStored("BROKEN"));
    // Removes the file but leaves the row, which makes a kept clip whose payload cannot be read.
    await(storage.eraseStoredFile("BROKEN"));
    addText("N1", 100, "newer");
    addText("N2", 101, "newer too");

    // OLD is older than the two clips the limit keeps; BROKEN cannot be read.
    const Outcome outcome =
        await(parts->removal().restoreFromRecentlyDeleted({old, fine, broken.metadata.id, "nobody"}));
    // Four ids were asked for but the counts add up to three: FINE restored, OLD over the limit
    // and BROKEN unreadable. The unknown id "nobody" is not counted.
    EXPECT_EQ(outcome, (Outcome{1, 1, 1, 0}));
    // The trimmed and unreadable rows stay; the restored one left; the clip
    // the restore pushed past the limit was kept in its place.
    std::map<std::string, std::string> left;
    for (const auto& row : parts->recentlyDeletedBin().rows.get()) left[row.metadata.id] = row.originalID;
    EXPECT_TRUE(left.contains(old));
    EXPECT_TRUE(left.contains(broken.metadata.id));
    EXPECT_FALSE(left.contains(fine));
    // With a limit of 2, restoring FINE at 200 beside N2 at 101 pushes out N1 at 100. N1 becomes
    // the third row, next to OLD and BROKEN.
    EXPECT_EQ(left.size(), 3u);
    EXPECT_NE(loaded(fine), nullptr);

    EXPECT_EQ(await(parts->removal().restoreFromRecentlyDeleted({})), (Outcome{}));
}

TEST_F(RecentlyDeletedOperationsTest, RestoreWhoseWriteDoesNotLandKeepsTheRowsForARetry) {
    const std::string kept = deleteKept("A", 10, "text");
    failWrites = true;
    EXPECT_EQ(await(parts->removal().restoreFromRecentlyDeleted({kept})), (Outcome{0, 0, 0, 1}));
    // After a failed write the clip is already in the loaded history while its row is still in the
    // bin, both under the same id. The retry has to accept that state, count the clip as restored
    // and drop the row.
    EXPECT_NE(loaded(kept), nullptr);
    EXPECT_EQ(binIDs(), (Ids{kept}));
    failWrites = false;
    EXPECT_EQ(await(parts->removal().restoreFromRecentlyDeleted({kept})), (Outcome{1, 0, 0, 0}));
    EXPECT_TRUE(binIDs().empty());
}

TEST_F(RecentlyDeletedOperationsTest, RestoreNeedsALoadedHistory) {
    // Asks for a history load without running it, so the new manager is still waiting for its
    // history when the restore is called.
    build(true);
    EXPECT_EQ(await(parts->removal().restoreFromRecentlyDeleted({"any"})), (Outcome{}));
}

TEST_F(RecentlyDeletedOperationsTest, EraseNeverTouchesAnIdTheHistoryStillHas) {
    const RecentlyDeletedRow shared = keptRow("LIVE", 5, 10);
    // This replaces the payload stored for the row, so row and live clip now depend on a single
    // file.
    addText("LIVE", 20, "still in the history");
    const RecentlyDeletedRow loose = keptRow("LOOSE", 5, 10);
    keptRow("OTHER", 5, 10);

    EXPECT_TRUE(await(parts->removal().eraseRecentlyDeleted({shared})).empty());
    EXPECT_TRUE(storage.payloadIsStored("LIVE"));
    // Three rows are in the bin, but LIVE is passed over because the history has that id, which
    // leaves LOOSE and OTHER.
    EXPECT_EQ(parts->removal().recentlyDeletedRowsToErase(std::nullopt).size(), 2u);

    await(parts->removal().eraseFromRecentlyDeleted(std::set<std::string>{"LOOSE", "LIVE", "nobody"}));
    EXPECT_FALSE(storage.payloadIsStored("LOOSE"));
    EXPECT_TRUE(storage.payloadIsStored("LIVE"));
    EXPECT_EQ(audit.entries.back().details.at("action"), "recently_deleted_delete_now");
    // Of the three ids named, only LOOSE is erased and counted; LIVE is protected and "nobody" has
    // no row.
    EXPECT_EQ(audit.entries.back().details.at("itemCount"), "1");

    // No set means the whole bin and is audited under a different action than named ids. LIVE
    // outlasts this as well.
    await(parts->removal().eraseFromRecentlyDeleted(std::nullopt));
    EXPECT_EQ(binIDs(), (Ids{"LIVE"}));
    EXPECT_EQ(audit.entries.back().details.at("action"), "recently_deleted_empty");
    const auto audited = audit.entries.size();
    await(parts->removal().eraseFromRecentlyDeleted(std::set<std::string>{"nobody"}));
    // An erase that matches no row adds no audit entry.
    EXPECT_EQ(audit.entries.size(), audited);
}

TEST_F(RecentlyDeletedOperationsTest, AnEraseSaysWhichRowsItsDataStayedFor) {
    keptRow("GONE", 5, 10);
    keptRow("HELD", 5, 10);
    // Only the thumbnail's file is blocked. One leftover file is enough for the outcome to list
    // the row, and it is listed by the row's id, not the thumbnail's. GONE is erased all the same.
    makeUnerasable("HELD#thumb");
    const HistoryErasureOutcome outcome = await(parts->removal().eraseFromRecentlyDeleted(std::nullopt));
    EXPECT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.dataLeftFor, (Ids{"HELD"}));
    EXPECT_FALSE(storage.payloadIsStored("GONE"));
}

TEST_F(RecentlyDeletedOperationsTest, EraseRewritesTheFileAndErasesThumbnails) {
    const std::string kept = deleteKept("A", 10, "text");
    // The thumbnail is stored by hand under the kept id plus "#thumb", the name the erase derives
    // from the row.
    storeData(kept + "#thumb", textData("thumb"));
    ASSERT_EQ(fileRows().size(), 1u);
    await(parts->removal().eraseFromRecentlyDeleted(std::set<std::string>{kept}));
    EXPECT_FALSE(storage.payloadIsStored(kept));
    EXPECT_FALSE(storage.payloadIsStored(kept + "#thumb"));
    EXPECT_TRUE(fileRows().empty());
}

TEST_F(RecentlyDeletedOperationsTest, ExpiryErasesRowsOlderThanThirtyDaysOnly) {
    const double now = 10'000'000;
    const double period = RecentlyDeletedBin::retentionSeconds;
    // Thirty days are 2,592,000 seconds, so EXACT was removed at 7,408,000 and OLDER at 7,407,999.
    // Only a row strictly older than the period expires, so EXACT stays. LIVE is past the period
    // by 100 seconds but its id is back in the history.
    keptRow("EXACT", now - period, 10);
    keptRow("OLDER", now - period - 1, 20);
    keptRow("LIVE", now - period - 100, 30);
    addText("LIVE", 1, "live again");
    await(parts->removal().eraseExpiredRecentlyDeleted(Date(now)));
    auto left = binIDs();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (Ids{"EXACT", "LIVE"}));
    ASSERT_FALSE(audit.entries.empty());
    const auto& sweep = audit.entries.back().details;
    EXPECT_EQ(sweep.at("sweep"), "recently_deleted_age");
    EXPECT_EQ(sweep.at("itemCount"), "1");
    // The 20 is the size of OLDER alone; the 30 of the protected LIVE row is not included.
    EXPECT_EQ(sweep.at("bytesFreed"), "20");
    EXPECT_EQ(sweep.at("policyValue"), "recentlyDeletedDays=30");
}

TEST_F(RecentlyDeletedOperationsTest, StorageLimitErasesTheOldestRowsUntilTheHistoryFits) {
    // No database file: only clip and row sizes count.
    VelmoraItem clip = testing::clip("H", 10, 60);
    manager->insertIntoHistory(clip);
    VelmoraItem pinned = testing::pinnedClip("P", 11, 11);
    // Far above every limit used below, so the rows could not survive the 120 check if pinned
    // clips were counted.
    pinned.size = 1'000'000;
    manager->insertIntoHistory(pinned);
    runAll();
    // Done after `runAll`, so that queued history writes do not bring the database back. SQLite
    // keeps data in the -wal and -shm files too, so they go with it.
    std::filesystem::remove(folder / "history.sqlite");
    std::filesystem::remove(folder / "history.sqlite-wal");
    std::filesystem::remove(folder / "history.sqlite-shm");
    keptRow("R30", 100, 30);
    keptRow("R20", 200, 20);
    keptRow("R10", 300, 10);

    // A limit of 0 means no limit, not an empty bin.
    await(parts->removal().eraseRecentlyDeletedOverStorageLimit(0));
    EXPECT_EQ(binIDs().size(), 3u);
    // The clip's 60 and the rows' 30, 20 and 10 make exactly 120, and a total equal to the limit
    // still fits.
    await(parts->removal().eraseRecentlyDeletedOverStorageLimit(120));
    EXPECT_EQ(binIDs().size(), 3u);
    // 120 is over 100, so the oldest row, R30, goes first. That leaves 90, which fits, and the
    // sweep stops there.
    await(parts->removal().eraseRecentlyDeletedOverStorageLimit(100));
    EXPECT_EQ(binIDs(), (Ids{"R20", "R10"}));
    const auto& sweep = audit.entries.back().details;
    EXPECT_EQ(sweep.at("sweep"), "recently_deleted_size");
    EXPECT_EQ(sweep.at("itemCount"), "1");
    EXPECT_EQ(sweep.at("bytesFreed"), "30");
    EXPECT_EQ(sweep.at("policyValue"), "maxStorageBytes=100");
}

TEST_F(RecentlyDeletedOperationsTest, BinsThatAreNotLoadedAreNeverExpiredOrTrimmed) {
    build(true);
    ASSERT_NE(parts->recentlyDeletedBin().state(), RecentlyDeletedState::loaded);
    // The row is set in memory although the bin has not loaded. Its removal date of 0 is far past
    // the period at 1e9, so only the bin's state can keep it from expiring.
    parts->recentlyDeletedBin().rows.set(
        {RecentlyDeletedRow{testing::rowOf(testing::clip("X", 1)), "o", Date(0), RecentlyDeletedRow::Reason::deleted}});
    await(parts->removal().eraseExpiredRecentlyDeleted(Date(1e9)));
    await(parts->removal().eraseRecentlyDeletedOverStorageLimit(1));
    EXPECT_EQ(binIDs(), (Ids{"X"}));
    EXPECT_TRUE(parts->removal().recentlyDeletedRowsToErase(std::nullopt).empty());
}

TEST_F(RecentlyDeletedOperationsTest, PreviewsMaskSecretsThroughTheRedactor) {
    const std::string secret = "preview-secret-registered-5512-abc";
    // The registry is shared by the whole process, so this secret stays registered after the test
    // ends.
    HeuristicSecretRegistry::shared().registerText(secret);
    struct Case {
        std::string text;
        bool flagged;
        std::optional<std::string> masked;
    };
    const std::vector<Case> cases = {
        {"plain words", false, std::nullopt},
        {"harmless but flagged", true, std::string(PreviewMask::text)},
        {secret, false, std::string(PreviewMask::text)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string id = "P" + std::to_string(n++);
        RecentlyDeletedRow row = keptRow(id, 1, 10);
        ClipboardData data = textData(c.text);
        if (c.flagged) data.hasSensitiveData = true;
        // Replaces the payload `keptRow` stored, so the preview reads this case's text and flag.
        storeData(id, data);
        const auto preview = await(parts->removal().recentlyDeletedPreview(id));
        ASSERT_TRUE(preview.has_value());
        // The preview carries the raw text even when it has a masked form, so whoever shows it has
        // to prefer `masked` when that is set.
        EXPECT_EQ(preview->text, c.text);
        // For the registered secret the test demands only that the secret is absent from the
        // masked text. The other cases compare the exact value: the full mask for flagged data,
        // nothing for plain words.
        if (c.masked && c.text == secret) {
            ASSERT_TRUE(preview->masked.has_value());
            EXPECT_EQ(preview->masked->find(secret), std::string::npos);
        } else {
            EXPECT_EQ(preview->masked, c.masked);
        }
    }
    EXPECT_EQ(await(parts->removal().recentlyDeletedPreview("nobody")), std::nullopt);

    RecentlyDeletedRow image = keptRow("IMG", 1, 10);
    auto bin = parts->recentlyDeletedBin().rows.get();
    // Only the metadata changes and the stored payload is still text, so the row's content type is
    // what rules out a preview.
    bin.back().metadata.contentTypes = {ClipboardContentType::image};
    parts->recentlyDeletedBin().rows.set(bin);
    EXPECT_EQ(await(parts->removal().recentlyDeletedPreview("IMG")), std::nullopt);

    keptRow("GONE", 1, 10);
    await(storage.eraseStoredFile("GONE"));
    EXPECT_EQ(await(parts->removal().recentlyDeletedPreview("GONE")), std::nullopt);
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

using Review = HistoryStorageReview::Review;

class StorageReviewTest : public testing::OperationsFixture {};

TEST_F(StorageReviewTest, CountsOrphansThatNoClipOrKeptRowNames) {
    settings->set("maxHistoryItems", std::int64_t{0});
    settings->set("MaxStorageSizeMB", std::int64_t{0});
    // A payload file that no clip or row names. It is on disk before the first refresh, so the
    // empty review below is not due to a missing orphan.
    storePayload("ORPHAN");
    await(parts->storageReview().refresh());
    // Nothing in the history or the bin: nothing is scanned.
    EXPECT_EQ(parts->storageReview().review.get(), Review::empty());

    addText("A", 10, "text");
    RecentlyDeletedRow row{testing::rowOf(testing::clip("KEPT", 1)), "old", Date(1), RecentlyDeletedRow::Reason::deleted};
    storePayload("KEPT");
    parts->recentlyDeletedBin().rows.set({row});
    await(parts->storageReview().refresh());
    const Review review = parts->storageReview().review.get();
    // A and KEPT also have payload files but are named by the history and the bin, so only ORPHAN
    // counts.
    EXPECT_EQ(review.orphanCount, 1);
    EXPECT_GT(review.orphanBytes, 0);
    // Both limits are 0 here, which counts as no automatic removal; setting the item limit to 100
    // is enough to switch it on.
    EXPECT_FALSE(review.automaticRemovalActive);

    settings->set("maxHistoryItems", std::int64_t{100});
    await(parts->storageReview().refresh());
    EXPECT_TRUE(parts->storageReview().review.get().automaticRemovalActive);

    // While the index waits for its key the review goes back to empty, even though the clip, the
    // row and the orphan are all still there.
    loadState.awaitsKey = true;
    await(parts->storageReview().refresh());
    EXPECT_EQ(parts->storageReview().review.get(), Review::empty());
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

class KeptDuringRewriteTest : public testing::OperationsFixture {};

// The clip is deleted, and kept, while an edit writes its payload: the kept copy's
// file is moved on the history write queue, which has not run yet when the edit
// finds its clip gone. The edit's clean-up must not erase what the move still needs.
TEST_F(KeptDuringRewriteTest, AnEditOfAClipDeletedMeanwhileNeverErasesTheKeptPayload) {
    ASSERT_EQ(parts->recentlyDeletedBin().state(), RecentlyDeletedState::loaded);
    addText("A", 10, "text");
    auto [deleted, edit] = editWhileDeleting("A", "edited");
    // Shows that the delete really ran inside the edit; otherwise the checks below would describe
    // an ordinary edit.
    ASSERT_TRUE(deleted);
    ASSERT_TRUE(edit.isDone());
    // The edit reports the vanished clip as an error instead of bringing it back.
    EXPECT_THROW(edit.result(), ClipboardAuthoringError);

    std::string keptID;
    for (const auto& row : parts->recentlyDeletedBin().rows.get()) {
        if (row.originalID == "A") keptID = row.metadata.id;
    }
    ASSERT_FALSE(keptID.empty());
    ASSERT_TRUE(hasPayload(keptID));
    // Decrypts and decodes the kept payload, since a file that merely exists could still be
    // unreadable. Nothing may remain under the old id, neither the original file nor the one the
    // edit wrote.
    EXPECT_TRUE(payload(keptID).text.has_value());
    EXPECT_FALSE(hasPayload("A"));
}

} // namespace
} // namespace velmora
