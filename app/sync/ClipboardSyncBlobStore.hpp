#pragma once

#include "app/model/ClipboardSyncPayload.hpp"
#include "app/sync/TravellingKeySyncCodec.hpp"
#include "core/sync/SyncBlobStore.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class SyncItemRetryLedger;
class SyncItemSource;

// The local store of one sync pass over this computer's clipboard history.
// It keeps no clips: it lists the clips the item source offers as headers,
// seals the ones the engine picks with the travelling-key codec, hands
// received clips to the history re-sealed under this computer's key, and
// forwards the ledger questions to the functions it is given. It keeps the
// pass's skipped ids, item issues and the ids whose payload was not sealed
// to its item, behind one lock.
//
// A received payload not bound to its id and version is never stored: it
// becomes a "remoteUnreadable" issue and its id is reported by
// unverifiedRemoteIDs(), so the pass sends this computer's copy over it.
//
// Owned by a shared_ptr: a listing's seal keeps the store alive.
class ClipboardSyncBlobStore final : public SyncBlobStore, public std::enable_shared_from_this<ClipboardSyncBlobStore> {
public:
    using ExcludedIDs = std::function<std::set<std::string>()>;
    using LocallyEvicted = std::function<std::vector<std::string>()>;
    using UserDeletions = std::function<std::map<std::string, std::int64_t>()>;
    using RecordHonouredDeletions = std::function<void(const std::map<std::string, std::int64_t>&)>;
    using HonouredDeletions = std::function<std::set<std::string>()>;
    using DeclinedUnopened = std::function<Task<std::set<std::string>>(std::vector<SyncBlobMetadata>)>;

    // The detail of the issue that refuses a payload not sealed to its item.
    static constexpr const char* unboundPayloadDetail = "PayloadNotBoundToItem";
    // At most this many opened clips, or this many bytes of them, wait to be taken in together.
    static constexpr std::size_t applyBatchClips = 250;
    static constexpr std::size_t applyBatchBytes = 64 * 1024 * 1024;

    // Throws std::invalid_argument when the source or one of the functions is missing.
    ClipboardSyncBlobStore(std::shared_ptr<SyncItemSource> source, TravellingKeySyncCodec codec,
                           SyncSealingMaterial sealing, std::int64_t maxPayloadBytes,
                           std::shared_ptr<SyncItemRetryLedger> retryLedger, ExcludedIDs excludedIDs,
                           LocallyEvicted locallyEvicted, UserDeletions userDeletions,
                           RecordHonouredDeletions recordHonouredDeletions, HonouredDeletions honouredDeletions,
                           DeclinedUnopened declinedUnopened);

    std::int64_t maxPayloadBytes() const { return maxPayloadBytes_; }

    Task<std::vector<SyncBlob>> localBlobs() override;
    Task<SyncLocalListing> localListing() override;
    Task<std::vector<std::string>> unsyncableSkippedIDs() override;
    Task<std::vector<SyncItemIssue>> itemIssues() override;
    Task<void> apply(std::vector<SyncBlob> blobs) override;
    Task<void> applyRemoteDeletions(std::vector<std::string> ids) override;
    Task<std::vector<std::string>> tombstones() override;
    Task<std::vector<std::string>> locallyEvictedIDs() override;
    Task<std::map<std::string, std::int64_t>> userDeletedVersions() override;
    Task<void> recordHonouredRemoteDeletions(std::map<std::string, std::int64_t> versions) override;
    Task<std::set<std::string>> honouredRemoteDeletionIDs() override;
    Task<void> observeRemoteStateOfLocallyEvicted(std::map<std::string, std::int64_t> versions,
                                                  std::set<std::string> tombstoned) override;
    Task<std::set<std::string>> applyCandidatesDeclinedUnopened(std::vector<SyncBlobMetadata> candidates) override;
    Task<std::set<std::string>> unverifiedRemoteIDs() override;
    Task<void> confirmTombstonesPropagated(std::vector<std::string> ids) override;

private:
    using Read = std::function<Task<SyncItemReads>(std::vector<std::string>)>;

    void appendSourceSkips(const std::set<std::string>& excluded, std::vector<std::string>& skips,
                           std::vector<SyncItemIssue>& issues) const;
    static Task<std::vector<SyncBlob>> sealForSending(std::shared_ptr<ClipboardSyncBlobStore> self,
                                                      std::vector<std::string> ids, Read read);
    void recordApplyFailure(const std::string& id, SyncItemIssue::Reason reason);

    const std::shared_ptr<SyncItemSource> source_;
    const TravellingKeySyncCodec codec_;
    const SyncSealingMaterial sealing_;
    const std::int64_t maxPayloadBytes_;
    const std::shared_ptr<SyncItemRetryLedger> retryLedger_;
    const ExcludedIDs excludedIDs_;
    const LocallyEvicted locallyEvicted_;
    const UserDeletions userDeletions_;
    const RecordHonouredDeletions recordHonouredDeletions_;
    const HonouredDeletions honouredDeletions_;
    const DeclinedUnopened declinedUnopened_;
    const Logger logger_{"Sync"};

    mutable Mutex skippedLock_;
    std::vector<std::string> skippedUnsyncable_ GUARDED_BY(skippedLock_);
    std::vector<SyncItemIssue> passIssues_ GUARDED_BY(skippedLock_);
    std::set<std::string> unverifiedInApply_ GUARDED_BY(skippedLock_);
};

} // namespace velmora
