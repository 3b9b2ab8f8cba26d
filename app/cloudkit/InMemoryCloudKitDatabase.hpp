#pragma once

#include "app/cloudkit/CloudKitDatabaseProtocol.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// A private cloud database held in memory, for tests and the self test. It
// keeps zones of records with a change feed, answers queries in pages, stores
// the files of saved assets in its own folder (as the cloud would download
// them) and refuses a save over a record whose change tag the saver does not
// hold ("server record changed", code 14, with the server's copy). Saves of a
// batch are applied record by record.
//
// Test controls inject failures: whole requests (failNext), single records on
// save (failSave) or on every read (failReads), expired change tokens and
// deleted zones. Thread-safe.
class InMemoryCloudKitDatabase final : public CloudKitDatabaseProtocol {
public:
    enum class Operation {
        modifyRecordZones,
        batchSaveRecords,
        saveSubscription,
        record,
        queryRecords,
        fetchRecordZoneChanges,
        fetchRecords,
    };

    static constexpr const char* defaultZoneName = "_defaultZone";

    // `assetFolder` is made private (0700) when absent.
    explicit InMemoryCloudKitDatabase(std::filesystem::path assetFolder);

    Task<void> modifyRecordZones(std::vector<CKRecordZone> saving, std::vector<CKRecordZoneID> deleting) override;
    Task<CKModifyRecordsResult> batchSaveRecords(std::vector<CKRecord> saving, std::vector<CKRecordID> deleting,
                                                 CKSavePolicy savePolicy) override;
    Task<CKDatabaseSubscription> save(CKDatabaseSubscription subscription) override;
    Task<CKRecord> record(CKRecordID recordID) override;
    Task<CKQueryPage> queryRecords(CKQuery query, CKRecordZoneID zoneID,
                                   std::optional<std::vector<std::string>> desiredKeys, int resultsLimit) override;
    Task<CKQueryPage> queryRecords(CKQueryCursor cursor, std::optional<std::vector<std::string>> desiredKeys,
                                   int resultsLimit) override;
    Task<CKZoneChangesPage> fetchRecordZoneChanges(CKRecordZoneID zoneID, std::optional<CKServerChangeToken> since,
                                                   std::optional<std::vector<std::string>> desiredKeys,
                                                   std::optional<int> resultsLimit) override;
    Task<CKRecordResults> fetchRecords(std::vector<CKRecordID> recordIDs,
                                       std::optional<std::vector<std::string>> desiredKeys) override;

    // --- Test controls -------------------------------------------------------
    // A later call of `operation` throws `error`: the next one, or the one
    // after `skipping` more calls succeed. Failures queue in order.
    void failNext(Operation operation, CKError error, std::size_t skipping = 0);
    // The next save of this record name fails with `error` (once).
    void failSave(const std::string& recordName, CKError error);
    // Every read of this record name (feed, fetch, record) fails with `error`
    // until cleared with std::nullopt.
    void failReads(const std::string& recordName, std::optional<CKError> error);
    // Called at the start of every request, before it is served (a test's
    // way to change the world while a caller waits on the cloud).
    void setCallHook(std::function<void(Operation)> hook);
    // A batch of more records or ids than this fails whole with code 27.
    void setMaxRecordsPerRequest(std::optional<std::size_t> limit);
    // Queries for this record type answer even before a record of it exists
    // (otherwise such a query fails with code 12, as for a type the server does not know).
    void declareRecordType(const std::string& recordType);
    // Events per change-feed page (default 200).
    void setChangesPageSize(std::size_t size);
    // Every change token handed out so far becomes expired (code 21).
    void expireChangeTokens();
    // The zone and its records vanish, as when the user deletes it (code 28 on the feed).
    void deleteZone(const std::string& zoneName);
    // Another computer's writes, straight into the zone (the zone is made when absent).
    void putRecord(CKRecord record);
    void removeRecord(const CKRecordID& recordID);

    std::optional<CKRecord> storedRecord(const CKRecordID& recordID) const;
    std::size_t recordCount(const std::string& zoneName) const;
    bool hasZone(const std::string& zoneName) const;
    std::size_t callCount(Operation operation) const;
    // The number of records (saves) of each batchSaveRecords call, in order.
    std::vector<std::size_t> saveBatchSizes() const;
    std::vector<CKDatabaseSubscription> subscriptions() const;

private:
    struct StoredRecord {
        CKRecord record{};
        std::uint64_t sequence{};
    };
    struct Zone {
        std::uint64_t sequence{};
        std::map<std::string, StoredRecord> records{};
        std::map<std::string, std::uint64_t> deletions{};
    };

    void beginCall(Operation operation);
    std::optional<CKError> readFailure(const std::string& recordName) const REQUIRES(mutex_);
    void storeLocked(Zone& zone, CKRecord record) REQUIRES(mutex_);
    CKRecord withAssetCopied(CKRecord record) REQUIRES(mutex_);
    static CKRecord limitedTo(const CKRecord& record, const std::optional<std::vector<std::string>>& keys);
    CKQueryPage pageLocked(const std::string& zoneName, const CKQuery& query, std::size_t offset,
                           const std::optional<std::vector<std::string>>& desiredKeys, int resultsLimit) const
        REQUIRES(mutex_);

    mutable Mutex mutex_;
    const std::filesystem::path assetFolder_;
    std::uint64_t assetCounter_ GUARDED_BY(mutex_){};
    std::uint64_t tokenGeneration_ GUARDED_BY(mutex_){1};
    std::size_t changesPageSize_ GUARDED_BY(mutex_){200};
    std::optional<std::size_t> maxRecordsPerRequest_ GUARDED_BY(mutex_){};
    std::map<std::string, Zone> zones_ GUARDED_BY(mutex_){};
    std::map<Operation, std::deque<std::pair<std::size_t, CKError>>> pendingFailures_ GUARDED_BY(mutex_){};
    std::map<Operation, std::size_t> callCounts_ GUARDED_BY(mutex_){};
    std::map<std::string, std::deque<CKError>> saveFailures_ GUARDED_BY(mutex_){};
    std::map<std::string, CKError> readFailures_ GUARDED_BY(mutex_){};
    std::vector<std::size_t> saveBatchSizes_ GUARDED_BY(mutex_){};
    std::set<std::string> knownRecordTypes_ GUARDED_BY(mutex_){};
    std::function<void(Operation)> callHook_ GUARDED_BY(mutex_){};
    std::map<std::string, CKDatabaseSubscription> subscriptions_ GUARDED_BY(mutex_){};
};

} // namespace velmora
