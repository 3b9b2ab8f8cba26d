/*
 * Prepares the zone for the transport's other operations, reports health and item issues, and
 * classifies CloudKit errors. push and deleteIDs go through ensureZone first, which asks the
 * policy gate and then creates the zone and subscription if that has not yet succeeded. Their
 * failures come back through mapError, while the small code checks beside it decide whether an
 * error is ignored, split, retried or recorded. Shared fields are read and written under their own
 * locks, which are released before any await.
 */
#include "app/cloudkit/CloudKitSyncTransport.hpp"

#include <algorithm>

namespace velmora {

const std::vector<std::string>& CloudKitSyncTransport::metadataFieldKeys() {
    static const std::vector<std::string> keys{"mod", "ver", "dev"};
    return keys;
}

// The gate, the clock and the scope maker are called without a check, so they must not be empty.
// onReplicaDrift may be, as it is by default, so test it before calling: an empty std::function
// throws.
CloudKitSyncTransport::CloudKitSyncTransport(std::shared_ptr<CloudKitDatabaseProtocol> database,
                                             std::shared_ptr<CloudKitContainerProtocol> container, std::string zoneName,
                                             std::string recordType,
                                             std::shared_ptr<CloudKitZoneReplicaStore> replicaStore,
                                             std::function<Task<bool>()> isCloudSyncAllowed, std::function<Date()> now,
                                             std::function<void(CloudKitReplicaDrift)> onReplicaDrift,
                                             ScopeMaker makeScope)
    : recordType_(std::move(recordType)), zone_(std::move(zoneName)), database_(std::move(database)),
      container_(std::move(container)), replicaStore_(std::move(replicaStore)), now_(std::move(now)),
      onReplicaDrift_(std::move(onReplicaDrift)), isCloudSyncAllowedCheck_(std::move(isCloudSyncAllowed)),
      makeScope_(std::move(makeScope)) {}

// The gate is asked on every call, before the flag, so a policy that turns sync off also stops a
// transport whose zone is ready. The flag is set last: if the zone request fails, the next call
// tries again. Codes 14 and 11 count as success.
Task<void> CloudKitSyncTransport::ensureZone() {
    auto gate = isCloudSyncAllowedCheck_();
    const bool allowed = co_await std::move(gate);
    if (!allowed) throw SyncTransportError::notConfigured();
    {
        MutexLock lock(zoneLock_);
        if (zoneEnsured_) co_return;
    }
    std::exception_ptr failure;
    try {
        auto save = database_->modifyRecordZones({zone_}, {});
        co_await std::move(save);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isZoneBenign(failure)) throw mapError(failure);
    auto subscribe = ensureSubscription();
    co_await std::move(subscribe);
    MutexLock lock(zoneLock_);
    zoneEnsured_ = true;
}

// Failures caught here are logged and not thrown, so a missing subscription does not stop a push
// or a delete. The code test below only picks the log text.
Task<void> CloudKitSyncTransport::ensureSubscription() {
    std::exception_ptr failure;
    try {
        auto save = database_->save(CKDatabaseSubscription{subscriptionID, true});
        co_await std::move(save);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        logger_.info("CloudKit database subscription created successfully");
        co_return;
    }
    auto code = CKErrors::code(failure);
    if (code && (*code == 15 || *code == 2)) {
        logger_.debug("CloudKit database subscription already exists or partially succeeded");
    } else {
        logger_.debug("CloudKit database subscription setup: {}", {pub(CKErrors::localizedDescription(failure))});
    }
}

// Does not touch the zone, and answers a closed gate or a failed status request with an
// unavailable result instead of throwing. The clock starts after the gate, so the reported time
// covers the account request but not the policy check.
Task<SyncTransportHealth> CloudKitSyncTransport::ping() {
    auto gate = isCloudSyncAllowedCheck_();
    const bool allowed = co_await std::move(gate);
    if (!allowed) co_return SyncTransportHealth{false, std::nullopt, std::string("cloud sync blocked by admin policy")};
    const Date start = now_();
    CKAccountStatus status = CKAccountStatus::couldNotDetermine;
    try {
        auto ask = container_->accountStatus();
        status = co_await std::move(ask);
    } catch (const std::exception& failure) {
        co_return SyncTransportHealth{false, std::nullopt, std::string(failure.what())};
    }
    std::int64_t assets = 0;
    std::int64_t bytes = 0;
    {
        MutexLock lock(costLock_);
        assets = cumulativeAssetsFetched_;
        bytes = cumulativeBytesHydrated_;
    }
    std::optional<std::string> costNote;
    // With 2 assets and 5000 bytes the note reads "hydrated 2 asset(s) / 5000 bytes since launch".
    // With no asset fetched and the account available, detail stays empty.
    if (assets >= 1) {
        costNote =
            "hydrated " + std::to_string(assets) + " asset(s) / " + std::to_string(bytes) + " bytes since launch";
    }
    const bool available = status == CKAccountStatus::available;
    std::optional<std::string> detail = costNote;
    if (!available) {
        detail = "iCloud account status: " + std::to_string(static_cast<int>(status));
        if (costNote) *detail += "; " + *costNote;
    }
    co_return SyncTransportHealth{available, now_().timeIntervalSince(start), detail};
}

// Returns a copy, hydration issues first. Reading clears neither list; the pass issues last until
// the next push that has blobs.
Task<std::vector<SyncItemIssue>> CloudKitSyncTransport::itemIssues() {
    MutexLock lock(issuesLock_);
    std::vector<SyncItemIssue> issues = hydrateIssues_;
    issues.insert(issues.end(), passIssues_.begin(), passIssues_.end());
    co_return issues;
}

Task<void> CloudKitSyncTransport::acknowledgeRemoteDeletions(std::vector<SyncBlobMetadata>) { co_return; }

Task<void> CloudKitSyncTransport::relayRemoteDeletions(std::vector<SyncBlobMetadata>) { co_return; }

// The map is ordered by its key, but the result must be ordered by the id inside each value.
// Values with equal ids keep their map order.
std::vector<SyncBlobMetadata> CloudKitSyncTransport::sortedByID(const std::map<std::string, SyncBlobMetadata>& index) {
    std::vector<SyncBlobMetadata> values;
    values.reserve(index.size());
    for (const auto& [name, meta] : index) values.push_back(meta);
    std::stable_sort(values.begin(), values.end(),
                     [](const SyncBlobMetadata& lhs, const SyncBlobMetadata& rhs) { return lhs.id < rhs.id; });
    return values;
}

// --- Errors ------------------------------------------------------------------------

namespace {

// An error without a CloudKit code matches no list, so each check built on this answers false for
// it.
bool cloudCodeIn(const std::exception_ptr& error, std::initializer_list<int> codes) {
    auto code = CKErrors::code(error);
    return code && std::find(codes.begin(), codes.end(), *code) != codes.end();
}

std::string codeDetail(int code) { return "CKError." + std::to_string(code); }

// The entry wins when it holds a double; if it is absent or of another type, the error's own
// retryAfterSeconds is used.
std::optional<double> retryDelayOf(const CKError& error) {
    if (const auto& entry = error.retryAfterEntry()) {
        if (const double* seconds = std::get_if<double>(&*entry)) return *seconds;
    }
    return error.retryAfterSeconds();
}

} // namespace

// Rethrows the error to sort it by type, so the pointer must not be null; callers test it first. A
// SyncTransportError passes through unchanged. Code 7 with a delay of 30 becomes unreachable with
// "CKError.7" and 30, while an unlisted code such as 5 becomes rejected with that code.
SyncTransportError CloudKitSyncTransport::mapError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SyncTransportError& transport) {
        return transport;
    } catch (const CKError& cloud) {
        const int code = cloud.code();
        switch (code) {
        case 3:
        case 4:
        case 6:
        case 7:
        case 23:
        case 34:
            return SyncTransportError::unreachable(codeDetail(code), retryDelayOf(cloud));
        case 9:
        case 10:
        case 32:
        case 36:
            return SyncTransportError::authenticationFailed();
        case 12:
        case 16:
            return SyncTransportError::corruptOrInvalidAsset(codeDetail(code));
        case 25:
            return SyncTransportError::storageQuotaExceeded();
        // saveOverwriting splits larger batches itself, so from there this is reached by a batch
        // of one or by the conflict retry.
        case 27:
            return SyncTransportError::unreachable("CloudKit request too large; retry in smaller batches",
                                                   std::nullopt);
        default:
            return SyncTransportError::rejected(code, codeDetail(code));
        }
    } catch (const std::exception& other) {
        return SyncTransportError::rejected(-1, other.what());
    } catch (...) {
        // Not a std::exception: the pass still fails, as a rejection the caller reports.
        return SyncTransportError::rejected(-1, "unknown error");
    }
}

// These checks overlap: code 11 is benign for a zone, not found for a record and also schema not
// ready. Ask the one that fits the request that failed.
bool CloudKitSyncTransport::isZoneBenign(const std::exception_ptr& error) { return cloudCodeIn(error, {14, 11}); }
bool CloudKitSyncTransport::isTerminalRecordError(const std::exception_ptr& error) {
    return cloudCodeIn(error, {12, 16, 25});
}
bool CloudKitSyncTransport::isLimitExceeded(const std::exception_ptr& error) { return cloudCodeIn(error, {27}); }
bool CloudKitSyncTransport::isSchemaNotReady(const std::exception_ptr& error) { return cloudCodeIn(error, {11, 12}); }
bool CloudKitSyncTransport::isNotFound(const std::exception_ptr& error) { return cloudCodeIn(error, {11}); }
bool CloudKitSyncTransport::isChangeTokenExpired(const std::exception_ptr& error) { return cloudCodeIn(error, {21}); }
bool CloudKitSyncTransport::isZoneNotFound(const std::exception_ptr& error) { return cloudCodeIn(error, {26, 28}); }

// Gives a copy the caller may change. A code 14 error without a server record yields nothing, and
// saveOverwriting then does not treat it as a conflict.
std::optional<CKRecord> CloudKitSyncTransport::serverRecord(const std::exception_ptr& error) {
    auto cloud = CKErrors::cloudError(error);
    if (!cloud || cloud->code() != 14 || !cloud->serverRecord()) return std::nullopt;
    return *cloud->serverRecord();
}

} // namespace velmora
