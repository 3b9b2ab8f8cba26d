/*
 * Takes encrypted clips arriving from sync into the clipboard history, one at a time through
 * ingestSyncedItem or many together through ingestSyncedBatch. An id that a loaded clip has goes
 * through revision and edit comparison; any other id is admitted, folded into a held copy of the
 * same content or filed as a new clip, with its payload file written before its row is listed.
 * Failures of new arrivals travel through the shared lastError, which the batch clears before an
 * arrival and collects after it. Nearly every step can suspend, so code that resumes checks the
 * owner's lifetime before touching members and looks a clip's index up again by id. finishSyncPass
 * belongs at the end of a pass, where it announces the newly listed clips once.
 */
#include "app/history/HistorySyncIngest.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryImportFiling.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/HistoryRemoval.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipMetadataTable.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/HistoryInsertResult.hpp"
#include "app/intelligence/categories/CategoryDiscoveryEngine.hpp"
#include "app/model/PaddedOriginDeviceID.hpp"
#include "app/model/classification/CodeLanguageDetector.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "app/security/secrets/BrowserCopyHeuristic.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace velmora {

namespace {

// Upper end of the range a revision from sync may have. It sits far below the 64-bit maximum, so
// raising a revision later has ample room before it could overflow.
constexpr std::int64_t ingestHighestRevision = 1'000'000'000;

// Empty when the arrival has no state or its state has no category, so callers can treat "nothing
// to write" as one case. A synced category goes through the engine's validation before it is used
// here.
std::optional<std::string> ingestValidatedCategory(const std::optional<SyncItemMutableState>& mutableState) {
    if (!mutableState || !mutableState->category) return std::nullopt;
    return CategoryDiscoveryEngine::validatedSyncedCategory(*mutableState->category);
}

// Proves readability by reading the whole payload and discarding it: any exception, from a missing
// file to a damaged one, counts as unreadable. It touches no member of the ingest, so
// repairMissingSyncedPayload can run it on the background executor.
bool ingestStoredPayloadReadable(const SecureStorageManager& storage, const std::string& id, const Logger& logger) {
    try {
        (void)storage.readStoredPayload(id);
        return true;
    } catch (...) {
        logger.info("The stored payload of loaded clip {} does not read ({}); a synced one that opens takes its place",
                    {pub(id), pub(currentExceptionTypeName())});
        return false;
    }
}

} // namespace

HistorySyncIngest::HistorySyncIngest(Ports ports, Collaborators collaborators, ClipHistory& history,
                                     Services services)
    : reads_(ports.reads),
      clips_(ports.clips),
      main_(collaborators.main),
      encryption_(collaborators.encryptionManager),
      payloadStore_(collaborators.payloadStore),
      removal_(collaborators.removal),
      storeWriter_(collaborators.storeWriter),
      rewrites_(collaborators.rewrites),
      copyBack_(collaborators.copyBack),
      snippets_(collaborators.snippets),
      importFiling_(collaborators.importFiling),
      history_(history),
      services_(std::move(services)) {}

// Brings a revision into 1 to 1,000,000,000: 0 and -7 become 1, and 5,000,000,000 becomes
// 1,000,000,000. The lower end matches the value 1 that a loaded clip without a revision is given
// when the two are compared.
std::int64_t HistorySyncIngest::clampedSyncRevision(std::int64_t version) {
    return std::clamp<std::int64_t>(version, 1, ingestHighestRevision);
}

// Decrypts and then decodes; either step may throw, and callers catch that to tell whether an
// arrival opens at all. The size recorded is that of the decrypted bytes, not the ciphertext, and
// becomes the clip's size.
HistorySyncIngest::OpenedSyncedPayload HistorySyncIngest::openSyncedPayload(const EncryptedData& encrypted) const {
    const Bytes plaintext = encryption_.decrypt(encrypted);
    OpenedSyncedPayload opened;
    opened.plaintextBytes = static_cast<std::int64_t>(plaintext.size());
    opened.data =
        ClipboardData::decode(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
    return opened;
}

Task<void> HistorySyncIngest::ingestSyncedItem(std::string id, EncryptedData encrypted, std::int64_t version,
                                              Date modifiedAt, std::vector<std::string> contentTypes,
                                              std::optional<SyncItemMutableState> mutableState) {
    const std::int64_t revision = clampedSyncRevision(version);
    // Unloaded rows of the id are taken out before the branch. On the path for a new clip they
    // travel along as displaced, and whoever refuses the arrival or fails to file it has to put
    // them back, or the history loses them.
    std::vector<ClipboardHistoryMetadata> displaced = history_.takeUnloaded(id);
    if (history_.indexOf(id)) {
        // The loaded clip stands for the id: its unloaded rows are dropped.
        auto applying = ingestSyncedItemForLoadedClip(std::move(id), std::move(encrypted), revision, modifiedAt,
                                                      std::move(contentTypes), std::move(mutableState));
        co_await std::move(applying);
        co_return;
    }
    auto creating = ingestNewSyncedItem(std::move(id), std::move(encrypted), revision, modifiedAt,
                                        std::move(mutableState), std::move(displaced));
    co_await std::move(creating);
}

// Turns any number of clips listed during a pass into one change notice. listNewSyncedItem sets
// the flag; clearing it before posting means a second call with nothing new posts nothing. Merges
// into loaded clips do not wait for this, as applyNewerSyncedState posts its own change.
void HistorySyncIngest::finishSyncPass() {
    if (!passChangedHistory) return;
    passChangedHistory = false;
    clips_.postChange(HistoryChangeReason::peerSync);
}

// --- an id no loaded clip has ----------------------------------------------------------

HistorySyncIngest::OpenedSyncedPayload HistorySyncIngest::decodeSyncedPayload(const Bytes& plaintext) {
    OpenedSyncedPayload opened;
    opened.plaintextBytes = static_cast<std::int64_t>(plaintext.size());
    opened.data =
        ClipboardData::decode(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
    return opened;
}

// Decides whether an arrival may go on to be filed, and fills arrival.opened when it may. A false
// result has two meanings, told apart by lastError: set when the payload did not open, left as it
// was when the arrival was refused or declined.
bool HistorySyncIngest::admitNewSyncedItem(NewArrival& arrival, const std::optional<Bytes>& plaintext) {
    const std::string& id = arrival.id;
    // State not opened bound to this id never takes the place of a held row.
    if (!arrival.displaced.empty() && arrival.mutableState && !arrival.mutableState->openedBoundToItsID) {
        // Puts the taken rows back unless the history already holds an unloaded row of this id,
        // which would otherwise be there twice.
        if (!history_.holdsUnloaded(id)) history_.appendUnloaded(arrival.displaced);
        // Notes the refused time and revision under the id, replacing an earlier entry for it.
        refusedUnverifiedThisLaunch_[id] =
            SyncEvictedCaptureTimes::Entry{arrival.modifiedAt, arrival.revision, std::nullopt};
        return false;
    }
    if (declinesOnArrival(id, arrival.encrypted, arrival.modifiedAt, arrival.revision, arrival.mutableState,
                          arrival.displaced)) {
        return false;
    }
    // The payload is opened before its file is written, so an arrival that does
    // not open never puts a file in place of one that does.
    try {
        // A batch arrival may bring its plaintext along; a single arrival passes none and is
        // decrypted here.
        arrival.opened = plaintext ? decodeSyncedPayload(*plaintext) : openSyncedPayload(arrival.encrypted);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // The rows go back only while neither a loaded clip nor an unloaded row has the id, so a
        // failed arrival leaves the history with one holder of that id.
        if (!arrival.displaced.empty() && !history_.indexOf(id) && !history_.holdsUnloaded(id)) {
            history_.appendUnloaded(arrival.displaced);
        }
        lastError = failure;
        logger_.error("Failed to ingest synced item {}: {}", {pub(id), pub(exceptionTypeName(failure))});
        return false;
    }
    return true;
}

// Builds the clip from the opened payload, the synced state and the first displaced row, without
// listing or storing it. The arrival is held by reference across a suspension, so the caller must
// keep it alive until the task ends, as both filing methods do by owning it.
Task<VelmoraItem> HistorySyncIngest::newSyncedClip(const NewArrival& arrival) {
    std::weak_ptr<bool> alive = reads_.lifetime();
    const ClipboardData& data = arrival.opened.data;
    const std::string& id = arrival.id;
    // Sensitivity is settled from the cheapest evidence first: the flag in the payload, then for
    // text longer than the scanner's bound a scan off the main executor, then the scanner checks
    // below. Once one of them says yes, the later ones are skipped.
    bool secret = data.hasSensitiveData == true;
    if (!secret && data.text && SecretScanner::isLongerThanBound(*data.text)) {
        auto scan = containsSecretBeyondBoundOffMain(*data.text);
        secret = co_await std::move(scan);
        // The owner went meanwhile: the caller, which checks too, drops the clip.
        if (!alive.lock()) co_return VelmoraItem{};
    }
    const std::string scanText = data.text.value_or(std::string());
    // The password-shape test applies to text whose browser mark is exactly true; an absent mark
    // does not count, since short ordinary words from elsewhere could look like passwords.
    secret = secret || SecretScanner::firstContentFinding(scanText) || SecretScanner::registryFinding(scanText) ||
             (data.text && data.copiedFromBrowser.wrappedValue() == true &&
              BrowserCopyHeuristic::isPasswordShaped(*data.text));

    const std::optional<SyncItemMutableState>& mutableState = arrival.mutableState;
    // With several displaced rows the first one supplies the values that the synced state leaves
    // open.
    const ClipboardHistoryMetadata* row = arrival.displaced.empty() ? nullptr : &arrival.displaced.front();
    const std::optional<std::string> category = ingestValidatedCategory(mutableState);
    const std::string hash = ContentClassifier::calculateContentHash(data);
    VelmoraItem item;
    item.id = id;
    item.preview = reads_.previewOf(data);
    item.contentTypes = data.contentTypes;
    // Capture time is chosen in order: the state's capturedAt, the displaced row's timestamp, then
    // the arrival's modification time. For a clip captured at 09:00 and modified at 11:00, a state
    // without capturedAt still gives 09:00 if a displaced row remembers it, and 11:00 otherwise.
    if (mutableState && mutableState->capturedAt) {
        item.timestamp = *mutableState->capturedAt;
    } else {
        item.timestamp = row != nullptr ? row->timestamp : arrival.modifiedAt;
    }
    item.size = arrival.opened.plaintextBytes;
    item.isSecure = true;
    item.accessCount = 0;
    item.checksum = hash;
    // Pin and kind come as a set from one source: the state if there is one, even when it says
    // unpinned, else the displaced row. With neither, the item keeps its default values. A
    // favorite counts as pinned.
    if (mutableState) {
        item.isPinned = mutableState->isPinned || mutableState->isFavorite;
        item.pinnedAt = mutableState->effectivePinnedAt(reads_.now(), std::nullopt);
        item.kind = mutableState->kind;
    } else if (row != nullptr) {
        item.isPinned = row->isPinned;
        item.pinnedAt = row->pinnedAt;
        item.kind = row->kind;
    }
    // An origin device recorded in the displaced row wins over the one in the payload and is
    // normalized first.
    const std::optional<std::string> origin = row != nullptr && row->originDeviceID()
                                                  ? PaddedOriginDeviceID::normalize(row->originDeviceID())
                                                  : data.originDeviceID.wrappedValue();
    item.metadata = ClipboardMetadata(id, std::string(rawValue(data.primaryContentType())), item.timestamp, item.size,
                                      hash, 0, std::nullopt, std::nullopt, std::nullopt, category,
                                      CodeLanguageDetector::detectLanguage(scanText), secret, origin);
    item.contentHash = hash;
    // A clip without text, such as an image, takes its preview's text as content.
    item.content = data.text ? *data.text : item.preview.text;
    // The clip starts at the arriving revision, so the same arrival coming again compares as equal
    // rather than newer.
    item.syncRevision = arrival.revision;
    item.contentModifiedAt = arrival.modifiedAt;
    item.title = data.title;
    item.linkTitle = data.linkTitle;
    item.note = data.note;
    item.contentRuleCategory = data.contentRuleCategory.label();
    co_return item;
}

// Puts a finished clip into the history and does the follow-up work without suspending, so nothing
// else on this executor sees it half listed. The payload file must already be written and
// item.metadata must be set, because it is read without a check. A value in landed means the batch
// has already written the row.
void HistorySyncIngest::listNewSyncedItem(const NewArrival& arrival, const VelmoraItem& item,
                                          const std::optional<HistoryRowWrite>& landed) {
    const std::string& id = arrival.id;
    const std::string scanText = arrival.opened.data.text.value_or(std::string());
    reads_.clipMetadataTable().storeClipboardMetadata(*item.metadata, id);
    if (item.metadata->hasSensitiveData == true && !scanText.empty()) {
        HeuristicSecretRegistry::shared().registerText(scanText);
    }
    const HistoryInsertResult inserted =
        landed ? clips_.insertLandedIntoHistory(item, *landed) : clips_.insertIntoHistory(item);
    // A row that has not landed is written with the history's next save; the batch that landed its rows saves once.
    if (!landed) clips_.saveClipboardHistory();
    // Inserting can push older clips out of the history; the data of those is removed here.
    removal_.removeEvictedItemData(inserted);
    passChangedHistory = true;
    // Its payload file was written before it was listed: a row of this id whose content was
    // found gone pastes again.
    if (history_.lacksContent(id)) {
        importFiling_.noteContentBack({id});
        logger_.notice("Synced item {} brought back the content its row had lost", {pub(id)});
    }
    // Writing the category can advance the clip's revision, so the arriving revision and time are
    // passed along to be stamped back, and the row is recorded again with them.
    if (const std::optional<std::string> category = ingestValidatedCategory(arrival.mutableState)) {
        writeSyncedCategory(*category, id, arrival.revision, arrival.modifiedAt, true);
    }
    logger_.info("Ingested synced item {}", {pub(id)});
}

// Path of a single arrival: admit, fold into a held copy of the same content if possible, else
// file. Stopping after the first two steps is a normal end, and a payload that did not open has
// left its reason in lastError.
Task<void> HistorySyncIngest::ingestNewSyncedItem(std::string id, EncryptedData encrypted, std::int64_t revision,
                                                  Date modifiedAt, std::optional<SyncItemMutableState> mutableState,
                                                  std::vector<ClipboardHistoryMetadata> displaced) {
    NewArrival arrival;
    arrival.id = std::move(id);
    arrival.encrypted = std::move(encrypted);
    arrival.revision = revision;
    arrival.modifiedAt = modifiedAt;
    arrival.mutableState = std::move(mutableState);
    arrival.displaced = std::move(displaced);
    if (!admitNewSyncedItem(arrival, std::nullopt)) co_return;
    if (foldIntoHeldCopy(arrival)) co_return;
    auto filing = fileNewSyncedItem(std::move(arrival));
    co_await std::move(filing);
}

// Files one admitted arrival in a fixed order: payload file, cache, clip, listing, and last the
// clip it supersedes. A failed write therefore leaves no row without a payload, and a superseded
// clip is not finished off before its replacement is listed. The arrival is taken by value because
// it has to live through every suspension.
Task<void> HistorySyncIngest::fileNewSyncedItem(NewArrival arrival) {
    std::weak_ptr<bool> alive = reads_.lifetime();
    const std::string id = arrival.id;
    // The exception is kept and handled after the lifetime check, since lastError and the history
    // are members that may be gone once the write resumes.
    std::exception_ptr failure;
    try {
        auto write = payloadStore_.performDirectWrite(arrival.encrypted, id);
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.lock()) co_return;
    if (failure) {
        if (!arrival.displaced.empty() && !history_.indexOf(id) && !history_.holdsUnloaded(id)) {
            history_.appendUnloaded(arrival.displaced);
        }
        lastError = failure;
        logger_.error("Failed to ingest synced item {}: {}", {pub(id), pub(exceptionTypeName(failure))});
        co_return;
    }
    {
        auto cache = payloadStore_.updateCache(arrival.encrypted, id);
        co_await std::move(cache);
        if (!alive.lock()) co_return;
    }
    auto building = newSyncedClip(arrival);
    VelmoraItem item = co_await std::move(building);
    if (!alive.lock()) co_return;
    // State from the superseded clip is taken before listing, while the new item is still a local
    // value; the result is handed on to finishSupersedingArrival.
    const bool carriedOver = takeSupersededState(arrival, item);
    listNewSyncedItem(arrival, item, std::nullopt);
    if (arrival.supersedes) {
        auto finishing = finishSupersedingArrival(id, *arrival.supersedes, carriedOver);
        co_await std::move(finishing);
    }
}

// Files several admitted arrivals with one store operation and one save. It has three ends: all
// filed together, all failed with the same error, or not taken together and filed one by one. A
// success leaves its slot null, so outcomes must start out null, be long enough for each slot and
// outlive the task.
Task<void> HistorySyncIngest::fileNewSyncedItems(std::vector<NewArrival> arrivals,
                                                 std::vector<std::exception_ptr>& outcomes) {
    std::weak_ptr<bool> alive = reads_.lifetime();
    if (arrivals.empty()) co_return;
    std::vector<VelmoraItem> items;
    items.reserve(arrivals.size());
    // Clips are built first and in order, so items[i] belongs to arrivals[i]; the listing callback
    // relies on that.
    for (const NewArrival& arrival : arrivals) {
        auto building = newSyncedClip(arrival);
        items.push_back(co_await std::move(building));
        if (!alive.lock()) co_return;
    }
    std::vector<std::pair<std::string, EncryptedData>> payloads;
    payloads.reserve(arrivals.size());
    // Ciphertexts are copied, not moved: the arrivals still need theirs for the cache, or for
    // filing one by one if the batch is not taken.
    for (const NewArrival& arrival : arrivals) payloads.emplace_back(arrival.id, arrival.encrypted);

    std::exception_ptr failure;
    bool filed = false;
    try {
        auto filing = importFiling_.fileNewClipsTogether(
            items, std::move(payloads),
            [this, &arrivals, &items](std::size_t index, const std::optional<HistoryRowWrite>& landed) {
                // Runs while the filing is awaited, so the references to arrivals and items stay
                // valid. Passing landed through keeps the listing from saving the history for each
                // clip whose row is already written.
                listNewSyncedItem(arrivals[index], items[index], landed);
            });
        filed = co_await std::move(filing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.lock()) co_return;
    if (failure) {
        // None of the batch's files stayed: none of its clips is kept, and each reports why.
        for (const NewArrival& arrival : arrivals) {
            if (!arrival.displaced.empty() && !history_.indexOf(arrival.id) && !history_.holdsUnloaded(arrival.id)) {
                history_.appendUnloaded(arrival.displaced);
            }
            outcomes[arrival.slot] = failure;
        }
        logger_.error("Failed to ingest {} synced items together: {}",
                      {pub(arrivals.size()), pub(exceptionTypeName(failure))});
        co_return;
    }
    if (!filed) {
        // The history cannot take them together now: each is filed on its own, as a single arrival is.
        for (NewArrival& arrival : arrivals) {
            // Cleared before each arrival so that an error of the previous one is not reported for
            // this slot.
            lastError = nullptr;
            // The slot is read before the arrival is moved away.
            const std::size_t slot = arrival.slot;
            auto single = fileNewSyncedItem(std::move(arrival));
            co_await std::move(single);
            if (!alive.lock()) co_return;
            outcomes[slot] = std::exchange(lastError, nullptr);
        }
        co_return;
    }
    // Payloads enter the cache after the filing has succeeded. This is the last use of the
    // ciphertext, so it can be moved.
    for (NewArrival& arrival : arrivals) {
        auto cache = payloadStore_.updateCache(std::move(arrival.encrypted), arrival.id);
        co_await std::move(cache);
        if (!alive.lock()) co_return;
    }
    // The one save that stands in for those listNewSyncedItem skipped for landed rows.
    clips_.saveClipboardHistory();
}

// Works through the arrivals in order and gathers plain new clips into groups, while anything that
// depends on the current history is handled alone after the waiting group has been filed. The
// result has one entry per arrival, in input order: an exception for a failure, null for one that
// was filed, folded or declined. If the owner goes away midway, the remaining entries stay null.
Task<std::vector<std::exception_ptr>> HistorySyncIngest::ingestSyncedBatch(std::vector<SyncArrival> arrivals) {
    std::weak_ptr<bool> alive = reads_.lifetime();
    std::vector<std::exception_ptr> outcomes(arrivals.size());
    std::vector<NewArrival> pending;
    std::unordered_set<std::string> pendingIDs;
    // The contents waiting to be filed: a second arrival of one of them is folded against the first once it is held.
    std::unordered_set<std::string> pendingHashes;
    std::size_t pendingBytes = 0;
    for (std::size_t slot = 0; slot < arrivals.size(); ++slot) {
        SyncArrival& arrival = arrivals[slot];
        // Filed together only when nothing held or pending has the id, and while
        // the clips waiting to be filed cannot reach Maximum items: an arrival
        // is weighed against the history as every arrival before it left it.
        const std::int64_t limit = reads_.historyPolicy().configuration.maxHistoryItems;
        // The extra 1 is the arrival itself. With a limit of 100, 97 held and 1 pending give 99
        // and may still be grouped; 98 held and 1 pending give 100 and are not. A limit below 1
        // switches this test off.
        const bool nearLimit = limit >= 1 && static_cast<std::int64_t>(history_.size() + pending.size()) + 1 >= limit;
        // Because no unloaded row may have the id, a grouped arrival has no displaced rows to
        // carry or put back.
        const bool together = !history_.indexOf(arrival.id) && !history_.holdsUnloaded(arrival.id) &&
                              !storeWriter_.holdsHistoryRowInMemory(arrival.id) && !pendingIDs.contains(arrival.id) &&
                              !nearLimit;
        // The waiting group is also filed when this ciphertext would take it over the byte budget.
        // The arrival then starts the next group, so one that is larger than the budget by itself
        // still goes through; with nothing pending the call returns at once.
        if (!together || pendingBytes + arrival.encrypted.ciphertext.size() > batchFilingBytes) {
            auto filing = fileNewSyncedItems(std::exchange(pending, {}), outcomes);
            co_await std::move(filing);
            if (!alive.lock()) co_return outcomes;
            pendingIDs.clear();
            pendingHashes.clear();
            pendingBytes = 0;
        }
        // From here lastError can hold only what this arrival causes.
        lastError = nullptr;
        if (!together) {
            auto single =
                ingestSyncedItem(std::move(arrival.id), std::move(arrival.encrypted), arrival.version,
                                 arrival.modifiedAt, std::move(arrival.contentTypes), std::move(arrival.mutableState));
            co_await std::move(single);
            if (!alive.lock()) co_return outcomes;
            outcomes[slot] = std::exchange(lastError, nullptr);
            continue;
        }
        NewArrival admitted;
        admitted.id = std::move(arrival.id);
        admitted.encrypted = std::move(arrival.encrypted);
        admitted.revision = clampedSyncRevision(arrival.version);
        admitted.modifiedAt = arrival.modifiedAt;
        admitted.mutableState = std::move(arrival.mutableState);
        admitted.slot = slot;
        // A refused or declined arrival leaves lastError null and thus counts as handled; one that
        // does not open reports its error.
        if (!admitNewSyncedItem(admitted, arrival.plaintext)) {
            outcomes[slot] = std::exchange(lastError, nullptr);
            continue;
        }
        // The decoded form is in admitted.opened, so the raw plaintext need not stay in memory
        // while the group waits.
        arrival.plaintext.reset();
        admitted.contentHash = ContentClassifier::calculateContentHash(admitted.opened.data);
        // Folding looks at held clips, not at pending ones. If A and B have the same content and A
        // is still waiting, A is filed first, so that the fold below can find it.
        if (pendingHashes.contains(admitted.contentHash)) {
            auto filing = fileNewSyncedItems(std::exchange(pending, {}), outcomes);
            co_await std::move(filing);
            if (!alive.lock()) co_return outcomes;
            pendingIDs.clear();
            pendingHashes.clear();
            pendingBytes = 0;
        }
        // A folded arrival needs no row of its own; its outcome stays null.
        if (foldIntoHeldCopy(admitted)) continue;
        if (admitted.supersedes) {
            // The held clip gives way once this one is listed: it is filed on its own.
            auto filing = fileNewSyncedItems(std::exchange(pending, {}), outcomes);
            co_await std::move(filing);
            if (!alive.lock()) co_return outcomes;
            pendingIDs.clear();
            pendingHashes.clear();
            pendingBytes = 0;
            lastError = nullptr;
            auto single = fileNewSyncedItem(std::move(admitted));
            co_await std::move(single);
            if (!alive.lock()) co_return outcomes;
            outcomes[slot] = std::exchange(lastError, nullptr);
            continue;
        }
        // Hash, size and id are recorded before the arrival is moved into the group, after which
        // they could no longer be read from it.
        pendingHashes.insert(admitted.contentHash);
        pendingBytes += admitted.encrypted.ciphertext.size();
        pendingIDs.insert(admitted.id);
        pending.push_back(std::move(admitted));
        // Caps the group by number of clips as well, since many small ones might not reach the
        // byte budget for a long time.
        if (pending.size() >= batchFilingClips) {
            auto filing = fileNewSyncedItems(std::exchange(pending, {}), outcomes);
            co_await std::move(filing);
            if (!alive.lock()) co_return outcomes;
            pendingIDs.clear();
            pendingHashes.clear();
            pendingBytes = 0;
        }
    }
    // Files what is still waiting after the last arrival; an empty group is fine.
    auto filing = fileNewSyncedItems(std::move(pending), outcomes);
    co_await std::move(filing);
    // Errors are reported by slot, so none is left behind for a later caller to mistake for its
    // own.
    if (alive.lock()) lastError = nullptr;
    co_return outcomes;
}

// --- an id a loaded clip has -----------------------------------------------------------

Task<void> HistorySyncIngest::repairMissingSyncedPayload(std::string id, EncryptedData encrypted) {
    std::weak_ptr<bool> alive = reads_.lifetime();
    // The payload file is read whole; that read stays off the main executor when it can.
    bool readable = false;
    // Everything used off the main executor is taken as a local reference first, so that code does
    // not reach through this object, which may go away meanwhile. The lifetime is checked after
    // returning to the main executor, before any member is used.
    if (Executor* background = services_.background) {
        SecureStorageManager& storage = payloadStore_;
        const Logger& logger = logger_;
        Executor& main = main_;
        co_await resumeOn(*background);
        readable = ingestStoredPayloadReadable(storage, id, logger);
        co_await resumeOn(main);
        if (!alive.lock()) co_return;
    } else {
        readable = ingestStoredPayloadReadable(payloadStore_, id, logger_);
    }
    // Missing or unreadable: the arrival's payload takes its place when it opens.
    if (readable) co_return;
    // Opened purely as a test and the result dropped: a payload that does not decrypt or decode
    // must not replace whatever file is there.
    try {
        (void)openSyncedPayload(encrypted);
    } catch (...) {
        logger_.error("The payload of loaded clip {} is missing and the synced one does not open ({}); it stays "
                      "missing until an arrival that opens",
                      {pub(id), pub(currentExceptionTypeName())});
        co_return;
    }
    // Set after the awaited write has finished, so a failed write neither marks the content as
    // back nor fills the cache.
    bool written = false;
    try {
        auto write = payloadStore_.performDirectWrite(encrypted, id);
        co_await std::move(write);
        written = true;
    } catch (...) {
        // The arrival is handled as usual; the next one tries again.
        logger_.error("The missing payload of loaded clip {} could not be written from the synced one ({}); the next "
                      "arrival tries again",
                      {pub(id), pub(currentExceptionTypeName())});
    }
    if (!written || !alive.lock()) co_return;
    importFiling_.noteContentBack({id});
    auto cache = payloadStore_.updateCache(encrypted, id);
    co_await std::move(cache);
}

// Chooses what an arrival may change on a loaded clip. With the clip at revision 5, a bound state
// at revision 6 is applied; revision 6 without state leaves the content alone; revision 5 without
// an edit to settle is stamped; revision 4 at most updates the sync index. An edit record for a
// copied clip is settled even at revision 4 or 5.
Task<void> HistorySyncIngest::ingestSyncedItemForLoadedClip(std::string id, EncryptedData encrypted,
                                                           std::int64_t revision, Date modifiedAt,
                                                           std::vector<std::string> contentTypes,
                                                           std::optional<SyncItemMutableState> mutableState) {
    std::weak_ptr<bool> alive = reads_.lifetime();
    {
        auto repair = repairMissingSyncedPayload(id, encrypted);
        co_await std::move(repair);
        if (!alive.lock()) co_return;
    }
    // Looked up after the repair, since the history may have shifted or lost the clip while that
    // was suspended.
    const auto found = history_.indexOf(id);
    if (!found) co_return;
    const std::int64_t index = *found;
    const VelmoraItem& clip = history_.at(static_cast<std::size_t>(index));
    // A clip that has no revision yet counts as revision 1, the lowest an arrival can have.
    const std::int64_t localRevision = clip.syncRevision.value_or(1);
    // State with no edit record over a copied clip edited here: the same
    // revision counts as newer, so the pin and category still apply.
    const bool newer = revision > localRevision || (revision == localRevision && mutableState && !mutableState->edit &&
                                                    clip.edit && !clip.isAuthored());

    // Tested ahead of all the comparisons, so a state not bound to this id cannot change pin,
    // category or content however high its revision is. The refusal is noted under the id.
    if (mutableState && !mutableState->openedBoundToItsID) {
        refusedUnverifiedThisLaunch_[id] = SyncEvictedCaptureTimes::Entry{modifiedAt, revision, std::nullopt};
        rewriteSyncIndexIfBehind(index, revision, modifiedAt);
        co_return;
    }
    if (mutableState && newer) {
        auto applying = applyNewerSyncedState(index, std::move(id), std::move(encrypted), revision, modifiedAt,
                                              std::move(contentTypes), *mutableState);
        co_await std::move(applying);
        co_return;
    }
    // Reached when the arrival is not newer. Both sides may hold an edit of the same copied clip,
    // so the edit records are settled against each other instead of the revision alone deciding.
    if (mutableState && mutableState->edit && !clip.isAuthored()) {
        const ClipEditRecord incoming = *mutableState->edit;
        auto settling = settleCopiedClipEdit(index, std::move(id), std::move(encrypted), revision, modifiedAt,
                                             std::move(contentTypes), incoming, *mutableState);
        co_await std::move(settling);
        co_return;
    }
    if (!mutableState && revision > localRevision) {
        // Without its state the arrival's content is not taken in here, so its
        // newer revision would claim that the content held here is current.
        logger_.info("Kept synced item {} at revision {}: a newer revision arrived without its state",
                     {pub(id), pub(localRevision)});
        rewriteSyncIndexIfBehind(index, revision, modifiedAt);
        co_return;
    }
    // Higher revisions have all left by now, so this is the equal case.
    if (revision >= localRevision) {
        stampSyncedRevision(index, revision, modifiedAt);
        co_return;
    }
    rewriteSyncIndexIfBehind(index, revision, modifiedAt);
}

// Settles revision and time without touching content. The later of the two times is kept: 10:00
// here and 09:00 arriving leaves 10:00. A clip whose revision or time was never set differs from
// the wanted values and so gets them written out.
void HistorySyncIngest::stampSyncedRevision(std::int64_t index, std::int64_t revision, Date modifiedAt) {
    const auto position = static_cast<std::size_t>(index);
    const VelmoraItem& clip = history_.at(position);
    const Date localTime = clip.contentModifiedAt.value_or(clip.timestamp);
    const Date latest = modifiedAt >= localTime ? modifiedAt : localTime;
    // Nothing would change, so the clip's row and the history are not written again; at most the
    // sync index is brought up to date.
    if (clip.syncRevision == revision && clip.contentModifiedAt == latest) {
        rewriteSyncIndexIfBehind(index, revision, modifiedAt);
        return;
    }
    history_.modify(position, [revision](VelmoraItem& held) { held.syncRevision = revision; });
    history_.modify(position, [latest](VelmoraItem& held) { held.contentModifiedAt = latest; });
    clips_.refreshSnippetCount();
    const VelmoraItem stamped = history_.at(static_cast<std::size_t>(index));
    storeWriter_.recordHistoryStoreUpsert(stamped, false, {});
    clips_.saveClipboardHistory();
}

// Merges a newer state into a loaded clip in a set order: pin, content, revision and time,
// category, bump, row, save. The pin applies even if the content is refused afterwards. Each later
// step finds the clip by id again, because the content step can suspend and the index may no
// longer fit.
Task<void> HistorySyncIngest::applyNewerSyncedState(std::int64_t index, std::string id, EncryptedData encrypted,
                                                   std::int64_t revision, Date modifiedAt,
                                                   std::vector<std::string> contentTypes,
                                                   SyncItemMutableState mutableState) {
    std::weak_ptr<bool> alive = reads_.lifetime();
    // Copied out of the clip before the first suspension; a reference into the history could not
    // be relied on afterwards.
    bool authored = false;
    bool localEdit = false;
    {
        const auto position = static_cast<std::size_t>(index);
        history_.modify(position, [this, &mutableState](VelmoraItem& clip) {
            // The earlier pin time is read before the pin is changed and given to
            // effectivePinnedAt, unlike for a new clip, which has none to pass.
            const std::optional<Date> previousPinnedAt = clip.pinnedAt;
            clip.isPinned = mutableState.isPinned || mutableState.isFavorite;
            clip.pinnedAt = mutableState.effectivePinnedAt(reads_.now(), previousPinnedAt);
        });
        clips_.refreshSnippetCount();
        const VelmoraItem& clip = history_.at(position);
        authored = clip.isAuthored();
        localEdit = clip.edit.has_value();
    }

    // The arriving revision and time are stamped only once the content they
    // describe is in place: a refused content leaves the clip at its own
    // revision, so the item is fetched again.
    bool contentSettled = true;
    bool bump = false;
    if (authored) {
        // replaceAuthoredContent reports a refusal through lastError. Comparing with the value
        // from before the call means an older error that is still set is not taken for a new one.
        const std::exception_ptr before = lastError;
        auto replacing = replaceAuthoredContent(index, id, encrypted, revision, true);
        co_await std::move(replacing);
        if (!alive.lock()) co_return;
        contentSettled = lastError == before;
    } else if (mutableState.edit) {
        auto merging = mergeCopiedClipEdit(index, id, encrypted, revision, contentTypes, *mutableState.edit, true);
        const CopiedClipMergeOutcome outcome = co_await std::move(merging);
        if (!alive.lock()) co_return;
        contentSettled = outcome != CopiedClipMergeOutcome::refused;
        // The local edit won the merge, so the clip must end above the arriving revision instead
        // of level with it.
        bump = outcome == CopiedClipMergeOutcome::localNewer;
    } else {
        // The state knows of no edit but the clip has one. If both are at revision 5, pin and
        // category are taken over, 5 is stamped, and the bump below then raises the clip past it
        // so that the local edit is not lost in the comparison.
        bump = localEdit;
    }

    // The revision and time the content settled on: the arriving ones, or the
    // clip's own when its content was refused.
    std::optional<std::int64_t> settledRevision;
    std::optional<Date> settledTime;
    if (const auto at = history_.indexOf(id)) {
        const auto position = static_cast<std::size_t>(*at);
        if (contentSettled) {
            history_.modify(position, [revision](VelmoraItem& clip) { clip.syncRevision = revision; });
            history_.modify(position, [modifiedAt](VelmoraItem& clip) { clip.contentModifiedAt = modifiedAt; });
            clips_.refreshSnippetCount();
        }
        // Read back from the clip, so a refused content yields the clip's own values. Both stay
        // empty if the clip has gone.
        const VelmoraItem& clip = history_.at(position);
        settledRevision = clip.syncRevision;
        settledTime = clip.contentModifiedAt;
    }
    if (const std::optional<std::string> category = ingestValidatedCategory(mutableState)) {
        // The category write advances the revision; it is put back to the settled one.
        writeSyncedCategory(*category, id, settledRevision, settledTime, false);
    }
    // The bump follows the category write, which would otherwise put the revision back and undo
    // it.
    if (bump) {
        if (const auto at = history_.indexOf(id)) clips_.bumpSyncRevision(*at);
    }
    // One row write covers pin, content, category and revision together; the category call above
    // skipped its own for that reason.
    if (const auto at = history_.indexOf(id)) {
        const VelmoraItem merged = history_.at(static_cast<std::size_t>(*at));
        storeWriter_.recordHistoryStoreUpsert(merged, true, {});
    }
    // A changed pin can move the clip, so the order is restored before the history is saved.
    clips_.sortClipboardItems();
    clips_.saveClipboardHistory();
    clips_.postChange(HistoryChangeReason::peerSync);
    logger_.info("Merged synced mutable state for {} at revision {}", {pub(id), pub(revision)});
}

// Writes a category without stamping revision or time, unlike writeSyncedCategory. A blank one is
// skipped, and a missing writer is logged instead of called, since calling an empty function
// object would throw.
void HistorySyncIngest::writeArrivedCategory(const std::string& category, const std::string& id) {
    if (Text::trimmingSpacesAndNewlines(category).empty()) return;
    if (services_.writeCategory) {
        services_.writeCategory(category, id);
    } else {
        logger_.error("The category of imported item {} was not written: no category writer", {pub(id)});
    }
}

// Writes the category and then sets the clip's revision and time to the given values. The stamping
// also happens when the category is blank or there is no writer, and an empty revision or time
// clears the one the clip had. Pass recordRow as false if the caller records the row itself later.
void HistorySyncIngest::writeSyncedCategory(const std::string& category, const std::string& id,
                                           std::optional<std::int64_t> revision, std::optional<Date> modifiedAt,
                                           bool recordRow) {
    if (!Text::trimmingSpacesAndNewlines(category).empty()) {
        if (services_.writeCategory) {
            services_.writeCategory(category, id);
        } else {
            logger_.error("The category of synced item {} was not written: no category writer", {pub(id)});
        }
    }
    // Looked up after the writer has run, so the position fits the history as the writer left it.
    const auto index = history_.indexOf(id);
    if (!index) return;
    const auto position = static_cast<std::size_t>(*index);
    history_.modify(position, [&revision](VelmoraItem& clip) { clip.syncRevision = revision; });
    history_.modify(position, [&modifiedAt](VelmoraItem& clip) { clip.contentModifiedAt = modifiedAt; });
    clips_.refreshSnippetCount();
    if (recordRow) {
        const VelmoraItem stamped = history_.at(position);
        storeWriter_.recordHistoryStoreUpsert(stamped, true, {});
    }
}

} // namespace velmora
