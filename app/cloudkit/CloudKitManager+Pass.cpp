/*
 * Runs one sync pass: fetch the cloud records, settle them against the local clips, apply the
 * result here, then upload it. performSync first goes through its gates (policy, user setting,
 * account status, database, interval, quota), and a pass stopped by the interval or the quota is
 * put off rather than dropped. The error count, the start time of the last pass and the operation
 * count are shared with the scheduling code, which derives the next delay from them. An error that
 * escapes a step ends the pass and schedules a retry.
 */
#include "app/cloudkit/CloudKitManager.hpp"

#include <algorithm>
#include <cstdio>

namespace velmora {

namespace {

// Rounds for log text: 12.34 with one decimal gives "12.3". snprintf cuts an overlong number at
// the buffer's end and still terminates it.
std::string secondsWithDecimals(double seconds, int decimals) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, seconds);
    return text;
}

} // namespace

Task<void> CloudKitManager::performSync() {
    if (!environment_.isCloudSyncAllowed()) {
        logger_.info("[CloudKitManager] performSync blocked by admin policy (CLIP-332)");
        co_return;
    }
    if (!iCloudSyncEnabled_) co_return;
    using Kind = CloudKitItemSyncStatus::Kind;
    // Turning the setting on or off resets the status to unknown, which stops here until an
    // account check has set another one.
    if (syncStatus_.kind != Kind::available && syncStatus_.kind != Kind::error) co_return;
    if (!privateDatabase_) co_return;

    const double required = requiredSyncInterval();
    const double elapsed = currentDate().timeIntervalSince(lastSyncTime_);
    if (elapsed < required) {
        // With a required interval of 30 s and 12 s elapsed, the pass is scheduled again 18 s from
        // now.
        const double remaining = required - elapsed;
        logger_.debug("Skipping sync - rate limit ({}s remaining)", {pub(secondsWithDecimals(remaining, 1))});
        scheduleDeferredSync(remaining);
        co_return;
    }
    if (!checkQuotaAvailable(currentDate())) {
        logger_.error("CloudKit quota exceeded, deferring sync");
        scheduleDeferredSync(quotaDeferral);
        co_return;
    }

    isSyncing_ = true;
    // Set before the first suspension and whatever the outcome, so a second call during this pass,
    // or soon after a failed one, meets the interval gate above.
    lastSyncTime_ = currentDate();
    std::exception_ptr failure;
    try {
        auto fetch = fetchRemoteItems();
        std::vector<CloudSyncItem> remote = co_await std::move(fetch);
        // The policy can change while the fetch is suspended, so it is asked again before anything
        // is written here. This exit counts neither as a success nor as an error.
        if (!environment_.isCloudSyncAllowed()) {
            logger_.info("[CloudKitManager] performSync aborted mid-sync — policy changed during fetch (CLIP-332)");
            isSyncing_ = false;
            co_return;
        }
        std::vector<VelmoraItem> local;
        if (environment_.services) local = environment_.services->clipboardItems();
        auto resolve = resolveConflicts(std::move(local), std::move(remote));
        std::vector<CloudSyncItem> resolved = co_await std::move(resolve);
        // Passed as a copy, because the upload below still needs the list. Local changes come
        // first, so a failed upload does not undo or hold back what was fetched.
        auto apply = updateLocalItems(resolved);
        co_await std::move(apply);
        auto upload = pushLocalChanges(std::move(resolved));
        co_await std::move(upload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        lastSyncDate_ = currentDate();
        isSyncing_ = false;
        logger_.info("Sync completed successfully");
        consecutiveErrors_ = 0;
        co_return;
    }
    logger_.error("Sync failed: {}", {pub(CKErrors::localizedDescription(failure))});
    // Raised before the delay is worked out, since calculateBackoffDelay takes the count less one
    // as its exponent: the first failure gives exponent 0. The cap keeps the power of two bounded.
    consecutiveErrors_ = std::min(consecutiveErrors_ + 1, maxConsecutiveErrors);
    isSyncing_ = false;
    syncErrors_.push_back(BasicCloudKitSyncError{Uuid::random(), currentDate(), failure});
    if (syncErrors_.size() > maxSyncErrors) {
        // The oldest errors are at the front, so the newest maxSyncErrors entries remain.
        syncErrors_.erase(syncErrors_.begin(),
                          syncErrors_.begin() + static_cast<std::ptrdiff_t>(syncErrors_.size() - maxSyncErrors));
    }
    const double delay = calculateBackoffDelay(retryHint(failure), true);
    logger_.info("Scheduling retry after {}s due to error", {pub(secondsWithDecimals(delay, 0))});
    // The retry passes through the same gates. The required interval also grows with the error
    // count, so a short jittered delay may just lead to another deferral for the time still
    // remaining.
    scheduleDeferredSync(delay);
}

// Reads all pages first and decodes afterwards. With no database, services or sync key it returns
// an empty list instead of throwing, and the pass goes on with the local clips alone. An error
// from the query itself does reach performSync.
Task<std::vector<CloudSyncItem>> CloudKitManager::fetchRemoteItems() {
    std::vector<CloudSyncItem> items;
    if (!environment_.isCloudSyncAllowed()) {
        logger_.info("[CloudKitManager] fetchRemoteItems blocked by admin policy (CLIP-332)");
        co_return items;
    }
    ++operationCount_;
    if (!privateDatabase_) co_return items;

    std::vector<CKRecord> records;
    CKQuery query{recordType, {{"modifiedAt", false}}};
    auto first = privateDatabase_->queryRecords(query, recordZone_.zoneID, std::nullopt, 100);
    CKQueryPage page = co_await std::move(first);
    for (;;) {
        for (const auto& [id, result] : page.matchResults) {
            if (result.succeeded() && result.record) {
                records.push_back(*result.record);
            } else {
                // One bad record is logged and left out; the rest of the page is still used.
                logger_.error("Failed to fetch record: {}", {pub(CKErrors::localizedDescription(result.error))});
            }
        }
        if (!page.cursor) break;
        auto next = privateDatabase_->queryRecords(*page.cursor, std::nullopt, 100);
        page = co_await std::move(next);
    }

    if (!servicesPresent("fetchRemoteItems")) co_return items;
    std::optional<SymmetricKey> syncKey;
    try {
        syncKey = environment_.services->cloudKitSyncKey();
    } catch (const std::exception&) {
        logger_.error("[CloudKitManager] CloudKit sync key unavailable — cannot decode remote items");
        co_return items;
    }
    auto services = environment_.services;
    // Records are opened with the shared sync key that createRecord seals them with, not with this
    // computer's master keys.
    const CloudSyncItem::Opener open = [services](const EncryptedData& envelope, const SymmetricKey& key) {
        return services->open(envelope, key);
    };
    for (const auto& record : records) {
        if (auto item = CloudSyncItem::fromRecord(record, open, *syncKey)) items.push_back(std::move(*item));
    }
    co_return items;
}

// Remote items come first in the result, each settled against the local clip with the same id,
// followed by clips found only here. The exclusion set is consulted just for that second group.
Task<std::vector<CloudSyncItem>> CloudKitManager::resolveConflicts(std::vector<VelmoraItem> local,
                                                                   std::vector<CloudSyncItem> remote) {
    std::vector<CloudSyncItem> result;
    std::set<std::string> seen;
    for (auto& item : remote) {
        seen.insert(item.id);
        auto match = std::find_if(local.begin(), local.end(),
                                  [&](const VelmoraItem& candidate) { return candidate.id == item.id; });
        if (match != local.end()) {
            auto settle = resolveConflict(*match, item);
            CloudSyncItem winner = co_await std::move(settle);
            result.push_back(std::move(winner));
        } else {
            result.push_back(item);
        }
    }
    for (const auto& item : local) {
        if (seen.contains(item.id) || excludeFromSync_.contains(item.id)) continue;
        auto convert = createCloudSyncItem(item);
        std::optional<CloudSyncItem> converted = co_await std::move(convert);
        if (converted) result.push_back(std::move(*converted));
    }
    co_return result;
}

Task<CloudSyncItem> CloudKitManager::resolveConflict(VelmoraItem local, CloudSyncItem remote) {
    // A tie goes to the remote item: a local time of 100 against a remote 100 keeps the remote,
    // 101 favours the local clip. If the local clip then cannot be converted, the remote item is
    // returned after all.
    if (local.timestamp > remote.modifiedAt) {
        logger_.info("Conflict resolved favoring local item: {}", {pub(local.id)});
        auto convert = createCloudSyncItem(local);
        std::optional<CloudSyncItem> converted = co_await std::move(convert);
        if (converted) co_return std::move(*converted);
        co_return remote;
    }
    logger_.info("Conflict resolved favoring remote item: {}", {pub(remote.id)});
    co_return remote;
}

} // namespace velmora
