// The account clients as the program composes them, against the test account service: every
// request leaves through the program's own egress and its account executor, over TLS to the
// service's loopback port, with the certificate checked against the service's own authority and
// the names the clients use.
#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/AccountAuthing.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/profile/AccountAPIDeviceStore.hpp"
#include "core/account/profile/AccountAPIProfileStore.hpp"
#include "core/account/profile/AccountDevice.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/service/AccountService.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/TemporaryFolder.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace velmora {
namespace {

using velmora::testing::TemporaryFolder;
using velmora::testing::TestAccountService;

// Runs the composed account stack against a service started for each test. Requests travel from
// the stack through the egress to the service, so these are brought up in the reverse order and
// taken down starting with the stack.
class AccountClientsOverEgress : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_unique<TestAccountService>(folder.path() / "state.sqlite", folder.path() / "tls");
        service->start();
        const auto& s = service->settings();
        // The URLs carry host names and no port. The loopback route below leads the connections to
        // the service's port, while the certificate is still checked against these names and the
        // service's CA file.
        config = AccountServiceConfig{"https://" + s.apiHost, {s.region, s.clientID}, "https://" + s.authHost};
        egress = std::make_unique<NetworkEgress>(2, NetworkEgress::TestLoopbackRoute{service->port(),
                                                                                      service->caFile().string()});
        AccountService::Dependencies d;
        d.execute = accountEgressExecute(*egress, lookup);
        // The timers, defaults and notification center are passed as plain pointers and stay owned
        // by the fixture, so they must outlive the stack.
        d.timers = &timers;
        d.defaults = defaults.get();
        d.notificationCenter = &center;
        stack.emplace(AccountService::makeStack(config, std::move(d)));
    }
    void TearDown() override {
        // The stack goes first because its requests run through the egress, then the egress, and
        // only then the service it connects to.
        stack.reset();
        egress->shutdown();
        service->stop();
    }

    // Repeats the digit 64 times, the length of 32 bytes in hex: hashOf('a') is sixty-four a's. A
    // test has to pass the same digit to createUser and signIn for the sign-in to match.
    static std::string hashOf(char digit) { return std::string(64, digit); }

    // Declared first and so destroyed last, after the service that keeps its state and TLS files
    // in it.
    TemporaryFolder folder;
    std::unique_ptr<TestAccountService> service;
    AccountServiceConfig config{""};
    SerialQueue lookup{"AccountClientsOverEgress.lookup"};
    SerialQueue timers{"AccountClientsOverEgress.timers"};
    std::unique_ptr<NetworkEgress> egress;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    NotificationCenter center;
    // Declared last, so even without TearDown it would be destroyed before the objects it points
    // to. It is optional because it can only be built once the service's settings are known.
    std::optional<AccountServiceStack> stack;
};

TEST_F(AccountClientsOverEgress, ASignedInSessionReadsAndWritesItsProfileAndDevices) {
    const std::string accountID = service->createUser("kim@velmora.test", hashOf('a'), true);

    // The account was created with a lower-case "kim", so the sign-in has to find it regardless of
    // the letter case typed.
    auto signIn = stack->auth->signIn("Kim@velmora.test", hashOf('a'));
    const AccountSession session = syncWait(std::move(signIn));
    EXPECT_EQ(session.userID, accountID);
    EXPECT_EQ(session.registered, true);

    // No profile until one is written; then it reads back as written.
    auto none = stack->profiles->fetch(session.userID, session.accessToken);
    EXPECT_EQ(syncWait(std::move(none)), std::nullopt);
    const auto vaultKey = AccountCrypto::generateVaultKey();
    const auto recoveryKey = AccountCrypto::generateRecoveryKey();
    AccountProfile profile;
    // The wrapped key is made for this account ID and with the number 1, the same value that goes
    // into keyEpoch below.
    profile.protectedVaultKeyRecovery =
        AccountCrypto::wrapVaultKey(vaultKey, AccountCrypto::deriveRecoveryKEK(recoveryKey), accountID, 1);
    profile.keyEpoch = 1;
    profile.vaultKeyCommitment = AccountCrypto::vaultKeyCommitment(vaultKey, accountID);
    auto insert = stack->profiles->insert(profile, session.userID, session.accessToken);
    syncWait(std::move(insert));
    auto fetched = stack->profiles->fetch(session.userID, session.accessToken);
    const auto stored = syncWait(std::move(fetched));
    // Has to stop the test on failure, because the next lines dereference the profile.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->protectedVaultKeyRecovery, profile.protectedVaultKeyRecovery);
    EXPECT_EQ(stored->vaultKeyCommitment, profile.vaultKeyCommitment);
    // Insert only creates. A second one for the same account must fail instead of replacing the
    // stored profile.
    auto again = stack->profiles->insert(profile, session.userID, session.accessToken);
    EXPECT_THROW(syncWait(std::move(again)), AccountProfileError);

    // This computer registers under its upper-case id; the list finds it whatever case the
    // server keeps.
    const std::string thisComputer = "4A1F2C3D-0B1E-4F20-9A3B-5C6D7E8F9012";
    auto registered = stack->devices->registerDevice("4a1f2c3d-0b1e-4f20-9a3b-5c6d7e8f9012", "desk", "Linux",
                                                    session.accessToken);
    syncWait(std::move(registered));
    auto listed = stack->devices->list(session.accessToken);
    const auto devices = syncWait(std::move(listed));
    ASSERT_EQ(devices.size(), 1u);
    // The device was registered as "4a1f..." and is looked up as "4A1F...", so a plain string
    // comparison could miss it.
    EXPECT_TRUE(devices.front().sameDevice(thisComputer));
    EXPECT_EQ(devices.front().name, "desk");

    // Signing another computer out needs a fresh proof first.
    auto revoke = stack->devices->revoke(thisComputer, session.accessToken);
    // Caught by hand so that the error's code can be checked, not just its type. An exception of
    // another type is not caught here and fails the test.
    try {
        syncWait(std::move(revoke));
        ADD_FAILURE() << "a revoke without a re-authentication window went through";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error.code(), AccountAuthError::Code::reauthRequired);
    }

    auto signOut = stack->auth->signOut(session.accessToken);
    syncWait(std::move(signOut));
    // Uses the access token kept from before the sign-out, so the refusal has to come from the
    // session having ended.
    auto afterSignOut = stack->profiles->fetch(session.userID, session.accessToken);
    EXPECT_ANY_THROW(syncWait(std::move(afterSignOut))) << "the ended session's token is refused";
}

TEST_F(AccountClientsOverEgress, AServiceWhoseCertificateTheRouteDoesNotTrustIsNeverTalkedTo) {
    // The user exists and the password hash below is right, so wrong credentials cannot be what
    // makes the sign-in fail.
    service->createUser("kim@velmora.test", hashOf('a'), true);
    // Another service's authority: the same names, a certificate this route does not trust.
    TemporaryFolder otherFolder;
    TestAccountService other(otherFolder.path() / "state.sqlite", otherFolder.path() / "tls");
    other.start();
    // Joins the first service's port with the second service's CA file. The connection reaches a
    // running server, but its certificate was issued by an authority this route does not know.
    NetworkEgress wrongTrust(1, NetworkEgress::TestLoopbackRoute{service->port(), other.caFile().string()});
    AccountService::Dependencies d;
    d.execute = accountEgressExecute(wrongTrust, lookup);
    d.timers = &timers;
    d.defaults = defaults.get();
    d.notificationCenter = &center;
    // Takes the same config as the fixture's own stack, so the egress is the only thing that
    // differs between them.
    const auto untrusted = AccountService::makeStack(config, std::move(d));
    auto signIn = untrusted.auth->signIn("kim@velmora.test", hashOf('a'));
    EXPECT_ANY_THROW(syncWait(std::move(signIn)));
    wrongTrust.shutdown();
    other.stop();
}

} // namespace
} // namespace velmora
