// Account creation, the passwordless vault and the Emergency Kit regeneration against the test
// account service, with the real Argon2id, HKDF, AES-GCM and Ed25519: the account is signed up
// by e-mailed code as a new user is, the service keeps the rows, and the test reads them back.
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keys/AccountCreationOutcome.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "tests/core/account_enrollment_creation/CreationFakes.hpp"
#include "tests/support/AccountSessionOverService.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

namespace velmora {
namespace {

using velmora::testing::creationError;
using Kind = AccountCreationOutcome::Kind;

constexpr const char* servicePassword = "a long and memorable passphrase";

class CreationOverService : public velmora::testing::AccountSessionOverServiceTest {
protected:
    void SetUp() override {
        AccountSessionOverServiceTest::SetUp();
        manager.reset();
        manager = makeManager(store);
        enrollment = makeFacade(manager);
    }
    void TearDown() override {
        for (const auto& facade : {enrollment, freshFacade}) waitForRegistration(facade);
        enrollment.reset();
        freshFacade.reset();
        freshManager.reset();
        AccountSessionOverServiceTest::TearDown();
    }

    std::shared_ptr<AccountSessionManager> makeManager(std::shared_ptr<AccountSessionStore> sessionStore) {
        AccountSessionManager::Dependencies m;
        m.auth = stack->auth;
        m.store = std::move(sessionStore);
        m.sessionEndedNotices = notices;
        m.sessionEndGuard = stack->sessionEndGuard;
        m.pendingDeletionStore = stack->pendingDeletions;
        m.notificationCenter = center;
        return AccountSessionManager::make(std::move(m));
    }
    // This computer's facade over a session manager; every facade shares this computer's keys.
    std::shared_ptr<AccountEnrollment> makeFacade(std::shared_ptr<AccountSessionManager> sessions) {
        AccountEnrollment::Dependencies d;
        d.sessions = std::move(sessions);
        d.profiles = stack->profiles;
        d.devices = stack->devices;
        d.deviceIdentity = deviceIdentity;
        d.kdf = kdf;
        d.secretKeys = secretKeys;
        d.commitmentLedger = ledger;
        d.termsAcceptanceStore = terms;
        d.iCloudSecretKeySync = cloud;
        d.pendingDeletionStore = stack->pendingDeletions;
        d.notificationCenter = center;
        d.computerName = [] { return std::optional<std::string>("Grace's laptop"); };
        return AccountEnrollment::make(std::move(d));
    }
    // A device registration still on its way resumes on the facade's queue: wait for it.
    static void waitForRegistration(const std::shared_ptr<AccountEnrollment>& facade) {
        if (!facade) return;
        try {
            syncWait(facade->devices().listDevices());
        } catch (const std::exception&) {
            // Only waited for.
        }
    }

    // A new user signs up and confirms the address with the code the service mails: signed in,
    // no password, no vault. Answers the account id.
    std::string signUp(const std::string& address) {
        const std::string accountID = service->createUser(address, std::nullopt, false);
        syncWait(manager->resendConfirmationEmail(address));
        const std::optional<std::string> code = service->lastCode(address, "signup");
        EXPECT_TRUE(code);
        syncWait(manager->verifyEmailCode(address, code.value_or("")));
        return accountID;
    }
    // A confirmed user without a password signs in with the e-mailed sign-in code.
    std::string signInByCode(const std::string& address) {
        const std::string accountID = service->createUser(address, std::nullopt, true);
        syncWait(manager->requestEmailCode(address));
        syncWait(manager->verifyEmailCode(address, service->lastCode(address, "signin").value_or("")));
        return accountID;
    }

    template <typename T>
    std::pair<std::optional<T>, std::exception_ptr> attempt(Task<T> task) {
        try {
            return {syncWait(std::move(task)), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    }
    std::optional<AccountProfile> profileNow(const std::string& address, const std::string& accountID) {
        const std::string token = service->signInDirectly(address).accessToken;
        return syncWait(stack->profiles->fetch(accountID, token));
    }
    nlohmann::json rowNow(const std::string& accountID) {
        return nlohmann::json::parse(service->profileJSON(accountID).value_or("null"));
    }
    // Whether the Recovery Key opens the wrap to the vault key held now.
    bool opens(const SecureBytes& recoveryKey, const AccountCrypto::WrappedKey& wrap, const std::string& accountID) {
        try {
            const SymmetricKey kek = AccountCrypto::deriveRecoveryKEK(
                SymmetricKey(std::span<const std::uint8_t>(recoveryKey.data(), recoveryKey.size())));
            const SymmetricKey opened = AccountCrypto::unwrapVaultKey(wrap, kek, accountID);
            const auto held = manager->vaultKey(accountID);
            return held && *held == opened;
        } catch (const AccountCryptoError&) {
            return false;
        }
    }
    std::string authHashFor(const std::string& address, const std::string& password, const std::string& secretKey) {
        const SymmetricKey passwordPart = kdf->deriveMasterKey(password, AccountKDFParams::forLoginV2(address));
        const SymmetricKey secretPart =
            AccountSecretKey::secretPart(AccountSecretKey::parse(secretKey, address), address);
        return AccountCrypto::authHashStringV2(AccountCrypto::masterKeyV2(passwordPart, secretPart));
    }

    std::shared_ptr<Argon2idKDF> kdf = std::make_shared<Argon2idKDF>();
    account::MemoryKeychainSeam deviceKeychain;
    std::shared_ptr<DeviceIdentity> deviceIdentity =
        std::make_shared<DeviceIdentity>(deviceKeychain, "test", DeviceIdentity::programAccount);
    std::shared_ptr<AccountSecretKeyStore> secretKeys = AccountSecretKeyStore::inMemory();
    std::shared_ptr<VaultKeyCommitmentLedger> ledger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
    std::shared_ptr<UserDefaultsTermsAcceptanceStore> terms =
        std::make_shared<UserDefaultsTermsAcceptanceStore>(*defaults);
    std::shared_ptr<MemoryICloudSecretKeySync> cloud = std::make_shared<MemoryICloudSecretKeySync>();
    std::shared_ptr<AccountEnrollment> enrollment;
    std::shared_ptr<AccountSessionManager> freshManager;
    std::shared_ptr<AccountEnrollment> freshFacade;
};

TEST_F(CreationOverService, ANewAccountAfterItsEmailCodeThenASignInFromAFreshFacadeAndANewKit) {
    const std::string email = "grace@velmora.test";
    const std::string accountID = signUp(email);
    ASSERT_FALSE(service->authHash(accountID).has_value());

    const auto [outcome, error] =
        attempt(enrollment->creation().createAccountAfterEmailVerification(servicePassword, "  Grace@velmora.test "));
    ASSERT_FALSE(error) << creationError(error);
    ASSERT_EQ(outcome->kind, Kind::created);
    const std::string secretKey = outcome->secretKey.value();
    EXPECT_EQ(secretKeys->current(email), secretKey);
    EXPECT_FALSE(secretKeys->pending(email).has_value());

    // What the service now holds: the password, the row with both wraps and the key's
    // commitment, and the terms date; the terms date is on this computer too.
    EXPECT_EQ(service->authHash(accountID), authHashFor(email, servicePassword, secretKey));
    const nlohmann::json row = rowNow(accountID);
    EXPECT_EQ(row["kdf"], "argon2id");
    EXPECT_EQ(row["key_epoch"], 1);
    EXPECT_EQ(row["vault_key_commitment_origin"], "insert");
    EXPECT_EQ(row["never_had_password"], false);
    EXPECT_EQ(service->termsAcceptedDate(accountID), "2026-11-21");
    EXPECT_EQ(defaults->stringForKey(TermsAcceptance::acceptedTermsDateKey), "2026-11-21");
    const std::optional<AccountProfile> profile = profileNow(email, accountID);
    ASSERT_TRUE(profile && profile->protectedVaultKeyRecovery);
    EXPECT_TRUE(opens(*outcome->recoveryKey, *profile->protectedVaultKeyRecovery, accountID));
    EXPECT_EQ(profile->vaultKeyCommitment,
              AccountCrypto::vaultKeyCommitment(*manager->vaultKey(accountID), accountID));
    EXPECT_EQ(syncWait(enrollment->devices().listDevices()).size(), 1u);

    // Again: the row opens with this computer's Secret Key and the password is unchanged.
    const auto [again, againError] =
        attempt(enrollment->creation().createAccountAfterEmailVerification(servicePassword, email));
    ASSERT_FALSE(againError) << creationError(againError);
    EXPECT_EQ(again->kind, Kind::alreadySetUp);

    // A fresh facade and session on this computer signs in with the password and the Secret Key
    // kept here, and opens the same vault.
    const SymmetricKey created = *manager->vaultKey(accountID);
    freshManager = makeManager(std::make_shared<InMemoryAccountSessionStore>());
    freshFacade = makeFacade(freshManager);
    const auto signedIn = syncWait(freshFacade->signIn().signInWithICloudSource(email, servicePassword, std::nullopt));
    ASSERT_TRUE(signedIn.unlocked()) << creationError(signedIn.error);
    EXPECT_EQ(freshManager->vaultKey(accountID), created);

    // A new kit: without the password and without a window the service refuses; with the password
    // the new Recovery Key opens the stored wrap and the first one no longer does.
    EXPECT_EQ(creationError(attempt(enrollment->creation().regenerateEmergencyKit(std::nullopt, std::nullopt)).second),
              "reauthRequired");
    EXPECT_EQ(creationError(attempt(enrollment->creation().regenerateEmergencyKit(std::nullopt, "not it")).second),
              "reauthFailed");
    const auto [kit, kitError] = attempt(enrollment->creation().regenerateEmergencyKit(std::nullopt, servicePassword));
    ASSERT_FALSE(kitError) << creationError(kitError);
    EXPECT_TRUE(kit->hasMasterPassword);
    EXPECT_EQ(kit->email, email);
    EXPECT_EQ(kit->secretKey, secretKey);
    const AccountCrypto::WrappedKey stored = *profileNow(email, accountID)->protectedVaultKeyRecovery;
    EXPECT_TRUE(opens(kit->recoveryKey, stored, accountID));
    EXPECT_FALSE(opens(*outcome->recoveryKey, stored, accountID));
    EXPECT_EQ(rowNow(accountID)["key_epoch"], 1);
}

TEST_F(CreationOverService, AnInsertWhoseAnswerIsLostIsResumedAndItsUnseenRecoveryKeyReplaced) {
    const std::string email = "ada@velmora.test";
    const std::string accountID = signUp(email);
    service->loseNextAnswers("POST /rest/v1/profiles", 1);

    const auto [lost, lostError] = attempt(enrollment->creation().createAccountAfterEmailVerification(servicePassword, email));
    ASSERT_TRUE(lostError) << "the lost answer was taken for a success";
    // The row is there all the same; this computer never learnt its Recovery Key.
    ASSERT_TRUE(service->profileJSON(accountID).has_value());
    const std::optional<std::string> pending = secretKeys->pending(email);
    ASSERT_TRUE(pending);
    EXPECT_FALSE(secretKeys->current(email).has_value());
    EXPECT_FALSE(manager->vaultKey(accountID).has_value());
    const AccountCrypto::WrappedKey firstWrap = *profileNow(email, accountID)->protectedVaultKeyRecovery;
    const std::size_t proofsBefore = service->requests("/session/reauth").size();

    const auto [outcome, error] = attempt(enrollment->creation().createAccountAfterEmailVerification(servicePassword, email));
    ASSERT_FALSE(error) << creationError(error);
    ASSERT_EQ(outcome->kind, Kind::resumedWithNewEmergencyKit) << creationError(outcome->kitFailure);
    ASSERT_TRUE(outcome->kit);
    EXPECT_TRUE(outcome->showsEmergencyKit());
    EXPECT_EQ(outcome->kit->secretKey, pending);
    EXPECT_EQ(outcome->kit->email, email);
    EXPECT_TRUE(outcome->kit->hasMasterPassword);
    EXPECT_EQ(secretKeys->current(email), pending);
    EXPECT_FALSE(secretKeys->pending(email).has_value());
    // The replacement was written inside a keys window the password opened.
    EXPECT_EQ(service->requests("/session/reauth").size(), proofsBefore + 1);

    // The stored wrap is the new one: the new Recovery Key opens it, and the earlier wrap (whose
    // key nobody has) is gone and does not open with the new key either.
    const AccountCrypto::WrappedKey now = *profileNow(email, accountID)->protectedVaultKeyRecovery;
    EXPECT_NE(now, firstWrap);
    EXPECT_TRUE(opens(outcome->kit->recoveryKey, now, accountID));
    EXPECT_FALSE(opens(outcome->kit->recoveryKey, firstWrap, accountID));
    EXPECT_EQ(service->authHash(accountID), authHashFor(email, servicePassword, *pending));
    EXPECT_EQ(service->termsAcceptedDate(accountID), "2026-11-21");
}

// An account another computer created at version 1 (password only): the creation on this one
// opens it with the password, moves it to version 2 on the way, and the account then signs in
// with the new Secret Key.
TEST_F(CreationOverService, AResumedVersionOneVaultIsMovedToVersionTwoWithANewSecretKey) {
    const std::string email = "lin@velmora.test";
    const AccountKDFParams params = AccountKDFParams::forLogin(email);
    const PasswordKeys keys{params, kdf->deriveMasterKey(servicePassword, params)};
    const std::string versionOneHash = AccountCrypto::authHashString(keys.masterKey);
    const std::string accountID = service->createUser(email, versionOneHash, true);
    syncWait(manager->signIn(email, versionOneHash));
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    const AccountProfile versionOne(params, AccountCrypto::wrapVaultKey(vaultKey, keys.kek(), accountID, 1),
                                    std::nullopt, std::nullopt, 1,
                                    AccountCrypto::vaultKeyCommitment(vaultKey, accountID));
    syncWait(stack->profiles->insert(versionOne, accountID, syncWait(manager->currentAccessToken(false))));

    const auto [outcome, error] = attempt(enrollment->creation().createAccountAfterEmailVerification(servicePassword, email));
    ASSERT_FALSE(error) << creationError(error);
    ASSERT_EQ(outcome->kind, Kind::alreadySetUpWithNewSecretKey);
    const std::string secretKey = outcome->secretKey.value();
    EXPECT_EQ(manager->vaultKey(accountID), vaultKey);
    EXPECT_EQ(secretKeys->current(email), secretKey);
    // The row and the sign-in password are version 2 now, under the same vault key.
    const std::optional<AccountProfile> upgraded = profileNow(email, accountID);
    ASSERT_TRUE(upgraded && upgraded->kdfParams);
    EXPECT_EQ(upgraded->kdfParams->version, 2u);
    EXPECT_EQ(service->authHash(accountID), authHashFor(email, servicePassword, secretKey));

    freshManager = makeManager(std::make_shared<InMemoryAccountSessionStore>());
    freshFacade = makeFacade(freshManager);
    const auto signedIn = syncWait(freshFacade->signIn().signInWithICloudSource(email, servicePassword, std::nullopt));
    ASSERT_TRUE(signedIn.unlocked()) << creationError(signedIn.error);
    EXPECT_EQ(freshManager->vaultKey(accountID), vaultKey);
}

TEST_F(CreationOverService, AFailureAtEachServiceStepAndTheRetryThatFinishes) {
    const struct {
        const char* label;
        const char* route;
        std::string error;
        bool passwordSet;
        bool rowStored;
        Kind retried;
    } cases[] = {
        {"the profile read", "GET /rest/v1/profiles", "profile 500", false, false, Kind::created},
        {"the password", "/session/password", "server 500", false, false, Kind::created},
        {"the insert", "POST /rest/v1/profiles", "profile 500", true, false, Kind::created},
        // Best effort: created, and the retry finds the account set up.
        {"the terms record", "/rest/v1/rpc/record_terms_acceptance", "none", true, true, Kind::alreadySetUp},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        syncWait(enrollment->signOut());
        const std::string email = "row" + std::to_string(++row) + "@velmora.test";
        const std::string accountID = signUp(email);
        service->failNext(c.route, 1, 500, R"({"message":"down","error":"down"})");
        const auto [outcome, error] = attempt(enrollment->creation().createAccountAfterEmailVerification(servicePassword, email));
        EXPECT_EQ(creationError(error), c.error);
        EXPECT_EQ(service->authHash(accountID).has_value(), c.passwordSet);
        EXPECT_EQ(service->profileJSON(accountID).has_value(), c.rowStored);
        EXPECT_EQ(service->termsAcceptedDate(accountID).has_value(), false);
        const auto [retried, retryError] =
            attempt(enrollment->creation().createAccountAfterEmailVerification(servicePassword, email));
        ASSERT_FALSE(retryError) << creationError(retryError);
        EXPECT_EQ(retried->kind, c.retried);
        EXPECT_TRUE(manager->vaultKey(accountID).has_value());
        EXPECT_EQ(service->termsAcceptedDate(accountID), "2026-11-21");
        waitForRegistration(enrollment);
    }
}

TEST_F(CreationOverService, APasswordlessVaultAndItsKitRegeneratedByEmailedCode) {
    const std::string email = "pat@velmora.test";
    const std::string accountID = signInByCode(email);

    const auto [recoveryKey, error] = attempt(enrollment->creation().enrollPasswordless());
    ASSERT_FALSE(error) << creationError(error);
    const nlohmann::json row = rowNow(accountID);
    EXPECT_EQ(row["kdf"], "none");
    EXPECT_TRUE(row["kdf_params"].is_null());
    EXPECT_TRUE(row["protected_vault_key"].is_null());
    EXPECT_EQ(row["key_epoch"], 1);
    EXPECT_EQ(row["icloud_key_backup_off"], false);
    EXPECT_EQ(row["never_had_password"], true);
    EXPECT_EQ(row["vault_key_commitment_origin"], "insert");
    EXPECT_EQ(service->termsAcceptedDate(accountID), "2026-11-21");
    const AccountCrypto::WrappedKey firstWrap = *profileNow(email, accountID)->protectedVaultKeyRecovery;
    EXPECT_TRUE(opens(*recoveryKey, firstWrap, accountID));
    EXPECT_EQ(syncWait(enrollment->unlock().vaultState()), AccountVaultState::passwordless);

    // A second one is refused and changes nothing.
    EXPECT_EQ(creationError(attempt(enrollment->creation().enrollPasswordless()).second), "malformed: account already enrolled");
    EXPECT_EQ(*profileNow(email, accountID)->protectedVaultKeyRecovery, firstWrap);

    // The new kit needs a keys window, opened here by the e-mailed code.
    EXPECT_EQ(creationError(attempt(enrollment->creation().regenerateEmergencyKit(std::nullopt, std::nullopt)).second),
              "reauthRequired");
    const std::string challengeID = syncWait(enrollment->reauth().startKeysEmailCode());
    syncWait(enrollment->reauth().verifyKeysEmailCode(challengeID, service->lastCode(email, "reauth").value_or("")));
    const auto [kit, kitError] = attempt(enrollment->creation().regenerateEmergencyKit(std::nullopt, std::nullopt));
    ASSERT_FALSE(kitError) << creationError(kitError);
    EXPECT_FALSE(kit->hasMasterPassword);
    EXPECT_FALSE(kit->secretKey.has_value());
    EXPECT_EQ(kit->email, email);
    // The old Recovery Key no longer opens the account's recovery wrap; the new one does.
    const AccountCrypto::WrappedKey now = *profileNow(email, accountID)->protectedVaultKeyRecovery;
    EXPECT_FALSE(opens(*recoveryKey, now, accountID));
    EXPECT_TRUE(opens(kit->recoveryKey, now, accountID));
}

} // namespace
} // namespace velmora
