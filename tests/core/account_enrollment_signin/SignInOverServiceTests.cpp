// Sign-in and unlock through the account facade against the test account service, with the real
// Argon2id, HKDF, AES-GCM and Ed25519: the profile is written with the account's own crypto, the
// service keeps the rows, and the test reads back what the flows wrote.
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountDevice.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "tests/core/account_enrollment_signin/SignInFakes.hpp"
#include "tests/core/account_session_manager/AccountSessionFakes.hpp"
#include "tests/support/AccountSessionOverService.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace velmora {
namespace {

using velmora::testing::errorLabel;

constexpr const char* serviceEmail = "grace@velmora.test";
constexpr const char* servicePassword = "a long and memorable passphrase";

class SignInOverService : public velmora::testing::AccountSessionOverServiceTest {
protected:
    void SetUp() override {
        AccountSessionOverServiceTest::SetUp();
        // The same manager, but with this computer's stored copies to look at.
        AccountSessionManager::Dependencies m;
        m.auth = stack->auth;
        m.store = store;
        m.vaultKeyStore = copies;
        m.sessionEndedNotices = notices;
        m.sessionEndGuard = stack->sessionEndGuard;
        m.pendingDeletionStore = stack->pendingDeletions;
        m.notificationCenter = center;
        manager.reset();
        manager = AccountSessionManager::make(std::move(m));

        AccountEnrollment::Dependencies d;
        d.sessions = manager;
        d.profiles = stack->profiles;
        d.devices = stack->devices;
        d.deviceIdentity = deviceIdentity;
        d.kdf = kdf;
        d.secretKeys = secretKeys;
        d.commitmentLedger = ledger;
        d.iCloudSecretKeySync = cloud;
        d.pendingDeletionStore = stack->pendingDeletions;
        d.notificationCenter = center;
        d.computerName = [] { return std::optional<std::string>("Grace's laptop"); };
        enrollment = AccountEnrollment::make(std::move(d));
    }
    void TearDown() override {
        // A device registration still on its way resumes on the facade's queue, which goes with
        // the facade: wait for it first (listing the devices waits for a running registration).
        try {
            auto listing = enrollment->devices().listDevices();
            syncWait(std::move(listing));
        } catch (const std::exception&) {
            // Only waited for.
        }
        enrollment.reset();
        AccountSessionOverServiceTest::TearDown();
    }

    // An account whose profile wraps a new vault key under the version-2 (or version-1) password
    // key, as account creation writes it; the service knows the matching auth hash. Answers the id.
    std::string createAccount(int version) {
        AccountKDFParams params = version >= 2 ? AccountKDFParams::forLoginV2(email) : AccountKDFParams::forLogin(email);
        SymmetricKey master = kdf->deriveMasterKey(servicePassword, params);
        if (version >= 2) {
            const SymmetricKey secretPart =
                AccountSecretKey::secretPart(AccountSecretKey::parse(secretKey, email), email);
            master = AccountCrypto::masterKeyV2(master, secretPart);
        }
        const PasswordKeys keys{params, master};
        // The service checks the version-2 hash whatever the profile says: sign-in always sends it.
        const SymmetricKey v2Master = AccountCrypto::masterKeyV2(
            kdf->deriveMasterKey(servicePassword, AccountKDFParams::forLoginV2(email)),
            AccountSecretKey::secretPart(AccountSecretKey::parse(secretKey, email), email));
        const std::string accountID =
            service->createUser(email, AccountCrypto::authHashStringV2(v2Master), true);
        const AccountProfile profile(params, AccountCrypto::wrapVaultKey(vaultKey, keys.kek(), accountID, 1),
                                     AccountCrypto::wrapVaultKey(vaultKey, AccountCrypto::generateRecoveryKey(),
                                                                 accountID, 1),
                                     std::nullopt, 1);
        const std::string token = service->signInDirectly(email).accessToken;
        syncWait(stack->profiles->insert(profile, accountID, token));
        return accountID;
    }

    AccountSignInFlow::SignInAttempt signIn(const std::string& password, std::optional<std::string> typed) {
        return syncWait(enrollment->signIn().signInWithICloudSource(email, password, std::move(typed)));
    }
    std::optional<AccountProfile> profileNow(const std::string& accountID) {
        const std::string token = service->signInDirectly(email).accessToken;
        return syncWait(stack->profiles->fetch(accountID, token));
    }
    bool holdsTheVaultKey() {
        const auto held = syncWait(manager->vaultKey());
        return held && AccountEnrollment::sameKey(*held, vaultKey);
    }

    std::shared_ptr<Argon2idKDF> kdf = std::make_shared<Argon2idKDF>();
    std::shared_ptr<velmora::testing::RecordingVaultKeyStore> copies =
        std::make_shared<velmora::testing::RecordingVaultKeyStore>();
    account::MemoryKeychainSeam deviceKeychain;
    std::shared_ptr<DeviceIdentity> deviceIdentity =
        std::make_shared<DeviceIdentity>(deviceKeychain, "test", DeviceIdentity::programAccount);
    std::shared_ptr<AccountSecretKeyStore> secretKeys = AccountSecretKeyStore::inMemory();
    std::shared_ptr<VaultKeyCommitmentLedger> ledger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
    std::shared_ptr<MemoryICloudSecretKeySync> cloud = std::make_shared<MemoryICloudSecretKeySync>();
    std::shared_ptr<AccountEnrollment> enrollment;
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    // The account the helpers work on.
    std::string email = serviceEmail;
    std::string secretKey = AccountSecretKey::generate(serviceEmail);
};

TEST_F(SignInOverService, SignInWritesTheCommitmentAndTheDeviceThenLockUnlockAndAMistypedSignInLocksAgain) {
    const std::string accountID = createAccount(2);

    const auto attempt = signIn(servicePassword, secretKey);
    ASSERT_TRUE(attempt.unlocked()) << errorLabel(attempt.error);
    EXPECT_TRUE(holdsTheVaultKey());
    EXPECT_TRUE(copies->copies.count(accountID));
    EXPECT_EQ(secretKeys->current(email), secretKey);
    EXPECT_TRUE(store->load().has_value());

    // What the service now holds: the key's commitment, and this computer in the device list.
    EXPECT_EQ(profileNow(accountID)->vaultKeyCommitment, AccountCrypto::vaultKeyCommitment(vaultKey, accountID));
    const std::vector<AccountDevice> devices = syncWait(enrollment->devices().listDevices());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].name, "Grace's laptop");
    EXPECT_EQ(devices[0].platform, "Linux");
    EXPECT_EQ(syncWait(enrollment->unlock().vaultState()), AccountVaultState::password);

    // Locked, then opened with the password and this computer's Secret Key; no sign-in is sent.
    syncWait(enrollment->lock(false));
    EXPECT_FALSE(syncWait(manager->vaultKey()).has_value());
    const std::size_t signInsBefore = service->requests("InitiateAuth").size();
    EXPECT_EQ(errorLabel([&] {
                  try {
                      syncWait(enrollment->unlock().unlock(email, "not the password", std::nullopt));
                  } catch (...) {
                      return std::current_exception();
                  }
                  return std::exception_ptr{};
              }()),
              "unwrapFailed");
    EXPECT_EQ(syncWait(enrollment->unlock().unlock(email, servicePassword, std::nullopt)),
              AccountEnrollment::UnlockOutcome::unlocked);
    EXPECT_TRUE(holdsTheVaultKey());
    EXPECT_EQ(service->requests("InitiateAuth").size(), signInsBefore);

    // A mistyped sign-in: the service refuses it, the session stays, and the vault is closed.
    const auto mistyped = signIn("a long and memorable passphrase!", std::nullopt);
    EXPECT_EQ(errorLabel(mistyped.error), "invalidCredentials");
    EXPECT_TRUE(syncWait(manager->isSignedIn()));
    EXPECT_FALSE(syncWait(manager->vaultKey()).has_value());
    EXPECT_FALSE(copies->copies.count(accountID));
}

TEST_F(SignInOverService, AVersionOneProfileRefusesTheSignInButOpensWithThePasswordAlone) {
    const std::string accountID = createAccount(1);

    const auto attempt = signIn(servicePassword, secretKey);
    EXPECT_EQ(errorLabel(attempt.error), "versionMismatch");
    EXPECT_TRUE(syncWait(manager->isSignedIn()));
    EXPECT_FALSE(syncWait(manager->vaultKey()).has_value());
    EXPECT_FALSE(secretKeys->current(email).has_value());
    EXPECT_FALSE(profileNow(accountID)->vaultKeyCommitment.has_value());

    // Unlock derives the version-1 key; the typed Secret Key takes no part and is not kept.
    EXPECT_EQ(syncWait(enrollment->unlock().unlock(email, servicePassword, secretKey)),
              AccountEnrollment::UnlockOutcome::unlocked);
    EXPECT_TRUE(holdsTheVaultKey());
    EXPECT_FALSE(secretKeys->current(email).has_value());
    EXPECT_EQ(profileNow(accountID)->vaultKeyCommitment, AccountCrypto::vaultKeyCommitment(vaultKey, accountID));
}

TEST_F(SignInOverService, AFailureAtEachServiceStepEndsTheSignInThereOrIsOnlyLogged) {
    const struct {
        const char* label;
        const char* route;
        int status;
        const char* body;
        const char* error;
        bool signedIn;
        bool unlocked;
        std::size_t devices;
    } cases[] = {
        {"the password sign-in is refused", "InitiateAuth", 400,
         R"({"__type":"NotAuthorizedException","message":"Incorrect username or password."})", "invalidCredentials",
         false, false, 0},
        {"the password sign-in breaks", "InitiateAuth", 500, R"({"__type":"InternalErrorException"})", "auth other",
         false, false, 0},
        // The session's registration is retried later; the sign-in itself goes on.
        {"the session's registration fails", "/session", 503, R"({"error":"waking up"})", "none", true, true, 1},
        {"the profile cannot be read", "/rest/v1/profiles", 500, R"({"message":"down"})", "profile", true, false, 0},
        // Best effort: the vault opens; the registration is tried again by the next flow.
        {"the device registration fails", "/rest/v1/devices", 500, R"({"message":"down"})", "none", true, true, 0},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row on an account of its own, from signed out.
        syncWait(enrollment->signOut());
        email = "row" + std::to_string(++row) + "@velmora.test";
        secretKey = AccountSecretKey::generate(email);
        createAccount(2);
        service->failNext(c.route, 1, c.status, c.body);
        const auto attempt = signIn(servicePassword, secretKey);
        EXPECT_EQ(errorLabel(attempt.error), c.error);
        EXPECT_EQ(syncWait(manager->isSignedIn()), c.signedIn);
        EXPECT_EQ(holdsTheVaultKey(), c.unlocked);
        if (c.signedIn) {
            EXPECT_EQ(syncWait(enrollment->devices().listDevices()).size(), c.devices);
        }
    }

    // Unlock's one service step, the profile read: its failure leaves the session and the lock.
    syncWait(enrollment->lock(false));
    service->failNext("/rest/v1/profiles", 1, 500, R"({"message":"down"})");
    try {
        syncWait(enrollment->unlock().unlock(email, servicePassword, std::nullopt));
        ADD_FAILURE() << "the unlock went through without its profile";
    } catch (const std::exception&) {
        EXPECT_EQ(errorLabel(std::current_exception()), "profile");
    }
    EXPECT_TRUE(syncWait(manager->isSignedIn()));
    EXPECT_FALSE(syncWait(manager->vaultKey()).has_value());
    EXPECT_EQ(syncWait(enrollment->unlock().unlock(email, servicePassword, std::nullopt)),
              AccountEnrollment::UnlockOutcome::unlocked);
}

} // namespace
} // namespace velmora
