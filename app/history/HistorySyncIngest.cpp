#include "app/history/HistorySyncIngest.hpp"

#include "app/history/ClipHistory.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipMetadataTable.hpp"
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

namespace velmora {

namespace {

constexpr std::int64_t ingestHighestRevision = 1'000'000'000;
constexpr const char* ingestPeerSyncReason = "peerSync";

std::optional<std::string> ingestValidatedCategory(const std::optional<SyncItemMutableState>& mutableState) {
    if (!mutableState || !mutableState->category) return std::nullopt;
    return CategoryDiscoveryEngine::validatedSyncedCategory(*mutableState->category);
}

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
      history_(history),
      services_(std::move(services)) {}

std::int64_t HistorySyncIngest::clampedSyncRevision(std::int64_t version) {
    return std::clamp<std::int64_t>(version, 1, ingestHighestRevision);
}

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

void HistorySyncIngest::finishSyncPass() {
    if (!passChangedHistory) return;
    passChangedHistory = false;
    clips_.postChange(std::string(ingestPeerSyncReason));
}

// --- an id no loaded clip has ----------------------------------------------------------

Task<void> HistorySyncIngest::ingestNewSyncedItem(std::string id, EncryptedData encrypted, std::int64_t revision,
                                                 Date modifiedAt, std::optional<SyncItemMutableState> mutableState,
                                                 std::vector<ClipboardHistoryMetadata> displaced) {
    std::weak_ptr<bool> alive = reads_.lifetime();
    // State not opened bound to this id never takes the place of a held row.
    if (!displaced.empty() && mutableState && !mutableState->openedBoundToItsID) {
        if (!history_.holdsUnloaded(id)) history_.appendUnloaded(displaced);
        refusedUnverifiedThisLaunch_[id] = SyncEvictedCaptureTimes::Entry{modifiedAt, revision, std::nullopt};
        co_return;
    }
    if (declinesOnArrival(id, encrypted, modifiedAt, revision, mutableState, displaced)) co_return;

    // The payload is opened before its file is written, so an arrival that does
    // not open never puts a file in place of one that does.
    std::exception_ptr failure;
    OpenedSyncedPayload opened;
    try {
        opened = openSyncedPayload(encrypted);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            auto write = payloadStore_.performDirectWrite(encrypted, id);
            co_await std::move(write);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive.lock()) co_return;
    }
    if (failure) {
        if (!displaced.empty() && !history_.indexOf(id) && !history_.holdsUnloaded(id)) {
            history_.appendUnloaded(displaced);
        }
        lastError = failure;
        logger_.error("Failed to ingest synced item {}: {}", {pub(id), pub(exceptionTypeName(failure))});
        co_return;
    }
    {
        auto cache = payloadStore_.updateCache(encrypted, id);
        co_await std::move(cache);
        if (!alive.lock()) co_return;
    }

    const ClipboardData& data = opened.data;
    bool secret = data.hasSensitiveData == true;
    if (!secret && data.text && SecretScanner::isLongerThanBound(*data.text)) {
        auto scan = containsSecretBeyondBoundOffMain(*data.text);
        secret = co_await std::move(scan);
        if (!alive.lock()) co_return;
    }
    const std::string scanText = data.text.value_or(std::string());
    secret = secret || SecretScanner::firstContentFinding(scanText) || SecretScanner::registryFinding(scanText) ||
             (data.text && data.copiedFromBrowser.wrappedValue() == true &&
              BrowserCopyHeuristic::isPasswordShaped(*data.text));

    const ClipboardHistoryMetadata* row = displaced.empty() ? nullptr : &displaced.front();
    const std::optional<std::string> category = ingestValidatedCategory(mutableState);
    const std::string hash = ContentClassifier::calculateContentHash(data);
    VelmoraItem item;
    item.id = id;
    item.preview = reads_.previewOf(data);
    item.contentTypes = data.contentTypes;
    if (mutableState && mutableState->capturedAt) {
        item.timestamp = *mutableState->capturedAt;
    } else {
        item.timestamp = row != nullptr ? row->timestamp : modifiedAt;
    }
    item.size = opened.plaintextBytes;
    item.isSecure = true;
    item.accessCount = 0;
    item.checksum = hash;
    if (mutableState) {
        item.isPinned = mutableState->isPinned || mutableState->isFavorite;
        item.pinnedAt = mutableState->effectivePinnedAt(reads_.now(), std::nullopt);
        item.kind = mutableState->kind;
    } else if (row != nullptr) {
        item.isPinned = row->isPinned;
        item.pinnedAt = row->pinnedAt;
        item.kind = row->kind;
    }
    const std::optional<std::string> origin = row != nullptr && row->originDeviceID()
                                                  ? PaddedOriginDeviceID::normalize(row->originDeviceID())
                                                  : data.originDeviceID.wrappedValue();
    item.metadata = ClipboardMetadata(id, std::string(rawValue(data.primaryContentType())), item.timestamp, item.size,
                                      hash, 0, std::nullopt, std::nullopt, std::nullopt, category,
                                      CodeLanguageDetector::detectLanguage(scanText), secret, origin);
    item.contentHash = hash;
    item.content = data.text ? *data.text : item.preview.text;
    item.syncRevision = revision;
    item.contentModifiedAt = modifiedAt;
    item.title = data.title;
    item.linkTitle = data.linkTitle;
    item.note = data.note;
    item.contentRuleCategory = data.contentRuleCategory.label();

    reads_.clipMetadataTable().storeClipboardMetadata(*item.metadata, id);
    if (secret && !scanText.empty()) HeuristicSecretRegistry::shared().registerText(scanText);
    const HistoryInsertResult inserted = clips_.insertIntoHistory(item);
    clips_.saveClipboardHistory();
    clips_.removeEvictedItemData(inserted);
    passChangedHistory = true;
    if (category) writeSyncedCategory(*category, id, revision, modifiedAt, true);
    logger_.info("Ingested synced item {}", {pub(id)});
}

// --- an id a loaded clip has -----------------------------------------------------------

Task<void> HistorySyncIngest::repairMissingSyncedPayload(std::string id, EncryptedData encrypted) {
    std::weak_ptr<bool> alive = reads_.lifetime();
    // The payload file is read whole; that read stays off the main executor when it can.
    bool readable = false;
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
    try {
        (void)openSyncedPayload(encrypted);
    } catch (...) {
        logger_.error("The payload of loaded clip {} is missing and the synced one does not open ({}); it stays "
                      "missing until an arrival that opens",
                      {pub(id), pub(currentExceptionTypeName())});
        co_return;
    }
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
    auto cache = payloadStore_.updateCache(encrypted, id);
    co_await std::move(cache);
}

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
    const auto found = history_.indexOf(id);
    if (!found) co_return;
    const std::int64_t index = *found;
    const VelmoraItem& clip = history_.at(static_cast<std::size_t>(index));
    const std::int64_t localRevision = clip.syncRevision.value_or(1);
    // State with no edit record over a copied clip edited here: the same
    // revision counts as newer, so the pin and category still apply.
    const bool newer = revision > localRevision || (revision == localRevision && mutableState && !mutableState->edit &&
                                                    clip.edit && !clip.isAuthored());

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
    if (revision >= localRevision) {
        stampSyncedRevision(index, revision, modifiedAt);
        co_return;
    }
    rewriteSyncIndexIfBehind(index, revision, modifiedAt);
}

void HistorySyncIngest::stampSyncedRevision(std::int64_t index, std::int64_t revision, Date modifiedAt) {
    const auto position = static_cast<std::size_t>(index);
    const VelmoraItem& clip = history_.at(position);
    const Date localTime = clip.contentModifiedAt.value_or(clip.timestamp);
    const Date latest = modifiedAt >= localTime ? modifiedAt : localTime;
    if (clip.syncRevision == revision && clip.contentModifiedAt == latest) {
        rewriteSyncIndexIfBehind(index, revision, modifiedAt);
        return;
    }
    history_.modify(position, [revision](VelmoraItem& held) { held.syncRevision = revision; });
    history_.modify(position, [latest](VelmoraItem& held) { held.contentModifiedAt = latest; });
    clips_.refreshSnippetCount();
    const VelmoraItem stamped = history_.at(static_cast<std::size_t>(index));
    clips_.recordHistoryStoreUpsert(stamped, false, {});
    clips_.saveClipboardHistory();
}

Task<void> HistorySyncIngest::applyNewerSyncedState(std::int64_t index, std::string id, EncryptedData encrypted,
                                                   std::int64_t revision, Date modifiedAt,
                                                   std::vector<std::string> contentTypes,
                                                   SyncItemMutableState mutableState) {
    std::weak_ptr<bool> alive = reads_.lifetime();
    bool authored = false;
    bool localEdit = false;
    {
        const auto position = static_cast<std::size_t>(index);
        history_.modify(position, [this, &mutableState](VelmoraItem& clip) {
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
        bump = outcome == CopiedClipMergeOutcome::localNewer;
    } else {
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
        const VelmoraItem& clip = history_.at(position);
        settledRevision = clip.syncRevision;
        settledTime = clip.contentModifiedAt;
    }
    if (const std::optional<std::string> category = ingestValidatedCategory(mutableState)) {
        // The category write advances the revision; it is put back to the settled one.
        writeSyncedCategory(*category, id, settledRevision, settledTime, false);
    }
    if (bump) {
        if (const auto at = history_.indexOf(id)) clips_.bumpSyncRevision(*at);
    }
    if (const auto at = history_.indexOf(id)) {
        const VelmoraItem merged = history_.at(static_cast<std::size_t>(*at));
        clips_.recordHistoryStoreUpsert(merged, true, {});
    }
    clips_.sortClipboardItems();
    clips_.saveClipboardHistory();
    clips_.postChange(std::string(ingestPeerSyncReason));
    logger_.info("Merged synced mutable state for {} at revision {}", {pub(id), pub(revision)});
}

void HistorySyncIngest::writeArrivedCategory(const std::string& category, const std::string& id) {
    if (Text::trimmingSpacesAndNewlines(category).empty()) return;
    if (services_.writeCategory) {
        services_.writeCategory(category, id);
    } else {
        logger_.error("The category of imported item {} was not written: no category writer", {pub(id)});
    }
}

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
    const auto index = history_.indexOf(id);
    if (!index) return;
    const auto position = static_cast<std::size_t>(*index);
    history_.modify(position, [&revision](VelmoraItem& clip) { clip.syncRevision = revision; });
    history_.modify(position, [&modifiedAt](VelmoraItem& clip) { clip.contentModifiedAt = modifiedAt; });
    clips_.refreshSnippetCount();
    if (recordRow) {
        const VelmoraItem stamped = history_.at(position);
        clips_.recordHistoryStoreUpsert(stamped, true, {});
    }
}

} // namespace velmora
