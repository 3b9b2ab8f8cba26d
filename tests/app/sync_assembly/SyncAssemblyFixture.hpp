#pragma once

// The sync assembly over a real history in a temporary folder, for the tests of its backends.

#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/shell/assembly/SyncAssembly.hpp"
#include "app/sync/SyncEvictionLedger.hpp"
#include "app/sync/SyncStatusRoad.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "app/sync/SyncTombstoneLedger.hpp"
#include "app/sync/SyncUserDeletionLedger.hpp"
#include "tests/app/history/ManagerFixture.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {

using StateCase = SyncStatusStore::State::Case;

// The assembly over a real history in a temporary folder; every executor,
// the sync queue among them, is driven by hand.
class SyncAssemblyTest : public ManagerFixture {
protected:
    // Where the assembly tells the sync's standing.
    SyncStatusRoad syncStatus;

    void settle() {
        for (;;) {
            runAll();
            if (syncQueue.runUntilIdle() == 0 && main.runUntilIdle() == 0) return;
        }
    }

    // The history, ledgers, status and policy of this fixture; no desktop signals.
    SyncAssembly::Dependencies dependencies() {
        return SyncAssembly::Dependencies{main,
                                          background,
                                          syncQueue,
                                          clock,
                                          *settings,
                                          center,
                                          syncStatus,
                                          [this]() -> EncryptionManager& { return encryption; },
                                          [this]() -> SecureStorageManager& { return storage; },
                                          [this]() -> HistoryComponents& { return *parts; },
                                          [this]() -> HistorySyncIngest& { return parts->syncIngest(); },
                                          [this] { return tombstones; },
                                          [this]() -> SyncUserDeletionLedger& { return userDeletions; },
                                          [this]() -> SyncEvictionLedger& { return evictions; },
                                          [this]() -> SyncStatusStore& { return status; },
                                          [this]() -> AdminPolicyManager& { return policy; },
                                          nullptr,
                                          nullptr};
    }
    SyncAssembly makeAssembly() { return SyncAssembly(dependencies()); }

    // One pass of a freshly built orchestrator; the status store's state after it.
    StateCase passOnce(SyncAssembly& assembly) {
        auto orchestrator = assembly.makeSyncOrchestrator();
        auto handle = spawn(main, orchestrator->syncNow(false));
        settle();
        EXPECT_FALSE(handle.result().has_value()) << "no backend of this build runs a pass";
        return status.state.get().stateCase();
    }

    ManualExecutor syncQueue{clock};
    std::shared_ptr<SyncTombstoneLedger> tombstones = std::make_shared<SyncTombstoneLedger>(
        std::make_unique<SyncTombstoneLedger::UserDefaultsPersistence>(*settings, SyncTombstoneLedger::defaultsKey));
    SyncUserDeletionLedger userDeletions{std::make_unique<SyncUserDeletionLedger::InMemoryPersistence>(), clock};
    SyncEvictionLedger evictions{
        std::make_unique<SyncEvictionLedger::UserDefaultsPersistence>(*settings, "sync.evictedIDs.test")};
    SyncStatusStore status{main, clock, *settings};
    AdminPolicyManager policy{AdminPolicyManager::Environment{main, clock, *settings}};
};

} // namespace velmora::testing
