/*
 * Uploads sealed items to the zone in batches and deletes records by name. push builds the
 * records, staging large bodies as files, and hands each batch to saveOverwriting, which sorts
 * what the server refused: conflicts are saved again over the server's copy, size refusals are
 * sent again in smaller groups, and other failures become issues through recordIssue. A request
 * that fails as a whole is thrown as a SyncTransportError unless it can be split. The issue list
 * and the split budget are shared under issuesLock_, and push resets both before it sends
 * anything.
 */
#include "app/cloudkit/CloudKitSyncTransport.hpp"

#include "app/sync/SyncCacheStatus.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Uuid.hpp"

#include <sys/stat.h>

namespace velmora {

namespace {

// The five keys a record's state is made of; a retry over the server's copy
// sets each of them from the local record.
constexpr const char* pushConflictFieldKeys[] = {"mod", "ver", "dev", "ct", "cta"};

// A file whose size can be read and is above 0.
bool stagedFileUsable(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) && info.st_size > 0;
}

} // namespace

// Sets exactly one body field, ct or cta. A body of 921,600 bytes still goes inline, one of
// 921,601 is staged as a file, and one of 262,144,001 throws before any file is written.
CKRecord CloudKitSyncTransport::makeRecord(const SyncBlob& blob, const ScratchPaths::Scope& scope) const {
    CKRecord record(recordType_, recordID(blob.id));
    record.set("mod", blob.modifiedAt);
    record.set("ver", blob.version);
    record.set("dev", blob.deviceID);
    const auto size = static_cast<std::int64_t>(blob.ciphertext.size());
    if (size <= inlineLimitBytes) {
        record.set("ct", blob.ciphertext);
        return record;
    }
    if (size > assetLimitBytes) {
        logger_.error("Ciphertext size {} bytes exceeds maximum CloudKit asset limit ({} bytes)",
                      {pub(size), pub(assetLimitBytes)});
        throw SyncTransportError::itemsTooLarge(1, assetLimitBytes);
    }
    const std::string name = "vx-sync-" + Uuid::random().uuidString() + ".blob";
    const std::filesystem::path url = scope.write(blob.ciphertext, name);
    if (!Files::mayExist(url)) {
        logger_.error("Temporary asset staging file missing at {}", {pub(url.string())});
        throw SyncTransportError::corruptOrInvalidAsset("Temporary asset file missing at " + url.string());
    }
    if (!stagedFileUsable(url)) {
        std::error_code ignored;
        std::filesystem::remove(url, ignored);
        logger_.error("Temporary asset staging file at {} is empty or unreadable", {pub(url.string())});
        throw SyncTransportError::corruptOrInvalidAsset("Temporary asset file empty or unreadable");
    }
    // The asset refers to the staged file by path, so the file must stay until the save is over;
    // push disposes of the scope only after its last batch.
    record.set("cta", CKAsset{url});
    return record;
}

Task<void> CloudKitSyncTransport::push(std::vector<SyncBlob> blobs) {
    if (blobs.empty()) co_return;
    {
        MutexLock lock(issuesLock_);
        passIssues_.clear();
        sizeSplitsLeft_ = sizeSplitBudget;
    }
    auto ensure = ensureZone();
    co_await std::move(ensure);
    const ScratchPaths::Scope scope = makeScope_(assetScopePurpose);
    std::exception_ptr failure;
    try {
        // All records are built before the first save, so a body that cannot be staged ends the
        // push with no record sent.
        std::vector<CKRecord> records;
        records.reserve(blobs.size());
        for (const auto& blob : blobs) records.push_back(makeRecord(blob, scope));
        for (auto& batch : chunked(records, batchSize)) {
            auto save = saveOverwriting(std::move(batch));
            co_await std::move(save);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    scope.dispose();
    if (failure) std::rethrow_exception(failure);
}

Task<void> CloudKitSyncTransport::saveOverwriting(std::vector<CKRecord> records) {
    CKModifyRecordsResult results;
    // A catch handler cannot contain co_await, so the exception is kept and dealt with after the
    // try block.
    std::exception_ptr failure;
    try {
        auto save = database_->batchSaveRecords(records, {}, CKSavePolicy::changedKeys);
        results = co_await std::move(save);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // This split does not draw on sizeSplitsLeft_. It ends by itself, since a batch of one is
        // not split and its error is thrown.
        if (isLimitExceeded(failure) && records.size() > 1) {
            auto retry = splitAndRetry(std::move(records));
            co_await std::move(retry);
            co_return;
        }
        throw mapError(failure);
    }
    std::map<CKRecordID, const CKRecordResult*> byID;
    for (const auto& [id, result] : results.saveResults) byID.emplace(id, &result);

    std::vector<CKRecord> conflicts;
    std::vector<std::pair<CKRecord, std::exception_ptr>> oversize;
    for (const auto& record : records) {
        auto found = byID.find(record.recordID());
        if (found == byID.end() || found->second->succeeded()) continue;
        const std::exception_ptr& error = found->second->error;
        // The local fields are laid over the server's copy, and a field the local record lacks is
        // removed. If the body is now inline, the record has ct and no cta, and a cta left from
        // the server would give it two bodies.
        if (auto server = serverRecord(error)) {
            for (const char* key : pushConflictFieldKeys) {
                if (const CKRecordValue* value = record.value(key)) {
                    server->set(key, *value);
                } else {
                    server->remove(key);
                }
            }
            conflicts.push_back(std::move(*server));
        } else if (records.size() > 1 &&
                   (isLimitExceeded(error) ||
                    CKErrors::localizedDescription(error).find(commitSizeRefusalMessage) != std::string::npos)) {
            oversize.emplace_back(record, error);
        } else {
            recordIssue(record.recordID().recordName, error);
        }
    }

    if (!conflicts.empty()) {
        CKModifyRecordsResult retried;
        std::exception_ptr retryFailure;
        try {
            auto save = database_->batchSaveRecords(conflicts, {}, CKSavePolicy::changedKeys);
            retried = co_await std::move(save);
        } catch (...) {
            retryFailure = std::current_exception();
        }
        if (retryFailure) throw mapError(retryFailure);
        // Conflicts get this one retry; a record refused again becomes an issue, even if it
        // conflicts once more.
        for (const auto& [id, result] : retried.saveResults) {
            if (!result.succeeded()) recordIssue(id.recordName, result.error);
        }
    }

    if (!oversize.empty()) {
        // One push has 32 of these resplits for all its batches and nested calls together. Once
        // they are spent, the records become issues with the error they already have. The lock is
        // released before the awaits below.
        bool mayResplit = false;
        {
            MutexLock lock(issuesLock_);
            if (sizeSplitsLeft_ > 0) {
                --sizeSplitsLeft_;
                mayResplit = true;
            }
        }
        if (mayResplit) {
            std::vector<CKRecord> again;
            for (auto& [record, error] : oversize) again.push_back(std::move(record));
            if (again.size() > 1) {
                auto retry = splitAndRetry(std::move(again));
                co_await std::move(retry);
            } else {
                auto retry = saveOverwriting(std::move(again));
                co_await std::move(retry);
            }
        } else {
            for (const auto& [record, error] : oversize) recordIssue(record.recordID().recordName, error);
        }
    }
}

// Needs at least two records, or the first half would be empty. A batch of 5 gives 2 + 3, and 350
// gives 175 + 175. The halves run in turn, and if the first throws, the second is not sent.
Task<void> CloudKitSyncTransport::splitAndRetry(std::vector<CKRecord> records) {
    const std::size_t n = records.size();
    const std::size_t m = n / 2;
    logger_.error("CloudKit rejected a batch of {} as too large; splitting into {} + {}", {pub(n), pub(m), pub(n - m)});
    std::vector<CKRecord> first(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(m));
    std::vector<CKRecord> second(records.begin() + static_cast<std::ptrdiff_t>(m), records.end());
    auto saveFirst = saveOverwriting(std::move(first));
    co_await std::move(saveFirst);
    auto saveSecond = saveOverwriting(std::move(second));
    co_await std::move(saveSecond);
}

// The terminal check alters the log line only; the stored issue has the description without the
// code suffix. The texts are made first, so the lock covers just the append.
void CloudKitSyncTransport::recordIssue(const std::string& id, const std::exception_ptr& error) {
    const bool terminal = isTerminalRecordError(error);
    const std::string description = CKErrors::localizedDescription(error);
    std::string suffix;
    if (auto code = CKErrors::code(error)) suffix = " [CKError " + std::to_string(*code) + "]";
    logger_.error("{} CloudKit error on record {}: {}{}",
                  {pub(terminal ? "Terminal" : "Non-terminal"), pub(id), pub(description), pub(suffix)});
    MutexLock lock(issuesLock_);
    passIssues_.push_back(SyncItemIssue{id, SyncItemIssue::Reason::pushFailed(description)});
}

// Can be repeated after a failure, because a record that is already gone counts as deleted. The
// first other error throws, so later batches are not sent while earlier deletions stand.
Task<void> CloudKitSyncTransport::deleteIDs(std::vector<std::string> ids) {
    if (ids.empty()) co_return;
    auto ensure = ensureZone();
    co_await std::move(ensure);
    std::vector<CKRecordID> recordIDs;
    recordIDs.reserve(ids.size());
    for (const auto& id : ids) recordIDs.push_back(recordID(id));
    for (auto& batch : chunked(recordIDs, batchSize)) {
        CKModifyRecordsResult results;
        std::exception_ptr failure;
        try {
            auto remove = database_->batchSaveRecords({}, std::move(batch), CKSavePolicy::changedKeys);
            results = co_await std::move(remove);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) throw mapError(failure);
        for (const auto& [id, error] : results.deleteResults) {
            if (!error || isNotFound(error)) continue;
            throw mapError(error);
        }
    }
}

} // namespace velmora
