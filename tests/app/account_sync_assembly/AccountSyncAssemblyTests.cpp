// The account backend as the program assembles it, over a real history, against the test account
// service: the account signed in through the account facade (its keyring in memory), the vault
// key held, and every pass going through the account transport over the test route.

#include "app/sync/AccountSyncSetting.hpp"
#include "app/sync/OriginDeviceNameCache.hpp"
#include "app/sync/SyncPassClockStore.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/profile/AccountDeviceStore.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/service/AccountServiceFacade.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/app/sync_assembly/SyncAssemblyFixture.hpp"
#include "tests/support/AccountVaultSeed.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

class AccountSyncAssemblyTest : public SyncAssemblyTest {
protected:
    void SetUp() override {
        SyncAssemblyTest::SetUp();
        service = std::make_unique<TestAccountService>(serviceFolder.path() / "state.sqlite",
                                                       serviceFolder.path() / "tls");
        service->start();
        const auto& names = service->settings();
        AccountServiceConfig config{"https://" + names.apiHost, {names.region, names.clientID},
                                    "https://" + names.authHost};
        config.storageOrigin = "https://" + names.storageHost;
        egress = std::make_unique<NetworkEgress>(
            4, NetworkEgress::TestLoopbackRoute{service->port(), service->caFile().string()});
        AccountService::Dependencies clients;
        clients.execute = accountEgressExecute(*egress, lookup);
        clients.timers = &timers;
        clients.defaults = settings.get();
        clients.notificationCenter = &center;
        stack.emplace(AccountService::makeStack(config, std::move(clients)));
        AccountServiceFacade::Dependencies account;
        account.items = std::make_shared<KeychainSeamItems>(std::make_shared<MemoryKeychainSeam>());
        account.defaults = settings.get();
        account.capabilityOverride = true;
        account.startsLockedOverride = false;
        facade.emplace(AccountServiceFacade::make(*stack, std::move(account)));
        accountID = service->createUser(email, std::string(64, 'b'), true);
    }

    void TearDown() override {
        // In the program's order at quit: what posts to the account's queues stops first (here the
        // stack's timers and lookups), then the account's queues, then the egress they call out
        // through. A pass leaves its refresh of the device list running, unwaited for; stopped so,
        // it never reaches the egress once that has gone with the fixture.
        timers.shutdown();
        lookup.shutdown();
        facade->enrollment->shutDownQueue();
        facade->sessions->shutDownQueue();
        facade.reset();
        stack.reset();
        egress->shutdown();
        service->stop();
    }

    void signInWithAVault() {
        syncWait(facade->sessions->signIn(email, std::string(64, 'b')));
        seedAccountVault(*stack, *facade);
    }

    SyncAssembly makeAccountAssembly() {
        auto dependencies = this->dependencies();
        dependencies.account = [this]() -> std::optional<SyncAssembly::AccountSync> {
            SyncAssembly::AccountSync account;
            account.stack = &*stack;
            account.sessions = facade->sessions;
            account.enrollment = facade->enrollment;
            account.execute = accountSyncEgressExecute(*egress, lookup);
            return account;
        };
        dependencies.passClockStore = [this] { return passClocks; };
        dependencies.originDeviceNames = [this]() -> OriginDeviceNameCache& { return deviceNames; };
        return SyncAssembly(std::move(dependencies));
    }

    // One pass of a fresh orchestrator, pumped until it ends (its requests run on real threads).
    std::optional<SyncOutcome> passOverTheService(SyncAssembly& assembly) {
        auto orchestrator = assembly.makeSyncOrchestrator();
        auto handle = spawn(main, orchestrator->syncNow(false));
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!handle.isDone() && std::chrono::steady_clock::now() < deadline) {
            settle();
            std::this_thread::sleep_for(2ms);
        }
        settle();
        EXPECT_TRUE(handle.isDone()) << "the pass did not end";
        if (!handle.isDone()) return std::nullopt;
        return handle.result();
    }

    // Waits for work that the pass left running on real threads (the device list).
    template <typename Predicate>
    bool eventually(Predicate predicate) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!predicate() && std::chrono::steady_clock::now() < deadline) {
            settle();
            std::this_thread::sleep_for(5ms);
        }
        return predicate();
    }

    const std::string email = "assembly@velmora.test";
    const std::string otherComputer = "6F1C2A4E-93B0-4D5A-8E7F-0A1B2C3D4E5F";
    TemporaryFolder serviceFolder;
    std::unique_ptr<TestAccountService> service;
    SerialQueue lookup{"velmora.tests.accountSyncAssembly.lookup.v1"};
    SerialQueue timers{"velmora.tests.accountSyncAssembly.timers.v1"};
    std::unique_ptr<NetworkEgress> egress;
    std::optional<AccountServiceStack> stack;
    std::optional<AccountServiceFacade> facade;
    std::string accountID;
    std::shared_ptr<SyncPassClockStore> passClocks =
        std::make_shared<SyncPassClockStore>(std::make_unique<SyncPassClockStore::InMemoryPersistence>());
    OriginDeviceNameCache deviceNames{std::make_unique<OriginDeviceNameCache::InMemoryPersistence>(), center, clock};
};

TEST_F(AccountSyncAssemblyTest, ASignedInComputersHistoryGoesToTheServiceSealed) {
    signInWithAVault();
    settings->set(SyncAssembly::accountSyncEnabledKey, true);
    manager->insertIntoHistory(capture("first", 10));
    manager->insertIntoHistory(capture("second", 20));
    runAll();

    auto assembly = makeAccountAssembly();
    const auto outcome = passOverTheService(assembly);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->pushed, 2);
    EXPECT_EQ(status.state.get().stateCase(), StateCase::synced);
    const auto records = service->syncRecords(accountID);
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.deviceID, AccountSyncSetting::deviceID(*settings));
        EXPECT_FALSE(record.stored);
    }
    // What the service holds is sealed: no clip's text travels in a push.
    for (const auto& push : service->requests("/functions/v1/sync/push")) {
        EXPECT_EQ(push.body.find("payload of"), std::string::npos);
    }
    // The pass stamped the account's clock.
    EXPECT_TRUE(passClocks->lastCompletedPass(accountID));
}

TEST_F(AccountSyncAssemblyTest, APassRefreshesTheDeviceNamesAndKeepsTheServicesWordOnADeletion) {
    signInWithAVault();
    settings->set(SyncAssembly::accountSyncEnabledKey, true);
    // Another computer of the account, whose clips this one may show.
    const std::string token = syncWait(facade->sessions->currentAccessToken(false));
    syncWait(stack->devices->registerDevice(otherComputer, "Harbour Office", "Linux", token));
    const std::int64_t in30Days = service->now() + 30 * 24 * 3600;
    service->scheduleDeletion(accountID, in30Days);

    auto assembly = makeAccountAssembly();
    ASSERT_TRUE(passOverTheService(assembly));
    const auto date = stack->pendingDeletions->scheduledDeletionDate(accountID);
    ASSERT_TRUE(date);
    EXPECT_EQ(static_cast<std::int64_t>(date->timeIntervalSince1970()), in30Days);
    EXPECT_TRUE(eventually([&] { return deviceNames.name(otherComputer).has_value(); }))
        << "the pass did not refresh the names of the account's devices";
    EXPECT_EQ(deviceNames.name(otherComputer), "Harbour Office");
}

TEST_F(AccountSyncAssemblyTest, WithoutASessionThePassIsSkippedAsSignedOut) {
    settings->set(SyncAssembly::accountSyncEnabledKey, true);
    auto assembly = makeAccountAssembly();
    status.apply(SyncPhaseEvent::syncing(), SyncBackend::account);
    const auto outcome = passOverTheService(assembly);
    EXPECT_FALSE(outcome.has_value());
    EXPECT_EQ(status.state.get().stateCase(), StateCase::signedOut);
    EXPECT_TRUE(service->requests("/functions/v1/sync/pull").empty());
}

} // namespace
} // namespace velmora::testing
