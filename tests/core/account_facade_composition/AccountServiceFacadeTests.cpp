// The account's composition over the test account service and an in-memory keyring: what one
// launch writes (the session item, this computer's vault key copy) the next launch's composition
// reads back under the same names; a damaged session item leaves the account signed out and
// flagged without touching the copies; the administrator's ban of the synchronised keychain
// reaches the facade through the policy registry only while the facade exists.
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/keychain/KeychainServiceNames.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "core/account/service/AccountService.hpp"
#include "core/account/service/AccountServiceFacade.hpp"
#include "core/account/unavailable/ICloudKeychainAvailability.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryFolder.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace velmora {
namespace {

using testing::LogCapture;
using testing::TemporaryFolder;
using testing::TestAccountService;
using Kind = PersistedVaultKeyRestore::Kind;

// The fixture keeps the service, keyring, defaults and notification center for the whole test,
// while each Launch holds only one run's clients and account. Destroying a Launch and calling
// launch() again therefore acts as a program restart: whatever the second run knows must come from
// the keyring, the defaults or the service.
class AccountServiceFacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_unique<TestAccountService>(folder.path() / "state.sqlite", folder.path() / "tls");
        service->start();
        // The service has to be started first, because the route needs its port and its CA file.
        egress = std::make_unique<NetworkEgress>(2, NetworkEgress::TestLoopbackRoute{service->port(),
                                                                                      service->caFile().string()});
    }
    void TearDown() override {
        // The registry's callbacks are static and outlast a test. The ban test registers a lambda
        // that refers to a local variable of its body, so a callback left here would dangle in the
        // next test.
        AccountICloudKeychainPolicyRegistry::setOnPolicyDisabled({});
        AccountICloudKeychainPolicyRegistry::setIsAllowedByAdminPolicy({});
        // Both pointers are checked because TearDown also runs when SetUp fails part way. The
        // egress is shut down before the service it talks to.
        if (egress) egress->shutdown();
        if (service) service->stop();
    }

    // One launch of the program: its clients and the whole account over the shared keyring.
    struct Launch {
        std::optional<AccountServiceStack> stack;
        std::optional<AccountServiceFacade> account;
        // The account was made from the stack, so it goes first.
        ~Launch() {
            account.reset();
            stack.reset();
        }
    };
    // The stack and account borrow the egress, both queues and the defaults from the fixture, so a
    // Launch must be gone before TearDown. The tests ensure this by holding it in a local
    // variable.
    std::unique_ptr<Launch> launch() {
        const auto& s = service->settings();
        const AccountServiceConfig config{"https://" + s.apiHost, {s.region, s.clientID}, "https://" + s.authHost};
        AccountService::Dependencies clients;
        clients.execute = accountEgressExecute(*egress, lookup);
        clients.timers = &timers;
        clients.defaults = defaults.get();
        clients.notificationCenter = center.get();
        auto made = std::make_unique<Launch>();
        // The stack is placed in the Launch before the account is made, so the account is built
        // from the stack at its final address and not from a temporary.
        made->stack.emplace(AccountService::makeStack(config, std::move(clients)));
        AccountServiceFacade::Dependencies account;
        account.items = items;
        account.defaults = defaults.get();
        account.notificationCenter = center;
        account.capabilityOverride = true;
        account.startsLockedOverride = false;
        made->account.emplace(AccountServiceFacade::make(*made->stack, std::move(account)));
        return made;
    }
    // Creates the user and signs in directly on the session manager, bypassing the enrollment
    // flows. No key is derived and no vault key is put in place; a test that needs one calls
    // holdVaultKey itself.
    std::string signIn(Launch& at, const std::string& email) {
        const std::string accountID = service->createUser(email, hash, true);
        syncWait(at.account->sessions->signIn(email, hash));
        return accountID;
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the service
    // whose database and TLS files lie in it.
    TemporaryFolder folder;
    std::unique_ptr<TestAccountService> service;
    SerialQueue lookup{"AccountServiceFacadeTest.lookup"};
    SerialQueue timers{"AccountServiceFacadeTest.timers"};
    std::unique_ptr<NetworkEgress> egress;
    std::shared_ptr<MemoryKeychainSeam> keyring = std::make_shared<MemoryKeychainSeam>();
    std::shared_ptr<KeychainSeamItems> items = std::make_shared<KeychainSeamItems>(keyring);
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    // createUser and signIn get this same string, which is why the service accepts the sign-in.
    const std::string hash = std::string(64, 'c');
};

TEST_F(AccountServiceFacadeTest, TheNextLaunchOpensTheVaultWithTheCopyThisOneHeld) {
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    std::string accountID;
    {
        // The inner scope ends the first launch before the second begins, so the key held in its
        // memory cannot answer for the stored copy.
        auto first = launch();
        accountID = signIn(*first, "ana@velmora.test");
        syncWait(first->account->enrollment->holdVaultKey(vaultKey, accountID));
    }
    // The program's own names: the session item where the program keeps it.
    account::SystemKeychain seam(items);
    EXPECT_TRUE(seam.read(KeychainServiceNames::account, "session").has_value());

    auto second = launch();
    // Nobody signs in on the second launch; the user ID comes from the stored session.
    EXPECT_EQ(syncWait(second->account->sessions->currentUserID()), accountID);
    EXPECT_EQ(syncWait(second->account->enrollment->restoreVaultKeyOnThisMac()), (PersistedVaultKeyRestore{Kind::restored, {}}));
    const auto held = syncWait(second->account->sessions->vaultKey());
    ASSERT_TRUE(held);
    EXPECT_TRUE(*held == vaultKey);
    // The session still works on the service.
    EXPECT_NO_THROW(syncWait(second->account->sessions->currentAccessToken(true, accountID)));
}

TEST_F(AccountServiceFacadeTest, ADamagedSessionItemLeavesTheAccountSignedOutAndTheCopiesInPlace) {
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    SystemPersistedVaultKeyStore copies(items);
    // The copy is written straight to the keyring before any launch. Any result other than failed
    // is accepted.
    ASSERT_NE(copies.store(vaultKey, "0f6a7c8e-0000-4000-8000-000000000001").kind, PersistedVaultKeyWrite::Kind::failed);
    account::SystemKeychain seam(items);
    // The three bytes "{no" open a JSON object that never closes, so the item exists but cannot be
    // parsed.
    seam.write(Bytes{'{', 'n', 'o'}, KeychainServiceNames::account, "session");

    // Capture starts before the launch so that a line logged during composition is counted too.
    LogCapture logs;
    auto damaged = launch();
    EXPECT_FALSE(syncWait(damaged->account->sessions->isSignedIn()));
    EXPECT_TRUE(syncWait(damaged->account->sessions->storedSessionUnreadable()));
    const auto outcome = syncWait(damaged->account->enrollment->restoreVaultKeyOnThisMac());
    // A copy is present, yet the restore reports unreadable, and the fault names the session as
    // the cause.
    EXPECT_EQ(outcome.kind, Kind::unreadable);
    EXPECT_EQ(outcome.fault.kind, PersistedVaultKeyFault::Kind::sessionUnreadable);
    EXPECT_EQ(copies.storedUserIDs(), (std::optional<std::vector<std::string>>{{"0f6a7c8e-0000-4000-8000-000000000001"}}));
    const auto lines = logs.lines();
    // Three calls above depend on the session's state, but the damage is logged once, not once per
    // call.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("Account session unreadable") != std::string::npos; }),
              1);
    EXPECT_TRUE(seam.read(KeychainServiceNames::account, "session").has_value()) << "the damaged item is left alone";
}

TEST_F(AccountServiceFacadeTest, TheAdministratorsBanPurgesTheSynchronisedSecretKeyOnlyWhileTheFacadeExists) {
    const std::string email = "lee@velmora.test";
    // A second view over the same keyring items, so the test can see what the facade's hook
    // removes.
    SystemICloudSecretKeySync synchronised(items);
    const std::string secretKey = AccountSecretKey::generate(email);
    auto running = launch();
    signIn(*running, email);
    AccountServiceFacade::install(running->account->enrollment);
    ASSERT_EQ(synchronised.store(secretKey, email).kind, ICloudSecretKeySyncWrite::Kind::saved);

    // Allowed: the hook leaves the copy.
    bool allowed = true;
    // The lambda reads the local by reference, so changing allowed below changes the policy's
    // answer without registering again.
    AccountICloudKeychainPolicyRegistry::setIsAllowedByAdminPolicy([&allowed]() -> Task<bool> { co_return allowed; });
    // The hook is copied out after install, so it can still be called once the facade is gone.
    const auto hook = AccountICloudKeychainPolicyRegistry::onPolicyDisabled();
    ASSERT_TRUE(hook);
    syncWait(hook());
    EXPECT_EQ(synchronised.load(email).kind, ICloudSecretKeySyncRead::Kind::found);

    // Banned: the copy goes.
    allowed = false;
    syncWait(hook());
    EXPECT_EQ(synchronised.load(email).kind, ICloudSecretKeySyncRead::Kind::absent);

    // The hook does not keep the facade: once it is gone the hook does nothing.
    ASSERT_EQ(synchronised.store(secretKey, email).kind, ICloudSecretKeySyncWrite::Kind::saved);
    // A weak pointer, so the test itself does not keep the facade alive; expiry then proves that
    // install and the hook hold no owning reference either.
    std::weak_ptr<AccountEnrollment> facade = running->account->enrollment;
    running.reset();
    EXPECT_TRUE(facade.expired());
    syncWait(hook());
    // The policy still answers false here, so the copy survives because the facade is gone and not
    // because it is allowed.
    EXPECT_EQ(synchronised.load(email).kind, ICloudSecretKeySyncRead::Kind::found);
}

} // namespace
} // namespace velmora
