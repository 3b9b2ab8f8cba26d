/*
 * Wires a scripted account service, profile store and terms record into a real session manager and
 * enrollment facade, so that whole flows run without a network. The service and the store share
 * one piece of state: a recovery wrap can be written only while the service's window flag is set,
 * which a matching password proof does. A test scripts failures or hooks first, runs a flow
 * through the rig, and then reads the public fields of the fakes to see what was left behind.
 * Errors come back as values and are turned into short labels for comparison with a table.
 */
#pragma once

// Account creation, the passwordless vault and the kit regeneration over scripted collaborators
// on one manual executor: an identity service that keeps the account's password and one "keys"
// window, a profile store that keeps one row and can refuse or lose any call, and the terms
// record of this computer. Reuses the sign-in rig's derivation, devices and tracer-free pieces.

#include "core/account/identity/AccountTokenClaims.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/SessionReauthRecords.hpp"
#include "core/account/keys/AccountCreationOutcome.hpp"
#include "core/account/keys/RegeneratedEmergencyKit.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "tests/core/account_enrollment_signin/SignInFakes.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>

namespace velmora::testing {

// Lower case and without blanks, so tests can pass other spellings, such as padded or upper-case
// ones, and expect them to match this one.
inline const std::string creationEmail = "ada@velmora.test";
inline const std::string creationPassword = "correct horse battery staple";
// Signed messages need canonical ids.
inline const std::string creationUser = "0b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d";

// An unsigned JWT with the claims the re-authentication signer reads.
inline std::string creationToken(const std::string& accountID, const std::string& originJTI) {
    const std::string header = R"({"alg":"none"})";
    // The ids are pasted into the JSON without escaping, so they must not hold quotes or
    // backslashes.
    const std::string payload =
        R"({"origin_jti":")" + originJTI + R"(","sub":")" + accountID + R"(","account_id":")" + accountID + R"("})";
    auto part = [](const std::string& text) {
        return Base64::encodeURLSafe(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    return part(header) + "." + part(payload) + ".sig";
}

// The identity service of one account: its password (none until one is set) and its "keys"
// window, opened by a password proof.
class CreationAuth final : public AccountAuthing {
public:
    // Holds the auth hash, not the typed password. Tests compare it with a hash they derive
    // themselves to learn which password and Secret Key were used.
    std::optional<std::string> password;
    std::exception_ptr passwordFailure;  // the next password change fails with it
    std::exception_ptr challengeFailure; // the next window challenge fails with it
    // Runs after the challenge is counted and before the scripted failure is thrown, so one test
    // can both act in the middle of a request and have it fail. It is not cleared, so it runs
    // again for a later challenge.
    std::function<void()> duringChallenge{};
    // The fake does not close the window again once it is open. A test may also set this directly,
    // for a window that was opened without a password.
    bool windowOpen = false;
    // Counts attempts, including those that end in an error.
    int passwordChanges = 0;
    int challenges = 0;

    std::optional<AccountSession> signInAnswer;
    // The credentials are ignored: the answer depends only on whether a test has filled
    // signInAnswer.
    Task<AccountSession> signIn(std::string, std::string) override {
        if (!signInAnswer) throw AccountAuthError::make(AccountAuthError::Code::invalidCredentials);
        co_return *signInAnswer;
    }
    // Without a co_return this is an ordinary function, so the error leaves the call itself and
    // not the awaited task. A coroutine that calls and awaits it in one expression sees no
    // difference.
    Task<AccountSession> refresh(std::string) override { throw AccountAuthError::server(0, "no refresh here"); }
    Task<void> signOut(std::string) override { co_return; }
    Task<void> revokeRefreshToken(std::string) override { co_return; }

    Task<void> updatePassword(std::string, std::string newAuthHash, std::optional<std::string>) override {
        ++passwordChanges;
        // The exchange empties the slot before throwing, so the failure strikes once and a retry
        // gets through.
        if (passwordFailure) std::rethrow_exception(std::exchange(passwordFailure, nullptr));
        // Setting the same hash again is refused. A creation that is retried after the password
        // was stored meets this answer and has to count it as done.
        if (password == newAuthHash) throw AccountAuthError::make(AccountAuthError::Code::passwordUnchanged);
        password = std::move(newAuthHash);
        co_return;
    }
    Task<SessionReauthChallenge> requestReauthChallenge(SessionReauthPurpose purpose, std::string accessToken) override {
        // Counted before anything can fail, so a challenge that ends in an error still shows up as
        // one request.
        ++challenges;
        if (duringChallenge) duringChallenge();
        if (challengeFailure) std::rethrow_exception(std::exchange(challengeFailure, nullptr));
        SessionReauthChallenge challenge;
        challenge.purpose = purpose;
        challenge.challengeID = "a1b2c3d4-0000-4000-8000-000000000001";
        // Both ids come from the claims that creationToken wrote, so the challenge matches the
        // session that asked for it. A missing claim becomes an empty string.
        challenge.accountID = AccountTokenClaims::string(accessToken, "account_id").value_or("");
        challenge.sessionID = AccountTokenClaims::string(accessToken, "origin_jti").value_or("");
        challenge.nonce = Bytes(32, 7);
        challenge.expiresAt = 4102444800; // 2100
        co_return challenge;
    }
    Task<std::int64_t> proveReauth(SessionReauthProof proof, std::string) override {
        // With no password set, no proof can succeed. A failed proof leaves the window as it was.
        if (!password || proof.authHash != *password) throw AccountAuthError::make(AccountAuthError::Code::reauthFailed);
        windowOpen = true;
        co_return 4102444800;
    }
};

// One profile row. A scripted call either fails before it acts, or (`lands`) acts and then fails,
// as when the answer is lost on the way; a script without an error lets its call through.
class CreationProfiles final : public AccountProfileStore {
public:
    struct Script {
        std::exception_ptr error;
        bool lands = false;
    };
    explicit CreationProfiles(std::shared_ptr<CreationAuth> auth) : auth_(std::move(auth)) {}

    std::optional<AccountProfile> row;
    // Each call name has its own queue, consumed from the front, one script per call. Once a queue
    // is empty, calls of that name behave normally.
    std::map<std::string, std::deque<Script>> scripts; // "fetch", "insert", "recovery", "terms", "commitment"
    // Used for one insert only. It runs before the insert looks at its script or at the row, so a
    // row stored by this hook makes the insert answer alreadyExists.
    std::function<Task<void>()> duringInsert{};
    // Names go in when a call takes its script, so failed calls are listed too.
    std::vector<std::string> calls;
    std::vector<std::string> termsRecorded;

    // A null error is a placeholder that lets one call pass. Queueing "fetch" with null and then
    // with a 500 makes the first read succeed and the second fail. The lands flag matters for
    // "insert" and "recovery"; the other calls fail before they act, whatever it says.
    void fail(const std::string& call, std::exception_ptr error, bool lands = false) {
        scripts[call].push_back({std::move(error), lands});
    }

    Task<std::optional<AccountProfile>> fetch(std::string, std::string) override {
        const std::optional<Script> script = take("fetch");
        if (script && script->error) std::rethrow_exception(script->error);
        co_return row;
    }
    Task<void> insert(AccountProfile profile, std::string, std::string) override {
        if (duringInsert) {
            // Kept for as long as its coroutine runs: a lambda coroutine reads its captures
            // through the closure.
            const auto during = std::exchange(duringInsert, nullptr);
            auto running = during();
            co_await std::move(running);
        }
        const std::optional<Script> script = take("insert");
        if (script && script->error && !script->lands) std::rethrow_exception(script->error);
        // Checked even when the script is meant to land, so an existing row is not overwritten and
        // alreadyExists takes the place of the scripted error.
        if (row) throw AccountProfileError::alreadyExists();
        row = std::move(profile);
        if (script && script->error) std::rethrow_exception(script->error);
    }
    Task<void> updateRecoveryWrap(AccountCrypto::WrappedKey wrap, std::string, std::string) override {
        const std::optional<Script> script = take("recovery");
        if (script && script->error && !script->lands) std::rethrow_exception(script->error);
        // The order decides which error a test sees: a scripted failure that does not land comes
        // first, then the closed window, then the missing row.
        if (!auth_->windowOpen) throw AccountAuthError::make(AccountAuthError::Code::reauthRequired);
        if (!row) throw AccountProfileError::noRowMatched();
        row->protectedVaultKeyRecovery = std::move(wrap);
        if (script && script->error) std::rethrow_exception(script->error);
        co_return;
    }
    Task<void> setVaultKeyCommitment(std::string commitment, std::string, std::string) override {
        const std::optional<Script> script = take("commitment");
        if (script && script->error) std::rethrow_exception(script->error);
        // A commitment can be set only once. A row that already has one gives the same answer as
        // no row at all.
        if (!row || row->vaultKeyCommitment) throw AccountProfileError::noRowMatched();
        row->vaultKeyCommitment = std::move(commitment);
        co_return;
    }
    Task<void> recordTermsAcceptance(std::string termsDate, std::string) override {
        const std::optional<Script> script = take("terms");
        if (script && script->error) std::rethrow_exception(script->error);
        termsRecorded.push_back(std::move(termsDate));
        co_return;
    }

private:
    // Records the call before looking for a script, so even a call that nobody scripted appears in
    // calls. An empty result means the call should go through.
    std::optional<Script> take(const std::string& call) {
        calls.push_back(call);
        auto found = scripts.find(call);
        if (found == scripts.end() || found->second.empty()) return std::nullopt;
        Script script = found->second.front();
        found->second.pop_front();
        return script;
    }
    // The same object the session manager uses, so a window opened by a proof is seen here at
    // once.
    std::shared_ptr<CreationAuth> auth_;
};

// Keeps repeated dates instead of merging them, so a test can tell one acceptance from two.
class RecordingTerms final : public TermsAcceptanceStoring {
public:
    std::vector<std::string> dates;
    void recordAccepted(const std::string& termsDate) override { dates.push_back(termsDate); }
};

// Turns a key into the byte form that recoveryOpens takes.
inline SecureBytes bytesOf(const SymmetricKey& key) {
    return key.withUnsafeBytes([](std::span<const std::uint8_t> bytes) { return SecureBytes(bytes); });
}

// Made as a profile error, so creationError labels serverError(503) "profile 503", while the same
// status from the identity service reads "server 503".
inline std::exception_ptr serverError(int status) {
    return std::make_exception_ptr(AccountProfileError::server(status, "down"));
}

// A signed-in account (signed up by e-mailed code: no password, no vault) and its facade.
struct CreationRig {
    // The session manager has to be built first, because the enrollment dependencies take the
    // finished pointer. Both share the clock, executor and notification center, so moving the
    // rig's time moves them together.
    CreationRig() {
        sessionStore->stored = session(creationUser, creationEmail);
        AccountSessionManager::Dependencies m;
        m.auth = auth;
        m.store = sessionStore;
        m.vaultKeyStore = vaultCopies;
        m.clock = time.clock;
        m.notificationCenter = center;
        m.executor = &time.executor;
        sessions = AccountSessionManager::make(std::move(m));

        AccountEnrollment::Dependencies d;
        d.sessions = sessions;
        d.profiles = profiles;
        d.devices = devices;
        d.deviceIdentity = deviceIdentity;
        d.kdf = kdf;
        d.secretKeys = secretKeys;
        d.commitmentLedger = ledger;
        d.termsAcceptanceStore = terms;
        d.iCloudSecretKeySync = cloud;
        d.notificationCenter = center;
        d.clock = time.clock;
        d.executor = &time.executor;
        // The first half of the device entry that tests expect after a registration.
        d.computerName = [] { return std::optional<std::string>("Ada's desk"); };
        enrollment = AccountEnrollment::make(std::move(d));
    }

    AccountSession session(const std::string& userID, std::optional<std::string> email) const {
        // The session id inside the token is the same for every session made here, whichever user
        // it is for.
        return AccountSession{creationToken(userID, "5e6f7a8b-1c2d-4e3f-8a9b-0c1d2e3f4a5b"), "refresh", time.in(3600), userID,
                              std::move(email), true};
    }

    // The master key mixes a part from the password with a part from the Secret Key, so a row made
    // with one Secret Key does not open with another, even when the password is right.
    PasswordKeys keysV2(const std::string& password, const std::string& secretKey) const {
        AccountKDFParams params = AccountKDFParams::forLoginV2(creationEmail);
        const SymmetricKey passwordPart = kdf->deriveMasterKey(password, params);
        const SymmetricKey secretPart =
            AccountSecretKey::secretPart(AccountSecretKey::parse(secretKey, creationEmail), creationEmail);
        return PasswordKeys{params, AccountCrypto::masterKeyV2(passwordPart, secretPart)};
    }
    // Version 1 derives the master key from the password alone; no Secret Key takes part.
    PasswordKeys keysV1(const std::string& password) const {
        AccountKDFParams params = AccountKDFParams::forLogin(creationEmail);
        return PasswordKeys{params, kdf->deriveMasterKey(password, params)};
    }
    // A row wrapping `vaultKey` under the keys, as another attempt (or computer) stored it.
    void rowUnder(const PasswordKeys& keys) {
        // Both wraps hold the same vault key for the same user at epoch 1: the first under the
        // password keys, the second under earlierRecoveryKey. Tests use the second to show that a
        // regeneration really shuts the old Recovery Key out.
        profiles->row = AccountProfile(keys.params, AccountCrypto::wrapVaultKey(vaultKey, keys.kek(), creationUser, 1),
                                       AccountCrypto::wrapVaultKey(vaultKey, AccountCrypto::deriveRecoveryKEK(
                                                                                 earlierRecoveryKey),
                                                                   creationUser, 1),
                                       std::nullopt, 1, AccountCrypto::vaultKeyCommitment(vaultKey, creationUser));
        // The stored hash has to fit the row. Otherwise a proof with the right password would
        // fail, and a resumed creation would change the password instead of finding it unchanged.
        // The hash function follows the version of the parameters.
        auth->password = keys.params.version >= 2 ? AccountCrypto::authHashStringV2(keys.masterKey)
                                                  : AccountCrypto::authHashString(keys.masterKey);
    }
    // The signed-in account holds `vaultKey`, as after a sign-in.
    void holding() { ASSERT_TRUE(time.run(sessions->holdVaultKey(vaultKey, creationUser))); }

    // Runs the task on the rig's executor and returns either its value with a null error or no
    // value with the exception, so table rows for success and failure share one path.
    template <typename T>
    std::pair<std::optional<T>, std::exception_ptr> attempt(Task<T> task) {
        try {
            return {time.run(std::move(task)), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    }
    auto create(const std::string& password = creationPassword, const std::string& expected = creationEmail) {
        return attempt(enrollment->creation().createAccountAfterEmailVerification(password, expected));
    }
    auto regenerate(std::optional<std::string> proven, std::optional<std::string> password,
                    CancellationToken cancellation = {}) {
        return attempt(enrollment->creation().regenerateEmergencyKit(std::move(proven), std::move(password), cancellation));
    }

    // Asks the session manager, not the profile store: after a sign-out this is false although the
    // row is still stored.
    bool isUnlocked() { return sessions->vaultKey(creationUser).has_value(); }
    bool heldIs(const SymmetricKey& key) {
        const auto held = sessions->vaultKey(creationUser);
        return held && *held == key;
    }
    // Whether the Recovery Key opens the row's recovery wrap to the held key.
    bool recoveryOpens(const SecureBytes& recoveryKey) {
        // The comparison is with the held key, so this is false for a locked vault too, not only
        // for a Recovery Key that does not fit.
        if (!profiles->row || !profiles->row->protectedVaultKeyRecovery) return false;
        try {
            const SymmetricKey opened = AccountCrypto::unwrapVaultKey(
                *profiles->row->protectedVaultKeyRecovery,
                AccountCrypto::deriveRecoveryKEK(SymmetricKey(std::span<const std::uint8_t>(recoveryKey.data(),
                                                                                            recoveryKey.size()))),
                creationUser);
            const auto held = sessions->vaultKey(creationUser);
            return held && *held == opened;
        } catch (const AccountCryptoError&) {
            return false;
        }
    }

    // Members are built in this order and destroyed in reverse. Those whose initializers use
    // another member, such as profiles with auth, deviceIdentity with deviceKeychain, secretKeys
    // with keychain and ledger with defaults, must stay below it.
    ManualSessionTime time;
    std::shared_ptr<CreationAuth> auth = std::make_shared<CreationAuth>();
    std::shared_ptr<ScriptedSessionStore> sessionStore = std::make_shared<ScriptedSessionStore>();
    std::shared_ptr<RecordingVaultKeyStore> vaultCopies = std::make_shared<RecordingVaultKeyStore>();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<CreationProfiles> profiles = std::make_shared<CreationProfiles>(auth);
    std::shared_ptr<RecordingDevices> devices = std::make_shared<RecordingDevices>();
    account::MemoryKeychainSeam deviceKeychain;
    std::shared_ptr<DeviceIdentity> deviceIdentity =
        std::make_shared<DeviceIdentity>(deviceKeychain, "test", DeviceIdentity::programAccount);
    std::shared_ptr<FastKDF> kdf = std::make_shared<FastKDF>();
    std::shared_ptr<RefusingKeychain> keychain = std::make_shared<RefusingKeychain>();
    std::shared_ptr<AccountSecretKeyStore> secretKeys = std::make_shared<AccountSecretKeyStore>("test", keychain);
    std::shared_ptr<VaultKeyCommitmentLedger> ledger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
    std::shared_ptr<RecordingTerms> terms = std::make_shared<RecordingTerms>();
    std::shared_ptr<MemoryICloudSecretKeySync> cloud = std::make_shared<MemoryICloudSecretKeySync>();
    std::shared_ptr<AccountSessionManager> sessions;
    std::shared_ptr<AccountEnrollment> enrollment;

    // Used by rowUnder and holding for accounts that already exist. It is not handed to the
    // enrollment facade, so an account created by a flow holds a different key.
    const SymmetricKey vaultKey = SymmetricKey::random();
    const SymmetricKey earlierRecoveryKey = SymmetricKey::random();
};

// A label for the errors these flows end with, for tables.
inline std::string creationError(const std::exception_ptr& error) {
    if (!error) return "none";
    try {
        // Rethrowing is the way to reach the type behind an exception_ptr; the handlers below then
        // sort it.
        std::rethrow_exception(error);
    } catch (const AccountAuthError& e) {
        using C = AccountAuthError::Code;
        switch (e.code()) {
        case C::reauthRequired: return "reauthRequired";
        case C::reauthFailed: return "reauthFailed";
        case C::reauthUnavailable: return "reauthUnavailable";
        case C::passwordRejected: return "passwordRejected";
        case C::server: return "server " + std::to_string(e.status());
        case C::malformedResponse: return "malformedResponse: " + e.diagnostic();
        // Codes without a label here leave the switch and get the general label at the end.
        // Profile errors differ: their default returns "profile other" at once.
        default: break;
        }
    } catch (const AccountProfileError& e) {
        using C = AccountProfileError::Code;
        switch (e.code()) {
        case C::alreadyExists: return "alreadyExists";
        case C::noRowMatched: return "noRowMatched";
        case C::writeNotConfirmed: return "writeNotConfirmed";
        case C::writeOutcomeUnknown: return "writeOutcomeUnknown";
        case C::server: return "profile " + std::to_string(e.status());
        default: return "profile other";
        }
    } catch (const AccountCryptoError& e) {
        if (e.code() == AccountCryptoError::Code::emailUnavailable) return "emailUnavailable";
        if (e.code() == AccountCryptoError::Code::malformed) return "malformed: " + e.diagnostic();
    } catch (...) {
    }
    return errorLabel(error);
}

} // namespace velmora::testing
