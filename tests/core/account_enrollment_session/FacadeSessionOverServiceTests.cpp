// The facade's re-authentication, device list and scheduled-deletion cancel through the real
// identity client and stores against the test account service, which checks the possession
// signatures against the account's commitment and honours the windows it opened.
#include "tests/support/AccountSessionOverService.hpp"
#include "tests/support/PollUntil.hpp"

#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keychain/KeychainServiceNames.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountDevice.hpp"
#include "core/account/profile/AccountDeviceStore.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace velmora {
namespace {

using velmora::testing::AccountSessionOverServiceTest;
using AuthCode = AccountAuthError::Code;
using Purpose = SessionReauthPurpose;

class FacadeOverService : public AccountSessionOverServiceTest {
protected:
    void SetUp() override {
        AccountSessionOverServiceTest::SetUp();
        AccountEnrollment::Dependencies d;
        d.sessions = manager;
        d.profiles = stack->profiles;
        d.devices = stack->devices;
        d.deviceIdentity = identity;
        d.kdf = std::make_shared<Argon2idKDF>();
        d.secretKeys = secretKeys;
        d.iCloudSecretKeySync = std::make_shared<MemoryICloudSecretKeySync>();
        d.commitmentLedger = ledger;
        d.capabilityOverride = true;
        d.startsLockedOverride = false;
        d.pendingDeletionStore = stack->pendingDeletions;
        d.notificationCenter = center;
        d.computerName = [] { return std::optional<std::string>("Ada's desktop"); };
        facade = AccountEnrollment::make(std::move(d));
    }
    void TearDown() override {
        facade.reset();
        AccountSessionOverServiceTest::TearDown();
    }

    // A version-1 account whose profile wraps the vault key under the password, with the key's
    // commitment. Signed in; the vault stays locked. Answers the account id.
    std::string signInWithPassword(const std::string& email, const std::string& password) {
        const AccountKDFParams params = AccountKDFParams::forLogin(email);
        const PasswordKeys keys{params, Argon2idKDF().deriveMasterKey(password, params)};
        const std::string hash = AccountCrypto::authHashString(keys.masterKey);
        const std::string accountID = service->createUser(email, hash, true);
        syncWait(manager->signIn(email, hash));
        const AccountProfile profile(params, AccountCrypto::wrapVaultKey(vaultKey, keys.kek(), accountID, 1),
                                     std::nullopt, std::nullopt, 1,
                                     AccountCrypto::vaultKeyCommitment(vaultKey, accountID));
        syncWait(stack->profiles->insert(profile, accountID, syncWait(manager->currentAccessToken(false))));
        return accountID;
    }

    static std::optional<AuthCode> failure(Task<void> task) {
        try {
            syncWait(std::move(task));
        } catch (const AccountAuthError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    std::shared_ptr<account::MemoryKeychainSeam> keychain = std::make_shared<account::MemoryKeychainSeam>();
    std::shared_ptr<DeviceIdentity> identity =
        std::make_shared<DeviceIdentity>(*keychain, KeychainServiceNames::account, DeviceIdentity::programAccount);
    std::shared_ptr<VaultKeyCommitmentLedger> ledger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
    std::shared_ptr<AccountSecretKeyStore> secretKeys = AccountSecretKeyStore::inMemory();
    std::shared_ptr<AccountEnrollment> facade;
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
};

TEST_F(FacadeOverService, TheMasterPasswordOpensASessionsWindowOnALockedVault) {
    const std::string accountID = signInWithPassword("ada@velmora.test", "correct horse battery");
    ASSERT_FALSE(syncWait(facade->isUnlocked()));

    // Without a window the service refuses the other sessions' sign-out.
    EXPECT_EQ(failure(facade->devices().signOutOtherDevices()), AuthCode::reauthRequired);

    EXPECT_EQ(failure(facade->reauth().confirmMasterPassword("correct horse battery staple")), AuthCode::reauthFailed);
    EXPECT_TRUE(service->requests("/session/reauth").empty());
    EXPECT_FALSE(syncWait(facade->reauth().holdsReauthWindow(Purpose::sessions)));

    syncWait(facade->reauth().confirmMasterPassword("correct horse battery"));
    EXPECT_TRUE(syncWait(facade->reauth().holdsReauthWindow(Purpose::sessions)));
    EXPECT_FALSE(syncWait(facade->reauth().holdsReauthWindow(Purpose::keys)));
    EXPECT_FALSE(syncWait(facade->isUnlocked()));
    EXPECT_FALSE(ledger->hasConflict(accountID));
    // The service honours the window it opened.
    EXPECT_EQ(failure(facade->devices().signOutOtherDevices()), std::nullopt);
}

TEST_F(FacadeOverService, AScheduledDeletionIsCancelledWithTheHeldKey) {
    const std::string accountID = signInWithPassword("kim@velmora.test", "a long pass phrase");
    ASSERT_TRUE(syncWait(manager->holdVaultKey(vaultKey, accountID)));
    service->scheduleDeletion(accountID, service->now() + 86400);

    // The challenge carries the service's date, which the record takes before the signature.
    EXPECT_EQ(syncWait(facade->deletion().cancelScheduledDeletion()), ScheduledDeletionCancelOutcome::cancelled);
    EXPECT_FALSE(service->scheduledDeletion(accountID).has_value());
    EXPECT_FALSE(syncWait(facade->deletion().pendingDeletionState()).has_value());
    EXPECT_EQ(syncWait(facade->deletion().cancelScheduledDeletion()), ScheduledDeletionCancelOutcome::notScheduled);
}

TEST_F(FacadeOverService, TheDeviceListShowsThisComputerRightAfterItsRegistration) {
    const std::string accountID = signInWithPassword("lee@velmora.test", "another pass phrase");
    ASSERT_TRUE(syncWait(manager->holdVaultKey(vaultKey, accountID)));
    facade->devices().scheduleDeviceRegistration(std::nullopt);
    const std::vector<AccountDevice> devices = syncWait(facade->devices().listDevices());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(Text::lowercased(devices[0].id), facade->currentDeviceID());
    EXPECT_EQ(devices[0].name, "Ada's desktop");
    EXPECT_EQ(devices[0].platform, AccountDevicesFlow::devicePlatform);
}

TEST_F(FacadeOverService, APasswordlessAccountOpensAKeysWindowByCodeAndIsDeletedWithItsLocalRecords) {
    const std::string email = "sam@velmora.test";
    const std::string accountID = service->createUser(email, std::nullopt, true);
    syncWait(manager->requestEmailCode(email));
    syncWait(manager->verifyEmailCode(email, service->lastCode(email, "signin").value()));
    ASSERT_TRUE(syncWait(manager->holdVaultKey(vaultKey, accountID)));
    // A profile without a commitment yet: the preparation records it before the signed challenge.
    const AccountProfile profile(std::nullopt, std::nullopt,
                                 AccountCrypto::wrapVaultKey(vaultKey, AccountCrypto::generateRecoveryKey(), accountID, 1),
                                 std::nullopt, 1);
    syncWait(stack->profiles->insert(profile, accountID, syncWait(manager->currentAccessToken(false))));
    EXPECT_EQ(failure(facade->reauth().confirmMasterPassword("anything")), AuthCode::reauthUnavailable);

    const std::string challengeID = syncWait(facade->reauth().startKeysEmailCode());
    const std::optional<AccountProfile> stored =
        syncWait(stack->profiles->fetch(accountID, syncWait(manager->currentAccessToken(false))));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->vaultKeyCommitment, AccountCrypto::vaultKeyCommitment(vaultKey, accountID));
    EXPECT_EQ(failure(facade->reauth().verifyKeysEmailCode(challengeID, "000000")), AuthCode::codeExpiredOrInvalid);
    EXPECT_FALSE(syncWait(facade->reauth().holdsReauthWindow(Purpose::keys)));
    syncWait(facade->reauth().verifyKeysEmailCode(challengeID, service->lastCode(email, "reauth").value()));
    EXPECT_TRUE(syncWait(facade->reauth().holdsReauthWindow(Purpose::keys)));
    EXPECT_FALSE(syncWait(facade->reauth().holdsReauthWindow(Purpose::sessions)));

    secretKeys->setCurrent(AccountSecretKey::generate(email), email);
    stack->pendingDeletions->record(PendingDeletionObservation::scheduled(Date(800000000)), accountID);
    const std::string deletion = syncWait(facade->deletion().startPasswordlessDeleteAccount());
    EXPECT_EQ(failure(facade->deletion().deletePasswordlessAccount(deletion, "000000")), AuthCode::codeExpiredOrInvalid);
    // A refused code leaves everything here.
    EXPECT_TRUE(secretKeys->current(email).has_value());
    EXPECT_TRUE(stack->pendingDeletions->scheduledDeletionDate(accountID).has_value());
    EXPECT_TRUE(syncWait(facade->isUnlocked()));

    syncWait(facade->deletion().deletePasswordlessAccount(deletion, service->lastCode(email, "delete").value()));
    EXPECT_FALSE(syncWait(facade->isSignedIn()));
    EXPECT_FALSE(syncWait(facade->isUnlocked()));
    EXPECT_FALSE(secretKeys->current(email).has_value());
    EXPECT_FALSE(stack->pendingDeletions->scheduledDeletionDate(accountID).has_value());
}

// The registration keeps the facade's queue while it waits on the network: a facade that goes
// meanwhile (the program quitting right after a sign-in) leaves it to end on a queue still there.
TEST_F(FacadeOverService, ARegistrationOnTheNetworkOutlivesTheFacadeThatStartedIt) {
    const std::string accountID = signInWithPassword("quit@velmora.test", "quitting soon");
    const std::string route = "/rest/v1/devices";
    service->holdAnswers(route);
    facade->devices().scheduleDeviceRegistration(accountID);
    testing::pollUntil([&] { return service->heldRequests(route) > 0; }, std::chrono::seconds(10));
    ASSERT_EQ(service->heldRequests(route), 1);
    facade.reset();
    service->releaseAnswers(route);
    const std::string token = syncWait(manager->currentAccessToken(false));
    std::vector<AccountDevice> devices;
    testing::pollUntil(
        [&] {
            devices = syncWait(stack->devices->list(token));
            return !devices.empty();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(10));
    EXPECT_EQ(devices.size(), 1u);
    // The registration's answer reaches its queue after the facade has gone, on the queue's own
    // thread, which is the case under test (a sanitizer sees what it touches). The registration has
    // run to its end once it has let go of what it took from the facade, this computer's identity
    // among it: then only the test holds that.
    EXPECT_TRUE(testing::pollUntil([&] { return identity.use_count() == 1; }, std::chrono::seconds(10),
                                   std::chrono::milliseconds(1)));
}

} // namespace
} // namespace velmora
