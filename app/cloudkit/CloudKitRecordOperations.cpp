/*
 * Sends one save or one delete as a batch request with a single entry, and turns that entry's
 * result back into a return value or an exception. The request can succeed while its record
 * failed, so both functions check the entry's own error after the await.
 */
#include "app/cloudkit/CloudKitRecordOperations.hpp"

#include <stdexcept>
#include <utility>
#include <vector>

namespace velmora {

Task<CKRecord> saveRecord(std::shared_ptr<CloudKitDatabaseProtocol> database, CKRecord record) {
    std::vector<CKRecord> saving{std::move(record)};
    auto request = database->batchSaveRecords(std::move(saving), {}, CKSavePolicy::allKeys);
    CKModifyRecordsResult result = co_await std::move(request);
    // An empty answer counts as a failure; front() below needs at least one entry.
    if (result.saveResults.empty()) throw CKError(1, "The database gave no result for the saved record");
    const CKRecordResult& saved = result.saveResults.front().second;
    if (saved.error) std::rethrow_exception(saved.error);
    co_return *saved.record;
}

Task<void> deleteRecord(std::shared_ptr<CloudKitDatabaseProtocol> database, CKRecordID recordID) {
    std::vector<CKRecordID> deleting{std::move(recordID)};
    auto request = database->batchSaveRecords({}, std::move(deleting), CKSavePolicy::allKeys);
    CKModifyRecordsResult result = co_await std::move(request);
    if (result.deleteResults.empty()) throw CKError(1, "The database gave no result for the deleted record");
    if (result.deleteResults.front().second) std::rethrow_exception(result.deleteResults.front().second);
}

} // namespace velmora
