#include "app/model/PopupVisibilityRoad.hpp"
#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/MultipeerPairingRadio.hpp"
#include "app/sync/peer/PeerDeletionOutbox.hpp"
#include "core/sync/InMemoryLocalSyncSecretBackend.hpp"
#include "tests/app/sync_assembly/SyncAssemblyFixture.hpp"
#include "tests/support/PairingFakes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace velmora::testing {
namespace {

TEST_F(SyncAssemblyTest, TheChosenBackendDecidesTheDriverTheTagAndWhyPassesAreSkipped) {
    struct Case {
        std::optional<std::string> backend;
        SyncDriverMode mode;
        SyncBackend tag;
        // With account sync switched on: the account has no vault key here,
        // so its passes stop at "signed out"; the other backends are off.
        StateCase skipped;
    };
    const Case cases[] = {
        {std::nullopt, SyncDriverMode::eventDriven, SyncBackend::account, StateCase::signedOut},
        {"account", SyncDriverMode::eventDriven, SyncBackend::account, StateCase::signedOut},
        {"Account", SyncDriverMode::eventDriven, SyncBackend::account, StateCase::signedOut},
        {"cloudkit", SyncDriverMode::eventDriven, SyncBackend::account, StateCase::signedOut},
        {"iCloud", SyncDriverMode::periodic, SyncBackend::iCloud, StateCase::idle},
        {"multipeer", SyncDriverMode::periodic, SyncBackend::multipeer, StateCase::idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backend.value_or("(absent)"));
        settings->set(SyncAssembly::accountSyncEnabledKey, true);
        if (c.backend) {
            settings->set("sync.backend", *c.backend);
        } else {
            settings->removeObject("sync.backend");
        }
        auto assembly = makeAssembly();
        auto coordinator = assembly.makeSyncCoordinator();
        EXPECT_EQ(coordinator->mode(), c.mode);
        status.apply(SyncPhaseEvent::syncing(), SyncBackend::account);
        EXPECT_EQ(passOnce(assembly), c.skipped);
        EXPECT_EQ(status.owner.get(), c.tag);
    }
}

// The shell announces each showing on the popup's visibility road; the coordinator the assembly
// makes hears it there, and an opened popup (not one shown again) resets the cadence for a pass.
TEST_F(SyncAssemblyTest, ThePopupOpeningOnItsRoadReachesTheCoordinatorTheAssemblyMakes) {
    settings->set(SyncAssembly::accountSyncEnabledKey, true);
    settings->set("sync.backend", std::string("account"));
    PopupVisibilityRoad popupVisibility;
    auto dependencies = this->dependencies();
    dependencies.popupVisibility = &popupVisibility;
    SyncAssembly assembly(std::move(dependencies));
    auto coordinator = assembly.makeSyncCoordinator();
    ASSERT_EQ(coordinator->mode(), SyncDriverMode::eventDriven);
    coordinator->start();
    settle();
    ASSERT_EQ(coordinator->lastCadenceResetReason(), std::nullopt);

    popupVisibility.popupWillShow(PopupShowing{.alreadyVisible = true});
    settle();
    EXPECT_EQ(coordinator->lastCadenceResetReason(), std::nullopt) << "a popup shown again starts nothing";
    popupVisibility.popupWillShow(PopupShowing{});
    main.runUntilIdle();
    EXPECT_EQ(coordinator->lastCadenceResetReason(), std::optional<std::string>("popupOpened"));
    EXPECT_TRUE(coordinator->isPassInFlight());
    settle();
}

TEST_F(SyncAssemblyTest, AccountSyncSwitchedOffSkipsEveryPass) {
    settings->set(SyncAssembly::accountSyncEnabledKey, false);
    auto assembly = makeAssembly();
    status.apply(SyncPhaseEvent::syncing(), SyncBackend::account);
    EXPECT_EQ(passOnce(assembly), StateCase::idle);
}

TEST_F(SyncAssemblyTest, OnlyAnEnabledAdministratorPolicyCanForbidAccountSync) {
    struct Case {
        bool policyEnabled;
        bool allowCloudSync;
        StateCase skipped;
    };
    const Case cases[] = {
        {false, false, StateCase::signedOut}, // a disabled policy allows everything
        {true, true, StateCase::signedOut},
        {true, false, StateCase::idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.policyEnabled << "/" << c.allowCloudSync);
        settings->set(SyncAssembly::accountSyncEnabledKey, true);
        AdminPolicy stored;
        stored.isEnabled = c.policyEnabled;
        stored.allowCloudSync = c.allowCloudSync;
        policy.setPolicy(stored);
        settle();
        auto assembly = makeAssembly();
        status.apply(SyncPhaseEvent::syncing(), SyncBackend::account);
        EXPECT_EQ(passOnce(assembly), c.skipped);
    }
}

class NearbySyncAssemblyTest : public SyncAssemblyTest {
protected:
    SyncAssembly makeNearbyAssembly(bool withCollaborators = true) {
        auto nearby = dependencies();
        if (withCollaborators) {
            nearby.localSyncSecrets = [this] { return secrets; };
            nearby.nearbyLink = [this] { return link; };
            nearby.peerDeletionOutbox = [this] { return outbox; };
        }
        settings->set("sync.backend", std::string("multipeer"));
        return SyncAssembly(std::move(nearby));
    }
    // One pass of a fresh orchestrator: whether it ran (rather than being skipped).
    bool ranAPass(SyncAssembly& assembly) {
        auto orchestrator = assembly.makeSyncOrchestrator();
        auto handle = spawn(main, orchestrator->syncNow(false));
        settle();
        return handle.result().has_value();
    }

    std::shared_ptr<LocalSyncSecretStore> secrets =
        std::make_shared<LocalSyncSecretStore>(std::make_shared<InMemoryLocalSyncSecretBackend>(), clock);
    std::shared_ptr<CountingPairingLink> link = std::make_shared<CountingPairingLink>();
    std::shared_ptr<PeerDeletionOutbox> outbox =
        std::make_shared<PeerDeletionOutbox>(std::make_unique<PeerDeletionOutbox::InMemoryPersistence>());
};

TEST_F(NearbySyncAssemblyTest, WithoutAPairedComputerTheLinkStaysQuietAndPassesAreSkipped) {
    auto assembly = makeNearbyAssembly();
    EXPECT_FALSE(ranAPass(assembly));
    EXPECT_EQ(link->starts, 0);
    EXPECT_GE(link->stops, 1);
    EXPECT_EQ(status.state.get().stateCase(), StateCase::idle);
}

// A pass starts the link and runs over the nearby transport; it counts as a success only when it
// reached the paired computer: with nobody connected it is shown as failed, never as synced.
TEST_F(NearbySyncAssemblyTest, APairedComputerStartsTheLinkAndAPassSucceedsOnlyWhenItReachedIt) {
    secrets->save(Bytes(32, 7), "Other Computer");
    auto assembly = makeNearbyAssembly();
    EXPECT_FALSE(ranAPass(assembly)) << "nobody is connected";
    EXPECT_EQ(link->starts, 1);
    EXPECT_EQ(status.state.get().stateCase(), StateCase::failed);

    link->verified = {"Other Computer"};
    EXPECT_TRUE(ranAPass(assembly));
    EXPECT_EQ(status.state.get().stateCase(), StateCase::synced);
}

TEST_F(NearbySyncAssemblyTest, WithoutItsCollaboratorsTheNearbyBackendSkipsEveryPass) {
    secrets->save(Bytes(32, 7), "Other Computer");
    auto assembly = makeNearbyAssembly(false);
    EXPECT_FALSE(ranAPass(assembly));
    EXPECT_EQ(link->starts, 0);
}

TEST_F(NearbySyncAssemblyTest, ChoosingAnotherBackendSilencesTheLinkAtTheNextPass) {
    secrets->save(Bytes(32, 7), "Other Computer");
    auto assembly = makeNearbyAssembly();
    auto orchestrator = assembly.makeSyncOrchestrator();
    settings->set("sync.backend", std::string("account"));
    auto handle = spawn(main, orchestrator->syncNow(false));
    settle();
    EXPECT_FALSE(handle.result().has_value());
    EXPECT_EQ(link->starts, 0);
    EXPECT_GE(link->stops, 1);
}

// Another backend chosen while a pass already under way reads its keys, or as it starts the link
// (the stop that came with the choice before the start): the link is left stopped either way.
TEST_F(NearbySyncAssemblyTest, ABackendChosenWhileAPassStartsLeavesTheLinkStopped) {
    secrets->save(Bytes(32, 7), "Other Computer");
    const auto chooseAccountSync = [this] { settings->set("sync.backend", std::string("account")); };
    for (const bool asItStarts : {false, true}) {
        SCOPED_TRACE(asItStarts ? "as the link starts" : "while the keys are read");
        settings->set("sync.backend", std::string("multipeer"));
        link->running = false;
        const int starts = link->starts;
        auto assembly = makeNearbyAssembly();
        auto orchestrator = assembly.makeSyncOrchestrator();
        link->whenAskedItsID = asItStarts ? std::function<void()>() : chooseAccountSync;
        link->whileStarting = asItStarts ? chooseAccountSync : std::function<void()>();
        auto handle = spawn(main, orchestrator->syncNow(false));
        settle();
        link->whenAskedItsID = {};
        link->whileStarting = {};
        EXPECT_FALSE(handle.result().has_value());
        EXPECT_FALSE(link->running);
        EXPECT_EQ(link->starts - starts, asItStarts ? 1 : 0);
    }
}

// A pass of the nearby backend that ends after the user chose another backend tells the status
// nothing: the status is the chosen backend's.
TEST_F(NearbySyncAssemblyTest, APassOfABackendNoLongerChosenLeavesTheStatusToTheChosenOne) {
    secrets->save(Bytes(32, 7), "Other Computer");
    auto assembly = makeNearbyAssembly();
    auto orchestrator = assembly.makeSyncOrchestrator();
    settings->set("sync.backend", std::string("account"));
    status.apply(SyncPhaseEvent::syncing(), SyncBackend::account);
    auto handle = spawn(main, orchestrator->syncNow(false));
    settle();
    EXPECT_EQ(status.owner.get(), SyncBackend::account);
    EXPECT_EQ(status.state.get(), SyncStatusStore::State::syncing());
}

} // namespace
} // namespace velmora::testing
