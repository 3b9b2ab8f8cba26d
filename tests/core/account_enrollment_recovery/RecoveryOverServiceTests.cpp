// Recovery, the Recovery Key unlock and provider sign-in through the account facade against the
// test account service, with the real Argon2id, HKDF, AES-GCM and Ed25519: the service checks the
// reset proof against the account's commitment, keeps the rows and ends sign-ins as it would.
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "tests/core/account_enrollment_recovery/RecoveryFakes.hpp"
#include "tests/support/AccountSessionOverService.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora {
namespace {

using velmora::testing::recoveryError;

constexpr const char* oldPassword = "the password that was forgotten";
constexpr const char* newPassword = "a brand new passphrase to remember";

class RecoveryOverService : public velmora::testing::AccountSessionOverServiceTest {
protected:
    struct Computer {
        std::shared_ptr<InMemoryAccountSessionStore> store = std::make_shared<InMemoryAccountSessionStore>();
        std::shared_ptr<AccountSessionManager> manager;
        std::shared_ptr<AccountEnrollment> enrollment;
    };

    void SetUp() override {
        AccountSessionOverServiceTest::SetUp();
        here = computer(secretKeys);
    }
    void TearDown() override {
        settle(here);
        settle(other);
        AccountSessionOverServiceTest::TearDown();
    }
    // A registration still on its way ends on the facade's queue: wait for it before the facade
    // goes (listing the devices waits for a running registration).
    static void settle(Computer& c) {
        if (!c.enrollment) return;
        try {
            auto listing = c.enrollment->devices().listDevices();
            syncWait(std::move(listing));
        } catch (const std::exception&) {
            // Only waited for; a session the service ended refuses the list.
        }
        c.enrollment.reset();
        c.manager.reset();
    }

    // A computer of its own (its own session and device) over the same service, with the given
    // Secret Keys on it.
    Computer computer(std::shared_ptr<AccountSecretKeyStore> keys) {
        Computer c;
        AccountSessionManager::Dependencies m;
        m.auth = stack->auth;
        m.store = c.store;
        m.sessionEndGuard = stack->sessionEndGuard;
        m.pendingDeletionStore = stack->pendingDeletions;
        m.notificationCenter = center;
        c.manager = AccountSessionManager::make(std::move(m));
        AccountEnrollment::Dependencies d;
        d.sessions = c.manager;
        d.profiles = stack->profiles;
        d.devices = stack->devices;
        d.deviceIdentity = std::make_shared<DeviceIdentity>(deviceKeychain, "test-" + std::to_string(++computers),
                                                            DeviceIdentity::programAccount);
        d.kdf = kdf;
        d.secretKeys = std::move(keys);
        d.commitmentLedger = ledger;
        d.iCloudSecretKeySync = std::make_shared<MemoryICloudSecretKeySync>();
        d.pendingDeletionStore = stack->pendingDeletions;
        d.notificationCenter = center;
        d.computerName = [] { return std::optional<std::string>("Grace's laptop"); };
        c.enrollment = AccountEnrollment::make(std::move(d));
        return c;
    }

    SymmetricKey masterKey(const std::string& password, const std::string& key) const {
        return AccountCrypto::masterKeyV2(
            kdf->deriveMasterKey(password, AccountKDFParams::forLoginV2(email)),
            AccountSecretKey::secretPart(AccountSecretKey::parse(key, email), email));
    }

    // A version-2 password account as creation leaves it: the password wrap, the recovery wrap and
    // the commitment; the old Secret Key is this computer's current one. Answers the account id.
    std::string createAccount() {
        const SymmetricKey master = masterKey(oldPassword, oldSecretKey);
        const std::string accountID = service->createUser(email, AccountCrypto::authHashStringV2(master), true);
        const PasswordKeys keys{AccountKDFParams::forLoginV2(email), master};
        const AccountProfile profile(
            keys.params, AccountCrypto::wrapVaultKey(vaultKey, keys.kek(), accountID, 1),
            AccountCrypto::wrapVaultKey(vaultKey, AccountCrypto::deriveRecoveryKEK(recoveryKey), accountID, 1),
            std::nullopt, 1, AccountCrypto::vaultKeyCommitment(vaultKey, accountID), false);
        syncWait(stack->profiles->insert(profile, accountID, service->signInDirectly(email).accessToken));
        secretKeys->setCurrent(oldSecretKey, email);
        return accountID;
    }

    std::string mailedCode() {
        syncWait(here.enrollment->recovery().recover(email));
        return service->lastCode(email, "password-reset").value();
    }
    std::pair<std::optional<std::string>, std::exception_ptr> recover(const std::string& code,
                                                                      const std::string& hex) {
        try {
            return {syncWait(here.enrollment->recovery().recoverAccount(email, code, hex, newPassword)), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    }
    std::optional<AccountProfile> profileNow(const std::string& accountID) {
        return syncWait(stack->profiles->fetch(accountID, service->signInDirectly(email).accessToken));
    }
    bool holds(Computer& c) {
        const auto held = syncWait(c.manager->vaultKey());
        return held && AccountEnrollment::sameKey(*held, vaultKey);
    }
    // A sign-in on a computer that has never seen this account, with the Secret Key typed.
    std::exception_ptr signInElsewhere(const std::string& password, const std::string& key) {
        settle(other);
        other = computer(AccountSecretKeyStore::inMemory());
        const auto attempt = syncWait(other.enrollment->signIn().signInWithICloudSource(email, password, key));
        return attempt.error;
    }

    std::shared_ptr<Argon2idKDF> kdf = std::make_shared<Argon2idKDF>();
    account::MemoryKeychainSeam deviceKeychain;
    std::shared_ptr<AccountSecretKeyStore> secretKeys = AccountSecretKeyStore::inMemory();
    std::shared_ptr<VaultKeyCommitmentLedger> ledger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
    Computer here;
    Computer other;
    int computers = 0;
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    const SymmetricKey recoveryKey = AccountCrypto::generateRecoveryKey();
    std::string email = "grace@velmora.test";
    std::string oldSecretKey = AccountSecretKey::generate("grace@velmora.test");
};

TEST_F(RecoveryOverService, RecoveryWithTheRecoveryKeySetsANewPasswordAndTheOldOneIsRefused) {
    const std::string accountID = createAccount();
    // Another computer is signed in with the old password; the reset ends its sign-in.
    ASSERT_FALSE(signInElsewhere(oldPassword, oldSecretKey)) << "the old password works before";

    const auto [secretKey, error] = recover(mailedCode(), AccountCrypto::recoveryKeyHex(recoveryKey));
    ASSERT_FALSE(error) << recoveryError(error);
    ASSERT_TRUE(secretKey.has_value());
    EXPECT_NE(*secretKey, oldSecretKey) << "the new keys use a new Secret Key";
    EXPECT_EQ(secretKeys->current(email), secretKey);
    EXPECT_TRUE(holds(here)) << "the vault is open on this computer";

    // What the service keeps: the new auth hash, the wrap under the new keys at the next epoch,
    // the same recovery wrap and commitment.
    const SymmetricKey master = masterKey(newPassword, *secretKey);
    EXPECT_EQ(service->authHash(accountID), AccountCrypto::authHashStringV2(master));
    const AccountProfile row = profileNow(accountID).value();
    EXPECT_EQ(row.keyEpoch, 2u);
    EXPECT_EQ(row.kdfParams->version, 2);
    const PasswordKeys keys{AccountKDFParams::forLoginV2(email), master};
    EXPECT_TRUE(AccountEnrollment::sameKey(AccountCrypto::unwrapVaultKey(*row.protectedVaultKey, keys.kek(), accountID),
                                           vaultKey));
    EXPECT_EQ(row.vaultKeyCommitment, AccountCrypto::vaultKeyCommitment(vaultKey, accountID));
    // The other computer's sign-in ended.
    EXPECT_THROW(syncWait(other.enrollment->devices().listDevices()), AccountAuthError);

    // On a third computer, with the new password: the Secret Key read off the earlier kit is refused,
    // the one off the kit the recovery made is taken. Both kits carry the same Recovery Key.
    const std::string hex = AccountCrypto::recoveryKeyHex(recoveryKey);
    const Date printed = Date::now();
    const auto earlierKit = EmergencyKitDocument::extractCredentials(
        EmergencyKitDocument::plainText(hex, email, printed, true, oldSecretKey));
    const auto newKit =
        EmergencyKitDocument::extractCredentials(EmergencyKitDocument::plainText(hex, email, printed, true, secretKey));
    EXPECT_EQ(earlierKit.recoveryKeyHex, newKit.recoveryKeyHex);
    EXPECT_EQ(recoveryError(signInElsewhere(newPassword, earlierKit.secretKey.value())),
              "AccountAuthError.invalidCredentials");
    EXPECT_FALSE(holds(other));
    ASSERT_FALSE(signInElsewhere(newPassword, newKit.secretKey.value()));
    EXPECT_TRUE(holds(other));

    // The old password no longer signs in, with the old or the new Secret Key; the new one does,
    // and a computer that never saw the account opens the vault with it.
    EXPECT_EQ(recoveryError(signInElsewhere(oldPassword, oldSecretKey)), "AccountAuthError.invalidCredentials");
    EXPECT_EQ(recoveryError(signInElsewhere(oldPassword, *secretKey)), "AccountAuthError.invalidCredentials");
    ASSERT_FALSE(signInElsewhere(newPassword, *secretKey));
    EXPECT_TRUE(holds(other));

    // The same Recovery Key still opens the vault.
    syncWait(here.enrollment->lock(false));
    syncWait(here.enrollment->unlock().unlockWithRecoveryKey(AccountCrypto::recoveryKeyHex(recoveryKey)));
    EXPECT_TRUE(holds(here));
}

TEST_F(RecoveryOverService, AWrongRecoveryKeyOrCodeChangesNothingAndTheOldPasswordStillWorks) {
    const std::string accountID = createAccount();
    const std::string before = service->authHash(accountID).value();

    EXPECT_EQ(recoveryError(recover(mailedCode(), AccountCrypto::recoveryKeyHex(SymmetricKey::random())).second),
              "unwrapFailed");
    EXPECT_EQ(recoveryError(recover("000000", AccountCrypto::recoveryKeyHex(recoveryKey)).second),
              "AccountAuthError.codeExpiredOrInvalid");
    EXPECT_EQ(service->authHash(accountID), before);
    EXPECT_EQ(profileNow(accountID)->keyEpoch, 1u);
    EXPECT_EQ(secretKeys->current(email), oldSecretKey) << "the new key stays pending";
    EXPECT_FALSE(signInElsewhere(oldPassword, oldSecretKey));
}

// The Recovery Key is checked before the new password is asked for, and neither that check nor a
// reset refused for a wrong key spends the e-mailed code: a reset with the corrected key takes it.
// Only the reset that succeeds spends it.
TEST_F(RecoveryOverService, TheCodeHoldsUntilAResetWithItSucceeds) {
    const std::string accountID = createAccount();
    const std::string before = service->authHash(accountID).value();
    const std::string code = mailedCode();
    const std::string right = AccountCrypto::recoveryKeyHex(recoveryKey);
    const std::string wrong = AccountCrypto::recoveryKeyHex(SymmetricKey::random());
    const auto check = [&](const std::string& otp, const std::string& hex) -> std::string {
        try {
            syncWait(here.enrollment->recovery().checkRecoveryKey(email, otp, hex));
            return "opened";
        } catch (...) {
            return recoveryError(std::current_exception());
        }
    };
    struct Case {
        const char* name;
        std::string otp;
        std::string hex;
        const char* outcome;
    } cases[] = {
        {"another key", code, wrong, "unwrapFailed"},
        {"a key of 63 digits", code, right.substr(1), "malformed(recovery key hex)"},
        {"a wrong code", "000000", right, "AccountAuthError.codeExpiredOrInvalid"},
        {"the right key, pasted with the code's line break", code + "\n", right, "opened"},
        {"the right key again", code, right, "opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check(c.otp, c.hex), c.outcome);
    }
    EXPECT_EQ(service->authHash(accountID), before) << "a check sets nothing";

    EXPECT_EQ(recoveryError(recover(code, wrong).second), "unwrapFailed");
    EXPECT_EQ(service->authHash(accountID), before);
    const auto [secretKey, error] = recover(code, right);
    ASSERT_FALSE(error) << recoveryError(error);
    EXPECT_TRUE(holds(here));

    EXPECT_EQ(check(code, right), "AccountAuthError.codeExpiredOrInvalid") << "the reset spent the code";
    EXPECT_EQ(recoveryError(recover(code, right).second), "AccountAuthError.codeExpiredOrInvalid");
}

// After the password was set, a failure at a later step of the service leaves the new password in
// place; running the recovery again with a new code and the same Recovery Key completes it.
TEST_F(RecoveryOverService, AFailureAfterTheResetEndsAsItSaysAndASecondRunCompletes) {
    const std::string notOpened = "AccountAuthError.recoveryPasswordSetVaultNotOpened(keyRejected: false)";
    struct Case {
        const char* name;
        std::string route;
        int status;
        std::string error;
    } cases[] = {
        {"the sign-in with the new password", "InitiateAuth", 500, notOpened},
        {"the profile read", "/rest/v1/profiles", 503, notOpened},
        // Without a keys window the service refuses the password columns.
        {"the keys window", "/session/reauth/challenge", 503, notOpened},
        {"the column write", "PATCH /rest/v1/profiles", 500, notOpened},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An account of its own, on a computer of its own.
        email = "grace" + std::to_string(++n) + "@velmora.test";
        oldSecretKey = AccountSecretKey::generate(email);
        settle(here);
        secretKeys = AccountSecretKeyStore::inMemory();
        here = computer(secretKeys);
        const std::string accountID = createAccount();
        const std::string code = mailedCode();
        service->failNext(c.route, 1, c.status, R"({"message":"down"})");
        const auto [firstKey, error] = recover(code, AccountCrypto::recoveryKeyHex(recoveryKey));
        EXPECT_EQ(recoveryError(error), c.error);
        // The password is set in every case; the old one is refused.
        EXPECT_EQ(recoveryError(signInElsewhere(oldPassword, oldSecretKey)), "AccountAuthError.invalidCredentials");
        EXPECT_FALSE(holds(here));
        EXPECT_EQ(profileNow(accountID)->keyEpoch, 1u) << "the wrap was not rewritten";
        EXPECT_EQ(recoveryError(signInElsewhere(newPassword, firstKey.value_or(*secretKeys->current(email)))),
                  "unwrapFailed")
            << "neither password opens the vault until the recovery runs again";

        const auto [secondKey, again] = recover(mailedCode(), AccountCrypto::recoveryKeyHex(recoveryKey));
        ASSERT_FALSE(again) << recoveryError(again);
        EXPECT_EQ(secondKey, secretKeys->current(email));
        EXPECT_EQ(profileNow(accountID)->keyEpoch, 2u);
        EXPECT_TRUE(holds(here));
        ASSERT_FALSE(signInElsewhere(newPassword, *secretKeys->current(email)));
        EXPECT_TRUE(holds(other));
    }
}

TEST_F(RecoveryOverService, TheRecoveryKeyOpensTheVaultOfASignedInLockedComputer) {
    const std::string accountID = createAccount();
    ASSERT_FALSE(syncWait(here.enrollment->signIn().signInWithICloudSource(email, oldPassword, std::nullopt)).error);
    syncWait(here.enrollment->lock(false));
    ASSERT_FALSE(holds(here));

    EXPECT_THROW(syncWait(here.enrollment->unlock().unlockWithRecoveryKey(AccountCrypto::recoveryKeyHex(SymmetricKey::random()))),
                 AccountCryptoError);
    EXPECT_FALSE(holds(here));
    std::string typed = "  " + AccountCrypto::recoveryKeyHex(recoveryKey) + "\n";
    for (char& ch : typed) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    syncWait(here.enrollment->unlock().unlockWithRecoveryKey(typed));
    EXPECT_TRUE(holds(here));
    EXPECT_EQ(profileNow(accountID)->keyEpoch, 1u) << "nothing is re-wrapped";
}

TEST_F(RecoveryOverService, ProviderSignInThroughTheHostedPageMakesANewVaultThenFindsItLocked) {
    service->setHostedSignInEmail("provider@velmora.test");
    // The browser's half: the hosted page answers with the redirect carrying the code.
    const auto codeFromHostedPage = [&](const PKCEChallenge& pkce) {
        const std::string url = syncWait(
            here.enrollment->signIn().authorizeURL(AccountOAuthProvider::github, "velmora://auth/callback", pkce));
        const auto parsed = UrlComponents::parse(url);
        EXPECT_TRUE(parsed);
        httplib::SSLClient browser("127.0.0.1", service->port());
        browser.set_ca_cert_path(service->caFile().string());
        browser.enable_server_certificate_verification(true);
        const httplib::Result page = browser.Get((parsed->path + "?" + parsed->query.value_or("")).c_str());
        EXPECT_TRUE(page);
        const auto callback = UrlComponents::parse(page->get_header_value("Location"));
        std::map<std::string, std::string> items;
        for (const auto& item : callback->queryItems()) items[item.name] = item.value.value_or("");
        return items.at("code");
    };

    const PKCEChallenge first(PKCEChallenge::randomVerifierBytes());
    const ProviderSignInOutcome enrolled =
        syncWait(here.enrollment->signIn().signInWithAuthorizationCode(codeFromHostedPage(first), first.verifier));
    ASSERT_EQ(enrolled.kind, ProviderSignInOutcome::Kind::enrolled);
    EXPECT_EQ(enrolled.email, "provider@velmora.test");
    ASSERT_EQ(enrolled.recoveryKey.size(), 32u);
    const std::string accountID = service->accountID("provider@velmora.test").value();
    const std::optional<SymmetricKey> held = syncWait(here.manager->vaultKey());
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(service->termsAcceptedDate(accountID), TermsAcceptance::currentTermsDate);
    const auto row = syncWait(stack->profiles->fetch(accountID, service->signInDirectly("provider@velmora.test").accessToken));
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->isPasswordless());
    EXPECT_EQ(row->vaultKeyCommitment, AccountCrypto::vaultKeyCommitment(*held, accountID));

    // The next provider sign-in finds the vault and leaves it locked; its Recovery Key opens it.
    const PKCEChallenge second(PKCEChallenge::randomVerifierBytes());
    const ProviderSignInOutcome again =
        syncWait(here.enrollment->signIn().signInWithAuthorizationCode(codeFromHostedPage(second), second.verifier));
    EXPECT_EQ(again, ProviderSignInOutcome::needsVaultKey());
    EXPECT_FALSE(syncWait(here.manager->vaultKey()).has_value());
    syncWait(here.enrollment->unlock().unlockWithRecoveryKey(lowerHex(enrolled.recoveryKey)));
    const std::optional<SymmetricKey> reopened = syncWait(here.manager->vaultKey());
    ASSERT_TRUE(reopened.has_value());
    EXPECT_TRUE(AccountEnrollment::sameKey(*reopened, *held));

    // A password account reached through the provider is left locked for its master password.
    createAccount();
    service->setHostedSignInEmail(email);
    const PKCEChallenge fourth(PKCEChallenge::randomVerifierBytes());
    const ProviderSignInOutcome password =
        syncWait(here.enrollment->signIn().signInWithAuthorizationCode(codeFromHostedPage(fourth), fourth.verifier));
    EXPECT_EQ(password, ProviderSignInOutcome::needsPassword(email));
    EXPECT_FALSE(syncWait(here.manager->vaultKey()).has_value());
    syncWait(here.enrollment->unlock().unlock(email, oldPassword, std::nullopt));
    EXPECT_TRUE(holds(here));

    // A code is traded once: the second exchange of it is refused and the vault stays locked.
    syncWait(here.enrollment->lock(false));
    const PKCEChallenge third(PKCEChallenge::randomVerifierBytes());
    const std::string code = codeFromHostedPage(third);
    syncWait(here.enrollment->signIn().signInWithAuthorizationCode(code, third.verifier));
    EXPECT_THROW(syncWait(here.enrollment->signIn().signInWithAuthorizationCode(code, third.verifier)), AccountAuthError);
    EXPECT_TRUE(syncWait(here.manager->isSignedIn()));
}

} // namespace
} // namespace velmora
