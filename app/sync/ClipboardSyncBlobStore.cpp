#include "app/sync/ClipboardSyncBlobStore.hpp"

#include "app/sync/CoreDataSyncItemSourceError.hpp"
#include "app/sync/EncryptedClipboardStore.hpp"
#include "app/sync/SyncItemSource.hpp"
#include "core/sync/SyncEngine.hpp"
#include "core/sync/SyncItemRetryLedger.hpp"
#include "platform/foundation/ErrorTypeName.hpp"

#include <exception>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace velmora {

namespace {

// "velmora::CoreDataSyncItemSourceError" becomes "CoreDataSyncItemSourceError".
std::string applyFailureTypeName(std::string name) {
    const std::size_t templateStart = name.find('<');
    const std::size_t separator = name.rfind("::", templateStart);
    if (separator != std::string::npos) name.erase(0, separator + 2);
    return name;
}

std::string applyFailureTypeName() { return applyFailureTypeName(currentExceptionTypeName()); }

std::string applyFailureTypeName(const std::exception_ptr& failure) {
    return applyFailureTypeName(exceptionTypeName(failure));
}

} // namespace

ClipboardSyncBlobStore::ClipboardSyncBlobStore(std::shared_ptr<SyncItemSource> source, TravellingKeySyncCodec codec,
                                               SyncSealingMaterial sealing, std::int64_t maxPayloadBytes,
                                               std::shared_ptr<SyncItemRetryLedger> retryLedger,
                                               ExcludedIDs excludedIDs, LocallyEvicted locallyEvicted,
                                               UserDeletions userDeletions,
                                               RecordHonouredDeletions recordHonouredDeletions,
                                               HonouredDeletions honouredDeletions, DeclinedUnopened declinedUnopened)
    : source_(std::move(source)), codec_(std::move(codec)), sealing_(std::move(sealing)),
      maxPayloadBytes_(maxPayloadBytes), retryLedger_(std::move(retryLedger)), excludedIDs_(std::move(excludedIDs)),
      locallyEvicted_(std::move(locallyEvicted)), userDeletions_(std::move(userDeletions)),
      recordHonouredDeletions_(std::move(recordHonouredDeletions)), honouredDeletions_(std::move(honouredDeletions)),
      declinedUnopened_(std::move(declinedUnopened)) {
    // Every one of them guards what leaves or comes back: none may be left out.
    if (!source_) throw std::invalid_argument("ClipboardSyncBlobStore needs an item source");
    if (!excludedIDs_ || !locallyEvicted_ || !userDeletions_ || !recordHonouredDeletions_ || !honouredDeletions_ ||
        !declinedUnopened_) {
        throw std::invalid_argument("ClipboardSyncBlobStore needs every ledger and history function");
    }
}

Task<std::vector<SyncBlob>> ClipboardSyncBlobStore::localBlobs() {
    auto listingCall = localListing();
    const SyncLocalListing listing = co_await std::move(listingCall);
    auto sealCall = listing.blobs(listing.metadata);
    co_return co_await std::move(sealCall);
}

Task<SyncLocalListing> ClipboardSyncBlobStore::localListing() {
    auto listingCall = source_->syncableItemListing();
    SyncItemListing listing = co_await std::move(listingCall);
    const std::set<std::string> excluded = excludedIDs_();

    std::vector<std::string> skips;
    std::vector<SyncBlobMetadata> metadata;
    metadata.reserve(listing.stamps.size());
    for (auto& stamp : listing.stamps) {
        if (excluded.contains(stamp.id)) {
            skips.push_back(std::move(stamp.id));
            continue;
        }
        metadata.push_back(SyncBlobMetadata{std::move(stamp.id), stamp.modifiedAt, stamp.version, codec_.deviceID(),
                                            false, std::nullopt});
    }
    std::vector<SyncItemIssue> issues;
    appendSourceSkips(excluded, skips, issues);
    {
        MutexLock lock(skippedLock_);
        skippedUnsyncable_ = std::move(skips);
        passIssues_ = std::move(issues);
    }
    SyncLocalListing::Seal seal = [self = shared_from_this(),
                                   read = std::move(listing.read)](std::vector<SyncBlobMetadata> requested) {
        std::vector<std::string> ids;
        ids.reserve(requested.size());
        for (auto& row : requested) ids.push_back(std::move(row.id));
        return sealForSending(self, std::move(ids), read);
    };
    co_return SyncLocalListing(std::move(metadata), std::move(seal));
}

void ClipboardSyncBlobStore::appendSourceSkips(const std::set<std::string>& excluded, std::vector<std::string>& skips,
                                               std::vector<SyncItemIssue>& issues) const {
    for (auto& id : source_->undecryptableIDs()) {
        if (!excluded.contains(id)) issues.push_back(SyncItemIssue{id, SyncItemIssue::Reason::undecryptableLocal()});
        skips.push_back(std::move(id));
    }
    for (auto& ref : source_->oversizedRefs()) {
        if (!excluded.contains(ref.id)) {
            issues.push_back(
                SyncItemIssue{ref.id, SyncItemIssue::Reason::oversized(ref.payloadBytes, maxSyncablePayloadBytes)});
        }
        skips.push_back(std::move(ref.id));
    }
    std::unordered_set<std::string> withIssue;
    for (const auto& issue : issues) withIssue.insert(issue.id);
    for (auto& issue : source_->outboundRetryIssues()) {
        if (withIssue.contains(issue.id)) continue;
        skips.push_back(issue.id);
        if (!excluded.contains(issue.id)) issues.push_back(std::move(issue));
    }
}

Task<std::vector<SyncBlob>> ClipboardSyncBlobStore::sealForSending(std::shared_ptr<ClipboardSyncBlobStore> self,
                                                                   std::vector<std::string> ids, Read read) {
    if (!read) throw std::logic_error("the item listing has no read");
    auto readCall = read(std::move(ids));
    SyncItemReads reads = co_await std::move(readCall);

    std::vector<SyncBlob> sealed;
    std::vector<std::string> skips;
    std::vector<SyncItemIssue> issues;
    // One record at a time: its plaintext and its encoding are gone before
    // the next is encoded, so only the sealed blobs add up.
    for (auto& slot : reads.records) {
        SyncItemRecord record = std::move(slot);
        std::string encoded = record.payload.encode();
        record.payload.serializedContent.reset();
        const auto length = static_cast<std::int64_t>(encoded.size());
        if (length > maxSyncablePayloadBytes) {
            const auto reason = SyncItemIssue::Reason::oversized(length, maxSyncablePayloadBytes);
            if (self->retryLedger_) self->retryLedger_->recordPermanentOutboundSkip(record.id, record.version, reason);
            skips.push_back(record.id);
            issues.push_back(SyncItemIssue{record.id, reason});
            continue;
        }
        const std::span<const std::uint8_t> plaintext(reinterpret_cast<const std::uint8_t*>(encoded.data()),
                                                      encoded.size());
        sealed.push_back(self->codec_.seal(plaintext, record.id, record.version, record.modifiedAt, self->sealing_));
    }
    reads.records.clear();
    for (auto& id : reads.undecryptableIDs) {
        issues.push_back(SyncItemIssue{id, SyncItemIssue::Reason::undecryptableLocal()});
        skips.push_back(std::move(id));
    }
    {
        MutexLock lock(self->skippedLock_);
        self->skippedUnsyncable_.insert(self->skippedUnsyncable_.end(), std::make_move_iterator(skips.begin()),
                                        std::make_move_iterator(skips.end()));
        std::unordered_set<std::string> withIssue;
        for (const auto& issue : self->passIssues_) withIssue.insert(issue.id);
        for (auto& issue : issues) {
            if (!withIssue.contains(issue.id)) self->passIssues_.push_back(std::move(issue));
        }
    }
    co_return sealed;
}

Task<std::vector<std::string>> ClipboardSyncBlobStore::unsyncableSkippedIDs() {
    MutexLock lock(skippedLock_);
    co_return skippedUnsyncable_;
}

Task<std::vector<SyncItemIssue>> ClipboardSyncBlobStore::itemIssues() {
    MutexLock lock(skippedLock_);
    co_return passIssues_;
}

void ClipboardSyncBlobStore::recordApplyFailure(const std::string& id, SyncItemIssue::Reason reason) {
    MutexLock lock(skippedLock_);
    passIssues_.push_back(SyncItemIssue{id, std::move(reason)});
}

Task<void> ClipboardSyncBlobStore::apply(std::vector<SyncBlob> blobs) {
    {
        MutexLock lock(skippedLock_);
        unverifiedInApply_.clear();
    }
    // The opened clips go to the history several at a time, which files new
    // ones together; each keeps the plaintext it was sealed from, so the
    // history does not open the seal again.
    std::vector<SyncArrival> arrivals;
    std::size_t arrivalBytes = 0;
    const auto takeIn = [this](std::vector<SyncArrival> batch) -> Task<void> {
        std::vector<std::string> ids;
        ids.reserve(batch.size());
        for (const SyncArrival& arrival : batch) ids.push_back(arrival.id);
        std::vector<std::exception_ptr> outcomes;
        try {
            auto ingestCall = source_->store().ingestBatch(std::move(batch));
            outcomes = co_await std::move(ingestCall);
        } catch (...) {
            outcomes.assign(ids.size(), std::current_exception());
        }
        outcomes.resize(ids.size());
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const std::string& id = ids[k];
            if (outcomes[k]) {
                const std::string typeName = applyFailureTypeName(outcomes[k]);
                logger_.error("applying a synced item failed: id={} {}; it is reported as the pass's issue",
                              {pub(SyncEngine::loggableID(id)), pub(typeName)});
                recordApplyFailure(id, SyncItemIssue::Reason::inboundApplyFailed(typeName));
                continue;
            }
            source_->forgetUndecryptable(id);
            if (auto ledger = source_->retryLedger()) {
                ledger->clearOutbound(id);
                ledger->clearInbound(id);
            }
        }
    };
    for (auto& blob : blobs) {
        std::optional<SyncItemIssue::Reason> failure;
        try {
            TravellingKeySyncCodec::Opened opened = codec_.openReportingBinding(blob, sealing_);
            if (!opened.boundToID) {
                // A body that does not name this item and version may be another
                // item's or an older version's: it never becomes a clip here.
                {
                    MutexLock lock(skippedLock_);
                    unverifiedInApply_.insert(blob.id);
                }
                recordApplyFailure(blob.id, SyncItemIssue::Reason::remoteUnreadable(unboundPayloadDetail));
                logger_.notice("refused a synced item not sealed to its id and version: id={}",
                               {pub(SyncEngine::loggableID(blob.id))});
                continue;
            }
            const std::string_view text(reinterpret_cast<const char*>(opened.payload.data()), opened.payload.size());
            ClipboardSyncPayload payload = ClipboardSyncPayload::decode(text);
            opened.payload = Bytes{};
            if (payload.mutableState) payload.mutableState->openedBoundToItsID = opened.boundToID;
            if (!payload.serializedContent) throw CoreDataSyncItemSourceError::missingSerializedContent(blob.id);
            SyncArrival arrival;
            arrival.id = blob.id;
            arrival.encrypted = source_->encrypt(*payload.serializedContent);
            arrival.plaintext = std::move(payload.serializedContent);
            payload.serializedContent.reset();
            // A timestamp no year holds was read as none: the clip is dated as if it had none.
            if (payload.mutableState) payload.mutableState->capturedAt = payload.timestamp;
            arrival.version = blob.version;
            arrival.modifiedAt = blob.modifiedAt;
            arrival.contentTypes = std::move(payload.contentTypes);
            arrival.mutableState = std::move(payload.mutableState);
            arrivalBytes += arrival.encrypted.ciphertext.size() + arrival.plaintext->size();
            arrivals.push_back(std::move(arrival));
        } catch (...) {
            const std::string typeName = applyFailureTypeName();
            logger_.error("applying a synced item failed: id={} {}; it is reported as the pass's issue",
                          {pub(SyncEngine::loggableID(blob.id)), pub(typeName)});
            failure = SyncItemIssue::Reason::inboundApplyFailed(typeName);
        }
        if (failure) {
            recordApplyFailure(blob.id, std::move(*failure));
            continue;
        }
        blob.ciphertext = Bytes{};
        if (arrivals.size() >= applyBatchClips || arrivalBytes >= applyBatchBytes) {
            auto taking = takeIn(std::exchange(arrivals, {}));
            co_await std::move(taking);
            arrivalBytes = 0;
        }
    }
    if (!arrivals.empty()) {
        auto taking = takeIn(std::move(arrivals));
        co_await std::move(taking);
    }
    auto finishCall = source_->store().finishApplying();
    co_await std::move(finishCall);
}

Task<void> ClipboardSyncBlobStore::applyRemoteDeletions(std::vector<std::string> ids) {
    auto removal = source_->removeLocally(std::move(ids));
    co_await std::move(removal);
}

Task<std::vector<std::string>> ClipboardSyncBlobStore::tombstones() {
    auto pending = source_->store().pendingTombstones();
    co_return co_await std::move(pending);
}

Task<std::vector<std::string>> ClipboardSyncBlobStore::locallyEvictedIDs() { co_return locallyEvicted_(); }

Task<std::map<std::string, std::int64_t>> ClipboardSyncBlobStore::userDeletedVersions() { co_return userDeletions_(); }

Task<void> ClipboardSyncBlobStore::recordHonouredRemoteDeletions(std::map<std::string, std::int64_t> versions) {
    recordHonouredDeletions_(versions);
    co_return;
}

Task<std::set<std::string>> ClipboardSyncBlobStore::honouredRemoteDeletionIDs() { co_return honouredDeletions_(); }

Task<void> ClipboardSyncBlobStore::observeRemoteStateOfLocallyEvicted(std::map<std::string, std::int64_t>,
                                                                      std::set<std::string>) {
    co_return;
}

Task<std::set<std::string>> ClipboardSyncBlobStore::applyCandidatesDeclinedUnopened(
    std::vector<SyncBlobMetadata> candidates) {
    auto declined = declinedUnopened_(std::move(candidates));
    co_return co_await std::move(declined);
}

Task<std::set<std::string>> ClipboardSyncBlobStore::unverifiedRemoteIDs() {
    MutexLock lock(skippedLock_);
    co_return unverifiedInApply_;
}

Task<void> ClipboardSyncBlobStore::confirmTombstonesPropagated(std::vector<std::string> ids) {
    auto confirm = source_->confirmTombstonesPropagated(std::move(ids));
    co_await std::move(confirm);
}

} // namespace velmora
