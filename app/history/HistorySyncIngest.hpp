#pragma once

#include "app/model/ClipEditRecord.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/model/ClipboardSyncPayload.hpp"
#include "app/model/SyncArrival.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryChange.hpp"
#include "app/history/HistoryRowStore.hpp"
#include "app/history/ImportListingReports.hpp"
#include "app/history/SyncEvictedCaptureTimes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {

class ClipMetadataTable;
class ClipRewriteLane;
class ClipboardCopyBack;
class ClipboardHistoryPolicy;
class EncryptionManager;
class Executor;
class HistoryImportFiling;
class HistoryOperationAudit;
class HistoryRemoval;
class HistorySnippets;
class HistoryStoreWriter;
class SecureStorageManager;
struct ClipboardPreview;
struct HistoryInsertResult;
struct SyncBlobMetadata;

// Taking in what a sync pass brings: new clips, newer state and content for
// loaded ones, edits and authored replacements from other computers, and their
// deletions. It owns what the ingest keeps for itself (the arrivals declined or
// refused this launch, the failure of the item being applied, whether a pass
// changed the history) and reaches the clip list only through ClipHistory; it is
// handed the keys, the payload files, the store's writer, the removal, the
// clip's rewrite lane, the copy-back's reads, the snippets' search index and the
// import's filing, and what is left of the manager (its clock, policy and
// notices, listing and saving the clips) goes through its two small ports, which
// the manager that owns it fills in. It answers what the filing tells of an import's
// listed batches (ImportListingReports): their categories, and that they changed the history.
// Lives on the main executor with that manager.
class HistorySyncIngest final : public ImportListingReports {
public:
    // What taking in synced clips needs from outside the history. Each part may
    // be missing; that is logged where it matters, never skipped silently.
    struct Services {
        // Where a long text is scanned for secrets past the scanner's bound,
        // away from the main executor. None: the scan runs where it is asked for.
        Executor* background = nullptr;
        // Files a loaded clip under a category that travelled with it (not
        // persisted by the writer, not superseding a content-rule label).
        std::function<void(const std::string& category, const std::string& id)> writeCategory{};
        // Remembers, across launches, the ids of clips folded into a held clip of the same
        // content, so that sync does not take them in again. None: remembered for this launch only.
        std::function<void(const std::vector<std::string>& ids)> recordFolded{};
    };

    enum class CopiedClipMergeOutcome { adopted, localNewer, unchanged, refused };

    // Arrivals declined as older than every clip the item limit keeps, and
    // arrivals refused as unverified, by id; kept for this launch only.
    using SyncArrivalRecord = std::unordered_map<std::string, SyncEvictedCaptureTimes::Entry>;

    // What the ingest reaches in the manager that owns it, in two small ports,
    // each read at the time of the call.

    // What the ingest reads: where it runs, the policy and the clips' metadata.
    class Reads {
    public:
        virtual ~Reads() = default;
        // Expires with the owner: a task that outlives it touches nothing more.
        virtual std::weak_ptr<bool> lifetime() const = 0;
        virtual Date now() const = 0;
        virtual ClipboardHistoryPolicy historyPolicy() const = 0;
        // Where new and edited clips put their metadata.
        virtual ClipMetadataTable& clipMetadataTable() = 0;
        // None: nothing is audited.
        virtual HistoryOperationAudit* operationAudit() = 0;
        // Whether the clip is flagged secret or its text holds a detected secret.
        virtual bool holdsDetectedSecret(const VelmoraItem& item) const = 0;
        virtual ClipboardPreview previewOf(const ClipboardData& data) const = 0;
    };

    // Changing the clips together with their stored rows.
    class ClipChanges {
    public:
        virtual ~ClipChanges() = default;
        virtual void refreshSnippetCount() = 0;
        virtual void postChange(HistoryChangeReason reason) = 0;
        virtual void sortClipboardItems() = 0;
        // Marks the loaded clip at `index` changed for sync.
        virtual void bumpSyncRevision(std::int64_t index) = 0;
        virtual HistoryInsertResult insertIntoHistory(const VelmoraItem& item) = 0;
        // The same for a clip whose row has already landed as `landed`: no row write is queued for it.
        virtual HistoryInsertResult insertLandedIntoHistory(const VelmoraItem& item, const HistoryRowWrite& landed) = 0;
        // Starts the background save of the history.
        virtual void saveClipboardHistory() = 0;
    };

    struct Ports {
        Reads& reads;
        ClipChanges& clips;
    };

    // What the ingest is handed directly: where it runs, the keys, the payload
    // files, the removal that keeps removed clips in Recently Deleted, and the
    // components that write the clips' rows and payloads and read them back.
    struct Collaborators {
        Executor& main;
        EncryptionManager& encryptionManager;
        SecureStorageManager& payloadStore;
        HistoryRemoval& removal;
        // The clips' rows in history.sqlite: upserts, deletes, and whether a row is held.
        HistoryStoreWriter& storeWriter;
        // Payload rewrites of one clip, one after another, and the removal of one written
        // for a clip deleted meanwhile.
        ClipRewriteLane& rewrites;
        // Reads a loaded clip's payload.
        ClipboardCopyBack& copyBack;
        // Keeps a rebuilt clip's text in the search index.
        HistorySnippets& snippets;
        // Files new clips together, as an import batch is filed.
        HistoryImportFiling& importFiling;
    };

    HistorySyncIngest(Ports ports, Collaborators collaborators, ClipHistory& history, Services services);
    HistorySyncIngest(const HistorySyncIngest&) = delete;
    HistorySyncIngest& operator=(const HistorySyncIngest&) = delete;

    // The failure of the synced item being applied, left for the sync store's bridge,
    // which clears it before each item and throws it after.
    std::exception_ptr lastError;
    // Set when applying a pass changed the history; finishing the pass announces it once.
    bool passChangedHistory = false;

    // A synced version brought into the range of revisions, 1 to 1,000,000,000.
    static std::int64_t clampedSyncRevision(std::int64_t version);
    // Applies one received clip. Never throws: a failure is left in lastError.
    Task<void> ingestSyncedItem(std::string id, EncryptedData encrypted, std::int64_t version, Date modifiedAt,
                                std::vector<std::string> contentTypes,
                                std::optional<SyncItemMutableState> mutableState);
    // Applies the clips of a pass in order, as ingestSyncedItem applies each, and
    // answers each clip's failure (none where it was applied). New clips that no
    // row of the history holds are filed together, several at a time: their
    // payload files written and flushed at once, then their rows in one
    // transaction, then listed; when that filing fails, none of those clips is
    // kept and each reports the failure. Never throws.
    Task<std::vector<std::exception_ptr>> ingestSyncedBatch(std::vector<SyncArrival> arrivals);
    // At most this many new clips, or this many bytes of their sealed payloads, are filed at once.
    static constexpr std::size_t batchFilingClips = 250;
    static constexpr std::size_t batchFilingBytes = 32 * 1024 * 1024;
    // Announces, once, that the pass just applied changed the history.
    void finishSyncPass();
    // Writes the category of a clip filed from outside (an import) through the
    // same writer as a synced clip's; a blank one writes nothing.
    void writeArrivedCategory(const std::string& category, const std::string& id) override;
    // An import's batch was listed: the import's end announces the change (passChangedHistory).
    void importChangedHistory() override { passChangedHistory = true; }

    const SyncArrivalRecord& refusedUnverifiedThisLaunch() const { return refusedUnverifiedThisLaunch_; }
    const SyncArrivalRecord& declinedOnArrivalThisLaunch() const { return declinedOnArrivalThisLaunch_; }
    // Clips folded into a held clip of the same content this launch, by id.
    const SyncArrivalRecord& foldedThisLaunch() const { return foldedThisLaunch_; }
    // The listed items to leave unopened: unchanged since they were refused or declined this launch.
    std::set<std::string> declinedArrivals(const std::vector<SyncBlobMetadata>& among) const;

    // Whether a text longer than the secret scanner's bound holds a secret past
    // it; the scan runs on the background executor of the services.
    Task<bool> containsSecretBeyondBoundOffMain(std::string text);
    // Logs the clips left out of what sync offers: rows that did not open, deletions still queued.
    static void logSyncIndexGaps(const std::vector<std::string>& unopened,
                                 const std::unordered_set<std::string>& pendingDeletes);
    // Writes the loaded clip's row again when this computer's copy is not behind the remote one.
    void rewriteSyncIndexIfBehind(std::int64_t index, std::int64_t remoteVersion, Date remoteModifiedAt);

    // An arrival that is not newer than the loaded copied clip at `index`.
    Task<void> settleCopiedClipEdit(std::int64_t index, std::string id, EncryptedData encrypted,
                                    std::int64_t revision, Date modifiedAt, std::vector<std::string> contentTypes,
                                    ClipEditRecord incoming, SyncItemMutableState mutableState);
    // `refused` leaves its error in lastError when the payload could not be read, sealed or
    // written (none when the clip left the history meanwhile); nothing of the arrival is then applied.
    Task<CopiedClipMergeOutcome> mergeCopiedClipEdit(std::int64_t index, std::string id, EncryptedData encrypted,
                                                     std::int64_t revision, std::vector<std::string> contentTypes,
                                                     ClipEditRecord incoming, bool bound);
    // A newer, bound arrival for a loaded authored clip at `index`. A payload that cannot be read or
    // written leaves its error in lastError, and the snippet as it was.
    Task<void> replaceAuthoredContent(std::int64_t index, std::string id, EncryptedData encrypted,
                                      std::int64_t revision, bool bound);
    // Deletions made on another computer; never throws.
    Task<void> removeSyncedItems(std::vector<std::string> ids);
    // The detail pane shows the clip: an edit adopted from another computer counts as seen.
    void markPeerEditSeen(const std::string& id);
    // Plain text and nothing else: the only payload whose edit another computer may hand over.
    static bool carriesTextOnly(const ClipboardData& data);

private:
    struct OpenedSyncedPayload {
        ClipboardData data{};
        std::int64_t plaintextBytes = 0;
    };
    // Decrypts a received payload and decodes it; throws when either fails.
    OpenedSyncedPayload openSyncedPayload(const EncryptedData& encrypted) const;
    // Decodes the plaintext a received payload was sealed from; throws when it does not decode.
    static OpenedSyncedPayload decodeSyncedPayload(const Bytes& plaintext);
    // A new arrival on its way into the history.
    struct NewArrival {
        std::string id{};
        EncryptedData encrypted{};
        std::int64_t revision = 0;
        Date modifiedAt{};
        std::optional<SyncItemMutableState> mutableState{};
        std::vector<ClipboardHistoryMetadata> displaced{};
        OpenedSyncedPayload opened{};
        // The hash of the opened content.
        std::string contentHash{};
        // A held clip of the same content that gives way to this arrival once it is listed.
        std::optional<std::string> supersedes{};
        // Where its outcome goes in a batch's answer.
        std::size_t slot = 0;
    };
    // The same content held under another id: of the two, the clip with the smaller id
    // stays, on every computer alike, and takes what the user set on the other. True when
    // the arrival went into a held clip; otherwise `supersedes` names the held clip the
    // arrival takes the place of, if any.
    bool foldIntoHeldCopy(NewArrival& arrival);
    // The loaded clip, not authored, that holds the arrival's content under another id.
    std::optional<std::int64_t> heldCopyOf(const NewArrival& arrival) const;
    // What the user set on the folded clip `from`, taken by `into`; true when that changed `into`
    // in what travels with it (its pin or its category).
    static bool takeFoldedState(VelmoraItem& into, bool fromPinned, std::optional<Date> fromPinnedAt,
                                Date fromUsed);
    // What the user set on the held clip an arrival supersedes, taken by the arrival's clip
    // before it is listed (a category through the arrival's state); true when that changed
    // what travels with the arrival.
    bool takeSupersededState(NewArrival& arrival, VelmoraItem& item) const;
    // Once the superseding arrival is listed: what it took goes back out under its id, and the
    // held clip leaves the history.
    Task<void> finishSupersedingArrival(std::string survivorID, std::string heldID, bool carriedOver);
    // Takes the held clip a listed arrival superseded out of the history, without a deletion.
    Task<void> retireSupersededCopy(std::string heldID, std::string survivorID);
    void rememberFolded(const std::string& id, Date modifiedAt, std::int64_t revision);
    // The checks that may leave a new arrival out, then its payload opened (or,
    // with `plaintext`, decoded), before any of it is written. False when it
    // goes no further; a failure is then in lastError and the displaced rows are back.
    bool admitNewSyncedItem(NewArrival& arrival, const std::optional<Bytes>& plaintext);
    // The clip a new arrival lists as; a long text is scanned for secrets off the main executor.
    Task<VelmoraItem> newSyncedClip(const NewArrival& arrival);
    // Lists a new arrival whose payload file is in place (its row landed as `landed`, or to be queued).
    void listNewSyncedItem(const NewArrival& arrival, const VelmoraItem& item,
                           const std::optional<HistoryRowWrite>& landed);
    // Writes the arrival's payload file on its own, then lists it.
    Task<void> fileNewSyncedItem(NewArrival arrival);
    // Files the admitted new arrivals together; each one's failure goes to its slot in `outcomes`.
    Task<void> fileNewSyncedItems(std::vector<NewArrival> arrivals, std::vector<std::exception_ptr>& outcomes);
    Task<void> ingestNewSyncedItem(std::string id, EncryptedData encrypted, std::int64_t revision, Date modifiedAt,
                                   std::optional<SyncItemMutableState> mutableState,
                                   std::vector<ClipboardHistoryMetadata> displaced);
    Task<void> ingestSyncedItemForLoadedClip(std::string id, EncryptedData encrypted, std::int64_t revision,
                                             Date modifiedAt, std::vector<std::string> contentTypes,
                                             std::optional<SyncItemMutableState> mutableState);
    Task<void> repairMissingSyncedPayload(std::string id, EncryptedData encrypted);
    void stampSyncedRevision(std::int64_t index, std::int64_t revision, Date modifiedAt);
    Task<void> applyNewerSyncedState(std::int64_t index, std::string id, EncryptedData encrypted,
                                     std::int64_t revision, Date modifiedAt, std::vector<std::string> contentTypes,
                                     SyncItemMutableState mutableState);
    // Files the clip under a synced category, then puts back the revision and time that arrived.
    void writeSyncedCategory(const std::string& category, const std::string& id,
                             std::optional<std::int64_t> revision, std::optional<Date> modifiedAt, bool recordRow);
    bool declinesOnArrival(const std::string& id, const EncryptedData& encrypted, Date modifiedAt,
                           std::int64_t version, const std::optional<SyncItemMutableState>& mutableState,
                           const std::vector<ClipboardHistoryMetadata>& displacedUnloadedRows);
    // The oldest unpinned, non-authored loaded clip the item limit still keeps, if the limit is reached.
    const VelmoraItem* syncArrivalFloor(const ClipboardHistoryPolicy& policy) const;

    // A received payload opened, and the length of its plaintext.
    struct OpenedPeerPayload {
        ClipboardData data;
        std::int64_t plaintextBytes = 0;
    };
    // Opens a received payload sealed for local storage on the background executor of the
    // services (a picture's runs to tens of megabytes); throws when it does not open or decode.
    // `sealed` is read there, so the caller leaves it untouched, and alive, until the task ends.
    Task<OpenedPeerPayload> openPeerPayloadOffMain(const EncryptedData& sealed);
    static OpenedPeerPayload openPeerPayload(const EncryptionManager& encryption, const EncryptedData& sealed);
    // The bounded checks of a received payload's text: content rules, the registry and,
    // for a browser copy, the password shape.
    static bool peerTextHoldsSecret(const ClipboardData& data);
    // A loaded clip rebuilt around another computer's content: capture time and use
    // from `captured`, pin, labels and sync stamps from `live`; the content, its
    // checksum and its stored metadata from `data`.
    VelmoraItem clipWithPeerContent(const VelmoraItem& captured, const VelmoraItem& live, const ClipboardData& data,
                                    std::int64_t size, bool sensitive);
    // Puts the rebuilt clip in its place, keeps the storage count and search in step, and audits the replacement.
    void installPeerContent(std::size_t position, const VelmoraItem& rebuilt, std::int64_t revision,
                            std::int64_t sizeBytes);
    // Writes a received payload, sealed already, as the clip's payload with the read cache; throws
    // when the write fails.
    Task<void> writePeerPayload(std::string id, EncryptedData sealed);
    // A payload written for a clip that left the history meanwhile is removed again.
    Task<void> dropPeerPayloadOfVanishedClip(std::string id);
    Task<CopiedClipMergeOutcome> mergeCopiedClipEditInLane(std::string id, EncryptedData encrypted,
                                                           std::int64_t revision, std::vector<std::string> contentTypes,
                                                           ClipEditRecord incoming, bool bound);
    Task<CopiedClipMergeOutcome> adoptPeerEdit(VelmoraItem snapshot, ClipboardData data, EncryptedData encrypted,
                                               std::int64_t plaintextBytes, std::int64_t revision,
                                               ClipEditRecord incoming);
    void refusePeerEdit(const std::string& id, std::exception_ptr error);
    void refusePeerContent(const std::string& id, std::exception_ptr error);
    void auditPeerContentReplacement(const std::string& id, std::int64_t revision, std::int64_t sizeBytes);

    Reads& reads_;
    ClipChanges& clips_;
    Executor& main_;
    EncryptionManager& encryption_;
    SecureStorageManager& payloadStore_;
    HistoryRemoval& removal_;
    HistoryStoreWriter& storeWriter_;
    ClipRewriteLane& rewrites_;
    ClipboardCopyBack& copyBack_;
    HistorySnippets& snippets_;
    HistoryImportFiling& importFiling_;
    ClipHistory& history_;
    // The manager's log category: these lines read as the history's own.
    const Logger logger_{"ClipboardManager"};
    SyncArrivalRecord refusedUnverifiedThisLaunch_;
    SyncArrivalRecord declinedOnArrivalThisLaunch_;
    SyncArrivalRecord foldedThisLaunch_;
    const Services services_;
    bool loggedMissingSyncBackground_ = false;
    bool loggedPeerPayloadsOpenedOnMain_ = false;
};

} // namespace velmora
