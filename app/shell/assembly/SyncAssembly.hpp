#pragma once

#include "app/sync/SyncCoordinator.hpp"
#include "app/sync/SyncOrchestrator.hpp"
#include "core/sync/SyncBlob.hpp"
#include "platform/net/NetworkEgress.hpp"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class AccountEnrollment;
class AccountSessionManager;
class AdminPolicyManager;
class HistoryComponents;
class EncryptionManager;
class HistorySyncIngest;
class Executor;
class LocalSyncSecretStore;
class NearbySyncLink;
class PeerDeletionOutbox;
class NetworkReachability;
class OriginDeviceNameCache;
class SyncPassClockStore;
class SyncRemoteChangeSource;
struct AccountServiceStack;
class SecureStorageManager;
class SyncEvictionLedger;
class SyncStatusListener;
class SyncStatusStore;
class SyncTombstoneLedger;
class SyncUserDeletionLedger;
class SystemWakeSource;
class UserDefaults;

// Builds the sync coordinator and its orchestrator for the backend the user
// chose under "sync.backend", over the container's one history, ledgers and
// status store. Every call builds a fresh coordinator and orchestrator; the
// backend is fixed when they are built, so a change of backend takes a new
// pair (the shell restarts the coordinator when the backend changes).
//
// Backends that cannot run are wired so that every pass is skipped and the
// reason is logged once: the account backend while no account service is
// configured (so there is never a vault key) and the retired iCloud sync (no
// transport, the engine does nothing).
class SyncAssembly {
public:
    // What the account backend needs of the account.
    struct AccountSync {
        // The service's clients and configuration; outlives the assembly.
        const AccountServiceStack* stack = nullptr;
        std::shared_ptr<AccountSessionManager> sessions{};
        std::shared_ptr<AccountEnrollment> enrollment{};
        // Performs the sync requests and storage transfers.
        NetworkEgress::ExecuteFunction execute{};
    };

    struct Dependencies {
        Executor& main;
        // Where header rows are opened and payloads sealed.
        Executor& background;
        // The orchestrator's and engines' own serial queue.
        Executor& syncQueue;
        const Clock& clock;
        UserDefaults& settings;
        NotificationCenter& notificationCenter;
        // Told, on the main executor, when the server refuses this client as too old.
        SyncStatusListener& syncStatus;
        // The container's single instances, each made on first use.
        std::function<EncryptionManager&()> encryptionManager;
        std::function<SecureStorageManager&()> storageManager;
        std::function<HistoryComponents&()> historyComponents;
        // The manager's sync ingest, which knows the arrivals it declined this launch.
        std::function<HistorySyncIngest&()> syncIngest;
        std::function<std::shared_ptr<SyncTombstoneLedger>()> tombstones;
        std::function<SyncUserDeletionLedger&()> userDeletions;
        std::function<SyncEvictionLedger&()> evictions;
        std::function<SyncStatusStore&()> statusStore;
        std::function<AdminPolicyManager&()> adminPolicy;
        // Desktop signals; either may be null (then the coordinator does without).
        SystemWakeSource* wakeSource = nullptr;
        NetworkReachability* reachability = nullptr;
        // Sync with nearby computers: the paired computers, the app's one nearby
        // link and the deletions owed to each peer. Without them its passes are skipped.
        std::function<std::shared_ptr<LocalSyncSecretStore>()> localSyncSecrets{};
        std::function<std::shared_ptr<NearbySyncLink>()> nearbyLink{};
        std::function<std::shared_ptr<PeerDeletionOutbox>()> peerDeletionOutbox{};
        // Sync through the account service: the account, when one is configured (none while
        // accounts are off), the per-account pass stamps and the names of the account's devices.
        std::function<std::optional<AccountSync>()> account{};
        std::function<std::shared_ptr<SyncPassClockStore>()> passClockStore{};
        std::function<OriginDeviceNameCache&()> originDeviceNames{};
        // The popup's showings, which start a pass; none: they do not (logged).
        PopupVisibilityRoad* popupVisibility = nullptr;
    };

    static constexpr const char* accountSyncEnabledKey = "sync.accountSyncEnabled";

    explicit SyncAssembly(Dependencies dependencies);

    std::unique_ptr<SyncCoordinator> makeSyncCoordinator();
    std::shared_ptr<SyncOrchestrator> makeSyncOrchestrator();

private:
    struct Common;
    std::shared_ptr<SyncOrchestrator> makeAccountSyncOrchestrator(const Common& common);
    std::shared_ptr<SyncOrchestrator> makeICloudSyncOrchestrator(const Common& common);
    std::shared_ptr<SyncOrchestrator> makeMultipeerSyncOrchestrator(const Common& common);
    std::function<Task<bool>()> cloudSyncAllowed();
    // The account backend while no account service is configured: every pass skipped.
    std::shared_ptr<SyncOrchestrator> makeUnconfiguredAccountSyncOrchestrator(const Common& common);

    Dependencies deps_;
    const Logger logger_{"Sync"};
    // What the orchestrator built last hears from its remote between passes (the
    // nearby backend's transport); the coordinator built with it watches it.
    std::shared_ptr<SyncRemoteChangeSource> lastRemoteChanges_{};
};

} // namespace velmora
