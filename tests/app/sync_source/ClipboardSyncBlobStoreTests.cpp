/*
 * Checks how the sync blob store moves clips between a history and sealed blobs. Most tests build
 * a BlobStoreWorld, where a scripted source supplies stamps, records and skips, the codec seals
 * and opens, and a recording clip store keeps what an apply delivers. Outbound, a listing comes
 * first: it yields the blobs, and the skipped ids and issues of the pass gather from there on.
 * Inbound, apply opens each blob, checks its binding, ingests it and settles the retry ledger. Two
 * tests go further, one through a sync engine and one over the history binding.
 */
#include "SyncSourceTestSupport.hpp"

#include "app/sync/ClipboardSyncBlobStore.hpp"
#include "app/sync/CoreDataSyncItemSourceError.hpp"
#include "app/sync/EncryptedClipboardStore.hpp"
#include "app/sync/SyncItemSource.hpp"
#include "core/sync/InMemorySyncPassClock.hpp"
#include "core/sync/InMemorySyncRemote.hpp"
#include "core/sync/InMemorySyncTransport.hpp"
#include "core/sync/SyncEngine.hpp"

#include <map>
#include <set>

namespace velmora::testing {
namespace {

using Kind = SyncItemIssue::Reason::Kind;

// Records what the blob store hands the history; an ingest of an id in
// `ingestFails` fails.
class RecordingClipStore final : public EncryptedClipboardStore {
public:
    struct Ingest {
        std::string id;
        EncryptedData encrypted;
        std::int64_t version = 0;
        Date modifiedAt;
        std::vector<std::string> contentTypes;
        std::optional<SyncItemMutableState> mutableState;
    };

    Task<std::vector<StoredClipboardRef>> storedRefs() override { co_return std::vector<StoredClipboardRef>{}; }
    Task<std::vector<std::string>> pendingTombstones() override { co_return ledger.sortedIDs(); }
    Task<std::optional<EncryptedData>> retrieveEncrypted(std::string) override {
        co_return std::optional<EncryptedData>{};
    }
    Task<void> ingest(std::string id, EncryptedData encrypted, std::int64_t version, Date modifiedAt,
                      std::vector<std::string> contentTypes,
                      std::optional<SyncItemMutableState> mutableState) override {
        // The check comes before the recording, so a refused clip leaves no trace in ingests.
        if (ingestFails.contains(id)) throw std::runtime_error("the history refused it");
        ingests.push_back(
            Ingest{id, std::move(encrypted), version, modifiedAt, std::move(contentTypes), std::move(mutableState)});
        co_return;
    }
    // With `takesBatches`, a pass's clips are recorded as batches (their plaintext with them) and the
    // ids in `ingestFails` are answered as failed; otherwise one ingest after another.
    Task<std::vector<std::exception_ptr>> ingestBatch(std::vector<SyncArrival> arrivals) override {
        if (!takesBatches) {
            auto each = EncryptedClipboardStore::ingestBatch(std::move(arrivals));
            co_return co_await std::move(each);
        }
        // An exception pointer carries no id, so position alone ties an outcome to its clip: one
        // per arrival, in the same order, null meaning success. The outcomes have to be built
        // before arrivals is moved into batches.
        std::vector<std::exception_ptr> outcomes;
        for (const auto& arrival : arrivals) {
            outcomes.push_back(ingestFails.contains(arrival.id)
                                   ? std::make_exception_ptr(std::runtime_error("the history refused it"))
                                   : nullptr);
        }
        batches.push_back(std::move(arrivals));
        co_return outcomes;
    }
    Task<void> removeLocally(std::vector<std::string> ids) override {
        removed.insert(removed.end(), ids.begin(), ids.end());
        co_return;
    }
    Task<void> finishApplying() override {
        ++finishCount;
        co_return;
    }
    bool hasStoredContent(const std::string&) override { return true; }
    SyncTombstoneLedger& tombstones() override { return ledger; }

    SyncTombstoneLedger ledger{std::make_unique<SyncTombstoneLedger::InMemory>()};
    std::set<std::string> ingestFails;
    std::vector<Ingest> ingests;
    bool takesBatches = false;
    std::vector<std::vector<SyncArrival>> batches;
    std::vector<std::string> removed;
    int finishCount = 0;
};

// An item source whose listing, reads and lists the test sets.
class ScriptedItemSource final : public SyncItemSource {
public:
    explicit ScriptedItemSource(EncryptionManager& encryption) : encryption_(encryption) {}

    Task<SyncItemListing> syncableItemListing() override {
        // The stamps are copied into the listing, but read reaches back through this: records are
        // looked up when blobs are sealed. The source must therefore outlive the listing, and a
        // test can change records in between.
        SyncItemListing listing;
        listing.stamps = stamps;
        listing.read = [this](std::vector<std::string> ids) { return readRecords(std::move(ids)); };
        co_return listing;
    }
    Task<void> removeLocally(std::vector<std::string> ids) override {
        auto removal = clips.removeLocally(std::move(ids));
        co_await std::move(removal);
    }
    Task<void> confirmTombstonesPropagated(std::vector<std::string> ids) override {
        clips.ledger.clear(ids);
        co_return;
    }
    std::vector<std::string> undecryptableIDs() const override { return undecryptable; }
    std::vector<SyncOversizedRef> oversizedRefs() const override { return oversized; }
    std::vector<SyncItemIssue> outboundRetryIssues() const override { return withheld; }
    void forgetUndecryptable(const std::string& id) override { forgotten.push_back(id); }
    EncryptedData encrypt(std::span<const std::uint8_t> plaintext) const override {
        return encryption_.encrypt(plaintext);
    }
    std::shared_ptr<SyncItemRetryLedger> retryLedger() const override { return ledger; }
    EncryptedClipboardStore& store() override { return clips; }

    std::vector<SyncItemStamp> stamps;
    std::map<std::string, SyncItemRecord> records;
    std::vector<std::string> readUndecryptable;
    std::vector<std::string> undecryptable;
    std::vector<SyncOversizedRef> oversized;
    std::vector<SyncItemIssue> withheld;
    std::vector<std::string> forgotten;
    std::shared_ptr<SyncItemRetryLedger> ledger;
    RecordingClipStore clips;

private:
    // The ids are taken by value so that the coroutine frame owns them. An id with no record is
    // left out without an error, and readUndecryptable is reported on every read whatever was
    // asked for, which is how the same clip can fail in two separate reads.
    Task<SyncItemReads> readRecords(std::vector<std::string> ids) {
        SyncItemReads reads;
        for (const auto& id : ids) {
            if (auto record = records.find(id); record != records.end()) reads.records.push_back(record->second);
        }
        reads.undecryptableIDs = readUndecryptable;
        co_return reads;
    }

    EncryptionManager& encryption_;
};

// The two dates differ so that a test can tell which one reached its destination, and their
// fractions, .5 and .25, are exact in binary, so equality checks need no tolerance. The mutable
// state gets a pin and a category but no capture date, which lets the apply test see that date
// being filled in.
SyncItemRecord blobTestRecord(const std::string& id, std::int64_t version, std::string_view content) {
    SyncItemRecord record;
    record.id = id;
    record.version = version;
    record.modifiedAt = Date(810000000.5);
    record.payload.contentTypes = {"text"};
    record.payload.timestamp = Date(800000000.25);
    record.payload.serializedContent = syncTestBytes(content);
    SyncItemMutableState state;
    state.isPinned = true;
    state.category = "Notes";
    record.payload.mutableState = state;
    return record;
}

// Member order matters: main is built on clock, encryption on keys, codec and source on
// encryption, and store comes last, made from source, codec, vault and ledger. Several lambdas
// keep this, so the object has to stay where it was built.
struct BlobStoreWorld {
    ManualClock clock;
    ManualExecutor main{clock};
    SyncSourceKeyProvider keys;
    EncryptionManager encryption{keys};
    SymmetricKey vault = SymmetricKey(std::vector<std::uint8_t>(32, 0x77));
    TravellingKeySyncCodec codec{encryption, "device-A"};
    std::shared_ptr<SyncItemRetryLedger> ledger =
        std::make_shared<SyncItemRetryLedger>(3, 60.0, 300.0, [this] { return Date::fromTimePoint(clock.wallNow()); });
    std::shared_ptr<ScriptedItemSource> source = std::make_shared<ScriptedItemSource>(encryption);
    std::set<std::string> excluded;
    std::map<std::string, std::int64_t> honoured;
    std::shared_ptr<ClipboardSyncBlobStore> store;

    BlobStoreWorld() {
        source->ledger = ledger;
        // The excluded ids are read when the store asks for them, so a test can fill excluded
        // after the world is built. The eviction and deletion answers are fixed instead.
        store = std::make_shared<ClipboardSyncBlobStore>(
            source, codec, vault, maxSyncablePayloadBytes, ledger, [this] { return excluded; },
            [] { return std::vector<std::string>{"evicted"}; },
            [] {
                return std::map<std::string, std::int64_t>{{"deleted", 4}};
            },
            [this](const std::map<std::string, std::int64_t>& versions) {
                // An id that is already present keeps its version: recording h at 2 and later at 5
                // leaves 2.
                honoured.insert(versions.begin(), versions.end());
            },
            [this] {
                std::set<std::string> ids;
                for (const auto& [id, version] : honoured) ids.insert(id);
                return ids;
            },
            [](std::vector<SyncBlobMetadata> candidates) -> Task<std::set<std::string>> {
                std::set<std::string> declined;
                for (const auto& row : candidates) {
                    if (row.id.starts_with("old-")) declined.insert(row.id);
                }
                co_return declined;
            });
    }

    template <typename T>
    T run(Task<T> task) {
        // The executor makes progress while runUntilIdle pumps it, and the result is read straight
        // after. The task must therefore be able to finish without anything outside this executor
        // waking it.
        auto handle = spawn(main, std::move(task));
        main.runUntilIdle();
        return handle.result();
    }

    // The seal covers the id and version passed here. Tests that need a mismatched blob seal first
    // and change the header fields of the result afterwards, which leaves the sealed body naming
    // the old values.
    SyncBlob sealed(const SyncItemRecord& record) {
        const std::string json = record.payload.encode();
        return codec.seal(syncTestBytes(json), record.id, record.version, record.modifiedAt, vault);
    }
};

std::vector<std::string> metadataIDs(const SyncLocalListing& listing) {
    std::vector<std::string> ids;
    for (const auto& row : listing.metadata) ids.push_back(row.id);
    return ids;
}

TEST(ClipboardSyncBlobStore, ListsHeadersAndTurnsTheSourcesSkipsIntoIssues) {
    BlobStoreWorld world;
    world.source->stamps = {
        {"a", 2, Date(810000000.0)}, {"kept-out", 1, Date(810000001.0)}, {"b", 5, Date(810000002.0)}};
    // The id unreadable appears here and among the withheld ones. It must come out once in each
    // answer, and as undecryptable rather than as a failed push.
    world.source->undecryptable = {"unreadable", "unreadable-kept-out"};
    world.source->oversized = {{"huge", 200'000'000}};
    world.source->withheld = {{"unreadable", SyncItemIssue::Reason::pushFailed("refused")},
                              {"withheld", SyncItemIssue::Reason::pushFailed("refused")},
                              {"withheld-kept-out", SyncItemIssue::Reason::pushFailed("refused")}};
    // One excluded id per route: a stamp, an unreadable clip and a withheld one. Exclusion hides
    // them from the listing and from the issues, but they still count as skipped, so the expected
    // skip list has six ids and the issue list three.
    world.excluded = {"kept-out", "unreadable-kept-out", "withheld-kept-out"};

    const SyncLocalListing listing = world.run(world.store->localListing());

    ASSERT_EQ(metadataIDs(listing), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(listing.metadata[1], (SyncBlobMetadata{"b", Date(810000002.0), 5, "device-A", false, std::nullopt}));
    EXPECT_EQ(world.run(world.store->unsyncableSkippedIDs()),
              (std::vector<std::string>{"kept-out", "unreadable", "unreadable-kept-out", "huge", "withheld",
                                        "withheld-kept-out"}));
    EXPECT_EQ(world.run(world.store->itemIssues()),
              (std::vector<SyncItemIssue>{
                  {"unreadable", SyncItemIssue::Reason::undecryptableLocal()},
                  {"huge", SyncItemIssue::Reason::oversized(200'000'000, maxSyncablePayloadBytes)},
                  {"withheld", SyncItemIssue::Reason::pushFailed("refused")},
              }));

    // A new listing starts the pass's lists afresh.
    world.source->undecryptable.clear();
    world.source->oversized.clear();
    world.source->withheld.clear();
    (void)world.run(world.store->localListing());
    // The id kept-out stays because its stamp is listed again and is still excluded. The other two
    // excluded ids go, since the source lists that named them are now empty.
    EXPECT_EQ(world.run(world.store->unsyncableSkippedIDs()), std::vector<std::string>{"kept-out"});
    EXPECT_TRUE(world.run(world.store->itemIssues()).empty());
}

// Takes the headers from a listing and asks that same listing for the blobs. Each blob is then
// opened with the same vault key and decoded, so the comparison covers the complete payload, and
// boundToID confirms that the seal names this clip.
TEST(ClipboardSyncBlobStore, SealsTheRequestedRecordsBoundToTheirItems) {
    BlobStoreWorld world;
    world.source->stamps = {{"a", 2, Date(810000000.5)}, {"b", 3, Date(810000000.5)}};
    world.source->records = {{"a", blobTestRecord("a", 2, "alpha")}, {"b", blobTestRecord("b", 3, "beta")}};
    world.source->readUndecryptable = {"lost"};

    const SyncLocalListing listing = world.run(world.store->localListing());
    const std::vector<SyncBlob> blobs = world.run(listing.blobs(listing.metadata));
    ASSERT_EQ(blobs.size(), 2u);
    for (const auto& blob : blobs) {
        SCOPED_TRACE(blob.id);
        EXPECT_EQ(blob.deviceID, "device-A");
        const auto opened = world.codec.openReportingBinding(blob, world.vault);
        EXPECT_TRUE(opened.boundToID);
        const std::string text(opened.payload.begin(), opened.payload.end());
        EXPECT_EQ(ClipboardSyncPayload::decode(text), world.source->records.at(blob.id).payload);
    }
    // Two seals that meet the same unreadable clip skip it twice and report it once.
    (void)world.run(listing.blobs({listing.metadata[0]}));
    // The id lost comes from readUndecryptable, once for each of the two blobs calls. The skip
    // list keeps both entries, while the issue list holds one per clip.
    EXPECT_EQ(world.run(world.store->unsyncableSkippedIDs()), (std::vector<std::string>{"lost", "lost"}));
    EXPECT_EQ(world.run(world.store->itemIssues()),
              (std::vector<SyncItemIssue>{{"lost", SyncItemIssue::Reason::undecryptableLocal()}}));
    // localBlobs seals every listed clip.
    EXPECT_EQ(world.run(world.store->localBlobs()).size(), 2u);
}

// A payload whose encoding is one byte over the limit is not sealed, is
// reported with its measured size and is skipped for good at that version.
TEST(ClipboardSyncBlobStore, LeavesAPayloadOneByteOverTheLimitUnsealed) {
    BlobStoreWorld world;
    SyncItemRecord record = blobTestRecord("big", 9, "");
    record.payload.mutableState.reset();
    // Base64 turns every 3 bytes into 4 characters; `content` makes up the rest.
    const auto emptyLength = static_cast<std::int64_t>(record.payload.encode().size());
    const std::int64_t target = maxSyncablePayloadBytes + 1;
    // Whole groups only: with 10 characters to fill, 10 / 4 * 3 gives 6 raw bytes, which encode to
    // 8 characters without padding, and content then gets the remaining 10 - 6 / 3 * 4 = 2.
    const std::int64_t rawBytes = (target - emptyLength) / 4 * 3;
    record.payload.serializedContent = Bytes(static_cast<std::size_t>(rawBytes), 0x61);
    record.payload.content = std::string(static_cast<std::size_t>(target - emptyLength - rawBytes / 3 * 4), 'c');
    world.source->stamps = {{"big", 9, record.modifiedAt}};
    world.source->records.emplace("big", std::move(record));

    const SyncLocalListing listing = world.run(world.store->localListing());
    // The listing holds only headers, so the size comes to light when the record is read and
    // encoded here; the clip is listed and then yields no blob.
    EXPECT_TRUE(world.run(listing.blobs(listing.metadata)).empty());
    world.source->records.clear();

    const auto reason = SyncItemIssue::Reason::oversized(target, maxSyncablePayloadBytes);
    // Pins the limit as a number: 144,830,940 is one over, so the limit itself is 144,830,939
    // bytes.
    EXPECT_EQ(reason.payloadBytes, 144'830'940);
    EXPECT_EQ(world.run(world.store->itemIssues()), (std::vector<SyncItemIssue>{{"big", reason}}));
    EXPECT_EQ(world.run(world.store->unsyncableSkippedIDs()), std::vector<std::string>{"big"});
    const auto entry = world.ledger->outboundEntry("big");
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->isPermanent);
    EXPECT_EQ(entry->version, 9);
    EXPECT_EQ(entry->reason, reason);
}

// Four blobs, one per fate: good is ingested, empty opens but has no serialized content, garbled
// cannot be opened, and refused is opened and then turned down by the history. A failure must not
// stop the others, and each failed blob leaves one issue under its own id.
TEST(ClipboardSyncBlobStore, AppliesEachBlobOnItsOwnAndFinishesOnce) {
    BlobStoreWorld world;
    SyncItemRecord good = blobTestRecord("good", 4, "good content");
    SyncItemRecord empty = blobTestRecord("empty", 1, "");
    empty.payload.serializedContent.reset();
    SyncItemRecord refused = blobTestRecord("refused", 2, "x");
    SyncBlob garbled = world.sealed(blobTestRecord("garbled", 1, "x"));
    garbled.ciphertext = syncTestBytes("not a sealed payload");
    world.source->clips.ingestFails = {"refused"};
    // Both directions hold an old failure for good, outbound at version 3 and inbound at version
    // 4, so the checks below can see the successful ingest of version 4 clear them both.
    world.ledger->recordOutboundFailure("good", 3, SyncItemIssue::Reason::pushFailed("x"));
    world.ledger->recordInboundFailure("good", 4, SyncItemIssue::Reason::inboundApplyFailed("x"), false);

    world.run(world.store->apply({world.sealed(good), world.sealed(empty), garbled, world.sealed(refused)}));

    ASSERT_EQ(world.source->clips.ingests.size(), 1u);
    const auto& ingest = world.source->clips.ingests[0];
    EXPECT_EQ(ingest.id, "good");
    EXPECT_EQ(ingest.version, 4);
    EXPECT_EQ(ingest.modifiedAt, Date(810000000.5));
    EXPECT_EQ(ingest.contentTypes, std::vector<std::string>{"text"});
    // What the history receives is the serialized content alone, encrypted by the local manager,
    // not the sealed JSON payload around it.
    EXPECT_EQ(world.encryption.decrypt(ingest.encrypted), syncTestBytes("good content"));
    EXPECT_FALSE(ingest.encrypted.associatedData.has_value());
    ASSERT_TRUE(ingest.mutableState.has_value());
    // The test record sets neither this flag nor capturedAt. The flag tells the history that the
    // seal matched this clip, and capturedAt must be the payload's timestamp rather than
    // modifiedAt.
    EXPECT_TRUE(ingest.mutableState->openedBoundToItsID);
    EXPECT_EQ(ingest.mutableState->capturedAt, Date(800000000.25));
    EXPECT_EQ(ingest.mutableState->category, "Notes");
    EXPECT_EQ(world.source->forgotten, std::vector<std::string>{"good"});
    EXPECT_FALSE(world.ledger->outboundEntry("good").has_value());
    EXPECT_FALSE(world.ledger->inboundEntry("good").has_value());
    EXPECT_EQ(world.source->clips.finishCount, 1);

    const auto issues = world.run(world.store->itemIssues());
    ASSERT_EQ(issues.size(), 3u);
    // The detail is the bare name of the exception type, not its message:
    // CoreDataSyncItemSourceError here and runtime_error for refused. For garbled the test asks
    // only for a non-empty detail without a namespace.
    EXPECT_EQ(issues[0],
              (SyncItemIssue{"empty", SyncItemIssue::Reason::inboundApplyFailed("CoreDataSyncItemSourceError")}));
    EXPECT_EQ(issues[1].id, "garbled");
    EXPECT_EQ(issues[1].reason.kind, Kind::inboundApplyFailed);
    EXPECT_FALSE(issues[1].reason.detail.empty());
    EXPECT_EQ(issues[1].reason.detail.find("::"), std::string::npos);
    EXPECT_EQ(issues[2], (SyncItemIssue{"refused", SyncItemIssue::Reason::inboundApplyFailed("runtime_error")}));
    // A body that cannot be opened is a plain apply failure; the unverified set is for bodies
    // whose seal names another item.
    EXPECT_TRUE(world.run(world.store->unverifiedRemoteIDs()).empty());

    // An apply with no blobs still finishes, taking the count from 1 to 2.
    world.run(world.store->apply({}));
    EXPECT_EQ(world.source->clips.finishCount, 2);
    EXPECT_EQ(world.source->clips.ingests.size(), 1u);
}

// The opened clips of a pass go to the history together, each with the
// plaintext it was sealed from, and each one's answer settles that clip alone.
// A peer's timestamp dates the clip only when it is a date a history can hold.
TEST(ClipboardSyncBlobStore, TakesOnlyAPlausibleTimestampAsTheCaptureDate) {
    // The first three are finite numbers that make no usable clip date. The third is far smaller
    // than the other two, so a check for extreme values alone would not catch it. In those rows
    // the clip is still ingested and only its capture date is dropped.
    const std::vector<std::pair<double, std::optional<Date>>> cases{
        {1e308, std::nullopt},
        {-1e308, std::nullopt},
        {265'000'000'000.0, std::nullopt},
        {800000000.25, Date(800000000.25)},
    };
    for (const auto& [timestamp, capturedAt] : cases) {
        SCOPED_TRACE(timestamp);
        BlobStoreWorld world;
        SyncItemRecord record = blobTestRecord("dated", 1, "content");
        record.payload.timestamp = Date(timestamp);
        world.run(world.store->apply({world.sealed(record)}));
        ASSERT_EQ(world.source->clips.ingests.size(), 1u);
        ASSERT_TRUE(world.source->clips.ingests[0].mutableState.has_value());
        EXPECT_EQ(world.source->clips.ingests[0].mutableState->capturedAt, capturedAt);
    }
}

TEST(ClipboardSyncBlobStore, HandsThePassesClipsOverTogetherWithTheirPlaintext) {
    BlobStoreWorld world;
    world.source->clips.takesBatches = true;
    world.source->clips.ingestFails = {"refused"};
    for (const char* id : {"one", "refused", "two"}) {
        // Every id starts with an inbound failure, so the ledger afterwards shows whose answer was
        // a success: one and two are cleared, refused keeps its entry.
        world.ledger->recordInboundFailure(id, 1, SyncItemIssue::Reason::inboundApplyFailed("x"), false);
    }
    world.run(world.store->apply({world.sealed(blobTestRecord("one", 1, "first")),
                                  world.sealed(blobTestRecord("refused", 1, "second")),
                                  world.sealed(blobTestRecord("two", 1, "third"))}));

    ASSERT_EQ(world.source->clips.batches.size(), 1u);
    const auto& batch = world.source->clips.batches.front();
    ASSERT_EQ(batch.size(), 3u);
    const std::vector<std::string> contents{"first", "second", "third"};
    for (std::size_t k = 0; k < batch.size(); ++k) {
        ASSERT_TRUE(batch[k].plaintext.has_value());
        EXPECT_EQ(*batch[k].plaintext, syncTestBytes(contents[k]));
        // Each arrival carries its content twice, encrypted and plain, and both must belong to the
        // blob at the same position in the apply call.
        EXPECT_EQ(world.encryption.decrypt(batch[k].encrypted), *batch[k].plaintext);
    }
    EXPECT_TRUE(world.source->clips.ingests.empty());
    EXPECT_EQ(world.source->forgotten, (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(world.ledger->inboundEntry("one").has_value());
    EXPECT_TRUE(world.ledger->inboundEntry("refused").has_value());
    EXPECT_FALSE(world.ledger->inboundEntry("two").has_value());
    const auto issues = world.run(world.store->itemIssues());
    EXPECT_EQ(issues, (std::vector<SyncItemIssue>{
                          SyncItemIssue{"refused", SyncItemIssue::Reason::inboundApplyFailed("runtime_error")}}));
    EXPECT_EQ(world.source->clips.finishCount, 1);
}

// A body whose sealing names another id or version never becomes a clip:
// it is an unreadable synced item, and its id is named as unverified until
// the next apply.
TEST(ClipboardSyncBlobStore, RefusesAPayloadNotBoundToItsItem) {
    BlobStoreWorld world;
    // Sealed for version 1 and relabelled as 2, while the next blob is sealed for other and
    // relabelled as victim. The bodies themselves are untouched; what disagrees is the name inside
    // the seal.
    SyncBlob movedVersion = world.sealed(blobTestRecord("clip", 1, "old body"));
    movedVersion.version = 2;
    SyncBlob movedID = world.sealed(blobTestRecord("other", 1, "other body"));
    movedID.id = "victim";

    world.run(world.store->apply({movedVersion, movedID}));

    EXPECT_TRUE(world.source->clips.ingests.empty());
    EXPECT_TRUE(world.source->forgotten.empty());
    // The ids are those on the blobs' headers, so the relabelled blob shows as victim and the id
    // other appears nowhere.
    EXPECT_EQ(world.run(world.store->unverifiedRemoteIDs()), (std::set<std::string>{"clip", "victim"}));
    const auto unreadable = SyncItemIssue::Reason::remoteUnreadable(ClipboardSyncBlobStore::unboundPayloadDetail);
    EXPECT_EQ(world.run(world.store->itemIssues()),
              (std::vector<SyncItemIssue>{{"clip", unreadable}, {"victim", unreadable}}));
    EXPECT_EQ(world.source->clips.finishCount, 1);

    world.run(world.store->apply({}));
    EXPECT_TRUE(world.run(world.store->unverifiedRemoteIDs()).empty());
}

// Through a whole pass: the remote's newer copy whose body belongs to an
// older version is refused, and this computer's copy is sent over it.
TEST(ClipboardSyncBlobStore, APassSendsTheLocalCopyOverAnUnboundRemoteOne) {
    BlobStoreWorld world;
    const SyncItemRecord local = blobTestRecord("clip", 1, "local body");
    world.source->stamps = {{"clip", 1, local.modifiedAt}};
    world.source->records = {{"clip", local}};
    auto now = [&world] { return Date::fromTimePoint(world.clock.wallNow()); };
    auto remote = std::make_shared<InMemorySyncRemote>(world.main);
    // The header will claim version 5 from device-B, ahead of the local version 1, so going by the
    // header alone this copy is the newer one. Its body was sealed for version 1, which is what
    // gives it away.
    SyncBlob replayed = world.sealed(blobTestRecord("clip", 1, "replayed body"));
    replayed.version = 5;
    replayed.deviceID = "device-B";
    remote->put(replayed);
    auto transport = std::make_shared<InMemorySyncTransport>(remote, "device-A", now, SyncDeletionWitness(world.vault),
                                                             InMemorySyncTransport::Options{});
    // The engine, the remote and run share world.main, so pumping that one executor carries the
    // whole pass to its end.
    SyncEngine engine(world.main, transport, world.store,
                      SyncRemoteDeletionTrust::witnessRequired(SyncDeletionWitness(world.vault)),
                      std::make_shared<InMemorySyncPassClock>(), world.ledger);

    const SyncOutcome outcome = world.run(engine.sync());

    EXPECT_TRUE(world.source->clips.ingests.empty());
    EXPECT_EQ(outcome.pulled, 0);
    EXPECT_EQ(outcome.pushed, 1);
    const auto records = remote->records();
    ASSERT_EQ(records.size(), 1u);
    // The push replaces the remote record although its version 1 is lower than the 5 it
    // overwrites, and the record opened below is bound to its id again.
    EXPECT_EQ(records[0].version, 1);
    EXPECT_EQ(records[0].deviceID, "device-A");
    const auto opened = world.codec.openReportingBinding(records[0], world.vault);
    EXPECT_TRUE(opened.boundToID);
}

// Over the real history: a stored clip is listed and sealed as it is stored;
// until the history can take received clips, each one fails visibly and the
// apply still ends.
TEST(ClipboardSyncBlobStore, WorksOverTheHistoryBinding) {
    SyncSourceWorld world;
    world.putClip(syncTestRow("local"), syncTestBytes("stored body"));
    TravellingKeySyncCodec codec(world.encryption, "device-A");
    const SymmetricKey vault(std::vector<std::uint8_t>(32, 0x31));
    auto store = std::make_shared<ClipboardSyncBlobStore>(
        world.source, codec, vault, maxSyncablePayloadBytes, world.ledger, [] { return std::set<std::string>{}; },
        [] { return std::vector<std::string>{}; }, [] { return std::map<std::string, std::int64_t>{}; },
        [](const std::map<std::string, std::int64_t>&) {}, [] { return std::set<std::string>{}; },
        [](std::vector<SyncBlobMetadata>) -> Task<std::set<std::string>> { co_return std::set<std::string>{}; });

    const std::vector<SyncBlob> sent = world.run(store->localBlobs());
    ASSERT_EQ(sent.size(), 1u);
    const auto opened = codec.openReportingBinding(sent[0], vault);
    EXPECT_TRUE(opened.boundToID);
    const ClipboardSyncPayload payload =
        ClipboardSyncPayload::decode(std::string(opened.payload.begin(), opened.payload.end()));
    EXPECT_EQ(payload.serializedContent, syncTestBytes("stored body"));
    EXPECT_EQ(payload.timestamp, Date(790000000.0));

    const SyncItemRecord remote = blobTestRecord("remote", 1, "body");
    // The capture has to exist before apply runs, because the reason for the refusal appears in
    // the log, whereas the issue carries just the type name runtime_error.
    SyncLogCapture log;
    const SyncBlob incoming =
        codec.seal(syncTestBytes(remote.payload.encode()), remote.id, remote.version, remote.modifiedAt, vault);
    world.run(store->apply({incoming}));
    EXPECT_EQ(world.run(store->itemIssues()),
              (std::vector<SyncItemIssue>{{"remote", SyncItemIssue::Reason::inboundApplyFailed("runtime_error")}}));
    EXPECT_TRUE(log.contains(HistorySyncItemStoreBinding::ingestUnavailable));
}

TEST(ClipboardSyncBlobStore, ForwardsTheLedgerAndHistoryQuestions) {
    BlobStoreWorld world;
    world.source->clips.ledger.record(std::vector<std::string>{"t2", "t1"});
    EXPECT_EQ(world.run(world.store->tombstones()), (std::vector<std::string>{"t1", "t2"}));
    world.run(world.store->confirmTombstonesPropagated({"t1"}));
    EXPECT_EQ(world.run(world.store->tombstones()), std::vector<std::string>{"t2"});
    world.run(world.store->applyRemoteDeletions({"gone"}));
    EXPECT_EQ(world.source->clips.removed, std::vector<std::string>{"gone"});
    EXPECT_EQ(world.run(world.store->locallyEvictedIDs()), std::vector<std::string>{"evicted"});
    EXPECT_EQ(world.run(world.store->userDeletedVersions()), (std::map<std::string, std::int64_t>{{"deleted", 4}}));
    world.run(world.store->recordHonouredRemoteDeletions({{"h", 2}}));
    // The id went out through one callback and comes back through another, both working on
    // honoured, so the answer reflects what the callbacks hold.
    EXPECT_EQ(world.run(world.store->honouredRemoteDeletionIDs()), std::set<std::string>{"h"});
    EXPECT_EQ(world.run(world.store->applyCandidatesDeclinedUnopened(
                  {{"old-1", Date(1.0), 1, "device-B", false, std::nullopt},
                   {"new-1", Date(1.0), 1, "device-B", false, std::nullopt}})),
              std::set<std::string>{"old-1"});
    world.run(world.store->observeRemoteStateOfLocallyEvicted({{"evicted", 3}}, {"evicted"}));
    EXPECT_TRUE(world.run(world.store->itemIssues()).empty());
    EXPECT_EQ(world.store->maxPayloadBytes(), maxSyncablePayloadBytes);
}

} // namespace
} // namespace velmora::testing
