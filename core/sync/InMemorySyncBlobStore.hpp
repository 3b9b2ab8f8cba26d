#pragma once

#include "core/sync/SyncBlobStore.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// One device's history as the engine sees it, kept in memory for tests and
// the self test. Items are not encrypted: the "sealed" body of an item is its
// content as given. The history side (write, userDelete, evict) stands in for
// the clipboard; every store call the engine makes is logged. Owned by a
// shared_ptr (its listings keep it alive).
class InMemorySyncBlobStore final : public SyncBlobStore, public std::enable_shared_from_this<InMemorySyncBlobStore> {
public:
    struct Item {
        std::string id{};
        Bytes content{};
        std::int64_t version{};
        Date modifiedAt{};

        bool operator==(const Item&) const = default;
    };

    InMemorySyncBlobStore(std::string deviceID, std::function<Date()> now);

    // Creates an item at version 1, or edits it: the next version, modified now.
    void write(const std::string& id, Bytes content);
    // The user deletes an item: it leaves the history and waits as a tombstone.
    void userDelete(const std::string& id);
    // Retention drops an item: it is neither deleted remotely nor fetched again.
    void evict(const std::string& id);
    // Items with more content are skipped as oversized.
    void setMaxPayloadBytes(std::optional<std::int64_t> limit);
    // Applying these ids fails (an inboundApplyFailed issue each).
    void failApplyOf(std::set<std::string> ids);
    // These ids are reported as applied from a copy not bound to its record.
    void markUnverified(std::set<std::string> ids);

    std::optional<Item> item(const std::string& id) const;
    std::vector<Item> items() const;
    std::vector<std::string> calls() const;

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
    Task<std::set<std::string>> unverifiedRemoteIDs() override;
    Task<void> confirmTombstonesPropagated(std::vector<std::string> ids) override;

    // Seals the current state of the requested items (used by the listing).
    std::vector<SyncBlob> sealCurrent(const std::vector<SyncBlobMetadata>& requested);

private:
    SyncBlob sealedLocked(const Item& item) const REQUIRES(mutex_);
    bool isOversizedLocked(const Item& item) const REQUIRES(mutex_);
    void logCall(std::string call);

    std::string deviceID_;
    std::function<Date()> now_;
    mutable Mutex mutex_;
    std::map<std::string, Item> items_ GUARDED_BY(mutex_);
    std::map<std::string, std::int64_t> lastVersions_ GUARDED_BY(mutex_);
    std::vector<std::string> tombstones_ GUARDED_BY(mutex_);
    std::set<std::string> evicted_ GUARDED_BY(mutex_);
    std::map<std::string, std::int64_t> userDeleted_ GUARDED_BY(mutex_);
    std::map<std::string, std::int64_t> honoured_ GUARDED_BY(mutex_);
    std::optional<std::int64_t> maxPayloadBytes_ GUARDED_BY(mutex_);
    std::set<std::string> failApply_ GUARDED_BY(mutex_);
    std::set<std::string> unverified_ GUARDED_BY(mutex_);
    std::set<std::string> appliedUnverified_ GUARDED_BY(mutex_);
    std::vector<std::string> skipped_ GUARDED_BY(mutex_);
    std::vector<SyncItemIssue> issues_ GUARDED_BY(mutex_);
    std::vector<std::string> calls_ GUARDED_BY(mutex_);
};

} // namespace velmora
