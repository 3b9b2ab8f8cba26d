#pragma once

#include "app/sync/SyncItemSource.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Mutex.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>

namespace velmora {

// The local item source over the history file. It keeps no clips, only what
// it learnt in this process: the clips it could not read at a given version
// and modification time (never offered again until either changes), the
// clips too large to sync, and the clips the retry ledger withholds.
//
// Owned by a shared_ptr: a listing's read keeps the source alive. Any thread
// may call in; the bookkeeping sits behind two locks, each held only for a
// copy or a swap, never across a call into the history.
class CoreDataSyncItemSource final : public SyncItemSource,
                                     public std::enable_shared_from_this<CoreDataSyncItemSource> {
public:
    using Decrypt = std::function<Bytes(const EncryptedData& envelope)>;
    using Encrypt = std::function<EncryptedData(std::span<const std::uint8_t> plaintext)>;

    CoreDataSyncItemSource(std::shared_ptr<EncryptedClipboardStore> store, Decrypt decrypt, Encrypt encrypt,
                           std::int64_t maxSyncablePayloadBytes, std::shared_ptr<SyncItemRetryLedger> retryLedger);

    Task<SyncItemListing> syncableItemListing() override;
    Task<void> removeLocally(std::vector<std::string> ids) override;
    Task<void> confirmTombstonesPropagated(std::vector<std::string> ids) override;

    std::vector<std::string> undecryptableIDs() const override;
    std::vector<SyncOversizedRef> oversizedRefs() const override;
    std::vector<SyncItemIssue> outboundRetryIssues() const override;
    void forgetUndecryptable(const std::string& id) override;

    EncryptedData encrypt(std::span<const std::uint8_t> plaintext) const override;
    std::shared_ptr<SyncItemRetryLedger> retryLedger() const override { return retryLedger_; }
    EncryptedClipboardStore& store() override { return *store_; }

    std::int64_t maxSyncablePayloadBytes() const { return maxSyncablePayloadBytes_; }

private:
    struct UndecryptableStamp {
        std::int64_t version = 0;
        Date modifiedAt{};
        bool operator==(const UndecryptableStamp&) const = default;
    };
    using RefsByID = std::unordered_map<std::string, StoredClipboardRef>;

    static Task<SyncItemReads> readRecords(std::shared_ptr<CoreDataSyncItemSource> self,
                                           std::vector<StoredClipboardRef> wanted);

    const std::shared_ptr<EncryptedClipboardStore> store_;
    const Decrypt decrypt_;
    const Encrypt encrypt_;
    const Logger logger_{"Sync"};

    mutable Mutex undecryptableLock_;
    std::vector<std::string> undecryptableIDs_ GUARDED_BY(undecryptableLock_);
    std::unordered_map<std::string, UndecryptableStamp> knownUndecryptable_ GUARDED_BY(undecryptableLock_);
    std::vector<SyncItemIssue> outboundRetryIssues_ GUARDED_BY(undecryptableLock_);

    const std::int64_t maxSyncablePayloadBytes_;
    const std::shared_ptr<SyncItemRetryLedger> retryLedger_;

    mutable Mutex oversizedLock_;
    std::vector<SyncOversizedRef> oversizedRefs_ GUARDED_BY(oversizedLock_);
};

} // namespace velmora
