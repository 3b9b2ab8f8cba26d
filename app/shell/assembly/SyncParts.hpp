#pragma once

#include "app/shell/assembly/ShellPartsBasics.hpp"
#include "app/shell/ShellSyncServices.hpp"
#include "app/shell/statusitem/StatusItemPolicy.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class AdminPolicyManager;
class SyncStatusListener;
class NetworkEgress;
class SyncAssembly;
struct AccountServiceFacade;
struct AccountServiceStack;
class Clock;
class EncryptionManager;
class Executor;
class HistoryComponents;
class HistorySyncIngest;
class KeyRotationManager;
class KeychainManager;
class LocalPeerPairingController;
class LocalSyncSecretStore;
class NearbyPairingFollowUp;
class NearbySyncLink;
class NetworkReachability;
class NotificationCenter;
class OriginDeviceNameCache;
class PeerDeletionOutbox;
class SecureStorageManager;
class SecurityAuditLogger;
class SerialQueue;
class SyncAuditReporter;
class SyncCoordinator;
class SyncEvictionLedger;
class SyncLedgerRecorder;
class SyncOrchestrator;
class SyncPassClockStore;
class SyncStatusStore;
class SyncTombstoneLedger;
class SyncUserDeletionLedger;
class SystemWakeSource;
class UserDefaults;
struct TelemetryMeasurement;

// Sync, as the container holds it: the ledgers the history writes and every pass reads, the one
// model of sync health (with its audit reporter), the paired nearby computers, the app's one
// nearby link, the deletions owed to each peer, the pairing window's controller, the names of the
// account's devices, and the coordinator the last restart started over the orchestrator the
// sync assembly builds for the backend chosen then. Each is made on first use. Lives on the main
// executor.
class SyncParts final : public ShellSyncServices {
public:
    // Everything here outlives the parts; the history, the encryption, the storage, the policy,
    // the audit log and the account are asked for when a part that needs them is made.
    struct Inputs : ShellPartsBasics {
        // Desktop signals; either may be null (the coordinator then does without).
        SystemWakeSource* wakeSource = nullptr;
        NetworkReachability* reachability = nullptr;
        // Where the sync's standing is told; required.
        SyncStatusListener* syncStatus = nullptr;
        std::function<EncryptionManager&()> encryptionManager;
        std::function<SecureStorageManager&()> storageManager;
        std::function<HistoryComponents&()> historyComponents;
        std::function<HistorySyncIngest&()> syncIngest;
        std::function<AdminPolicyManager&()> adminPolicy;
        std::function<std::shared_ptr<SecurityAuditLogger>()> auditLogger;
        // Where the status store's fault onsets are measured.
        std::function<void(const TelemetryMeasurement&)> recordMeasurement;
        // The account backend's account: the account facade and the service's clients, made on
        // first use (no facade while accounts are off), and the egress its requests leave by.
        std::function<AccountServiceFacade*()> accountFacade;
        std::function<const AccountServiceStack*()> accountService;
        NetworkEgress* egress = nullptr;
    };
    static std::unique_ptr<SyncParts> build(Inputs inputs);
    ~SyncParts() override;
    SyncParts(const SyncParts&) = delete;
    SyncParts& operator=(const SyncParts&) = delete;

    // The ledgers the history writes and every sync pass reads, and the recorder over them.
    SyncTombstoneLedger& tombstoneLedger();
    SyncUserDeletionLedger& userDeletionLedger();
    SyncEvictionLedger& evictionLedger();
    SyncLedgerRecorder& ledgerRecorder();
    // The one model of sync health every screen reads; its audit reporter is made with it.
    SyncStatusStore& statusStore();
    // What the tray icon shows of that health.
    SyncStatusSummary syncStatus() override;
    // The paired nearby computers and their pairing records, in the keychain; one for the pairing
    // controls and every nearby sync pass.
    std::shared_ptr<LocalSyncSecretStore> localSyncSecretStore();
    // The app's one link to nearby computers, started by the first nearby pass; null (logged)
    // when it cannot be made.
    std::shared_ptr<NearbySyncLink> nearbyLink();
    // The deletions owed to each paired computer, kept in the settings.
    std::shared_ptr<PeerDeletionOutbox> peerDeletionOutbox();
    // The pairing settings window: its nearby pairing controller, over the store above, a nearby
    // link per attempt and the pairing runtime.
    std::shared_ptr<LocalPeerPairingController> localPairingController() override;
    // The names of the account's devices, kept sealed in the data folder; the account screens
    // clear it when the session ends.
    OriginDeviceNameCache& originDeviceNameCache();

    // A fresh coordinator and orchestrator for the backend chosen now (see SyncAssembly).
    std::unique_ptr<SyncCoordinator> makeCoordinator();
    std::shared_ptr<SyncOrchestrator> makeOrchestrator();
    // The coordinator the last restart started; null before the first.
    SyncCoordinator* coordinator();
    // Stops the running coordinator, if any, then builds one for the backend chosen now and starts it.
    void restartSyncCoordinator() override;
    // The launch's account work is done: the coordinator may run its first pass.
    void noteSyncLaunchReady() override;
    // After a restart for a new backend: the new coordinator starts over, and without sync with
    // nearby computers chosen its connections end now.
    void noteSyncBackendChanged() override;
    // A forced pass, when a coordinator runs.
    void syncNow() override;

    // No more passes: the coordinator stops and goes, the orchestrators' queue drops what is
    // queued, and the nearby link closes. The container calls it first as it shuts down.
    void stop();

private:
    explicit SyncParts(Inputs inputs);
    SyncAssembly& assembly();
    std::shared_ptr<NearbyPairingFollowUp> pairingFollowUp();

    Inputs inputs_;
    // The ledgers, before the history that writes them.
    std::shared_ptr<SyncTombstoneLedger> tombstones_;
    std::unique_ptr<SyncUserDeletionLedger> userDeletions_;
    std::unique_ptr<SyncEvictionLedger> evictions_;
    std::unique_ptr<SyncLedgerRecorder> ledgers_;
    std::unique_ptr<SyncStatusStore> status_;
    std::shared_ptr<LocalSyncSecretStore> localSyncSecrets_;
    std::shared_ptr<NearbySyncLink> nearbyLink_;
    // What a change to the pairings sets off over that link (made with the pairing controller).
    std::shared_ptr<NearbyPairingFollowUp> pairingFollowUp_;
    std::shared_ptr<PeerDeletionOutbox> peerDeletionOutbox_;
    // The pairing settings window: its one pairing controller (made on first use).
    std::shared_ptr<LocalPeerPairingController> localPairing_;
    // The same controller, for the nearby link's word that its refusals changed: the link may
    // tell of them after the parts went, and reaches the controller only while it exists.
    std::shared_ptr<std::weak_ptr<LocalPeerPairingController>> pairingControllerSlot_ =
        std::make_shared<std::weak_ptr<LocalPeerPairingController>>();
    std::shared_ptr<SyncAuditReporter> auditReporter_;
    // Account sync: the start of each account's last completed pass, and the names of its devices.
    std::shared_ptr<SyncPassClockStore> passClocks_;
    std::unique_ptr<OriginDeviceNameCache> originDeviceNames_;
    // The orchestrators' serial queue, the assembly and the running coordinator.
    std::unique_ptr<SerialQueue> queue_;
    std::unique_ptr<SyncAssembly> assembly_;
    std::unique_ptr<SyncCoordinator> coordinator_;
    // The running coordinator, for the nearby link's word that its refusals changed (read on the
    // main executor; none once the parts stopped or went).
    std::shared_ptr<SyncCoordinator*> coordinatorSlot_ = std::make_shared<SyncCoordinator*>(nullptr);
};

} // namespace velmora
