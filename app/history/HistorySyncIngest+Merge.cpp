/*
 * Opens content received from another computer and decides whether it replaces what a held clip
 * contains. An edit of a copied clip runs from settleCopiedClipEdit through the clip's rewrite
 * lane, where the payload is opened, tested and perhaps adopted; the outcome then decides which
 * revision the clip carries and whether it is stored. The authored replacement shares the steps
 * that open, write and install a payload. Waits can outlast the owner or the clip, so the lifetime
 * token is tested and the clip is found again by id before the history is touched.
 */
#include "app/history/HistorySyncIngest.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/ClipRewriteLane.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/HistorySnippets.hpp"
#include "app/history/HistoryStoreWriter.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipEditability.hpp"
#include "app/history/ClipMetadataTable.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "app/model/classification/CodeLanguageDetector.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "app/security/secrets/BrowserCopyHeuristic.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <cmath>
#include <exception>

namespace velmora {

namespace {

// How far ahead of this computer's clock another computer's edit may be dated.
constexpr double mergeEditClockSkewSeconds = 300;

// Whether the incoming edit record is ahead of the local one: a higher count, or
// the same count made on a device whose id sorts later (byte order of UTF-8 is
// the order of Unicode scalar values).
bool mergeIncomingEditIsAhead(const std::optional<ClipEditRecord>& local, const ClipEditRecord& incoming) {
    // Count decides first, then device id, so two computers holding the same pair of edits pick
    // the same winner. Against a local edit of count 2 from device "b", count 3 from "a" is ahead,
    // count 2 from "c" is ahead, and count 2 from "a" or from "b" itself is not.
    if (!local) return true;
    if (incoming.count != local->count) return incoming.count > local->count;
    return incoming.deviceID != local->deviceID && local->deviceID < incoming.deviceID;
}

// Classifies an edit that is not adopted. localNewer is given only when the local record wins by
// the same order, so that the caller sends the local clip out again: local count 3 against
// incoming 2. An incoming edit that is ahead but failed another condition gives unchanged, as does
// a repeat of the edit already held.
HistorySyncIngest::CopiedClipMergeOutcome mergeOutcomeWithoutAdoption(const std::optional<ClipEditRecord>& local,
                                                                     const ClipEditRecord& incoming) {
    using Outcome = HistorySyncIngest::CopiedClipMergeOutcome;
    if (!local) return Outcome::unchanged;
    if (incoming.count != local->count) return incoming.count < local->count ? Outcome::localNewer : Outcome::unchanged;
    if (incoming.deviceID == local->deviceID) return Outcome::unchanged;
    return incoming.deviceID < local->deviceID ? Outcome::localNewer : Outcome::unchanged;
}

} // namespace

// --- shared by the edit merge and the authored replacement -------------------------------

HistorySyncIngest::OpenedPeerPayload HistorySyncIngest::openPeerPayload(const EncryptionManager& encryption,
                                                                       const EncryptedData& sealed) {
    // Works from its arguments alone, which lets it run on the background executor. A payload that
    // does not decrypt or decode leaves as an exception, and the callers turn that into a refusal.
    const Bytes plain = encryption.decrypt(sealed);
    OpenedPeerPayload opened;
    opened.plaintextBytes = static_cast<std::int64_t>(plain.size());
    opened.data = ClipboardData::decode(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
    return opened;
}

// `sealed` is a reference that is read after the hop, so the caller must keep it alive until the
// task ends. replaceAuthoredContent and mergeCopiedClipEditInLane pass a parameter held in their
// own coroutine frame and await the task there.
Task<HistorySyncIngest::OpenedPeerPayload> HistorySyncIngest::openPeerPayloadOffMain(const EncryptedData& sealed) {
    const EncryptionManager& encryption = encryption_;
    Executor* background = services_.background;
    if (background == nullptr) {
        if (!loggedPeerPayloadsOpenedOnMain_) {
            loggedPeerPayloadsOpenedOnMain_ = true;
            logger_.error("No background executor for the sync ingest: received payloads are opened on the main thread");
        }
        co_return openPeerPayload(encryption, sealed);
    }
    // The owner may be gone when the payload is open: nothing of it is touched after the hop.
    Executor& main = main_;
    std::optional<OpenedPeerPayload> opened;
    // A handler cannot contain co_await, so the failure is carried back in a variable and thrown
    // again on the main executor. The caller's own catch block then runs there, where it may log
    // and set lastError.
    std::exception_ptr failure;
    co_await resumeOn(*background);
    try {
        opened = openPeerPayload(encryption, sealed);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    co_await resumeOn(main);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*opened);
}

// Covers what containsSecretBeyondBoundOffMain leaves to the ordinary rules, so callers combine
// both answers. A password-like shape counts only for text marked as copied from a browser; a
// missing mark is taken as no.
bool HistorySyncIngest::peerTextHoldsSecret(const ClipboardData& data) {
    const std::string text = data.text.value_or(std::string());
    if (SecretScanner::firstContentFinding(text) || SecretScanner::registryFinding(text)) return true;
    return data.text && data.copiedFromBrowser.wrappedValue().value_or(false) &&
           BrowserCopyHeuristic::isPasswordShaped(*data.text);
}

Task<void> HistorySyncIngest::writePeerPayload(std::string id, EncryptedData sealed) {
    {
        // The write comes first, and an exception from it skips the cache update, so the cache
        // does not take on a payload that failed to reach the store.
        auto write = payloadStore_.performDirectWrite(sealed, id);
        co_await std::move(write);
    }
    auto cache = payloadStore_.updateCache(sealed, id);
    co_await std::move(cache);
}

// For a clip removed while its new payload was being written: without this step the payload would
// stay behind with no clip to own it.
Task<void> HistorySyncIngest::dropPeerPayloadOfVanishedClip(std::string id) {
    std::weak_ptr<bool> alive = reads_.lifetime();
    // Only a clip gone from the history entirely: a row still held keeps its payload.
    if (storeWriter_.holdsHistoryRowInMemory(id)) co_return;
    auto erase = rewrites_.eraseRewrittenPayload(id);
    // The failure comes back as a value and is only logged, so the caller still ends in its
    // ordinary way.
    const auto failure = co_await std::move(erase);
    if (failure && alive.lock()) {
        logger_.error("Synced content for {} arrived after the clip was removed; its payload could not be removed: {}",
                      {pub(id), priv(*failure)});
    }
}

void HistorySyncIngest::auditPeerContentReplacement(const std::string& id, std::int64_t revision,
                                                   std::int64_t sizeBytes) {
    // A missing audit log is reported but does not stop the replacement, which has already been
    // installed in the history by then.
    if (reads_.operationAudit() == nullptr) {
        logger_.error("No audit log: the replacement of {} by another computer's content is not audited", {pub(id)});
        return;
    }
    reads_.operationAudit()->peerContentReplacement(id, revision, sizeBytes);
}

// `captured` is the clip the decision was made from, `live` the clip as it stands after the waits.
// The capture date comes from the first, while pins, category and sync revision come from the
// second, so a pin set during the waits is not lost. Preview, types, hash and language are worked
// out from the new data. Kind, title, note and edit record are left for the caller to set.
VelmoraItem HistorySyncIngest::clipWithPeerContent(const VelmoraItem& captured, const VelmoraItem& live,
                                                  const ClipboardData& data, std::int64_t size, bool sensitive) {
    const std::string& id = live.id;
    const std::string hash = ContentClassifier::calculateContentHash(data);
    const std::string text = data.text.value_or(std::string());
    VelmoraItem rebuilt;
    rebuilt.id = id;
    rebuilt.preview = reads_.previewOf(data);
    rebuilt.contentTypes = data.contentTypes;
    rebuilt.timestamp = captured.timestamp;
    rebuilt.size = size;
    rebuilt.isSecure = true;
    rebuilt.accessCount = captured.accessCount;
    rebuilt.checksum = hash;
    rebuilt.lastAccessed = captured.lastAccessed;
    rebuilt.isPinned = live.isPinned;
    rebuilt.pinnedAt = live.pinnedAt;

    const std::optional<ClipboardMetadata>& held = live.metadata;
    std::optional<std::string> origin;
    // A copied clip keeps the origin it already has and takes the payload's only when it has none.
    // An authored clip is given no origin.
    if (!live.isAuthored()) {
        origin = held && held->originDeviceID ? held->originDeviceID : data.originDeviceID.wrappedValue();
    }
    rebuilt.metadata =
        ClipboardMetadata(id, std::string(rawValue(data.primaryContentType())), captured.timestamp, size, hash,
                          live.accessCount, live.lastAccessed, held ? held->sourceApplication : std::nullopt,
                          held ? held->sourceBundleIdentifier : std::nullopt, held ? held->category : std::nullopt,
                          CodeLanguageDetector::detectLanguage(text), sensitive, origin);
    // Building the clip has effects beyond the returned value: the metadata table is written here
    // and a sensitive text is registered below. Call this only when the content is about to be
    // installed.
    reads_.clipMetadataTable().storeClipboardMetadata(*rebuilt.metadata, id);
    if (sensitive && !text.empty()) HeuristicSecretRegistry::shared().registerText(text);

    rebuilt.contentHash = hash;
    rebuilt.content = data.text ? *data.text : rebuilt.preview.text;
    // The revision and content date stay the local ones here; for a merged edit
    // settleCopiedClipEdit moves them on afterwards.
    rebuilt.syncRevision = live.syncRevision;
    rebuilt.contentModifiedAt = live.contentModifiedAt;
    return rebuilt;
}

// `position` must come from a lookup with no wait since, as the rows may shift during one. The
// store record is not written here: for a merged edit settleCopiedClipEdit does that once the
// revision is settled.
void HistorySyncIngest::installPeerContent(std::size_t position, const VelmoraItem& rebuilt, std::int64_t revision,
                                          std::int64_t sizeBytes) {
    // The new content changes the clip's size, and with it what it counts against the storage limit.
    history_.replace(position, rebuilt);
    clips_.refreshSnippetCount();
    // Search finds the clip by its new text, not the one it replaced.
    snippets_.reindexItemForSearch(rebuilt);
    auditPeerContentReplacement(rebuilt.id, revision, sizeBytes);
}

// --- the edit merge --------------------------------------------------------------------

bool HistorySyncIngest::carriesTextOnly(const ClipboardData& data) {
    // The type set must be exactly text, and no other representation may be present whatever the
    // set claims: a payload typed as text that also carries HTML fails. Empty file lists count as
    // absent.
    if (data.contentTypes != ClipboardContentTypeSet{ClipboardContentType::text}) return false;
    if (data.rtf || data.html || data.url || data.image || data.ocrResult) return false;
    if (data.fileURLs && !data.fileURLs->empty()) return false;
    if (data.fileBookmarks && !data.fileBookmarks->empty()) return false;
    return data.customData.empty();
}

void HistorySyncIngest::refusePeerEdit(const std::string& id, std::exception_ptr error) {
    logger_.error("Refused a peer's edit for {}: {}", {pub(id), pub(exceptionDescription(error))});
    lastError = std::move(error);
}

Task<void> HistorySyncIngest::settleCopiedClipEdit(std::int64_t index, std::string id, EncryptedData encrypted,
                                                  std::int64_t revision, Date modifiedAt,
                                                  std::vector<std::string> contentTypes, ClipEditRecord incoming,
                                                  SyncItemMutableState mutableState) {
    // `index` is only passed on, and mergeCopiedClipEdit ignores it. The clip may move or vanish
    // while the merge waits, so its position is looked up by id afterwards.
    std::weak_ptr<bool> alive = reads_.lifetime();
    auto merge = mergeCopiedClipEdit(index, id, std::move(encrypted), revision, std::move(contentTypes),
                                     std::move(incoming), mutableState.openedBoundToItsID);
    const CopiedClipMergeOutcome outcome = co_await std::move(merge);
    // A refusal leaves the revision and the store record as they were, so the clip does not pass
    // for brought up to date.
    if (!alive.lock() || outcome == CopiedClipMergeOutcome::refused) co_return;
    const auto found = history_.indexOf(id);
    if (!found) co_return;
    const std::int64_t position = *found;
    const VelmoraItem& clip = history_.at(static_cast<std::size_t>(position));

    const bool incomingPinned = mutableState.isPinned || mutableState.isFavorite;
    const std::optional<std::string> localCategory = clip.metadata ? clip.metadata->category : std::nullopt;
    // The local pin and category are kept, not overwritten by the arrival. An unpinned clip here
    // against a pinned arrival therefore gets a new local revision, even when the peer's text was
    // just adopted.
    if (clip.isPinned != incomingPinned || localCategory != mutableState.category ||
        outcome == CopiedClipMergeOutcome::localNewer) {
        // This computer's state differs: a revision of its own carries it to the others.
        clips_.bumpSyncRevision(position);
    } else {
        const std::optional<std::int64_t> local = clip.syncRevision;
        // With local revision 4, an arrival at 5 is taken, one at 4 is taken only if its date
        // differs, and one at 3 is not. A clip with no revision takes any positive one.
        const bool takesArrival = (!local && revision > 0) || (local && revision > *local) ||
                                  (local && revision == *local && clip.contentModifiedAt != modifiedAt);
        if (takesArrival) {
            const auto at = static_cast<std::size_t>(position);
            history_.modify(at, [revision](VelmoraItem& held) { held.syncRevision = revision; });
            clips_.refreshSnippetCount();
            history_.modify(at, [modifiedAt](VelmoraItem& held) { held.contentModifiedAt = modifiedAt; });
            clips_.refreshSnippetCount();
        } else if (outcome == CopiedClipMergeOutcome::unchanged) {
            // Neither content nor revision changed, so the full store write below is skipped. An
            // adopted edit does not stop here: its new content must be stored even when the
            // arrival's revision is not taken.
            rewriteSyncIndexIfBehind(position, revision, modifiedAt);
            co_return;
        }
    }
    storeWriter_.recordHistoryStoreUpsert(history_.at(static_cast<std::size_t>(position)), true, {});
    clips_.sortClipboardItems();
    clips_.saveClipboardHistory();
}

Task<HistorySyncIngest::CopiedClipMergeOutcome> HistorySyncIngest::mergeCopiedClipEdit(
    std::int64_t, std::string id, EncryptedData encrypted, std::int64_t revision, std::vector<std::string> contentTypes,
    ClipEditRecord incoming, bool bound) {
    std::weak_ptr<bool> alive = reads_.lifetime();
    // The merge takes its turn among the clip's other content rewrites (a local
    // edit being saved): it decides from the clip as those left it, and neither
    // write lands over the other.
    auto enter = rewrites_.enter(id);
    // The lease has to stay in a named local: it holds the clip's turn until the inner merge below
    // has finished, payload write included.
    const auto lease = co_await std::move(enter);
    if (!alive.lock()) co_return CopiedClipMergeOutcome::refused;
    auto merge = mergeCopiedClipEditInLane(id, std::move(encrypted), revision, std::move(contentTypes),
                                           std::move(incoming), bound);
    co_return co_await std::move(merge);
}

Task<HistorySyncIngest::CopiedClipMergeOutcome> HistorySyncIngest::mergeCopiedClipEditInLane(
    std::string id, EncryptedData encrypted, std::int64_t revision, std::vector<std::string> contentTypes,
    ClipEditRecord incoming, bool bound) {
    // Checked before opening the payload, so that no decryption is spent on a clip that is already
    // gone.
    if (!history_.indexOf(id)) co_return CopiedClipMergeOutcome::refused;

    std::weak_ptr<bool> alive = reads_.lifetime();
    OpenedPeerPayload opened;
    try {
        auto open = openPeerPayloadOffMain(encrypted);
        opened = co_await std::move(open);
    } catch (...) {
        // refusePeerEdit uses the logger and lastError of this object, so it may run only while
        // the owner still lives.
        if (alive.lock()) refusePeerEdit(id, std::current_exception());
        co_return CopiedClipMergeOutcome::refused;
    }
    if (!alive.lock()) co_return CopiedClipMergeOutcome::refused;
    ClipboardData data = std::move(opened.data);
    const std::int64_t plaintextBytes = opened.plaintextBytes;
    // Decided from the clip as it stands once the payload is open.
    const auto found = history_.indexOf(id);
    if (!found) co_return CopiedClipMergeOutcome::refused;
    // A copy, not a reference: the history may change during the waits in adoptPeerEdit, which
    // still needs the clip as it was judged.
    const VelmoraItem snapshot = history_.at(static_cast<std::size_t>(*found));

    // All conditions must hold: plain, non-blank text on both the payload and the listed types, an
    // editable copied clip, state bound to its id, and an edit ahead of the local one. The edit
    // may not predate the copy, nor lie more than 300 seconds past this clock: at 1000 a date of
    // 1300 passes and 1301 does not. Without the upper limit a peer with a fast clock could date
    // its edits far into the future.
    const bool adoptable = carriesTextOnly(data) && ClipEditability::isEditable(snapshot.contentTypes) && !snapshot.isAuthored() &&
                           contentTypes == std::vector<std::string>{"text"} && data.text &&
                           !Text::trimmingSpacesAndNewlines(*data.text).empty() && bound &&
                           mergeIncomingEditIsAhead(snapshot.edit, incoming) &&
                           incoming.editedAt >= snapshot.timestamp &&
                           incoming.editedAt <= reads_.now().addingTimeInterval(mergeEditClockSkewSeconds);
    if (!adoptable) co_return mergeOutcomeWithoutAdoption(snapshot.edit, incoming);

    auto adopt =
        adoptPeerEdit(snapshot, std::move(data), std::move(encrypted), plaintextBytes, revision, std::move(incoming));
    co_return co_await std::move(adopt);
}

Task<HistorySyncIngest::CopiedClipMergeOutcome> HistorySyncIngest::adoptPeerEdit(VelmoraItem snapshot, ClipboardData data,
                                                                               EncryptedData encrypted,
                                                                               std::int64_t plaintextBytes,
                                                                               std::int64_t revision,
                                                                               ClipEditRecord incoming) {
    std::weak_ptr<bool> alive = reads_.lifetime();
    const std::string id = snapshot.id;
    const std::string text = *data.text;

    // The sender's mark is believed only when it says yes. Otherwise the text is scanned here,
    // first past the bound and then by the ordinary rules.
    bool incomingSecret = data.hasSensitiveData.value_or(false);
    if (!incomingSecret) {
        auto scan = containsSecretBeyondBoundOffMain(text);
        incomingSecret = co_await std::move(scan);
        if (!alive.lock()) co_return CopiedClipMergeOutcome::refused;
        incomingSecret = incomingSecret || peerTextHoldsSecret(data);
    }
    // A clip that held a secret stays flagged after the edit, even if the new text looks harmless.
    // The local payload has to be read now, because the write below replaces it.
    bool localSecret = reads_.holdsDetectedSecret(snapshot);
    if (!localSecret) {
        try {
            auto read = copyBack_.retrieveClipboardData(id);
            const ClipboardData local = co_await std::move(read);
            localSecret = local.hasSensitiveData.value_or(false);
        } catch (...) {
            // An unreadable local payload may have held a secret: the adopted one is flagged.
            logger_.info("The local payload of {} does not read ({}); the peer's edit is taken as holding a secret",
                         {pub(id), pub(currentExceptionTypeName())});
            localSecret = true;
        }
        if (!alive.lock()) co_return CopiedClipMergeOutcome::refused;
    }

    bool changed = false;
    // `changed` records whether the data still matches the received payload. If the peer sent no
    // mark but the old content held a secret, the mark is added and the payload must be sealed
    // again; if nothing was altered, the received one is stored as it came.
    if ((incomingSecret || localSecret) && data.hasSensitiveData != true) {
        data.hasSensitiveData = true;
        changed = true;
    }
    // A peer's payload may lack the origin; the one known here is put in so that the stored
    // payload keeps it.
    if (!data.originDeviceID.wrappedValue() && snapshot.metadata && snapshot.metadata->originDeviceID) {
        data.originDeviceID = snapshot.metadata->originDeviceID;
        changed = changed || data.originDeviceID.wrappedValue().has_value();
    }
    std::int64_t size = plaintextBytes;
    try {
        if (changed) {
            // Sealed anew off the main thread; `data` waits here untouched until written.
            auto write = rewrites_.writeSealedPayload(id, data);
            // Sealing anew changes the payload, so the size it reports replaces the one measured
            // when the peer's version was opened.
            size = static_cast<std::int64_t>(co_await std::move(write));
        } else {
            auto write = writePeerPayload(id, encrypted);
            co_await std::move(write);
        }
    } catch (...) {
        if (alive.lock()) refusePeerEdit(id, std::current_exception());
        co_return CopiedClipMergeOutcome::refused;
    }
    if (!alive.lock()) co_return CopiedClipMergeOutcome::refused;

    // The clip may have been removed during the scans or the write. The payload just written would
    // then be left over, so it is dropped and the edit counts as refused.
    const auto found = history_.indexOf(id);
    if (!found) {
        auto drop = dropPeerPayloadOfVanishedClip(id);
        co_await std::move(drop);
        co_return CopiedClipMergeOutcome::refused;
    }
    const std::size_t position = static_cast<std::size_t>(*found);
    // Read again so that pins and metadata changed during the waits carry over; `snapshot` still
    // supplies the capture date and the kind.
    const VelmoraItem current = history_.at(position);

    const bool sensitive = data.hasSensitiveData.value_or(false) || peerTextHoldsSecret(data);
    VelmoraItem adopted = clipWithPeerContent(snapshot, current, data, size, sensitive);
    // Count, device and edit date are copied as they came, so the same edit arriving again
    // compares equal and gives unchanged. The adoption date is this computer's own, and no seen
    // date is set: markPeerEditSeen adds it later.
    ClipEditRecord record;
    record.count = incoming.count;
    record.deviceID = incoming.deviceID;
    record.editedAt = incoming.editedAt;
    record.adoptedAt = reads_.now();
    adopted.edit = record;
    adopted.kind = snapshot.kind;
    // Title and note follow the payload, so a title the peer removed disappears here too.
    adopted.title = data.title;
    adopted.note = data.note;

    installPeerContent(position, adopted, revision, size);
    clips_.postChange(HistoryChangeReason::peerSync);
    logger_.info("Adopted a peer's edit of copied clip {}", {pub(id)});
    co_return CopiedClipMergeOutcome::adopted;
}

// --- seen marking ------------------------------------------------------------------------

void HistorySyncIngest::markPeerEditSeen(const std::string& id) {
    const auto found = history_.indexOf(id);
    if (!found) return;
    const std::size_t position = static_cast<std::size_t>(*found);
    const VelmoraItem& clip = history_.at(position);
    // Clips without an edit record, or whose record does not mark a peer's rewrite, are left alone
    // and nothing is saved. The change below dereferences the record, so this test must stay ahead
    // of it.
    if (!clip.edit || !clip.edit->marksPeerRewrite()) return;
    // Seeing the edit is this computer's own business: the revision stays, so it is not synced.
    history_.modify(position, [seen = reads_.now()](VelmoraItem& held) { held.edit->seenAt = seen; });
    clips_.refreshSnippetCount();
    storeWriter_.recordHistoryStoreUpsert(history_.at(position), false, {});
    clips_.saveClipboardHistory();
}

} // namespace velmora
