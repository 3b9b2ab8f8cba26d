/*
 * Exercises the source that offers clips to sync, over an on-disk history whose executors are
 * driven by hand. The tests write header rows and payload files, take a listing, read clips
 * through that listing, and compare the outcome with the source's own lists of oversized,
 * undecryptable and withheld clips. What a read finds undecryptable is remembered by the source
 * and shapes the next listing, so the order of listing, reading and listing again carries the
 * meaning of most steps.
 */
#include "SyncSourceTestSupport.hpp"

#include "app/crypto/EncryptionError.hpp"

#include <algorithm>
#include <filesystem>
#include <map>

namespace velmora::testing {
namespace {

using Kind = SyncItemIssue::Reason::Kind;

// Where a clip is expected after one listing. For `dropped`, none of the collections may name the
// clip, so the membership checks must all come out false.
enum class ListingOutcome { listed, oversized, knownUndecryptable, withheld, dropped };

// Each clip of one history lands in exactly one of the listing's outcomes.
TEST(CoreDataSyncItemSource, SortsEveryClipIntoOneListingOutcome) {
    SyncSourceWorld world;
    // Made undecryptable by a first read: its payload is sealed under another key.
    world.putRow(syncTestRow("broken"));
    // The envelope is well formed but sealed with bytes of 0x11, while the world's master key is
    // 0x5A throughout, so it is the opening that fails.
    world.run(world.storage.performDirectWrite(
        world.encryption.encrypt(syncTestBytes("x"), SymmetricKey(std::vector<std::uint8_t>(32, 0x11))), "broken"));
    // The read is what marks the clip. A listing does not open payloads, so without this step
    // "broken" would be listed like the others.
    ASSERT_EQ(world.read(world.listing(), {"broken"}).undecryptableIDs, std::vector<std::string>{"broken"});

    struct Case {
        std::string id;
        // Size written in the header row, which decides between listed and oversized whatever the
        // payload file holds.
        std::int64_t size;
        bool withPayload;
        ListingOutcome outcome;
    };
    // The limit is inclusive: a clip of exactly maxSyncablePayloadBytes is listed and one byte
    // more makes it oversized. Size also outranks a missing file, so "over-limit-no-file" is
    // reported as oversized, while "no-file" at size 10 appears nowhere.
    const std::vector<Case> cases = {
        {"at-limit", maxSyncablePayloadBytes, true, ListingOutcome::listed},
        {"over-limit", maxSyncablePayloadBytes + 1, true, ListingOutcome::oversized},
        {"over-limit-no-file", maxSyncablePayloadBytes + 1, false, ListingOutcome::oversized},
        {"withheld", 10, true, ListingOutcome::withheld},
        {"no-file", 10, false, ListingOutcome::dropped},
        {"plain", 10, true, ListingOutcome::listed},
    };
    for (const auto& item : cases) {
        // The row claims the size; the payload itself stays small.
        world.putRow(syncTestRow(item.id, item.size));
        if (item.withPayload) world.putPayload(item.id, syncTestBytes("content of " + item.id));
    }
    // The ledger reads the world's hand-driven clock, which this test does not move, so no time
    // passes between the failure and the listing. The 1 equals the revision that syncTestRow gives
    // by default.
    world.ledger->recordOutboundFailure("withheld", 1, SyncItemIssue::Reason::pushFailed("refused"));

    // Taken after the failure is recorded and before the source is asked for its lists, so all
    // four views describe the same history.
    const SyncItemListing listing = world.listing();
    const auto listed = stampIDs(listing);
    const auto oversized = world.source->oversizedRefs();
    const auto undecryptable = world.source->undecryptableIDs();
    const auto withheld = world.source->outboundRetryIssues();
    for (const auto& item : cases) {
        SCOPED_TRACE(item.id);
        // Comparing with exactly 1 makes an expected clip fail when it is listed twice, not just
        // when it is absent.
        const bool isListed = std::ranges::count(listed, item.id) == 1;
        // Id and size are matched together, so the reported size must be the one from the row,
        // here maxSyncablePayloadBytes + 1.
        const bool isOversized = std::ranges::count(oversized, SyncOversizedRef{item.id, item.size}) == 1;
        const bool isWithheld = std::ranges::count_if(withheld, [&](const SyncItemIssue& issue) {
                                    return issue.id == item.id && issue.reason.kind == Kind::pushFailed;
                                }) == 1;
        // Each check works in both directions: "over-limit" has to be among the oversized and also
        // has to be absent from the listed and the withheld.
        EXPECT_EQ(isListed, item.outcome == ListingOutcome::listed);
        EXPECT_EQ(isOversized, item.outcome == ListingOutcome::oversized);
        EXPECT_EQ(isWithheld, item.outcome == ListingOutcome::withheld);
        EXPECT_EQ(std::ranges::count(undecryptable, item.id), 0);
    }
    EXPECT_EQ(undecryptable, std::vector<std::string>{"broken"});
    EXPECT_EQ(std::ranges::count(listed, "broken"), 0);
    // Only "at-limit" and "plain" qualify. The count catches an id that the loop does not know
    // about.
    EXPECT_EQ(listed.size(), 2u);
}

// A clip known to be undecryptable stays out while its version and
// modification time stay; either change forgets the stamp and lists it again.
TEST(CoreDataSyncItemSource, KeepsUndecryptableStampsOnlyWhileTheClipIsUnchanged) {
    struct Case {
        const char* name;
        std::int64_t version;
        Date modifiedAt;
        bool listedAgain;
    };
    // Every case starts from version 3 at 800000000. The second changes the version alone and the
    // third moves the time by 100 alone, so each half of the stamp is shown to matter by itself.
    const std::vector<Case> cases = {
        {"unchanged", 3, Date(800000000.0), false},
        {"new version", 4, Date(800000000.0), true},
        {"new modification time", 3, Date(800000100.0), true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // A fresh world for each case, since a stamp remembered by the source would otherwise
        // carry over into the next one.
        SyncSourceWorld world;
        world.putRow(syncTestRow("clip", 10, 3));
        // Plain text in place of an envelope, so the read meets a file it cannot parse. This is
        // logged as an unreadable stored payload, unlike an envelope sealed under another key,
        // which is logged as an un-decryptable item.
        world.writeRawPayloadFile("clip", "not an envelope");
        SyncLogCapture log;
        const SyncItemReads first = world.read(world.listing(), {"clip"});
        EXPECT_TRUE(first.records.empty());
        EXPECT_EQ(first.undecryptableIDs, std::vector<std::string>{"clip"});
        EXPECT_TRUE(log.contains("skipping unreadable stored payload during sync: id=clip"));

        // The payload is repaired in all three cases, yet the unchanged clip stays out: the
        // listing goes by the stamp and does not try the file again.
        world.putRow(syncTestRow("clip", 10, item.version, item.modifiedAt));
        world.putPayload("clip", syncTestBytes("fixed"));
        const SyncItemListing second = world.listing();
        EXPECT_EQ(stampIDs(second).size(), item.listedAgain ? 1u : 0u);
        EXPECT_EQ(world.source->undecryptableIDs().size(), item.listedAgain ? 0u : 1u);
        // Back at the old stamp after a change: the stamp was forgotten, the clip is read.
        if (item.listedAgain) {
            // Version 3 with the default time is exactly the stamp that was marked at first. Being
            // listed now shows that the second listing erased the mark and did not merely find it
            // different.
            world.putRow(syncTestRow("clip", 10, 3));
            const SyncItemListing third = world.listing();
            ASSERT_EQ(stampIDs(third), std::vector<std::string>{"clip"});
            EXPECT_EQ(world.read(third, {"clip"}).records.size(), 1u);
        }
    }
}

TEST(CoreDataSyncItemSource, DropsAMissingPayloadSilentlyAndReportsAnUnopenableOne) {
    SyncSourceWorld world;
    world.putClip(syncTestRow("gone-later"), syncTestBytes("a"));
    world.putClip(syncTestRow("foreign-key"), syncTestBytes("b"));
    world.putClip(syncTestRow("fine"), syncTestBytes("c"));
    // Replaces the readable payload that putClip wrote a moment ago, so it has to come after it.
    world.run(world.storage.performDirectWrite(
        world.encryption.encrypt(syncTestBytes("b"), SymmetricKey(std::vector<std::uint8_t>(32, 0x22))),
        "foreign-key"));

    const SyncItemListing listing = world.listing();
    // All three are listed, "foreign-key" included, because its payload has not been opened yet.
    ASSERT_EQ(listing.stamps.size(), 3u);
    // The file goes away only after the listing. Removed earlier, the clip would not have been
    // listed and the read would have nothing to miss.
    std::filesystem::remove(world.payloadFile("gone-later"));
    SyncLogCapture log;
    const SyncItemReads reads = world.read(listing, {"gone-later", "foreign-key", "fine"});

    ASSERT_EQ(reads.records.size(), 1u);
    EXPECT_EQ(reads.records[0].id, "fine");
    EXPECT_EQ(reads.undecryptableIDs, std::vector<std::string>{"foreign-key"});
    EXPECT_TRUE(log.contains("skipping un-decryptable item during sync: id=foreign-key"));
    // A vanished file is no decryption failure: it yields no record, no reported id and no log
    // line.
    EXPECT_FALSE(log.contains("gone-later"));
    EXPECT_EQ(world.source->undecryptableIDs(), std::vector<std::string>{"foreign-key"});
    // The next listing keeps the unopenable clip out; the one without a file is simply gone.
    EXPECT_EQ(stampIDs(world.listing()), std::vector<std::string>{"fine"});
    EXPECT_EQ(world.source->undecryptableIDs(), std::vector<std::string>{"foreign-key"});
}

// A payload whose key is not at hand is reported for this read only: the
// next listing offers the clip again.
TEST(CoreDataSyncItemSource, RecordsNoStampWhenTheKeyIsNotAtHand) {
    // Both codes mean that the key is missing, which says nothing about the payload, so neither
    // may mark the clip.
    for (const auto code : {EncryptionError::Code::keyNotAvailable, EncryptionError::Code::keyNotFound}) {
        SyncSourceWorld world;
        world.putClip(syncTestRow("clip"), syncTestBytes("a"));
        // Takes effect at once because the source was given a lambda that looks up `world.decrypt`
        // on each call.
        world.decrypt = [code](const EncryptedData&) -> Bytes { throw EncryptionError(code); };
        EXPECT_EQ(world.read(world.listing(), {"clip"}).undecryptableIDs, std::vector<std::string>{"clip"});
        world.decrypt = [&world](const EncryptedData& envelope) { return world.encryption.decrypt(envelope); };
        const SyncItemListing again = world.listing();
        // Row and payload are untouched since the failed read, so a remembered stamp would have
        // kept the clip out here.
        EXPECT_EQ(stampIDs(again), std::vector<std::string>{"clip"});
        EXPECT_EQ(world.read(again, {"clip"}).records.size(), 1u);
    }
}

TEST(CoreDataSyncItemSource, SkipsClipsChangedSinceTheListingAndIdsItNeverListed) {
    SyncSourceWorld world;
    world.putClip(syncTestRow("edited"), syncTestBytes("old"));
    world.putClip(syncTestRow("removed"), syncTestBytes("old"));
    world.putClip(syncTestRow("kept"), syncTestBytes("kept"));
    const SyncItemListing listing = world.listing();

    // The row moves from version 1 to 2 and to a later time, so it no longer matches the stamp in
    // the listing taken above.
    world.putClip(syncTestRow("edited", 10, 2, Date(800000500.0)), syncTestBytes("new"));
    // Only the header row is deleted. The payload file is left alone, so the missing row is what
    // makes the read skip this clip.
    syncWait(world.history.deleteRows({"removed"}));
    const SyncItemReads reads = world.read(listing, {"edited", "removed", "never-listed", "kept"});

    ASSERT_EQ(reads.records.size(), 1u);
    EXPECT_EQ(reads.records[0].id, "kept");
    // Being skipped is not a failure. Nothing is marked, which leaves "edited" free to be offered
    // under its new stamp by a later listing.
    EXPECT_TRUE(reads.undecryptableIDs.empty());
    EXPECT_TRUE(world.source->undecryptableIDs().empty());
    EXPECT_TRUE(world.read(listing, {}).records.empty());
}

TEST(CoreDataSyncItemSource, ReadsTheRecordAsThePayloadTravels) {
    SyncSourceWorld world;
    // Revision and modification time are both left empty to force the fallbacks checked below.
    ClipboardHistoryMetadata row = syncTestRow("plain", 10, std::nullopt, std::nullopt);
    row.isPinned = true;
    row.pinnedAt = Date(795000000.0);
    row.category = "Work";
    row.kind = ClipboardItemKind::authored;
    // Carries three dates, but the checks below expect `adoptedAt` and `seenAt` to be empty in the
    // record: those two stay on this computer.
    row.edit = ClipEditRecord{2, "device-B", Date(796000000.0), Date(797000000.0), Date(798000000.0)};
    world.putClip(row, syncTestBytes("stored bytes"));

    const SyncItemListing listing = world.listing();
    ASSERT_EQ(listing.stamps.size(), 1u);
    // No sync revision: version 1; no modification time: the capture time.
    EXPECT_EQ(listing.stamps[0], (SyncItemStamp{"plain", 1, Date(790000000.0)}));
    const SyncItemReads reads = world.read(listing, {"plain"});
    ASSERT_EQ(reads.records.size(), 1u);
    const SyncItemRecord& record = reads.records[0];
    EXPECT_EQ(record.version, 1);
    EXPECT_EQ(record.modifiedAt, Date(790000000.0));
    EXPECT_EQ(record.payload.schema, 2);
    // The text field stays empty because the clip's bytes travel in `serializedContent`.
    EXPECT_EQ(record.payload.content, "");
    EXPECT_EQ(record.payload.contentTypes, (std::vector<std::string>{"text", "url"}));
    EXPECT_EQ(record.payload.timestamp, Date(790000000.0));
    EXPECT_EQ(record.payload.serializedContent, syncTestBytes("stored bytes"));
    ASSERT_TRUE(record.payload.mutableState.has_value());
    const SyncItemMutableState& state = *record.payload.mutableState;
    EXPECT_TRUE(state.isPinned);
    EXPECT_EQ(state.pinnedAt, Date(795000000.0));
    EXPECT_FALSE(state.isFavorite);
    EXPECT_EQ(state.category, "Work");
    EXPECT_EQ(state.kind, ClipboardItemKind::authored);
    ASSERT_TRUE(state.edit.has_value());
    EXPECT_EQ(state.edit->count, 2);
    EXPECT_EQ(state.edit->deviceID, "device-B");
    EXPECT_FALSE(state.edit->adoptedAt.has_value());
    EXPECT_FALSE(state.edit->seenAt.has_value());
    EXPECT_FALSE(state.openedBoundToItsID);
}

// The queued row changes the history has not written yet count as written.
TEST(CoreDataSyncItemSource, SeesTheHistorysQueuedRowChanges) {
    SyncSourceWorld world;
    world.putClip(syncTestRow("deleted-soon"), syncTestBytes("a"));
    world.putClip(syncTestRow("edited-soon"), syncTestBytes("b"));
    // Has a payload file but no row in the database; its row exists only among the queued upserts.
    world.putPayload("new-soon", syncTestBytes("c"));
    // The row is still in the database. The queued delete alone has to keep it out of the listing.
    world.pending.pendingDeletes.insert("deleted-soon");
    world.pending.pendingUpserts.emplace("edited-soon", syncTestRow("edited-soon", 10, 7));
    world.pending.pendingUpserts.emplace("new-soon", syncTestRow("new-soon"));

    const SyncItemListing listing = world.listing();
    // Collected in a map because the order of the stamps is not part of what is checked. Version 7
    // comes from the queued row and replaces the 1 on disk.
    std::map<std::string, std::int64_t> versions;
    for (const auto& stamp : listing.stamps) versions[stamp.id] = stamp.version;
    EXPECT_EQ(versions, (std::map<std::string, std::int64_t>{{"edited-soon", 7}, {"new-soon", 1}}));
    // Reading has to consult the queue as well: a check against the database alone would find no
    // row for "new-soon".
    EXPECT_EQ(world.read(listing, {"edited-soon", "new-soon"}).records.size(), 2u);

    // The database still holds "edited-soon" and no queued delete names it, so the empty listing
    // is due to this flag.
    world.pending.pendingClearAll = true;
    world.pending.pendingUpserts.clear();
    EXPECT_TRUE(world.listing().stamps.empty());
}

TEST(CoreDataSyncItemSource, FailsTheListingWhenTheHistoryKeyIsNotAtHand) {
    SyncSourceWorld world;
    world.putClip(syncTestRow("clip"), syncTestBytes("a"));
    world.putClip(syncTestRow("unreadable"), syncTestBytes("b"));
    world.writeRawPayloadFile("unreadable", "junk");
    (void)world.read(world.listing(), {"unreadable"});
    world.keys.available = false;
    // The header rows are sealed, so the key is needed to list at all. Throwing keeps a missing
    // key distinct from an empty history.
    EXPECT_THROW(world.listing(), EncryptionError);
    // The failed listing left the bookkeeping as it was.
    EXPECT_EQ(world.source->undecryptableIDs(), std::vector<std::string>{"unreadable"});
}

TEST(CoreDataSyncItemSource, RemovesAndConfirmsThroughTheHistoryAndTheLedger) {
    SyncSourceWorld world;
    SyncLogCapture log;
    // An empty removal returns before the step that throws below, and writes no log line.
    world.run(world.source->removeLocally({}));
    EXPECT_TRUE(log.lines().empty());
    // Receiving is not part of this build: the removal fails visibly.
    try {
        world.run(world.source->removeLocally({"a"}));
        // Without this the test would also pass if nothing were thrown.
        ADD_FAILURE() << "the removal succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), HistorySyncItemStoreBinding::ingestUnavailable);
    }
    EXPECT_FALSE(log.contains("remote deletion"));

    // Recorded out of order on purpose: the ids are expected back sorted.
    world.tombstones->record(std::vector<std::string>{"c", "a", "b"});
    EXPECT_EQ(world.run(world.store->pendingTombstones()), (std::vector<std::string>{"a", "b", "c"}));
    // Confirming removes just the named ids, so "b" remains pending.
    world.run(world.source->confirmTombstonesPropagated({"a", "c"}));
    EXPECT_EQ(world.tombstones->sortedIDs(), std::vector<std::string>{"b"});
}

} // namespace
} // namespace velmora::testing
