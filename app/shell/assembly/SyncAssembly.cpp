#include "app/shell/assembly/SyncAssembly.hpp"

#include "app/cloudkit/CloudKitSyncTransport.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/HistorySyncIngest.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/shell/assembly/HistoryPorts.hpp"
#include "app/sync/AccountSyncSetting.hpp"
#include "app/sync/ClipboardSyncBlobStore.hpp"
#include "app/sync/CoreDataSyncItemSource.hpp"
#include "app/sync/HistoryFileEncryptedStore.hpp"
#include "app/sync/HistorySyncItemStoreBinding.hpp"
#include "app/sync/InertSyncEngine.hpp"
#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/NearbySyncLink.hpp"
#include "app/sync/OriginDeviceNameCache.hpp"
#include "app/sync/SyncBackend.hpp"
#include "app/sync/SyncEvictionLedger.hpp"
#include "app/sync/SyncPassClockStore.hpp"
#include "app/sync/SyncStatusRoad.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "app/sync/SyncTombstoneLedger.hpp"
#include "app/sync/SyncUserDeletionLedger.hpp"
#include "app/sync/peer/MultipeerContentKeys.hpp"
#include "app/sync/MultipeerReachedPass.hpp"
#include "app/sync/peer/MultipeerSyncTransport.hpp"
#include "app/sync/peer/PeerDeletionOutbox.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/service/AccountService.hpp"
#include "core/sync/AccountSyncPassBinding.hpp"
#include "core/sync/SyncEngine.hpp"
#include "core/sync/VelmoraSyncTransport.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/DeferredOnce.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <chrono>
#include <stdexcept>
#include <utility>

static_assert(velmora::VelmoraSyncTransport::maxSyncablePayloadBytes == velmora::maxSyncablePayloadBytes,
              "the item source holds back what the account transport could not carry");

namespace velmora {

// What every backend's orchestrator shares: this computer's sync id, the
// history's item source and the retry ledger of this orchestrator, and the
// blob store each engine is built over.
struct SyncAssembly::Common {
    std::string deviceID;
    std::shared_ptr<SyncItemRetryLedger> retryLedger;
    std::shared_ptr<CoreDataSyncItemSource> source;
    std::function<std::shared_ptr<ClipboardSyncBlobStore>(const SyncSealingMaterial&)> makeBlobStore;
    SyncOrchestrator::Callbacks callbacks;
    SyncOrchestrator::NowSource now;
};

SyncAssembly::SyncAssembly(Dependencies dependencies) : deps_(std::move(dependencies)) {}

std::unique_ptr<SyncCoordinator> SyncAssembly::makeSyncCoordinator() {
    // Sync with nearby computers (and the retired iCloud choice) polls; the
    // account backend follows events, wake among them.
    const auto backend = SyncBackendSetting::current(deps_.settings);
    const bool periodic = backend == SyncBackend::iCloud || backend == SyncBackend::multipeer;
    SyncCoordinator::Dependencies dependencies(makeSyncOrchestrator(), deps_.main, deps_.clock,
                                               deps_.notificationCenter,
                                               HistoryPorts::historyChanges(deps_.historyComponents()));
    dependencies.mode = periodic ? SyncDriverMode::periodic : SyncDriverMode::eventDriven;
    dependencies.timing = SyncCoordinator::Timing{2.0, 30.0, 300.0, 60.0};
    dependencies.wakeSource = periodic ? nullptr : deps_.wakeSource;
    dependencies.reachability = deps_.reachability;
    dependencies.popupVisibility = deps_.popupVisibility;
    dependencies.remoteChanges = std::exchange(lastRemoteChanges_, nullptr);
    return std::make_unique<SyncCoordinator>(std::move(dependencies));
}

std::shared_ptr<SyncOrchestrator> SyncAssembly::makeSyncOrchestrator() {
    lastRemoteChanges_.reset();
    auto& encryption = deps_.encryptionManager();
    auto& evictions = deps_.evictions();
    auto& userDeletions = deps_.userDeletions();
    auto& history = deps_.historyComponents();
    auto& ingest = deps_.syncIngest();
    auto tombstones = deps_.tombstones();

    Common common;
    common.deviceID = AccountSyncSetting::deviceID(deps_.settings);
    const Clock& clock = deps_.clock;
    common.now = [&clock] { return Date::fromTimePoint(clock.wallNow()); };

    auto store = std::make_shared<HistoryFileEncryptedStore>(
        HistorySyncItemStoreBinding::make(HistoryPorts::syncHistoryView(history), deps_.storageManager(), encryption,
                                          deps_.main, deps_.background, tombstones));
    common.retryLedger = std::make_shared<SyncItemRetryLedger>(3, 60.0, 300.0, common.now);
    common.source = std::make_shared<CoreDataSyncItemSource>(
        store, [&encryption](const EncryptedData& envelope) { return encryption.decrypt(envelope); },
        [&encryption](std::span<const std::uint8_t> plaintext) { return encryption.encrypt(plaintext); },
        maxSyncablePayloadBytes, common.retryLedger);

    // Phase events reach the status store on the main executor, tagged with
    // the backend this orchestrator serves; the orchestrator does not wait.
    // Those of a pass that ends after another backend was chosen are not the
    // status of the backend the user now has: they are dropped.
    const auto tag = SyncBackendSetting::current(deps_.settings);
    auto& status = deps_.statusStore();
    Executor& main = deps_.main;
    const UserDefaults& chosen = deps_.settings;
    common.callbacks.onPhaseChange = [&status, &main, &chosen, tag](const SyncPhaseEvent& event) {
        main.post([&status, &chosen, event, tag] {
            if (SyncBackendSetting::current(chosen) != tag) return;
            status.apply(event, tag);
        });
    };
    common.callbacks.failureCounterpart = SyncFailureText::counterpartFor(tag);

    UserDefaults& settings = deps_.settings;
    auto source = common.source;
    auto retryLedger = common.retryLedger;
    const std::string deviceID = common.deviceID;
    common.makeBlobStore = [source, retryLedger, deviceID, &encryption, &settings, &evictions, &userDeletions,
                            &ingest, &main](const SyncSealingMaterial& material) {
        return std::make_shared<ClipboardSyncBlobStore>(
            source, TravellingKeySyncCodec(encryption, deviceID), material, maxSyncablePayloadBytes, retryLedger,
            [&settings] {
                std::set<std::string> excluded;
                if (auto stored = settings.stringArrayForKey("excludedFromSync")) {
                    excluded.insert(stored->begin(), stored->end());
                }
                return excluded;
            },
            [&evictions] { return evictions.order(); }, [&userDeletions] { return userDeletions.versions(); },
            [&userDeletions](const std::map<std::string, std::int64_t>& versions) {
                if (!versions.empty()) userDeletions.record(versions, true);
            },
            [&userDeletions] { return userDeletions.honouredIDs(); },
            [&ingest, &main](std::vector<SyncBlobMetadata> arrivals) -> Task<std::set<std::string>> {
                co_await resumeOn(main);
                co_return ingest.declinedArrivals(arrivals);
            });
    };

    switch (SyncBackendSetting::current(deps_.settings)) {
    case SyncBackend::iCloud:
        return makeICloudSyncOrchestrator(common);
    case SyncBackend::multipeer:
        return makeMultipeerSyncOrchestrator(common);
    case SyncBackend::account:
        break;
    }
    return makeAccountSyncOrchestrator(common);
}

std::function<Task<bool>()> SyncAssembly::cloudSyncAllowed() {
    Executor& main = deps_.main;
    auto adminPolicy = deps_.adminPolicy;
    return [&main, adminPolicy]() -> Task<bool> {
        co_await resumeOn(main);
        const auto policy = adminPolicy().effectivePolicy();
        co_return policy.isEnabled ? policy.allowCloudSync : true;
    };
}

std::shared_ptr<SyncOrchestrator> SyncAssembly::makeUnconfiguredAccountSyncOrchestrator(const Common& common) {
    // No account service is configured: no session, so never a vault key to
    // seal with. Every pass is skipped with the key-unavailable reason.
    logger_.notice("No account service is configured; account sync passes are skipped");
    SyncOrchestrator::Preconditions preconditions;
    UserDefaults& settings = deps_.settings;
    preconditions.isEnabled = [&settings] { return settings.boolForKey(accountSyncEnabledKey); };
    preconditions.vaultKey = []() -> Task<std::optional<SymmetricKey>> { co_return std::nullopt; };
    preconditions.isCloudSyncAllowed = cloudSyncAllowed();
    auto makeEngine = [](const SyncSealingMaterial&) -> std::unique_ptr<SyncRunning> {
        return std::make_unique<InertSyncEngine>();
    };
    return std::make_shared<SyncOrchestrator>(deps_.syncQueue, std::move(preconditions), std::move(makeEngine),
                                              common.callbacks, common.retryLedger, SyncPolicy{0.0, 5.0, 300.0},
                                              common.now);
}

namespace {

// The service's word on a scheduled deletion of the account is kept for the
// account of the running pass; without a pass owner it is dropped.
Task<void> recordPendingDeletion(std::shared_ptr<AccountSyncPassBinding> binding,
                                 std::shared_ptr<PendingAccountDeletionStore> store,
                                 PendingDeletionObservation observation) {
    auto ownerCall = binding->currentPassOwner();
    const std::optional<std::string> owner = co_await std::move(ownerCall);
    if (owner && store) store->record(observation, *owner);
}

// After a pass, when the names of the account's devices are due: lists the
// devices, only while signed in, and keeps their names. Any failure is dropped
// until the cache next asks.
Task<void> refreshDeviceNames(std::shared_ptr<AccountEnrollment> enrollment, OriginDeviceNameCache* names,
                              Executor& background) {
    co_await resumeOn(background);
    try {
        auto signedInCall = enrollment->isSignedIn();
        if (!co_await std::move(signedInCall)) co_return;
        auto devicesCall = enrollment->devices().listDevices();
        const std::vector<AccountDevice> devices = co_await std::move(devicesCall);
        auto stillSignedInCall = enrollment->isSignedIn();
        if (!co_await std::move(stillSignedInCall)) co_return;
        names->update(devices);
    } catch (const std::exception&) {
    }
}

} // namespace

std::shared_ptr<SyncOrchestrator> SyncAssembly::makeAccountSyncOrchestrator(const Common& common) {
    auto account = deps_.account ? deps_.account() : std::nullopt;
    if (!account || account->stack == nullptr || !account->sessions || !account->enrollment || !account->execute) {
        return makeUnconfiguredAccountSyncOrchestrator(common);
    }
    const AccountServiceStack& stack = *account->stack;
    auto binding = AccountSyncPassBinding::over(account->sessions);

    VelmoraSyncTransport::Dependencies transportDependencies;
    transportDependencies.baseURL = stack.config.url;
    transportDependencies.tokenProvider = [binding](bool forceRefresh) { return binding->accessToken(forceRefresh); };
    transportDependencies.witnessProvider = [binding] { return binding->currentDeletionWitness(); };
    transportDependencies.onPendingDeletion = [binding, store = stack.pendingDeletions](
                                                  PendingDeletionObservation observation) {
        return recordPendingDeletion(binding, store, observation);
    };
    transportDependencies.execute = account->execute;
    transportDependencies.sessionEndGuard = stack.sessionEndGuard;
    if (stack.config.storageOrigin) transportDependencies.storageOrigins.push_back(*stack.config.storageOrigin);
    transportDependencies.clock = &deps_.clock;
    auto transport = std::make_shared<VelmoraSyncTransport>(std::move(transportDependencies));

    SyncOrchestrator::Preconditions preconditions;
    UserDefaults& settings = deps_.settings;
    preconditions.isEnabled = [&settings] { return settings.boolForKey(accountSyncEnabledKey); };
    preconditions.vaultKey = [binding] { return binding->beginPass(); };
    auto enrollment = account->enrollment;
    preconditions.isSignedIn = [enrollment] { return enrollment->isSignedIn(); };
    preconditions.isCloudSyncAllowed = cloudSyncAllowed();

    auto callbacks = common.callbacks;
    SyncStatusListener& syncStatus = deps_.syncStatus;
    Executor& main = deps_.main;
    callbacks.onClientUpgradeRequired = [&syncStatus, &main] {
        main.post([&syncStatus] { syncStatus.syncClientUpgradeRequired(); });
    };
    if (deps_.originDeviceNames) {
        OriginDeviceNameCache* names = &deps_.originDeviceNames();
        Executor& background = deps_.background;
        callbacks.onPassCompleted = [names, enrollment, &background] {
            enrollment->devices().noteSyncPassCompleted();
            if (!names->noteSyncPassShouldRefreshDevices(std::chrono::seconds(300))) return;
            spawn(background, refreshDeviceNames(enrollment, names, background));
        };
    } else {
        logger_.error("Account sync has no device-name cache: the names of the account's devices are not refreshed");
        callbacks.onPassCompleted = [enrollment] { enrollment->devices().noteSyncPassCompleted(); };
    }

    auto passClockStore = deps_.passClockStore ? deps_.passClockStore() : nullptr;
    if (!passClockStore) {
        logger_.error("Account sync has no pass clock store: copies held back after a long absence are not judged");
    }
    Executor& syncQueue = deps_.syncQueue;
    auto makeBlobStore = common.makeBlobStore;
    auto retryLedger = common.retryLedger;
    auto makeEngine = [&syncQueue, transport, binding, passClockStore, makeBlobStore,
                       retryLedger](const SyncSealingMaterial& material) -> std::unique_ptr<SyncRunning> {
        // Deletions from the account's other computers count only with a
        // witness minted under the travelling key; per-recipient material has
        // no account witness to check against.
        const auto* travelling = std::get_if<SymmetricKey>(&material);
        auto trust = travelling ? SyncRemoteDeletionTrust::witnessRequired(SyncDeletionWitness(*travelling))
                                : SyncRemoteDeletionTrust::unverifiable();
        std::shared_ptr<SyncPassClock> passClock;
        if (passClockStore) {
            passClock = std::make_shared<AccountSyncPassClock>([binding] { return binding->currentPassOwner(); },
                                                               passClockStore);
        }
        return std::make_unique<SyncEngine>(syncQueue, transport, makeBlobStore(material), std::move(trust),
                                            std::move(passClock), retryLedger);
    };
    return std::make_shared<SyncOrchestrator>(deps_.syncQueue, std::move(preconditions), std::move(makeEngine),
                                              std::move(callbacks), common.retryLedger, SyncPolicy{0.0, 5.0, 300.0},
                                              common.now);
}

std::shared_ptr<SyncOrchestrator> SyncAssembly::makeICloudSyncOrchestrator(const Common& common) {
    // The retired iCloud sync: switched off for good, with no transport, so
    // an engine, were one ever asked for, would do nothing.
    auto transport = std::make_shared<DeferredOnce<std::shared_ptr<CloudKitSyncTransport>>>(
        [] { return std::shared_ptr<CloudKitSyncTransport>{}; });
    SyncOrchestrator::Preconditions preconditions;
    preconditions.isEnabled = [] { return false; };
    preconditions.vaultKey = []() -> Task<std::optional<SymmetricKey>> { co_return std::nullopt; };
    preconditions.isCloudSyncAllowed = cloudSyncAllowed();
    auto callbacks = common.callbacks;
    callbacks.onPassCompleted = {};
    auto makeEngine = [transport](const SyncSealingMaterial&) -> std::unique_ptr<SyncRunning> {
        // The cell never holds a transport in this build.
        if (transport->value()) throw std::logic_error("iCloud sync has no engine in this build");
        return std::make_unique<InertSyncEngine>();
    };
    return std::make_shared<SyncOrchestrator>(deps_.syncQueue, std::move(preconditions), std::move(makeEngine),
                                              std::move(callbacks), common.retryLedger, SyncPolicy{0.0, 5.0, 300.0},
                                              common.now);
}

std::shared_ptr<SyncOrchestrator> SyncAssembly::makeMultipeerSyncOrchestrator(const Common& common) {
    // One transport per orchestrator, over the app's one link: what peers push
    // between passes waits in its inbox for the next pass.
    auto secrets = deps_.localSyncSecrets ? deps_.localSyncSecrets() : nullptr;
    auto link = deps_.nearbyLink ? deps_.nearbyLink() : nullptr;
    auto outbox = deps_.peerDeletionOutbox ? deps_.peerDeletionOutbox() : nullptr;
    if (!secrets || !link || !outbox) {
        logger_.error("Sync with nearby computers is missing its {}; its passes are skipped",
                      {pub(std::string(!secrets ? "paired-computer store" : !link ? "nearby link" : "deletion outbox"))});
        SyncOrchestrator::Preconditions preconditions;
        preconditions.isEnabled = [] { return false; };
        auto makeEngine = [](const SyncSealingMaterial&) -> std::unique_ptr<SyncRunning> {
            return std::make_unique<InertSyncEngine>();
        };
        return std::make_shared<SyncOrchestrator>(deps_.syncQueue, std::move(preconditions), std::move(makeEngine),
                                                  common.callbacks, common.retryLedger, SyncPolicy{0.0, 5.0, 300.0},
                                                  common.now);
    }

    auto& userDeletions = deps_.userDeletions();
    MultipeerSyncTransport::Dependencies transportDependencies;
    transportDependencies.link = link;
    transportDependencies.secretStore = secrets;
    transportDependencies.deviceID = common.deviceID;
    transportDependencies.deletionOutbox = outbox;
    transportDependencies.deletionVersions = [&userDeletions] { return userDeletions.versions(); };
    transportDependencies.clock = &deps_.clock;
    transportDependencies.executor = &deps_.background;
    auto transport = MultipeerSyncTransport::make(std::move(transportDependencies));
    // What peers push, and a peer coming within reach, ask for a pass before the next poll.
    lastRemoteChanges_ = transport;

    SyncOrchestrator::Preconditions preconditions;
    UserDefaults& settings = deps_.settings;
    // On only with the nearby backend chosen and a computer paired; otherwise
    // the link goes quiet before the pass is skipped.
    preconditions.isEnabled = [&settings, secrets, link] {
        const bool enabled = SyncBackendSetting::localPeerEnabled(settings) && secrets->hasPairedPeers();
        if (!enabled) link->stop();
        return enabled;
    };
    preconditions.vaultKey = []() -> Task<std::optional<SymmetricKey>> { co_return std::nullopt; };
    preconditions.perRecipientKeys = [secrets, link]() -> Task<std::optional<SyncRecipientKeys>> {
        co_return MultipeerContentKeys::recipients(link->localPeerID(), *secrets);
    };

    Executor& syncQueue = deps_.syncQueue;
    auto makeBlobStore = common.makeBlobStore;
    auto retryLedger = common.retryLedger;
    auto makeEngine = [&syncQueue, &settings, link, secrets, transport, makeBlobStore,
                       retryLedger](const SyncSealingMaterial& material) -> std::unique_ptr<SyncRunning> {
        // The user may have chosen another backend since the pass's checks (while the keys were
        // read): the link starts only while sync with nearby computers is still the choice, and
        // stops again when the choice changed as it started, since the stop that came with the
        // change may have come first. The pass then has no engine, and fails unseen: the status
        // is the chosen backend's.
        const auto stillChosen = [&settings] { return SyncBackendSetting::localPeerEnabled(settings); };
        if (!stillChosen()) return nullptr;
        link->start();
        if (!stillChosen()) {
            link->stop();
            return nullptr;
        }
        // A deletion from a peer counts only with a witness minted under that
        // pair's own key; a peer without a readable record has none.
        auto trust = SyncRemoteDeletionTrust::perPairWitness(
            [secrets](const std::string& peer) -> std::optional<SyncPeerDeletionWitness> {
                try {
                    const auto record = secrets->record(peer);
                    if (!record) return std::nullopt;
                    return SyncPeerDeletionWitness(SymmetricKey(record->frameKey));
                } catch (const std::exception&) {
                    return std::nullopt;
                }
            });
        // One push is one frame to each peer: batches stay far below the largest frame
        // (and what a receiving inbox holds), and a long backlog goes in back-to-back passes.
        SyncEngineOptions options;
        options.pushBatchCount = 500;
        options.pushBatchBytes = std::int64_t{64} * 1024 * 1024;
        auto engine = std::make_unique<SyncEngine>(syncQueue, transport, makeBlobStore(material), std::move(trust),
                                                   nullptr, retryLedger, options);
        // A pass that reached no paired computer is not shown as synced.
        return std::make_unique<MultipeerReachedPass>(
            std::move(engine), [link] { return !link->verifiedPeers().empty(); },
            [link] { return link->whyNoPeerIsReached(); });
    };
    return std::make_shared<SyncOrchestrator>(deps_.syncQueue, std::move(preconditions), std::move(makeEngine),
                                              common.callbacks, common.retryLedger, SyncPolicy{0.0, 5.0, 300.0},
                                              common.now);
}

} // namespace velmora
