#include "app/sync/CoreDataSyncItemSource.hpp"

#include "app/crypto/EncryptionError.hpp"
#include "app/sync/EncryptedClipboardStore.hpp"
#include "app/sync/SyncTombstoneLedger.hpp"
#include "core/sync/SyncItemRetryLedger.hpp"
#include "platform/foundation/ErrorTypeName.hpp"

#include <exception>
#include <stdexcept>

namespace velmora {

namespace {

// The key that sealed the payload is not at hand right now (the vault is
// locked or the key is still loading): the clip is tried again at the next
// listing instead of being held back until it changes.
bool isKeyNotAtHand(const std::exception_ptr& error) {
    return inspectStoredException<EncryptionError>(error, false, [](const EncryptionError& failure) {
        return failure.code() == EncryptionError::Code::keyNotAvailable ||
               failure.code() == EncryptionError::Code::keyNotFound;
    });
}

} // namespace

CoreDataSyncItemSource::CoreDataSyncItemSource(std::shared_ptr<EncryptedClipboardStore> store, Decrypt decrypt,
                                               Encrypt encrypt, std::int64_t maxSyncablePayloadBytes,
                                               std::shared_ptr<SyncItemRetryLedger> retryLedger)
    : store_(std::move(store)), decrypt_(std::move(decrypt)), encrypt_(std::move(encrypt)),
      maxSyncablePayloadBytes_(maxSyncablePayloadBytes), retryLedger_(std::move(retryLedger)) {
    if (!store_) throw std::invalid_argument("CoreDataSyncItemSource needs a store");
    if (!decrypt_ || !encrypt_) throw std::invalid_argument("CoreDataSyncItemSource needs decrypt and encrypt");
}

Task<SyncItemListing> CoreDataSyncItemSource::syncableItemListing() {
    std::unordered_map<std::string, UndecryptableStamp> known;
    {
        MutexLock lock(undecryptableLock_);
        known = knownUndecryptable_;
    }
    auto listing = store_->storedRefs();
    std::vector<StoredClipboardRef> refs = co_await std::move(listing);

    std::unordered_map<std::string, UndecryptableStamp> stillKnown;
    std::vector<std::string> undecryptable;
    std::vector<SyncItemIssue> withheld;
    std::vector<SyncOversizedRef> oversized;
    auto syncable = std::make_shared<RefsByID>();
    std::vector<SyncItemStamp> stamps;
    for (auto& ref : refs) {
        if (ref.sizeBytes > maxSyncablePayloadBytes_) {
            oversized.push_back(SyncOversizedRef{ref.id, ref.sizeBytes});
            continue;
        }
        if (auto stamp = known.find(ref.id);
            stamp != known.end() && stamp->second == UndecryptableStamp{ref.version, ref.modifiedAt}) {
            undecryptable.push_back(ref.id);
            stillKnown.insert_or_assign(ref.id, stamp->second);
            continue;
        }
        if (retryLedger_) {
            if (auto reason = retryLedger_->outboundWithheldReason(ref.id, ref.version)) {
                withheld.push_back(SyncItemIssue{ref.id, std::move(*reason)});
                continue;
            }
        }
        if (!store_->hasStoredContent(ref.id)) continue;
        stamps.push_back(SyncItemStamp{ref.id, ref.version, ref.modifiedAt});
        const std::string id = ref.id;
        syncable->try_emplace(id, std::move(ref));
    }
    refs.clear();
    {
        MutexLock lock(undecryptableLock_);
        undecryptableIDs_ = std::move(undecryptable);
        knownUndecryptable_ = std::move(stillKnown);
        outboundRetryIssues_ = std::move(withheld);
    }
    {
        MutexLock lock(oversizedLock_);
        oversizedRefs_ = std::move(oversized);
    }

    SyncItemListing result;
    result.stamps = std::move(stamps);
    result.read = [self = shared_from_this(),
                   index = std::shared_ptr<const RefsByID>(std::move(syncable))](std::vector<std::string> ids) {
        std::vector<StoredClipboardRef> wanted;
        wanted.reserve(ids.size());
        for (const auto& id : ids) {
            if (auto ref = index->find(id); ref != index->end()) wanted.push_back(ref->second);
        }
        return readRecords(self, std::move(wanted));
    };
    co_return result;
}

Task<SyncItemReads> CoreDataSyncItemSource::readRecords(std::shared_ptr<CoreDataSyncItemSource> self,
                                                        std::vector<StoredClipboardRef> wanted) {
    SyncItemReads reads;
    if (wanted.empty()) co_return reads;

    // Only the wanted clips are looked up again: a clip edited or removed
    // since the listing is left out, the next pass takes it up.
    std::vector<std::string> ids;
    ids.reserve(wanted.size());
    for (const auto& ref : wanted) ids.push_back(ref.id);
    auto freshCall = self->store_->storedRefsOf(std::move(ids));
    std::vector<StoredClipboardRef> fresh = co_await std::move(freshCall);
    std::unordered_map<std::string, UndecryptableStamp> current;
    current.reserve(fresh.size());
    for (const auto& ref : fresh) current.try_emplace(ref.id, UndecryptableStamp{ref.version, ref.modifiedAt});
    fresh.clear();

    std::vector<std::pair<std::string, UndecryptableStamp>> recorded;
    for (auto& ref : wanted) {
        const UndecryptableStamp stamp{ref.version, ref.modifiedAt};
        if (auto now = current.find(ref.id); now == current.end() || !(now->second == stamp)) continue;

        auto retrieval = self->store_->retrieveEncrypted(ref.id);
        std::optional<EncryptedData> envelope = co_await std::move(retrieval);
        if (!envelope) {
            if (!self->store_->hasStoredContent(ref.id)) continue;
            reads.undecryptableIDs.push_back(ref.id);
            recorded.emplace_back(ref.id, stamp);
            self->logger_.error("skipping unreadable stored payload during sync: id={}", {pub(ref.id)});
            continue;
        }
        std::optional<Bytes> plaintext;
        std::exception_ptr failure;
        try {
            plaintext = self->decrypt_(*envelope);
        } catch (...) {
            failure = std::current_exception();
        }
        envelope.reset();
        if (failure) {
            reads.undecryptableIDs.push_back(ref.id);
            if (!isKeyNotAtHand(failure)) recorded.emplace_back(ref.id, stamp);
            self->logger_.error("skipping un-decryptable item during sync: id={} {}",
                                {pub(ref.id), pub(exceptionDescription(failure))});
            continue;
        }

        SyncItemRecord record;
        record.id = ref.id;
        record.version = ref.version;
        record.modifiedAt = ref.modifiedAt;
        record.payload.schema = ClipboardSyncPayload::currentSchema;
        record.payload.content = "";
        record.payload.contentTypes = std::move(ref.contentTypes);
        record.payload.timestamp = ref.capturedAt.value_or(ref.modifiedAt);
        record.payload.serializedContent = std::move(plaintext);
        record.payload.mutableState = std::move(ref.mutableState);
        reads.records.push_back(std::move(record));
    }

    {
        MutexLock lock(self->undecryptableLock_);
        self->undecryptableIDs_.insert(self->undecryptableIDs_.end(), reads.undecryptableIDs.begin(),
                                       reads.undecryptableIDs.end());
        for (auto& [id, stamp] : recorded) self->knownUndecryptable_.insert_or_assign(id, stamp);
    }
    co_return reads;
}

Task<void> CoreDataSyncItemSource::removeLocally(std::vector<std::string> ids) {
    if (ids.empty()) co_return;
    const auto count = static_cast<std::int64_t>(ids.size());
    auto removal = store_->removeLocally(std::move(ids));
    co_await std::move(removal);
    logger_.info("applied {} remote deletion(s)", {pub(count)});
}

Task<void> CoreDataSyncItemSource::confirmTombstonesPropagated(std::vector<std::string> ids) {
    store_->tombstones().clear(ids);
    co_return;
}

std::vector<std::string> CoreDataSyncItemSource::undecryptableIDs() const {
    MutexLock lock(undecryptableLock_);
    return undecryptableIDs_;
}

std::vector<SyncOversizedRef> CoreDataSyncItemSource::oversizedRefs() const {
    MutexLock lock(oversizedLock_);
    return oversizedRefs_;
}

std::vector<SyncItemIssue> CoreDataSyncItemSource::outboundRetryIssues() const {
    MutexLock lock(undecryptableLock_);
    return outboundRetryIssues_;
}

void CoreDataSyncItemSource::forgetUndecryptable(const std::string& id) {
    MutexLock lock(undecryptableLock_);
    knownUndecryptable_.erase(id);
}

EncryptedData CoreDataSyncItemSource::encrypt(std::span<const std::uint8_t> plaintext) const {
    return encrypt_(plaintext);
}

} // namespace velmora
