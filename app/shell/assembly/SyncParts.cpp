/*
 * Makes and holds the objects sync runs on, each when first asked for, and drives the one running
 * coordinator. An accessor pulls in whatever it depends on, so asking for the assembly's
 * coordinator or the pairing controls builds the ledgers, stores and link behind them. The members
 * are filled without a lock, so the accessors must not be entered from two threads at once. Work
 * that may outlive this object reaches the coordinator and the pairing controller through two
 * shared slots instead of through `this`. Control starts with restartSyncCoordinator(), which must
 * come before the note and syncNow() calls have any effect, and ends with stop().
 */
#include "app/shell/assembly/SyncParts.hpp"

#include "app/crypto/keychain/KeychainLocalSyncSecretBackend.hpp"
#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/shell/NearbyNetworkChoice.hpp"
#include "app/shell/assembly/SyncAssembly.hpp"
#include "app/sync/AccountSyncSetting.hpp"
#include "app/sync/peer/LocalPeerPairingController.hpp"
#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/MultipeerPairingRuntime.hpp"
#include "app/sync/peer/NearbyPairingFollowUp.hpp"
#include "app/sync/OriginDeviceNameCache.hpp"
#include "app/sync/SyncAuditReporter.hpp"
#include "app/sync/SyncBackend.hpp"
#include "app/sync/SyncEvictionLedger.hpp"
#include "app/sync/SyncFaultOnset.hpp"
#include "app/sync/SyncLedgerRecorder.hpp"
#include "app/sync/SyncPassClockStore.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "app/sync/SyncTombstoneLedger.hpp"
#include "app/sync/SyncUserDeletionLedger.hpp"
#include "app/sync/peer/MultipeerLinkMC.hpp"
#include "app/sync/peer/PeerDeletionOutbox.hpp"
#include "core/account/service/AccountServiceFacade.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <functional>
#include <string>
#include <vector>

namespace velmora {

std::unique_ptr<SyncParts> SyncParts::build(Inputs inputs) {
    return std::unique_ptr<SyncParts>(new SyncParts(std::move(inputs)));
}

// Keeps the inputs and makes none of the parts yet. The accessors dereference main, clock,
// settings and the like without a check, so those pointers must be set and must outlive this
// object.
SyncParts::SyncParts(Inputs inputs) : inputs_(std::move(inputs)) {}

// The nearby link's refusal callback holds its own copy of the slot and may still have a task
// waiting on the main executor. Nulling the slot makes such a task find no coordinator instead of
// a dangling pointer.
SyncParts::~SyncParts() {
    *coordinatorSlot_ = nullptr;
    // The pairing controls may hold the follow-up beyond the parts; the coordinator goes with them.
    if (pairingFollowUp_) pairingFollowUp_->setRunningSync(nullptr);
}

// Callers here get a reference, but the ledger is held by shared pointer because the assembly
// hands shared ownership of it to the history's store binding.
SyncTombstoneLedger& SyncParts::tombstoneLedger() {
    if (!tombstones_) {
        tombstones_ =
            std::make_shared<SyncTombstoneLedger>(std::make_unique<SyncTombstoneLedger::UserDefaultsPersistence>(
                *inputs_.settings, SyncTombstoneLedger::defaultsKey));
    }
    return *tombstones_;
}

SyncUserDeletionLedger& SyncParts::userDeletionLedger() {
    if (!userDeletions_) {
        // In testing mode the user's deletions leave nothing in the settings.
        std::unique_ptr<SyncUserDeletionLedger::Persistence> persistence;
        // The in-memory record lasts only as long as this ledger object. The choice concerns the
        // user's deletions alone: the tombstone and eviction ledgers write to the settings in
        // either mode.
        if (inputs_.testingMode) {
            persistence = std::make_unique<SyncUserDeletionLedger::InMemoryPersistence>();
        } else {
            persistence = std::make_unique<SyncUserDeletionLedger::UserDefaultsPersistence>(
                *inputs_.settings, SyncUserDeletionLedger::defaultsKey);
        }
        userDeletions_ = std::make_unique<SyncUserDeletionLedger>(std::move(persistence), *inputs_.clock);
    }
    return *userDeletions_;
}

SyncEvictionLedger& SyncParts::evictionLedger() {
    if (!evictions_) {
        evictions_ = std::make_unique<SyncEvictionLedger>(std::make_unique<SyncEvictionLedger::UserDefaultsPersistence>(
            *inputs_.settings, SyncEvictionLedger::defaultsKey));
    }
    return *evictions_;
}

// Asking for the recorder makes all three ledgers, whose order of creation does not matter as none
// needs another. The status store is looked up only when an issue is removed, so the recorder
// alone does not bring it into being.
SyncLedgerRecorder& SyncParts::ledgerRecorder() {
    if (!ledgers_) {
        ledgers_ = std::make_unique<SyncLedgerRecorder>(*inputs_.settings, tombstoneLedger(), userDeletionLedger(),
                                                        evictionLedger());
        // A deleted clip's sync issue leaves the status with it.
        ledgers_->setIssueRemover([this](const std::string& id) { statusStore().removeIssue(id); });
    }
    return *ledgers_;
}

// The audit reporter is made in the same step, after status_ is set because it takes the store
// itself, so no caller gets the store before its reporter exists. The first call also asks for the
// audit logger.
SyncStatusStore& SyncParts::statusStore() {
    if (!status_) {
        status_ = std::make_unique<SyncStatusStore>(
            *inputs_.main, *inputs_.clock, *inputs_.settings, SyncStatusStore::defaultSyncingRevealDelay,
            [this](const SyncFaultOnset& onset) { inputs_.recordMeasurement(TelemetryMeasurement::syncOnset(onset)); });
        auditReporter_ = SyncAuditReporter::create(*status_, *inputs_.main,
                                                   SyncAuditReporter::auditLoggerSink(inputs_.auditLogger()));
    }
    return *status_;
}

SyncStatusSummary SyncParts::syncStatus() {
    const auto& status = statusStore();
    SyncStatusSummary summary;
    summary.needsAttention = status.needsAttention();
    summary.isClientUpgradeRequired = status.isClientUpgradeRequired();
    summary.attentionReason = status.attentionReason();
    // With no action due, the summary's field keeps its default. Any action other than unlock
    // becomes signIn, so a further value in the store's enum would need its own case here.
    if (const auto action = status.accountAction()) {
        summary.accountAction = *action == SyncStatusStore::AccountAction::unlock
                                    ? SyncStatusSummary::AccountAction::unlock
                                    : SyncStatusSummary::AccountAction::signIn;
    }
    return summary;
}

// One store serves the sync link, the pairing radio, the pairing controls and the assembly, so all
// of them work from the same pairings.
std::shared_ptr<LocalSyncSecretStore> SyncParts::localSyncSecretStore() {
    if (!localSyncSecrets_) {
        localSyncSecrets_ = std::make_shared<LocalSyncSecretStore>(
            std::make_shared<KeychainLocalSyncSecretBackend>(*inputs_.keychain), *inputs_.clock);
    }
    return localSyncSecrets_;
}

// Returns null when the link cannot be made, and callers must expect that. The failure is not
// remembered: nearbyLink_ stays empty, so the next call tries again.
std::shared_ptr<NearbySyncLink> SyncParts::nearbyLink() {
    if (!nearbyLink_) {
        try {
            auto link = std::make_shared<MultipeerLinkMC>(nearbyDisplayNameForThisRun(), localSyncSecretStore(),
                                                          *inputs_.clock, nearbyNetworkForThisRun());
            // Clips travel only between paired computers: a forgotten one is refused.
            link->setAdmitsOnlyPairedPeers(true);
            // The pairing controls say which paired computers refused this one, as soon as the
            // link learns it. Told on the link's thread; read on the main executor.
            // The sync status says so at once too: a pass runs now, and tells what the link knows,
            // instead of the last pass's success standing until the next one.
            link->onRefusalsChanged([main = inputs_.main, slot = pairingControllerSlot_, sync = coordinatorSlot_] {
                // The callback captures the two slots by value and not `this`. The link can exist
                // before the pairing controller does, since building the controller makes the link
                // first, so the slot is empty at that time and is read only when the task runs.
                main->post([slot, sync] {
                    if (auto controller = slot->lock()) controller->noteRefusalsChanged();
                    if (*sync) (*sync)->noteNearbyRefusalsChanged();
                });
            });
            // Kept only once it is fully set up: if a step above throws, no link without the
            // paired-only rule or the refusal callback stays behind.
            nearbyLink_ = std::move(link);
        } catch (const std::exception& error) {
            // Sync with nearby computers then skips its passes and says why.
            Logger("Sync").error("The nearby link cannot be made: {}", {pub(std::string(error.what()))});
        }
    }
    return nearbyLink_;
}

// Successive orchestrators get this same outbox, so deletions still owed to a peer carry over a
// coordinator restart.
std::shared_ptr<PeerDeletionOutbox> SyncParts::peerDeletionOutbox() {
    if (!peerDeletionOutbox_) {
        peerDeletionOutbox_ =
            std::make_shared<PeerDeletionOutbox>(std::make_unique<PeerDeletionOutbox::UserDefaultsPersistence>(
                *inputs_.settings, PeerDeletionOutbox::defaultsKey));
    }
    return peerDeletionOutbox_;
}

// The pairing settings window: each attempt gets a new nearby link named for this run, a pairing
// radio that meets only computers pairing too, beside the sync link and its connections.
std::shared_ptr<LocalPeerPairingController> SyncParts::localPairingController() {
    if (!localPairing_) {
        auto store = localSyncSecretStore();
        // The radio factory below keeps a reference to this clock and runs whenever the controller
        // wants a radio, so the clock must outlive the controller.
        const Clock& clock = *inputs_.clock;
        auto followUp = pairingFollowUp();
        localPairing_ = LocalPeerPairingController::create(
            *inputs_.main, store,
            [store, &clock](LocalSyncSecretStore&) -> std::shared_ptr<MultipeerPairingRadio> {
                // Unlike the sync link, this one is not told to admit only paired peers: it has to
                // meet computers that are not paired yet.
                try {
                    return std::make_shared<MultipeerLinkMC>(nearbyDisplayNameForThisRun(), store, clock,
                                                             nearbyPairingNetworkForThisRun());
                } catch (const std::exception& error) {
                    // The controller shows the link unavailable for a link it is not given.
                    Logger("Sync").error("The nearby link cannot be made: {}", {pub(std::string(error.what()))});
                    return nullptr;
                }
            },
            defaultMultipeerPairingRuntimeFactory(*inputs_.background, clock),
            [followUp](const std::string&) { followUp->peerForgotten(); },
            std::bind_front(&NearbyPairingFollowUp::peerPaired, followUp),
            // This computer presents its sync device id: the peer keeps it with the pairing and
            // knows this computer again when it pairs anew after either side forgot the other.
            AccountSyncSetting::deviceID(*inputs_.settings),
            std::bind_front(&NearbyPairingFollowUp::refusingPeers, followUp));
        *pairingControllerSlot_ = localPairing_;
    }
    return localPairing_;
}

// What a change to the pairings sets off, over the app's one nearby link (made here when it was
// not yet; nothing starts until a nearby pass).
std::shared_ptr<NearbyPairingFollowUp> SyncParts::pairingFollowUp() {
    if (!pairingFollowUp_) {
        pairingFollowUp_ = std::make_shared<NearbyPairingFollowUp>(*inputs_.settings, nearbyLink());
        // Covers a follow-up made while a coordinator is already running. One made earlier gets
        // null here and is told by restartSyncCoordinator() later.
        pairingFollowUp_->setRunningSync(coordinator_.get());
    }
    return pairingFollowUp_;
}

// The assembly receives a function that calls this, so the cache and the encryption manager it
// needs are not made for sync until the account backend is wired with a configured account.
OriginDeviceNameCache& SyncParts::originDeviceNameCache() {
    if (!originDeviceNames_) {
        auto persistence = std::make_unique<OriginDeviceNameCache::EncryptedFilePersistence>(
            inputs_.dataFolder / OriginDeviceNameCache::fileName, inputs_.encryptionManager(), *inputs_.keyRotation,
            inputs_.settings);
        originDeviceNames_ = std::make_unique<OriginDeviceNameCache>(std::move(persistence),
                                                                     *inputs_.notificationCenter, *inputs_.clock);
    }
    return *originDeviceNames_;
}

SyncAssembly& SyncParts::assembly() {
    if (!assembly_) {
        // The assembly and the orchestrators it builds refer to this queue, so it is made first
        // and must outlive them.
        queue_ = std::make_unique<SerialQueue>("com.velmora.sync");
        // These values are matched by position to the fields of SyncAssembly::Dependencies: a
        // field added or moved there shifts what follows. The optional fields at its end are set
        // by name below. Passing functions keeps creation late: with the account backend chosen,
        // for instance, the nearby functions are not called.
        SyncAssembly::Dependencies dependencies{*inputs_.main,
                                                *inputs_.background,
                                                *queue_,
                                                *inputs_.clock,
                                                *inputs_.settings,
                                                *inputs_.notificationCenter,
                                                *inputs_.syncStatus,
                                                inputs_.encryptionManager,
                                                inputs_.storageManager,
                                                inputs_.historyComponents,
                                                inputs_.syncIngest,
                                                [this] {
                                                    // Called for its effect of filling tombstones_,
                                                    // since the accessor itself gives only a reference.
                                                    tombstoneLedger();
                                                    return tombstones_;
                                                },
                                                [this]() -> SyncUserDeletionLedger& { return userDeletionLedger(); },
                                                [this]() -> SyncEvictionLedger& { return evictionLedger(); },
                                                [this]() -> SyncStatusStore& { return statusStore(); },
                                                inputs_.adminPolicy,
                                                inputs_.wakeSource,
                                                inputs_.reachability,
                                                [this] { return localSyncSecretStore(); },
                                                [this] { return nearbyLink(); },
                                                [this] { return peerDeletionOutbox(); }};
        // Asked anew for every account orchestrator, so an account that appears or goes takes
        // effect at the next restart. Without a facade, or with a null stack, the assembly falls
        // back to an orchestrator whose passes are all skipped.
        dependencies.account = [this]() -> std::optional<SyncAssembly::AccountSync> {
            AccountServiceFacade* facade = inputs_.accountFacade();
            if (facade == nullptr) return std::nullopt;
            SyncAssembly::AccountSync account;
            account.stack = inputs_.accountService();
            account.sessions = facade->sessions;
            account.enrollment = facade->enrollment;
            account.execute = accountSyncEgressExecute(*inputs_.egress, *inputs_.background);
            return account;
        };
        dependencies.passClockStore = [this] {
            if (!passClocks_) {
                passClocks_ = std::make_shared<SyncPassClockStore>(
                    std::make_unique<SyncPassClockStore::UserDefaultsPersistence>(*inputs_.settings));
            }
            return passClocks_;
        };
        dependencies.originDeviceNames = [this]() -> OriginDeviceNameCache& { return originDeviceNameCache(); };
        dependencies.popupVisibility = inputs_.popupVisibility;
        assembly_ = std::make_unique<SyncAssembly>(std::move(dependencies));
    }
    return *assembly_;
}

// The caller owns the result, which is neither started nor recorded as the running coordinator;
// restartSyncCoordinator() does both.
std::unique_ptr<SyncCoordinator> SyncParts::makeCoordinator() { return assembly().makeSyncCoordinator(); }

// Shares the queue and the ledgers with the running coordinator's orchestrator, but gets a retry
// ledger of its own.
std::shared_ptr<SyncOrchestrator> SyncParts::makeOrchestrator() { return assembly().makeSyncOrchestrator(); }

// Null before the first start and after stop(). A restart destroys the object, so the pointer must
// not be kept across one.
SyncCoordinator* SyncParts::coordinator() { return coordinator_.get(); }

// Also serves as the first start. The new coordinator takes the backend from the settings as they
// stand now.
void SyncParts::restartSyncCoordinator() {
    *coordinatorSlot_ = nullptr;
    if (pairingFollowUp_) pairingFollowUp_->setRunningSync(nullptr);
    // The old coordinator is stopped and destroyed before the next is built, so two never drive
    // sync side by side.
    if (coordinator_) coordinator_->stop();
    coordinator_.reset();
    auto coordinator = makeCoordinator();
    coordinator->start();
    // Recorded only once started: if building or starting throws, the member, the slot and the
    // follow-up all stay without a coordinator.
    coordinator_ = std::move(coordinator);
    *coordinatorSlot_ = coordinator_.get();
    if (pairingFollowUp_) pairingFollowUp_->setRunningSync(coordinator_.get());
}

// The note is not stored, so it is lost when it comes before the first start.
void SyncParts::noteSyncLaunchReady() {
    if (coordinator_) coordinator_->noteLaunchReady();
}

// Tells the running coordinator but does not replace it; the new backend needs
// restartSyncCoordinator(). The link member is read directly, as the accessor would make a link
// merely to stop it.
void SyncParts::noteSyncBackendChanged() {
    if (coordinator_) coordinator_->noteBackendChanged();
    // With sync with nearby computers no longer chosen, its connections end now, not at a pass.
    if (nearbyLink_ && !SyncBackendSetting::localPeerEnabled(*inputs_.settings)) nearbyLink_->stop();
}

void SyncParts::syncNow() {
    if (!coordinator_) return;
    // The pass is handed to the main executor and this call returns without waiting for it or
    // reporting its outcome.
    auto pass = coordinator_->syncNowAndWait();
    spawn(*inputs_.main, std::move(pass));
}

// Each part is checked first, so this also works when little or nothing was made. It is meant as
// the end: the assembly keeps referring to the queue that is shut down here, so a later restart
// would build on a closed queue.
void SyncParts::stop() {
    *coordinatorSlot_ = nullptr;
    if (pairingFollowUp_) pairingFollowUp_->setRunningSync(nullptr);
    if (coordinator_) coordinator_->stop();
    coordinator_.reset();
    if (queue_) queue_->shutdown();
    // Comes last because a nearby pass starts the link while making its engine; with the
    // coordinator and queue already ended, the link is not stopped ahead of them.
    if (nearbyLink_) nearbyLink_->stop();
}

} // namespace velmora
