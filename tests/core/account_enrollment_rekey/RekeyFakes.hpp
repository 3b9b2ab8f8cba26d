/*
 * Builds a signed-in account whose identity service and profile row live in memory, so a test can
 * run a password or key change step by step and then look at what was sent and stored. A test
 * fills the row, scripts failures on RekeyAuth and RekeyProfiles, and runs a flow of the facade on
 * the rig's manual clock and executor. The two fakes note a password change, proof or column write
 * before they fail it, so their records count attempts and not successes. The rig then tells which
 * password keys still open the row, and rekeyError turns the failure into a short label for table
 * tests.
 */
#pragma once

// The key-changing flows over scripted collaborators on one manual executor: an identity client
// whose password changes and re-authentication proofs answer as scripted, a one-row profile store
// whose password-columns writes can fail (and land all the same), and the real session manager,
// Secret Key custody and crypto with a fast key derivation.

#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/AccountAuthing.hpp"
#include "core/account/identity/SessionReauthRecords.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/foundation/Base64.hpp"
#include "tests/core/account_enrollment_signin/SignInFakes.hpp"
#include "tests/core/account_session_manager/AccountSessionFakes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

inline const std::string rekeyUser = "0a0a0a0a-1111-4222-8333-444455556666";
// The token's origin_jti and the challenge from RekeyAuth both take this value, so the two agree
// on the sign-in. Change it here and not in one of them.
inline const std::string rekeySignIn = "5e551011-aaaa-4bbb-8ccc-dddddddddd01";
inline const std::string rekeyAddress = "ada@velmora.test";

// An access token carrying the claims a re-authentication proof binds.
inline std::string rekeyToken() {
    const std::string header = R"({"alg":"none"})";
    const std::string payload = R"({"account_id":")" + rekeyUser + R"(","sub":")" + rekeyUser +
                                R"(","origin_jti":")" + rekeySignIn + R"("})";
    // Base64url keeps each part free of dots, so the token splits into exactly three parts.
    auto part = [](const std::string& text) {
        return Base64::encodeURLSafe(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    // The signature is a fixed word, so the token only serves code that reads the claims without
    // verifying them.
    return part(header) + "." + part(payload) + ".sig";
}

class RekeyAuth final : public AccountAuthing {
public:
    // Each password change takes the next failure (none: it succeeds).
    std::deque<std::exception_ptr> passwordFailures;
    // Unlike passwordFailures this is not used up: once set, each proof fails until the test
    // clears it.
    std::exception_ptr proofFailure;
    // Seconds since the epoch, given out both in the challenge and as the answer to a proof.
    // RekeyRig sets it once, so it does not move along when a test advances the clock.
    std::int64_t windowEnd = 0;
    Bytes nonce = Bytes(32, 0x5a);
    struct PasswordChange {
        std::string newHash;
        std::optional<std::string> currentHash;
    };
    std::vector<PasswordChange> passwordChanges;
    std::vector<SessionReauthProof> proofs;

    // No co_return here or in refresh, so these are plain functions that throw at the call itself,
    // before there is a Task to await.
    Task<AccountSession> signIn(std::string, std::string) override { throw AccountAuthError::notSignedIn(); }
    Task<AccountSession> refresh(std::string) override { throw AccountAuthError::server(0, "no refresh here"); }
    Task<void> signOut(std::string) override { co_return; }
    Task<void> revokeRefreshToken(std::string) override { co_return; }
    Task<void> updatePassword(std::string, std::string newHash, std::optional<std::string> currentHash) override {
        // Recorded before the scripted failure, so a refused change is still seen with the hashes
        // it carried.
        passwordChanges.push_back({newHash, currentHash});
        if (!passwordFailures.empty()) {
            std::exception_ptr failure = passwordFailures.front();
            passwordFailures.pop_front();
            // A null entry stands for a success, which lets a test fail a later change: with
            // {nullptr, error} the first change passes and the second throws.
            if (failure) std::rethrow_exception(failure);
        }
        co_return;
    }
    Task<SessionReauthChallenge> requestReauthChallenge(SessionReauthPurpose purpose, std::string) override {
        co_return SessionReauthChallenge{purpose, "c0ffee00-1234-4567-89ab-cdef00000001", rekeyUser, rekeySignIn,
                                         nonce, windowEnd};
    }
    Task<std::int64_t> proveReauth(SessionReauthProof proof, std::string) override {
        // Any proof is accepted as it comes; a test checks its contents through `proofs`.
        proofs.push_back(std::move(proof));
        if (proofFailure) std::rethrow_exception(proofFailure);
        co_return windowEnd;
    }
};

class RekeyProfiles final : public AccountProfileStore {
public:
    // Empty until the test sets it. A columns write that lands needs a row here, as it assigns
    // through the optional unchecked.
    std::optional<AccountProfile> row;
    // Each columns write takes the next script entry: none succeeds; a failure is thrown, after
    // the row took the columns when `lands` is set.
    struct WriteScript {
        std::exception_ptr failure{};
        bool lands = false;
    };
    std::deque<WriteScript> writes;
    // Stays in force once set: each fetch after the first write attempt throws it, even when that
    // write failed without landing. Fetches before it still answer the row, so a flow can read its
    // starting state and then lose sight of the result.
    std::exception_ptr fetchFailureAfterWrite;
    int columnWrites = 0;
    int fetches = 0;

    Task<std::optional<AccountProfile>> fetch(std::string, std::string) override {
        ++fetches;
        if (columnWrites > 0 && fetchFailureAfterWrite) std::rethrow_exception(fetchFailureAfterWrite);
        co_return row;
    }
    Task<void> updatePasswordColumns(std::optional<AccountCrypto::WrappedKey> wrap,
                                     std::optional<AccountKDFParams> params, std::uint32_t epoch, std::string,
                                     std::string) override {
        ++columnWrites;
        // With the queue empty the default script applies, no failure, and the write succeeds.
        WriteScript script;
        if (!writes.empty()) {
            script = writes.front();
            writes.pop_front();
        }
        // With {error, true} a row at epoch 7 written with epoch 8 ends at 8 while the caller gets
        // the error, as when the answer to a completed write is lost. With {error, false} it stays
        // at 7. The recovery wrap and the commitment are untouched either way.
        if (!script.failure || script.lands) {
            row->protectedVaultKey = wrap;
            row->kdfParams = params;
            row->keyEpoch = epoch;
        }
        if (script.failure) std::rethrow_exception(script.failure);
        co_return;
    }
    Task<void> setVaultKeyCommitment(std::string commitment, std::string, std::string) override {
        // Without a row this still reports success and stores nothing.
        if (row) row->vaultKeyCommitment = commitment;
        co_return;
    }
};

struct RekeyRig {
    // Leaves the profile row and the Secret Key store empty and no vault key held by its own
    // doing; a test picks these with passwordRow or passwordlessRow, secretKeys and holdKey.
    RekeyRig() {
        // Taken from the manual clock and not the real one, so whether the window is open depends
        // only on how far the test advances time.
        auth->windowEnd = nowSeconds() + 600;
        // Stored before the manager is made, so the session is there whenever the manager first
        // reads the store. RekeyAuth refuses to refresh it, so a test has to finish within its
        // lifetime.
        sessionStore->stored = AccountSession{rekeyToken(), "refresh-1", time.in(3600), rekeyUser, rekeyAddress, true};
        AccountSessionManager::Dependencies m;
        m.auth = auth;
        m.store = sessionStore;
        m.vaultKeyStore = vaultCopies;
        m.clock = time.clock;
        m.notificationCenter = center;
        // A plain pointer into this rig, as is the one given to the enrollment below: the rig must
        // stay where it was built.
        m.executor = &time.executor;
        sessions = AccountSessionManager::make(std::move(m));

        AccountEnrollment::Dependencies d;
        d.sessions = sessions;
        d.profiles = profiles;
        d.deviceIdentity = deviceIdentity;
        d.kdf = kdf;
        d.secretKeys = secretKeys;
        d.commitmentLedger = ledger;
        d.iCloudSecretKeySync = cloud;
        d.capabilityOverride = true;
        d.startsLockedOverride = false;
        d.notificationCenter = center;
        d.clock = time.clock;
        d.executor = &time.executor;
        enrollment = AccountEnrollment::make(std::move(d));
    }

    std::int64_t nowSeconds() const {
        // Cuts off the fraction: a wall time of 1000.7 s gives 1000, and a window end of 1600.
        return std::chrono::duration_cast<std::chrono::seconds>(time.clock->wallNow().time_since_epoch()).count();
    }

    // Version 1 keys come from the password alone, so no Secret Key is needed to open a row made
    // with them.
    PasswordKeys keysV1(const std::string& password) const {
        const AccountKDFParams params = AccountKDFParams::forLogin(rekeyAddress);
        return PasswordKeys{params, kdf->deriveMasterKey(password, params)};
    }
    // Version 2 mixes the password part with the Secret Key's part, so the right password with
    // another Secret Key yields keys that do not open the row.
    PasswordKeys keysV2(const std::string& password, const std::string& key) const {
        const AccountKDFParams params = AccountKDFParams::forLoginV2(rekeyAddress);
        const SymmetricKey passwordPart = kdf->deriveMasterKey(password, params);
        const SymmetricKey secretPart =
            AccountSecretKey::secretPart(AccountSecretKey::parse(key, rekeyAddress), rekeyAddress);
        return PasswordKeys{params, AccountCrypto::masterKeyV2(passwordPart, secretPart)};
    }

    // A row wrapping the vault key under these keys at `epoch`, with the key's commitment.
    void passwordRow(const PasswordKeys& keys, std::uint32_t epoch = 7) {
        // The same epoch goes into the wrap and into the row, so the two agree from the start.
        profiles->row = AccountProfile(keys.params, AccountCrypto::wrapVaultKey(vaultKey, keys.kek(), rekeyUser, epoch),
                                       std::nullopt, std::nullopt, epoch,
                                       AccountCrypto::vaultKeyCommitment(vaultKey, rekeyUser));
    }
    // The recovery wrap is sealed under a random key that is not kept, so the vault key cannot be
    // had from this row. A flow that needs it must find it in the session; call holdKey first.
    void passwordlessRow(std::uint32_t epoch = 3) {
        profiles->row = AccountProfile(std::nullopt, std::nullopt,
                                       AccountCrypto::wrapVaultKey(vaultKey, SymmetricKey::random(), rekeyUser, epoch),
                                       std::nullopt, epoch, AccountCrypto::vaultKeyCommitment(vaultKey, rekeyUser));
    }
    // A failed ASSERT only returns from this helper: the test is marked failed but carries on
    // after the call.
    void holdKey() { ASSERT_TRUE(time.run(sessions->holdVaultKey(vaultKey, rekeyUser))); }
    // Which of the keys open the row's password wrap to the vault key.
    bool rowOpensWith(const PasswordKeys& keys) const {
        if (!profiles->row || !profiles->row->protectedVaultKey) return false;
        try {
            // Opening the wrap is not enough: the key inside must also be this rig's vault key, so
            // a row wrapping another key counts as false.
            return AccountEnrollment::sameKey(
                AccountCrypto::unwrapVaultKey(*profiles->row->protectedVaultKey, keys.kek(), rekeyUser), vaultKey);
        } catch (const std::exception&) {
            return false;
        }
    }
    bool holdsKeysWindow() { return time.run(sessions->holdsReauthWindow(SessionReauthPurpose::keys, rekeyUser)); }
    // Goes through the real session manager, so the window is held just as after a proof in a
    // flow. The word "hash" is enough because RekeyAuth does not check proofs; proofFailure must
    // be unset.
    void openKeysWindow() {
        (void)time.run(sessions->proveSessionReauth(SessionReauthPurpose::keys, "hash", rekeyUser, vaultKey));
        // Drops the proof made here, so a test that counts proofs sees only those of the flow it
        // runs.
        auth->proofs.clear();
    }

    // Null means the task finished; its result is dropped. rekeyError turns that null into "none".
    template <typename T>
    std::exception_ptr failureOf(Task<T> task) {
        try {
            (void)time.run(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // Declared first and so destroyed last: the session manager and the enrollment hold pointers
    // to its executor.
    ManualSessionTime time;
    std::shared_ptr<RekeyAuth> auth = std::make_shared<RekeyAuth>();
    std::shared_ptr<ScriptedSessionStore> sessionStore = std::make_shared<ScriptedSessionStore>();
    std::shared_ptr<RecordingVaultKeyStore> vaultCopies = std::make_shared<RecordingVaultKeyStore>();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    // Has to stand before the ledger, whose initializer dereferences it; deviceKeychain stands
    // before deviceIdentity for the same reason.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<RekeyProfiles> profiles = std::make_shared<RekeyProfiles>();
    account::MemoryKeychainSeam deviceKeychain;
    std::shared_ptr<DeviceIdentity> deviceIdentity =
        std::make_shared<DeviceIdentity>(deviceKeychain, "test", DeviceIdentity::programAccount);
    std::shared_ptr<FastKDF> kdf = std::make_shared<FastKDF>();
    std::shared_ptr<AccountSecretKeyStore> secretKeys = AccountSecretKeyStore::inMemory();
    std::shared_ptr<VaultKeyCommitmentLedger> ledger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
    std::shared_ptr<MemoryICloudSecretKeySync> cloud = std::make_shared<MemoryICloudSecretKeySync>();
    std::shared_ptr<AccountSessionManager> sessions;
    std::shared_ptr<AccountEnrollment> enrollment;

    const SymmetricKey vaultKey = SymmetricKey::random();
    // Not placed in secretKeys by the rig; a test that wants it as this computer's key sets it
    // there.
    const std::string secretKey = AccountSecretKey::generate(rekeyAddress);
};

// The error's name for tables, with the codes these flows meet.
inline std::string rekeyError(const std::exception_ptr& error) {
    // Checked first because rethrowing a null exception_ptr is undefined.
    if (!error) return "none";
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& e) {
        using C = AccountAuthError::Code;
        switch (e.code()) {
        case C::reauthRequired: return "reauthRequired";
        case C::reauthFailed: return "reauthFailed";
        case C::reauthCommitmentConflict: return "reauthCommitmentConflict";
        // Keeps the message in the label, so a table can tell one rejection from another; without
        // a message it reads "passwordRejected(none)".
        case C::passwordRejected: return "passwordRejected(" + e.message().value_or("none") + ")";
        case C::server: return "server " + std::to_string(e.status());
        default: return errorLabel(error);
        }
    } catch (const AccountCryptoError& e) {
        if (e.code() == AccountCryptoError::Code::passwordAlreadyEnrolled) return "passwordAlreadyEnrolled";
        if (e.code() == AccountCryptoError::Code::emailUnavailable) return "emailUnavailable";
        return errorLabel(error);
    } catch (...) {
        return errorLabel(error);
    }
}

} // namespace velmora::testing
