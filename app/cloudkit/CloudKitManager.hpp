#pragma once

#include "app/cloudkit/CloudKitDatabaseProtocol.hpp"
#include "app/cloudkit/CloudKitItemServices.hpp"
#include "app/cloudkit/CloudSyncItem.hpp"
#include "app/crypto/storage/ScratchPaths.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class AdminPolicyManager;
class Clock;
class Executor;
class NotificationCenter;
class UserDefaults;

// The earlier iCloud sync of the history: one "ClipboardItem" record per clip
// in the zone "ClipboardZone", with the clip's sealed payload as an asset.
//
// Two parts of it are live: the per-clip exclusion from sync, kept in the
// defaults under "excludedFromSync" (a list of clip ids, rewritten on every
// change; the current sync's local listing reads it on every pass), and the
// switch "iCloudSyncEnabled". The application gives the manager no database,
// so every pass ends at its database gate; the pass, its scheduling and its
// upload work over a database only in tests.
//
// Runs on the main executor: every member is called there and every await
// comes back there.
class CloudKitManager {
public:
    static constexpr const char* excludedFromSyncKey = "excludedFromSync";
    static constexpr const char* iCloudSyncEnabledKey = "iCloudSyncEnabled";
    static constexpr const char* deviceIDKey = "deviceID";
    static constexpr const char* recordType = "ClipboardItem";
    static constexpr const char* zoneName = "ClipboardZone";
    static constexpr const char* cloudSyncDidUpdateNotification = "cloudSyncDidUpdate";
    // Staged payload assets live in a private scratch scope of this purpose.
    static constexpr const char* assetScopePurpose = "cloudkit-item-asset";

    static constexpr double defaultSyncInterval = 60;
    static constexpr double maxSyncInterval = 300;
    static constexpr double activityBackoffInterval = 1;
    static constexpr std::int64_t maxConsecutiveErrors = 5;
    static constexpr double baseBackoffInterval = 10;
    static constexpr double maxBackoffInterval = 600;
    static constexpr std::int64_t maxOperationsPerHour = 40;
    static constexpr double quotaWindow = 3600;
    static constexpr double quotaDeferral = 60;
    static constexpr std::size_t maxSyncErrors = 50;
    static constexpr std::size_t uploadBatchSize = 100;
    static constexpr std::int64_t assetLimitBytes = 262144000;

    using ScopeMaker = std::function<ScratchPaths::Scope(const std::string& purpose)>;

    struct Environment {
        UserDefaults* defaults{};
        Executor* main{};
        const Clock* clock{};
        NotificationCenter* notifications{};
        // The administrator's gate, asked afresh at every use.
        std::function<bool()> isCloudSyncAllowed{};
        // The application's clips, payloads, keys and categories; without them
        // every conversion and apply is refused (and named missing in the log).
        std::shared_ptr<CloudKitItemServices> services{};
        // The cloud: absent in the running application, which stays inert.
        std::shared_ptr<CloudKitDatabaseProtocol> privateDatabase{};
        std::shared_ptr<CloudKitContainerProtocol> container{};
        // A uniform integer from 0 to 2^53 inclusive; the system's secure source by default.
        std::function<std::uint64_t()> drawJitter{};
        ScopeMaker makeScope{&ScratchPaths::makeScope};
    };

    explicit CloudKitManager(Environment environment);
    ~CloudKitManager();
    CloudKitManager(const CloudKitManager&) = delete;
    CloudKitManager& operator=(const CloudKitManager&) = delete;

    // The administrator gate of the running application: true while the
    // policy is off, otherwise the policy's "allowCloudSync".
    static std::function<bool()> defaultPolicyGate(const AdminPolicyManager& policies);

    // --- Published state -------------------------------------------------------
    bool isSyncing() const { return isSyncing_; }
    const CloudKitItemSyncStatus& syncStatus() const { return syncStatus_; }
    const std::optional<Date>& lastSyncDate() const { return lastSyncDate_; }
    const std::vector<BasicCloudKitSyncError>& syncErrors() const { return syncErrors_; }
    bool iCloudSyncEnabled() const { return iCloudSyncEnabled_; }
    const std::set<std::string>& excludeFromSync() const { return excludeFromSync_; }
    std::int64_t consecutiveErrors() const { return consecutiveErrors_; }
    std::int64_t operationCount() const { return operationCount_; }
    const std::map<std::string, DeviceSyncState>& deviceSyncStates() const { return deviceSyncStates_; }
    bool isCloudKitAvailable() const { return privateDatabase_ != nullptr && container_ != nullptr; }

    // Stores the switch, writes it under "iCloudSyncEnabled" and makes the
    // status unknown (also when the value did not change).
    void setICloudSyncEnabled(bool enabled);
    // Stores the set and writes it whole under "excludedFromSync" (also when
    // the content did not change).
    void setExcludeFromSync(std::set<std::string> ids);

    // The id stored under "deviceID", made (a new random UUID) on first use.
    std::string getDeviceID();

    // Asks the container for the account status; without one the status stays.
    Task<void> checkiCloudAvailability();

    // --- The pass ----------------------------------------------------------------
    // One pass. Never throws: outcomes are in the published state and the log.
    Task<void> performSync();
    Task<std::vector<CloudSyncItem>> fetchRemoteItems();
    Task<std::vector<CloudSyncItem>> resolveConflicts(std::vector<VelmoraItem> local,
                                                      std::vector<CloudSyncItem> remote);
    Task<CloudSyncItem> resolveConflict(VelmoraItem local, CloudSyncItem remote);

    // --- Scheduling ----------------------------------------------------------------
    // Replaces the waiting deferred pass with one `delay` seconds from now.
    void scheduleDeferredSync(double delay);
    bool checkQuotaAvailable(Date now);
    double calculateBackoffDelay(std::optional<double> retryAfter, bool jitter);
    // The seconds two pass starts must lie apart now.
    double requiredSyncInterval() const;
    bool hasDeferredSync() const { return deferredSyncTask_ != nullptr; }

    // --- Upload ----------------------------------------------------------------------
    // The record of one item; stages its sealed payload in `scope` and lists
    // the file in `tempURLs`. May add the id to the exclusion set.
    CKRecord createRecord(const CloudSyncItem& item, std::vector<std::filesystem::path>& tempURLs,
                          const SymmetricKey& syncKey, const ScratchPaths::Scope& scope);
    Task<void> pushLocalChanges(std::vector<CloudSyncItem> items);

    // --- Conversion --------------------------------------------------------------------
    Task<std::optional<CloudSyncItem>> createCloudSyncItem(VelmoraItem local);
    Task<void> updateLocalItems(std::vector<CloudSyncItem> items);

private:
    struct DeferredSync;

    Date currentDate() const;
    void addExcluded(const std::string& id);
    bool servicesPresent(const char* operation) const;
    static std::optional<double> retryHint(const std::exception_ptr& error);

    const Logger logger_{"CloudKit"};
    Environment environment_;
    std::shared_ptr<CloudKitDatabaseProtocol> privateDatabase_;
    std::shared_ptr<CloudKitContainerProtocol> container_;
    CKRecordZone recordZone_{zoneName};
    bool isSyncing_{};
    CloudKitItemSyncStatus syncStatus_{};
    std::optional<Date> lastSyncDate_{};
    std::vector<BasicCloudKitSyncError> syncErrors_{};
    bool iCloudSyncEnabled_{};
    std::set<std::string> excludeFromSync_{};
    Date lastSyncTime_{};
    std::int64_t recentActivityCounter_{};
    std::int64_t consecutiveErrors_{};
    std::int64_t operationCount_{};
    Date quotaResetTime_{};
    std::shared_ptr<DeferredSync> deferredSyncTask_{};
    std::map<std::string, DeviceSyncState> deviceSyncStates_{};
};

} // namespace velmora
