// The key-changing flows against the test account service with the real Argon2id, HKDF, AES-GCM
// and Ed25519: a master password added to a passwordless account, a password change, a Secret Key
// added to a version-1 account, and a process that ends between two of a password change's writes
// (the service keeps what was written; a fresh facade over the same stores starts afterwards).
#include "tests/support/AccountSessionOverService.hpp"

#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keychain/KeychainSeamError.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/core/account_enrollment_signin/SignInFakes.hpp"
#include "tests/core/account_session_manager/AccountSessionFakes.hpp"
#include "tests/support/PollUntil.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmora {
namespace {

using velmora::testing::errorLabel;

constexpr const char* rekeyEmail = "hedy@velmora.test";
constexpr const char* oldPassword = "the first long passphrase";
constexpr const char* newPassword = "a second and longer passphrase";

// The end of the process, thrown where a write would have been followed by the next one.
struct ProcessEnded : std::runtime_error {
    ProcessEnded() : std::runtime_error("the process ended") {}
};

// The real profile store, which can end the process around the nth password-columns write.
class EndingProfiles final : public AccountProfileStore {
public:
    explicit EndingProfiles(std::shared_ptr<AccountProfileStore> inner) : inner_(std::move(inner)) {}

    int endAtColumnWrite = 0;      // 1-based; 0: never
    bool endAfterSending = false;  // the write reaches the service, its answer never arrives
    std::function<void()> afterColumnWrite{};
    int columnWrites = 0;
    bool ended = false; // once ended, nothing more reaches the service

    std::atomic<int> fetches{0}; // reads of the row asked for, whether or not they reach the service

    Task<std::optional<AccountProfile>> fetch(std::string userID, std::string accessToken) override {
        ++fetches;
        if (ended) throw ProcessEnded();
        return inner_->fetch(std::move(userID), std::move(accessToken));
    }
    Task<void> insert(AccountProfile profile, std::string userID, std::string accessToken) override {
        return inner_->insert(std::move(profile), std::move(userID), std::move(accessToken));
    }
    Task<void> setVaultKeyCommitment(std::string commitment, std::string userID, std::string accessToken) override {
        return inner_->setVaultKeyCommitment(std::move(commitment), std::move(userID), std::move(accessToken));
    }
    Task<void> updatePasswordColumns(std::optional<AccountCrypto::WrappedKey> wrap,
                                     std::optional<AccountKDFParams> params, std::uint32_t epoch, std::string userID,
                                     std::string accessToken) override {
        if (ended) throw ProcessEnded();
        const int n = ++columnWrites;
        ended = n == endAtColumnWrite;
        if (ended && !endAfterSending) throw ProcessEnded();
        auto writing = inner_->updatePasswordColumns(std::move(wrap), std::move(params), epoch, std::move(userID),
                                                     std::move(accessToken));
        co_await std::move(writing);
        if (afterColumnWrite) afterColumnWrite();
        if (ended) throw ProcessEnded();
    }

private:
    std::shared_ptr<AccountProfileStore> inner_;
};

// This computer's keychain for the Secret Keys; its writes can be made to end the process.
class EndingKeychain final : public account::KeychainSeam {
public:
    bool endOnWrite = false;
    std::optional<Bytes> read(const std::string& service, const std::string& account) override {
        return items.read(service, account);
    }
    void write(const Bytes& data, const std::string& service, const std::string& account) override {
        if (endOnWrite) throw KeychainSeamError::unexpectedStatus(-25291);
        items.write(data, service, account);
    }
    void remove(const std::string& service, const std::string& account) override { items.remove(service, account); }

private:
    account::MemoryKeychainSeam items;
};

class RekeyOverService : public velmora::testing::AccountSessionOverServiceTest {
protected:
    void SetUp() override {
        AccountSessionOverServiceTest::SetUp();
        startComputer();
    }
    void TearDown() override {
        stopComputer();
        AccountSessionOverServiceTest::TearDown();
    }

    // A session manager and a facade over this computer's stores, as a launch builds them.
    void startComputer() {
        AccountSessionManager::Dependencies m;
        m.auth = stack->auth;
        m.store = store;
        m.vaultKeyStore = copies;
        m.sessionEndGuard = stack->sessionEndGuard;
        m.pendingDeletionStore = stack->pendingDeletions;
        m.notificationCenter = center;
        m.executor = accountExecutor;
        manager.reset();
        manager = AccountSessionManager::make(std::move(m));
        profiles = std::make_shared<EndingProfiles>(stack->profiles);

        AccountEnrollment::Dependencies d;
        d.sessions = manager;
        d.profiles = profiles;
        d.devices = stack->devices;
        d.deviceIdentity = deviceIdentity;
        d.kdf = kdf;
        d.secretKeys = secretKeys;
        d.commitmentLedger = ledger;
        d.iCloudSecretKeySync = cloud;
        d.capabilityOverride = true;
        d.startsLockedOverride = false;
        d.pendingDeletionStore = stack->pendingDeletions;
        d.notificationCenter = center;
        d.executor = accountExecutor;
        enrollment = AccountEnrollment::make(std::move(d));
    }
    // The process ends: what it held in memory goes, the stores stay.
    void stopComputer() {
        if (!enrollment) return;
        try {
            auto listing = enrollment->devices().listDevices(); // waits for a registration still running
            syncWait(std::move(listing));
        } catch (const std::exception&) {
            // Only waited for.
        }
        enrollment.reset();
        manager.reset();
    }
    void restartComputer() {
        stopComputer();
        keychain->endOnWrite = false;
        startComputer();
    }

    // A new service and a new computer, for the next case of a table.
    void freshWorld() {
        TearDown();
        std::filesystem::remove(folder.path() / "state.sqlite");
        secretKeys->remove(rekeyEmail);
        SetUp();
    }

    PasswordKeys keysV1(const std::string& password) const {
        const AccountKDFParams params = AccountKDFParams::forLogin(rekeyEmail);
        return PasswordKeys{params, kdf->deriveMasterKey(password, params)};
    }
    PasswordKeys keysV2(const std::string& password, const std::string& key) const {
        const AccountKDFParams params = AccountKDFParams::forLoginV2(rekeyEmail);
        const SymmetricKey passwordPart = kdf->deriveMasterKey(password, params);
        const SymmetricKey secretPart =
            AccountSecretKey::secretPart(AccountSecretKey::parse(key, rekeyEmail), rekeyEmail);
        return PasswordKeys{params, AccountCrypto::masterKeyV2(passwordPart, secretPart)};
    }
    static std::string hashOf(const PasswordKeys& keys) {
        return keys.params.version >= 2 ? AccountCrypto::authHashStringV2(keys.masterKey)
                                        : AccountCrypto::authHashString(keys.masterKey);
    }

    // A signed-in account whose row wraps the vault key under the old password (version 1) or the
    // old password and this computer's current Secret Key (version 2), at key epoch 7, with the
    // key's commitment. The vault stays locked.
    void createPasswordAccount(int version) {
        const PasswordKeys keys = version >= 2 ? keysV2(oldPassword, secretKey) : keysV1(oldPassword);
        if (version >= 2) secretKeys->setCurrent(secretKey, rekeyEmail);
        accountID = service->createUser(rekeyEmail, hashOf(keys), true);
        syncWait(manager->signIn(rekeyEmail, hashOf(keys)));
        const AccountProfile profile(keys.params, AccountCrypto::wrapVaultKey(vaultKey, keys.kek(), accountID, 7),
                                     AccountCrypto::wrapVaultKey(vaultKey, recoveryKek, accountID, 7), std::nullopt,
                                     7, AccountCrypto::vaultKeyCommitment(vaultKey, accountID));
        syncWait(stack->profiles->insert(profile, accountID, syncWait(manager->currentAccessToken(false))));
    }

    std::optional<AccountProfile> row() {
        return syncWait(stack->profiles->fetch(accountID, service->signInDirectly(rekeyEmail).accessToken));
    }
    std::size_t columnPatches() const {
        std::size_t n = 0;
        for (const auto& request : service->requests("/rest/v1/profiles")) n += request.method == "PATCH";
        return n;
    }
    // The error of a task, none on success.
    template <typename T>
    static std::exception_ptr failureOf(Task<T> task) {
        try {
            (void)syncWait(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    std::exception_ptr unlockWith(const std::string& password) {
        return failureOf(enrollment->unlock().unlock(rekeyEmail, password, std::nullopt));
    }
    // A sign-in from scratch, as on another computer that holds this computer's Secret Key.
    std::exception_ptr freshSignInWith(const std::string& password) {
        const auto attempt = syncWait(enrollment->signIn().signInWithICloudSource(rekeyEmail, password, std::nullopt));
        return attempt.error;
    }

    std::shared_ptr<Argon2idKDF> kdf = std::make_shared<Argon2idKDF>();
    std::shared_ptr<velmora::testing::RecordingVaultKeyStore> copies =
        std::make_shared<velmora::testing::RecordingVaultKeyStore>();
    account::MemoryKeychainSeam deviceKeychain;
    std::shared_ptr<DeviceIdentity> deviceIdentity =
        std::make_shared<DeviceIdentity>(deviceKeychain, "test", DeviceIdentity::programAccount);
    std::shared_ptr<EndingKeychain> keychain = std::make_shared<EndingKeychain>();
    std::shared_ptr<AccountSecretKeyStore> secretKeys = std::make_shared<AccountSecretKeyStore>("test", keychain);
    std::shared_ptr<VaultKeyCommitmentLedger> ledger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
    std::shared_ptr<MemoryICloudSecretKeySync> cloud = std::make_shared<MemoryICloudSecretKeySync>();
    std::shared_ptr<EndingProfiles> profiles;
    std::shared_ptr<AccountEnrollment> enrollment;
    // Where the manager and the facade run; none: each on a queue of its own, as a launch has them.
    SerialQueue sharedAccountQueue{"RekeyOverService.account"};
    Executor* accountExecutor = nullptr;
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    const SymmetricKey recoveryKek = AccountCrypto::deriveRecoveryKEK(AccountCrypto::generateRecoveryKey());
    const std::string secretKey = AccountSecretKey::generate(rekeyEmail);
    std::string accountID;
};

TEST_F(RekeyOverService, APasswordChangeIsSignedInWithTheNewPasswordAndRefusesTheOld) {
    createPasswordAccount(2);
    EXPECT_EQ(syncWait(enrollment->rekey().changePassword(rekeyEmail, oldPassword, newPassword)), std::nullopt);

    const std::optional<AccountProfile> changed = row();
    ASSERT_TRUE(changed && changed->protectedVaultKey);
    EXPECT_EQ(changed->keyEpoch, 8u);
    EXPECT_EQ(changed->kdfParams->version, 2);
    EXPECT_EQ(secretKeys->current(rekeyEmail), secretKey);
    EXPECT_EQ(service->authHash(accountID), hashOf(keysV2(newPassword, secretKey)));
    const auto held = syncWait(manager->vaultKey());
    EXPECT_TRUE(held && AccountEnrollment::sameKey(*held, vaultKey));
    // The window the change opened is the one the service honoured.
    EXPECT_TRUE(syncWait(enrollment->reauth().holdsReauthWindow(SessionReauthPurpose::keys)));

    EXPECT_EQ(errorLabel(freshSignInWith(oldPassword)), "invalidCredentials");
    EXPECT_EQ(errorLabel(freshSignInWith(newPassword)), "none");
    EXPECT_EQ(errorLabel(unlockWith(oldPassword)), "unwrapFailed");
}

TEST_F(RekeyOverService, ASecretKeyAddedToAVersionOneAccountIsThenNeededToOpenIt) {
    createPasswordAccount(1);
    EXPECT_TRUE(syncWait(enrollment->rekey().accountNeedsSecretKey()));

    const std::string added = syncWait(enrollment->rekey().addSecretKey(rekeyEmail, oldPassword));
    EXPECT_EQ(secretKeys->current(rekeyEmail), added);
    EXPECT_FALSE(secretKeys->pending(rekeyEmail).has_value());
    EXPECT_FALSE(syncWait(enrollment->rekey().accountNeedsSecretKey()));
    const std::optional<AccountProfile> upgraded = row();
    ASSERT_TRUE(upgraded && upgraded->kdfParams);
    EXPECT_EQ(upgraded->kdfParams->version, 2);
    EXPECT_EQ(upgraded->keyEpoch, 8u);
    EXPECT_EQ(service->authHash(accountID), hashOf(keysV2(oldPassword, added)));
    // The password alone no longer opens the wrap; with the Secret Key it does.
    EXPECT_THROW(AccountCrypto::unwrapVaultKey(*upgraded->protectedVaultKey, keysV1(oldPassword).kek(), accountID),
                 AccountCryptoError);
    EXPECT_TRUE(AccountEnrollment::sameKey(
        AccountCrypto::unwrapVaultKey(*upgraded->protectedVaultKey, keysV2(oldPassword, added).kek(), accountID),
        vaultKey));

    // A second addition finds the account at version 2 with that key and sends nothing.
    const std::size_t patches = columnPatches();
    EXPECT_EQ(syncWait(enrollment->rekey().addSecretKey(rekeyEmail, oldPassword)), added);
    EXPECT_EQ(columnPatches(), patches);

    // Without the Secret Key on the computer the account cannot be opened any more.
    syncWait(enrollment->lock(false));
    secretKeys->remove(rekeyEmail);
    (void)cloud->remove(rekeyEmail);
    EXPECT_EQ(errorLabel(unlockWith(oldPassword)), "needed");
    EXPECT_EQ(errorLabel(failureOf(enrollment->unlock().unlock(rekeyEmail, oldPassword, added))), "none");
}

TEST_F(RekeyOverService, AMasterPasswordIsAddedToAPasswordlessAccountAndRolledBackWhenRefused) {
    accountID = service->createUser(rekeyEmail, std::nullopt, true);
    syncWait(manager->requestEmailCode(rekeyEmail));
    syncWait(manager->verifyEmailCode(rekeyEmail, service->lastCode(rekeyEmail, "signin").value()));
    const AccountProfile passwordless(std::nullopt, std::nullopt,
                                      AccountCrypto::wrapVaultKey(vaultKey, recoveryKek, accountID, 3), std::nullopt,
                                      3, AccountCrypto::vaultKeyCommitment(vaultKey, accountID));
    syncWait(stack->profiles->insert(passwordless, accountID, syncWait(manager->currentAccessToken(false))));
    ASSERT_TRUE(syncWait(manager->holdVaultKey(vaultKey, accountID)));
    EXPECT_FALSE(syncWait(enrollment->rekey().hasMasterPassword()));

    // No keys window: the service refuses the columns, the row stays passwordless.
    EXPECT_EQ(errorLabel(failureOf(enrollment->rekey().enrollPassword(newPassword))), "auth other");
    EXPECT_TRUE(row()->isPasswordless());
    const std::optional<std::string> pending = secretKeys->pending(rekeyEmail);
    ASSERT_TRUE(pending.has_value());

    const std::string challenge = syncWait(enrollment->reauth().startKeysEmailCode());
    syncWait(enrollment->reauth().verifyKeysEmailCode(challenge, service->lastCode(rekeyEmail, "reauth").value()));

    // The sign-in password change fails: the columns go back to no wrap, no parameters, epoch 3.
    service->failNext("/session/password", 1, 500, R"({"error":"unavailable"})");
    EXPECT_EQ(errorLabel(failureOf(enrollment->rekey().enrollPassword(newPassword))), "auth other");
    const std::optional<AccountProfile> rolledBack = row();
    EXPECT_TRUE(rolledBack->isPasswordless());
    EXPECT_FALSE(rolledBack->kdfParams.has_value());
    EXPECT_EQ(rolledBack->keyEpoch, 3u);
    EXPECT_FALSE(service->authHash(accountID).has_value());

    // Added: the same pending Secret Key comes back, and becomes the current one.
    EXPECT_EQ(syncWait(enrollment->rekey().enrollPassword(newPassword)), *pending);
    EXPECT_EQ(secretKeys->current(rekeyEmail), pending);
    EXPECT_TRUE(syncWait(enrollment->rekey().hasMasterPassword()));
    const std::optional<AccountProfile> enrolled = row();
    EXPECT_EQ(enrolled->keyEpoch, 4u);
    EXPECT_EQ(service->authHash(accountID), hashOf(keysV2(newPassword, *pending)));
    EXPECT_EQ(errorLabel(freshSignInWith(newPassword)), "none");
    EXPECT_EQ(errorLabel(freshSignInWith(oldPassword)), "invalidCredentials");
}

TEST_F(RekeyOverService, AnEnrolmentEndedAfterItsColumnsIsFinishedByTheNextWithTheSamePassword) {
    accountID = service->createUser(rekeyEmail, std::nullopt, true);
    syncWait(manager->requestEmailCode(rekeyEmail));
    syncWait(manager->verifyEmailCode(rekeyEmail, service->lastCode(rekeyEmail, "signin").value()));
    const AccountProfile passwordless(std::nullopt, std::nullopt,
                                      AccountCrypto::wrapVaultKey(vaultKey, recoveryKek, accountID, 1), std::nullopt,
                                      1, AccountCrypto::vaultKeyCommitment(vaultKey, accountID));
    syncWait(stack->profiles->insert(passwordless, accountID, syncWait(manager->currentAccessToken(false))));
    ASSERT_TRUE(syncWait(manager->holdVaultKey(vaultKey, accountID)));
    const std::string challenge = syncWait(enrollment->reauth().startKeysEmailCode());
    syncWait(enrollment->reauth().verifyKeysEmailCode(challenge, service->lastCode(rekeyEmail, "reauth").value()));

    profiles->endAtColumnWrite = 1;
    profiles->endAfterSending = true;
    EXPECT_EQ(errorLabel(failureOf(enrollment->rekey().enrollPassword(newPassword))), "other");
    const std::string pending = secretKeys->pending(rekeyEmail).value();
    EXPECT_FALSE(row()->isPasswordless());
    EXPECT_FALSE(service->authHash(accountID).has_value());

    // A new process: the vault opened again from this computer's copy, no keys window held.
    restartComputer();
    EXPECT_EQ(syncWait(enrollment->restoreVaultKeyOnThisMac()).kind, PersistedVaultKeyRestore::Kind::restored);
    EXPECT_FALSE(syncWait(enrollment->reauth().holdsReauthWindow(SessionReauthPurpose::keys)));
    EXPECT_EQ(errorLabel(failureOf(enrollment->rekey().enrollPassword(oldPassword))), "crypto other");
    const std::size_t patches = columnPatches();
    EXPECT_EQ(syncWait(enrollment->rekey().enrollPassword(newPassword)), pending);
    EXPECT_EQ(columnPatches(), patches);
    EXPECT_EQ(service->authHash(accountID), hashOf(keysV2(newPassword, pending)));
    EXPECT_EQ(secretKeys->current(rekeyEmail), pending);
    // The finish opened a keys window with the new password's proof.
    EXPECT_TRUE(syncWait(enrollment->reauth().holdsReauthWindow(SessionReauthPurpose::keys)));
    EXPECT_EQ(errorLabel(freshSignInWith(newPassword)), "none");
}

// The process ends between two writes of a password change; a fresh facade over the same stores
// starts. The vault then opens with exactly one of the two passwords, and the same change run
// again completes: the wrap and the sign-in password both the new password's, one epoch up.
TEST_F(RekeyOverService, APasswordChangeEndedBetweenAnyTwoWritesOpensWithOnePasswordAndCompletesWhenRunAgain) {
    enum class End { beforeColumns, afterColumns, afterSignInPassword, refusedBeforeRestore, refusedAfterRestore };
    const struct {
        const char* label;
        End end;
        const char* opensWith; // the password that opens the vault after the restart
    } cases[] = {
        {"before the key columns", End::beforeColumns, oldPassword},
        {"after the key columns", End::afterColumns, newPassword},
        {"after the sign-in password", End::afterSignInPassword, newPassword},
        {"password refused, before the restoring write", End::refusedBeforeRestore, newPassword},
        {"password refused, after the restoring write", End::refusedAfterRestore, oldPassword},
    };
    for (const int version : {1, 2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + ", version " + std::to_string(version));
            freshWorld();
            createPasswordAccount(version);
            switch (c.end) {
            case End::beforeColumns: profiles->endAtColumnWrite = 1; break;
            case End::afterColumns:
                profiles->endAtColumnWrite = 1;
                profiles->endAfterSending = true;
                break;
            case End::afterSignInPassword:
                // The Secret Key's promotion is the next write: the process ends there.
                profiles->afterColumnWrite = [this] { keychain->endOnWrite = true; };
                break;
            case End::refusedBeforeRestore:
                service->failNext("/session/password", 1, 503, R"({"error":"unavailable"})");
                profiles->endAtColumnWrite = 2;
                break;
            case End::refusedAfterRestore:
                service->failNext("/session/password", 1, 503, R"({"error":"unavailable"})");
                break;
            }
            (void)failureOf(enrollment->rekey().changePassword(rekeyEmail, oldPassword, newPassword));
            const std::optional<std::string> pending = secretKeys->pending(rekeyEmail);
            restartComputer();

            const std::string other = c.opensWith == std::string(oldPassword) ? newPassword : oldPassword;
            EXPECT_EQ(errorLabel(unlockWith(other)), "unwrapFailed");
            EXPECT_EQ(errorLabel(unlockWith(c.opensWith)), "none");

            const std::size_t patches = columnPatches();
            std::optional<std::string> answer;
            const std::exception_ptr rerun = [&]() -> std::exception_ptr {
                try {
                    answer = syncWait(enrollment->rekey().changePassword(rekeyEmail, oldPassword, newPassword));
                } catch (...) {
                    return std::current_exception();
                }
                return nullptr;
            }();
            EXPECT_EQ(errorLabel(rerun), "none");
            const bool columnsWereWritten = c.opensWith == std::string(newPassword);
            EXPECT_EQ(columnPatches(), patches + (columnsWereWritten ? 0 : 1));
            const std::string keyNow = version >= 2 ? secretKey : pending.value_or("none");
            EXPECT_EQ(answer, version >= 2 ? std::nullopt : std::optional<std::string>(keyNow));
            EXPECT_EQ(secretKeys->current(rekeyEmail), keyNow);
            const std::optional<AccountProfile> finished = row();
            ASSERT_TRUE(finished && finished->protectedVaultKey);
            EXPECT_EQ(finished->keyEpoch, 8u);
            EXPECT_TRUE(AccountEnrollment::sameKey(
                AccountCrypto::unwrapVaultKey(*finished->protectedVaultKey, keysV2(newPassword, keyNow).kek(),
                                              accountID),
                vaultKey));
            EXPECT_EQ(service->authHash(accountID), hashOf(keysV2(newPassword, keyNow)));
        }
    }
}

// A failure at each of the change's service steps leaves the old password working, and the
// same change run again afterwards completes.
TEST_F(RekeyOverService, AFailureAtEachServiceStepLeavesTheOldPasswordAndTheChangeCanBeRunAgain) {
    const struct {
        const char* route;
        int status;
        const char* body;
        const char* error;
    } cases[] = {
        {"/rest/v1/profiles", 500, R"({"message":"down"})", "profile"},
        // No keys window: the service refuses the columns, and the window's error is the answer.
        {"/session/reauth/challenge", 500, R"({"error":"unavailable"})", "auth other"},
        {"/session/reauth", 403, R"({"error":"reauth_failed"})", "auth other"},
        {"/session/password", 503, R"({"error":"unavailable"})", "auth other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        freshWorld();
        createPasswordAccount(2);
        service->failNext(c.route, 1, c.status, c.body);
        EXPECT_EQ(errorLabel(failureOf(enrollment->rekey().changePassword(rekeyEmail, oldPassword, newPassword))), c.error);
        EXPECT_EQ(row()->keyEpoch, 7u);
        EXPECT_EQ(service->authHash(accountID), hashOf(keysV2(oldPassword, secretKey)));
        EXPECT_EQ(errorLabel(unlockWith(oldPassword)), "none");

        EXPECT_EQ(errorLabel(failureOf(enrollment->rekey().changePassword(rekeyEmail, oldPassword, newPassword))), "none");
        EXPECT_EQ(service->authHash(accountID), hashOf(keysV2(newPassword, secretKey)));
        EXPECT_EQ(row()->keyEpoch, 8u);
    }
}

TEST_F(RekeyOverService, TwoPasswordChangesNeverInterleave) {
    // The manager and the facade share one queue here: once it has nothing left to run, each flow
    // on it has gone as far as it goes without an answer from the service.
    stopComputer();
    accountExecutor = &sharedAccountQueue;
    startComputer();
    createPasswordAccount(2);
    service->holdAnswers("/session/password");
    std::exception_ptr first;
    std::thread a([&] { first = failureOf(enrollment->rekey().changePassword(rekeyEmail, oldPassword, newPassword)); });
    testing::pollUntil([&] { return service->heldRequests("/session/password") > 0; }, std::chrono::seconds(10));
    ASSERT_EQ(service->heldRequests("/session/password"), 1);
    const int readsBefore = profiles->fetches.load();
    JoinHandle<std::optional<std::string>> b =
        spawn(sharedAccountQueue, enrollment->rekey().changePassword(rekeyEmail, oldPassword, "a third passphrase altogether"));
    // While the first change waits for the service, the second does not even read the row: a
    // change that did not wait would have asked for it before the queue fell idle.
    ASSERT_TRUE(testing::pollUntil([&] { return sharedAccountQueue.isIdle(); }, std::chrono::seconds(10),
                                   std::chrono::milliseconds(1)));
    EXPECT_FALSE(b.isDone());
    EXPECT_EQ(profiles->fetches.load(), readsBefore);
    service->releaseAnswers("/session/password");
    a.join();
    b.wait();
    std::exception_ptr second;
    try {
        (void)b.result();
    } catch (...) {
        second = std::current_exception();
    }

    EXPECT_EQ(errorLabel(first), "none");
    // The second then finds the row under the first change's password, which its own does not open.
    EXPECT_EQ(errorLabel(second), "unwrapFailed");
    EXPECT_EQ(row()->keyEpoch, 8u);
    EXPECT_EQ(service->authHash(accountID), hashOf(keysV2(newPassword, secretKey)));
}

} // namespace
} // namespace velmora
