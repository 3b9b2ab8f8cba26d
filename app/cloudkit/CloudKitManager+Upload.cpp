/*
 * Seals the settled items under the sync key, writes each to a temporary file and saves them to
 * the private database in batches. pushLocalChanges owns the scratch scope and the list of files,
 * and createRecord adds to both as it builds the records. The files have to outlive the saves,
 * because a record's asset holds just a path, so cleanup comes after the last batch and also after
 * a failure. Items found unfit for upload go into the stored exclusion set.
 */
#include "app/cloudkit/CloudKitManager.hpp"

#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <sys/stat.h>

namespace velmora {

namespace {

// A regular file with a size above 0.
bool itemAssetUsable(const std::filesystem::path& path) {
    // stat follows symbolic links, so the answer concerns the link's target; a path that cannot be
    // examined counts as unusable.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) && info.st_size > 0;
}

// A CloudKit error the record can never be saved with.
bool isTerminalItemUploadError(int code) { return code == 12 || code == 16 || code == 25; }

} // namespace

// Returns a record on every path. When sealing or writing fails it carries the timestamp but no
// payload, and the file is listed in tempURLs only once it is attached.
CKRecord CloudKitManager::createRecord(const CloudSyncItem& item, std::vector<std::filesystem::path>& tempURLs,
                                       const SymmetricKey& syncKey, const ScratchPaths::Scope& scope) {
    CKRecord record(recordType, CKRecordID{item.id, recordZone_.zoneID});
    // The timestamp is set as a field of its own, outside the sealed payload.
    record.set("timestamp", item.timestamp);
    std::string encoded;
    try {
        if (!servicesPresent("createRecord")) throw std::runtime_error("the application's clip services are missing");
        const std::string payload = JsonCoding::encode(CloudSyncPayload::of(item).toJson());
        const EncryptedData sealed = environment_.services->seal(
            std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()), syncKey);
        encoded = sealed.encode();
    } catch (const std::exception& failure) {
        logger_.error("Failed to create encrypted payload CKAsset: {}", {pub(std::string(failure.what()))});
        // An error here, such as absent services, may pass, so the item is not excluded and a
        // later pass can try it again. An empty or oversized payload below does exclude it.
        return record;
    }
    if (encoded.empty()) {
        logger_.error("Encrypted payload data is empty for item {}", {pub(item.id)});
        addExcluded(item.id);
        return record;
    }
    // The limit applies to the encoded, sealed form and not to the clip's own size; a payload of
    // exactly assetLimitBytes still passes.
    if (static_cast<std::int64_t>(encoded.size()) > assetLimitBytes) {
        logger_.error("Encrypted payload for item {} exceeds max asset limit ({} bytes)",
                      {pub(item.id), pub(encoded.size())});
        addExcluded(item.id);
        return record;
    }
    std::filesystem::path url;
    try {
        // The file is named after the clip, so the id must be a plain file name:
        // a record name from the cloud never picks a path.
        const std::string name = item.id + "-payload.enc";
        // Both strings are checked because the suffix can hide a bad id: ".." would become
        // "..-payload.enc", which contains no path separator.
        if (!Files::isPlainName(name) || !Files::isPlainName(item.id)) {
            throw std::runtime_error("the item id is not a plain file name");
        }
        url = scope.write(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()), name);
    } catch (const std::exception& failure) {
        logger_.error("Failed to create encrypted payload CKAsset: {}", {pub(std::string(failure.what()))});
        return record;
    }
    if (itemAssetUsable(url)) {
        tempURLs.push_back(url);
        record.set("encryptedPayload", CKAsset{url});
        return record;
    }
    logger_.error("Temporary encrypted payload asset at {} is missing or unreadable", {pub(url.string())});
    std::error_code ignored;
    // This file was never added to tempURLs, so the caller's cleanup would not reach it by that
    // list.
    std::filesystem::remove(url, ignored);
    addExcluded(item.id);
    return record;
}

// Uploads what it is given, including items that came from the cloud in this pass. A batch that
// fails as a whole is rethrown to performSync, which backs off; failures of single records are
// only logged or excluded.
Task<void> CloudKitManager::pushLocalChanges(std::vector<CloudSyncItem> items) {
    if (!environment_.isCloudSyncAllowed()) {
        logger_.info("[CloudKitManager] pushLocalChanges blocked by admin policy (CLIP-332)");
        co_return;
    }
    if (!privateDatabase_) co_return;
    std::vector<std::filesystem::path> tempURLs;
    // Declared outside the try block so that it can still be disposed of after a failure.
    std::optional<ScratchPaths::Scope> scope;
    std::exception_ptr failure;
    try {
        if (!servicesPresent("pushLocalChanges"))
            throw std::runtime_error("the application's clip services are missing");
        // Fetched once and before any record is built: without a key the whole upload fails and no
        // file is written.
        const SymmetricKey syncKey = environment_.services->cloudKitSyncKey();
        scope = environment_.makeScope(assetScopePurpose);
        std::vector<CKRecord> records;
        records.reserve(items.size());
        for (const auto& item : items) records.push_back(createRecord(item, tempURLs, syncKey, *scope));
        // With 250 records and a batch size of 100, the ranges would be 0 to 100, 100 to 200 and
        // 200 to 250; the minimum keeps the last one inside the list.
        for (std::size_t start = 0; start < records.size(); start += uploadBatchSize) {
            const std::size_t end = std::min(records.size(), start + uploadBatchSize);
            std::vector<CKRecord> batch(records.begin() + static_cast<std::ptrdiff_t>(start),
                                        records.begin() + static_cast<std::ptrdiff_t>(end));
            // Each batch counts towards the quota, which performSync tests before a pass and not
            // between batches.
            ++operationCount_;
            CKModifyRecordsResult results;
            std::exception_ptr batchFailure;
            try {
                // These records are built afresh and carry no server change tag. In CloudKit this
                // policy saves the set fields without comparing tags, so a record that already
                // exists can be updated.
                auto save = privateDatabase_->batchSaveRecords(batch, {}, CKSavePolicy::changedKeys);
                results = co_await std::move(save);
            } catch (...) {
                batchFailure = std::current_exception();
            }
            if (batchFailure) {
                logger_.error("Failed to push batch to iCloud: {}",
                              {pub(CKErrors::localizedDescription(batchFailure))});
                // Stops the remaining batches; those already saved stay in the cloud. The outer
                // handler catches this, so the cleanup below still runs.
                std::rethrow_exception(batchFailure);
            }
            for (const auto& [id, result] : results.saveResults) {
                if (result.succeeded()) continue;
                auto code = CKErrors::code(result.error);
                if (!code) continue;
                const std::string description = CKErrors::localizedDescription(result.error);
                if (isTerminalItemUploadError(*code)) {
                    logger_.error("Terminal failure saving item {}: {}", {pub(id.recordName), pub(description)});
                    // The record name is the item id given in createRecord, so it can go straight
                    // into the exclusion set. Other failures leave the set alone, and the item
                    // stays eligible for later passes.
                    addExcluded(id.recordName);
                } else {
                    logger_.error("Non-terminal failure saving item {}: {}", {pub(id.recordName), pub(description)});
                }
            }
            logger_.info("Pushed batch of {} items to iCloud", {pub(batch.size())});
            // Spaces the requests out when there is more than one batch. The coroutine suspends
            // for the half second rather than blocking the main executor.
            if (records.size() > uploadBatchSize) {
                co_await sleepFor(*environment_.main, std::chrono::milliseconds(500));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Removal errors are ignored so that they cannot replace the upload's own failure, which is
    // rethrown only after the files and the scope are gone.
    for (const auto& url : tempURLs) {
        std::error_code ignored;
        std::filesystem::remove(url, ignored);
    }
    if (scope) scope->dispose();
    if (failure) std::rethrow_exception(failure);
}

} // namespace velmora
