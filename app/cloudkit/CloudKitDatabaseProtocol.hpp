#pragma once

#include "app/cloudkit/CloudKitRecord.hpp"
#include "platform/runtime/Task.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

// Record id and result pairs, in the order the database answered them.
using CKRecordResults = std::vector<std::pair<CKRecordID, CKRecordResult>>;

// The answer of a modify request: the result of each saved record, and for
// each deleted id nothing (success) or its error.
struct CKModifyRecordsResult {
    CKRecordResults saveResults{};
    std::vector<std::pair<CKRecordID, std::exception_ptr>> deleteResults{};
};

// One page of a query.
struct CKQueryPage {
    CKRecordResults matchResults{};
    std::optional<CKQueryCursor> cursor{};
};

// One page of a zone's change feed.
struct CKZoneChangesPage {
    CKRecordResults modificationResultsByID{};
    std::vector<CKRecordID> deletions{};
    CKServerChangeToken changeToken{};
    bool moreComing{};
};

// The seam over the user's private cloud database. Every operation may throw a
// CKError when the request as a whole fails; per-record trouble is in the
// results. This program creates no cloud container, so the running app never
// holds one of these; the in-memory database implements it for tests.
class CloudKitDatabaseProtocol {
public:
    virtual ~CloudKitDatabaseProtocol() = default;

    // Saves the given zones and deletes the zones with the given ids.
    virtual Task<void> modifyRecordZones(std::vector<CKRecordZone> saving, std::vector<CKRecordZoneID> deleting) = 0;
    // Saves the records and deletes the ids in one atomic request.
    virtual Task<CKModifyRecordsResult> batchSaveRecords(std::vector<CKRecord> saving, std::vector<CKRecordID> deleting,
                                                         CKSavePolicy savePolicy) = 0;
    // Saves a database subscription; throws the error the server refused it with.
    virtual Task<CKDatabaseSubscription> save(CKDatabaseSubscription subscription) = 0;
    // One record with all its fields; throws CKError 11 when it does not exist.
    virtual Task<CKRecord> record(CKRecordID recordID) = 0;
    // A query over one zone; desiredKeys absent: every field.
    virtual Task<CKQueryPage> queryRecords(CKQuery query, CKRecordZoneID zoneID,
                                           std::optional<std::vector<std::string>> desiredKeys, int resultsLimit) = 0;
    virtual Task<CKQueryPage> queryRecords(CKQueryCursor cursor, std::optional<std::vector<std::string>> desiredKeys,
                                           int resultsLimit) = 0;
    // One page of the zone's changes since the token (from the start without one).
    virtual Task<CKZoneChangesPage> fetchRecordZoneChanges(CKRecordZoneID zoneID,
                                                           std::optional<CKServerChangeToken> since,
                                                           std::optional<std::vector<std::string>> desiredKeys,
                                                           std::optional<int> resultsLimit) = 0;
    // The given records with the given fields; an id may be missing from the answer.
    virtual Task<CKRecordResults> fetchRecords(std::vector<CKRecordID> recordIDs,
                                               std::optional<std::vector<std::string>> desiredKeys) = 0;
};

// The seam over the cloud container: only the account status is read.
class CloudKitContainerProtocol {
public:
    virtual ~CloudKitContainerProtocol() = default;
    virtual Task<CKAccountStatus> accountStatus() = 0;
};

// The container of a desktop that has no cloud account: always "no account".
class UnavailableCloudKitContainer final : public CloudKitContainerProtocol {
public:
    Task<CKAccountStatus> accountStatus() override;
};

// The maximum results of a query page the database chooses itself.
inline constexpr int CKQueryOperationMaximumResults = 0;

} // namespace velmora
