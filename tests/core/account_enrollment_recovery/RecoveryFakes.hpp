/*
 * Runs the real session manager and account facade over fakes that share one manual clock and
 * executor, so a test decides when each step ends. Most calls to the identity client pass through
 * a named step that records the call, runs a hook, may pause and then throws a scripted failure;
 * the profile store does much the same around its single row. The rig gives both fakes the same
 * vault key and Recovery Key wrap, so a reset proof can be checked for real. A test scripts
 * failures or hooks, starts a flow through the rig, which moves the clock until the work has
 * ended, and then reads the recorded calls, the row and the session state.
 */
#pragma once

// The account facade over scripted collaborators for recovery, the Recovery Key unlock and
// provider sign-in: an identity client that hands out the reset challenge of one account (and
// checks the reset proof as the service does), signs in with whatever hash it was last given,
// answers re-authentication challenges for the session's own token and can be told to fail or
// pause at every step; a profile store holding one row that records the column writes.

#include "core/account/identity/AccountTokenClaims.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/PasswordResetChallenge.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "core/account/unavailable/BiometricVaultKeyStore.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/foundation/Hex.hpp"
#include "tests/core/account_enrollment_signin/SignInFakes.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora::testing {

inline const std::string recoveryAccount = "0b0b0b0b-1111-4222-8333-444455556666";
inline const std::string recoveryEmail = "ada@velmora.test";
// The one code the reset challenge accepts; another is answered with codeExpiredOrInvalid.
inline const std::string recoveryCode = "482913";

// An unsigned token carrying "account_id", "sub" and "origin_jti", as the service's tokens do.
inline std::string recoveryToken(const std::string& account, const std::string& originJTI) {
    // The values are pasted in without escaping, so they must not contain quotes or backslashes.
    const std::string payload =
        R"({"account_id":")" + account + R"(","sub":")" + account + R"(","origin_jti":")" + originJTI + R"("})";
    auto part = [](const std::string& text) {
        return Base64::encodeURLSafe(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    // The last part is fixed text and no real signature, so the token serves only readers that
    // don't verify it.
    return part(R"({"alg":"none"})") + "." + part(payload) + ".sig";
}

inline Bytes fixedBytes(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

// The error a flow ended with, for tables: an account error's case and values, else a label.
inline std::string recoveryError(const std::exception_ptr& error) {
    // Lets a table write "none" for a row that should succeed and compare it like the failing
    // ones.
    if (!error) return "none";
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& e) {
        return "AccountAuthError." + e.debugDescription();
    } catch (const AccountCryptoError& e) {
        // Only the malformed case adds its diagnostic, so that a table can tell which input was
        // rejected; other crypto errors get the common label.
        return e.code() == AccountCryptoError::Code::malformed ? "malformed(" + e.diagnostic() + ")"
                                                               : errorLabel(error);
    } catch (...) {
        return errorLabel(error);
    }
}

// Hooks, pauses and failures apply only to calls that go through step(). Signing out and proving
// re-authentication are merely recorded, and authorizeURL looks up its failure itself.
class RecoveryAuth final : public AccountAuthing {
public:
    explicit RecoveryAuth(ManualExecutor& executor) : executor_(executor) {}

    // The account the reset challenge is for, and the vault key its proof must be signed with.
    std::string accountID = recoveryAccount;
    // While this is none, no proof can match and each password reset confirmation is refused.
    std::optional<SymmetricKey> vaultKey;
    AccountCrypto::WrappedKey recoveryWrap;
    // The e-mail of the sessions handed out (none: a session without one).
    std::optional<std::string> sessionEmail = recoveryEmail;
    // Separate from accountID, so a test can let the sign-in answer with another account than the
    // one the reset was for.
    std::string sessionUser = recoveryAccount;
    std::int64_t windowEnd = 0;
    Date sessionExpiry{};

    // A step's next call throws this ("recover", "challenge", "confirm", "signIn", "reauth keys",
    // "reauth sessions", "otherSessions", "exchange", "authorize").
    std::map<std::string, std::exception_ptr> failures;
    // Runs when the step is reached, before it answers; with `pausing`, the step then waits one
    // second on the manual clock so that other work can run meanwhile.
    std::map<std::string, std::function<void()>> during;
    std::set<std::string> pausing;

    // A step is listed as soon as it is reached, so a step that failed appears here as well.
    std::vector<std::string> calls;
    std::vector<std::string> signInHashes;
    // Set only after a proof has matched, so none means that the password was never changed.
    std::optional<std::string> confirmedHash;
    int sessionsMade = 0;

    Task<AccountSession> signIn(std::string, std::string authHash) override {
        // The hash is noted after the step, so a sign-in that fails leaves nothing in
        // signInHashes.
        co_await step("signIn");
        signInHashes.push_back(authHash);
        co_return nextSession();
    }
    // This is a plain function and no coroutine, so it throws at the call itself and not when the
    // task is awaited.
    Task<AccountSession> refresh(std::string) override { throw AccountAuthError::server(503, "no refresh here"); }
    Task<void> signOut(std::string) override {
        calls.push_back("signOut");
        co_return;
    }
    Task<void> revokeRefreshToken(std::string) override { co_return; }
    Task<void> recover(std::string) override { co_await step("recover"); }
    Task<void> resendConfirmationEmail(std::string) override { co_await step("resend"); }
    Task<PasswordResetChallenge> requestPasswordResetChallenge(std::string, std::string code) override {
        co_await step("challenge");
        // Checked after the step, so a scripted failure wins over a wrong code.
        if (code != recoveryCode) throw AccountAuthError::make(AccountAuthError::Code::codeExpiredOrInvalid);
        // The nonce (32 bytes of 7) and the expiry must equal those confirmPasswordReset computes
        // its proof over. Changing them in one place only would make every confirmation fail.
        co_return PasswordResetChallenge{challengeID, accountID, fixedBytes(7, 32), 1900000000, recoveryWrap};
    }
    Task<void> confirmPasswordReset(std::string id, std::string newAuthHash, std::string signature) override {
        co_await step("confirm");
        // The proof is computed again from the account, the challenge, the new hash, the nonce and
        // the expiry, so a flow that signs with another vault key or over another hash is refused.
        const std::optional<Bytes> expected =
            vaultKey ? AccountCrypto::passwordResetProof(*vaultKey, accountID, id, newAuthHash, fixedBytes(7, 32),
                                                         1900000000)
                     : std::nullopt;
        // The missing proof is tested before it is dereferenced, so the order matters. The
        // comparison is of text: a signature in upper-case hex doesn't match.
        if (id != challengeID || !expected || lowerHex(*expected) != signature) {
            throw AccountAuthError::make(AccountAuthError::Code::codeExpiredOrInvalid);
        }
        confirmedHash = newAuthHash;
    }
    Task<SessionReauthChallenge> requestReauthChallenge(SessionReauthPurpose purpose, std::string token) override {
        co_await step(std::string("reauth ") + std::string(rawValue(purpose)));
        SessionReauthChallenge challenge;
        challenge.purpose = purpose;
        challenge.challengeID = reauthChallengeID;
        // Account and session are read from the token that was sent, not from accountID, so the
        // challenge describes the session that asked. A token without the claim gives an empty
        // string.
        challenge.accountID = AccountTokenClaims::string(token, "account_id").value_or("");
        challenge.sessionID = AccountTokenClaims::string(token, "origin_jti").value_or("");
        challenge.nonce = fixedBytes(9, 32);
        challenge.expiresAt = 1900000000;
        co_return challenge;
    }
    // The proof isn't examined; each one is answered with windowEnd.
    Task<std::int64_t> proveReauth(SessionReauthProof, std::string) override {
        calls.push_back("prove");
        co_return windowEnd;
    }
    Task<void> signOutOtherSessions(std::string) override { co_await step("otherSessions"); }
    std::string authorizeURL(AccountOAuthProvider, const std::string& redirectTo, const PKCEChallenge& pkce) override {
        calls.push_back("authorize");
        // Not a coroutine, so it can't pause and has no hook; it takes its scripted failure in the
        // same one-time way as step().
        if (auto failure = failures.extract("authorize")) std::rethrow_exception(failure.mapped());
        return "https://auth.velmora.test/oauth2/authorize?redirect_uri=" + redirectTo + "&code_challenge=" +
               pkce.challenge;
    }
    Task<AccountSession> exchangeAuthorizationCode(std::string, std::string) override {
        co_await step("exchange");
        co_return nextSession();
    }

    static constexpr const char* challengeID = "c0ffee00-1234-4567-89ab-cdef00000002";
    static constexpr const char* reauthChallengeID = "c0ffee00-1234-4567-89ab-cdef00000003";

private:
    // The order is fixed: record, hook, pause, failure. A failure that the hook sets, or that
    // other work sets during the pause, therefore still hits this very call. The name is taken by
    // value because the coroutine outlives the caller's temporary string.
    Task<void> step(std::string name) {
        calls.push_back(name);
        if (auto hook = during.find(name); hook != during.end()) hook->second();
        if (pausing.contains(name)) co_await sleepFor(executor_, std::chrono::seconds(1));
        // extract removes the entry, so the failure strikes once and a retry gets through. Hooks
        // and pauses stay until the test removes them.
        if (auto failure = failures.extract(name)) std::rethrow_exception(failure.mapped());
    }
    AccountSession nextSession() {
        ++sessionsMade;
        // The last digit numbers the session: the first ends in 1, the tenth in 0, and the
        // eleventh repeats the first. A test that tells sessions apart can use ten at most.
        const std::string jti = "5e551011-aaaa-4bbb-8ccc-00000000000" + std::to_string(sessionsMade % 10);
        return AccountSession{recoveryToken(sessionUser, jti), "refresh-" + jti,
                              sessionExpiry, sessionUser, sessionEmail, true};
    }

    ManualExecutor& executor_;
};

// One profile row; the writes are recorded and the row follows them.
class RecoveryProfiles final : public AccountProfileStore {
public:
    explicit RecoveryProfiles(ManualExecutor& executor) : executor_(executor) {}

    // None stands for an account without a profile, and fetch answers it as such.
    std::optional<AccountProfile> row;
    // The commitment write runs this, then waits a second on the manual clock.
    std::function<void()> duringCommit{};
    std::map<std::string, std::exception_ptr> failures; // "fetch", "columns", "insert", "commit"
    // Whether a failing insert still stores the row (its reply was lost), or what lands instead
    // (another computer's row).
    bool insertLandsAnyway = false;
    std::optional<AccountProfile> landsInstead;
    std::vector<std::string> calls;
    // Counts only writes that reached the row, while calls also lists those that failed.
    int columnWrites = 0;

    Task<std::optional<AccountProfile>> fetch(std::string, std::string) override {
        fail("fetch");
        co_return row;
    }
    Task<void> insert(AccountProfile profile, std::string, std::string) override {
        // Handled here and not by fail(), because the row may have to change before the error is
        // thrown. With both options set, landsInstead is applied last and wins.
        if (auto failure = failures.extract("insert")) {
            calls.push_back("insert");
            if (insertLandsAnyway) row = profile;
            if (landsInstead) row = landsInstead;
            std::rethrow_exception(failure.mapped());
        }
        calls.push_back("insert");
        // An existing row is left as it is, so a second insert can't replace the first.
        if (row) throw AccountProfileError::alreadyExists();
        row = std::move(profile);
        co_return;
    }
    Task<void> updatePasswordColumns(std::optional<AccountCrypto::WrappedKey> wrap,
                                     std::optional<AccountKDFParams> params, std::uint32_t epoch, std::string,
                                     std::string) override {
        // A scripted failure is thrown before anything is touched, so the row keeps all its old
        // columns.
        fail("columns");
        ++columnWrites;
        // A row must exist by now, since it is dereferenced without a test. The three columns are
        // replaced together, and a wrap or params of none clears that column.
        row->protectedVaultKey = std::move(wrap);
        row->kdfParams = std::move(params);
        row->keyEpoch = epoch;
        co_return;
    }
    Task<void> setVaultKeyCommitment(std::string commitment, std::string, std::string) override {
        // The hook and the pause come before "commit" is recorded, so the hook doesn't find this
        // write in calls yet, and a failure it sets still applies.
        if (duringCommit) {
            duringCommit();
            co_await sleepFor(executor_, std::chrono::seconds(1));
        }
        fail("commit");
        // Without a row the write succeeds and the commitment is kept nowhere.
        if (row) row->vaultKeyCommitment = commitment;
        co_return;
    }
    Task<void> recordTermsAcceptance(std::string termsDate, std::string) override {
        calls.push_back("terms " + termsDate);
        co_return;
    }

private:
    ManualExecutor& executor_;
    // The counterpart of step() in RecoveryAuth without hook or pause: the call is recorded first,
    // then its failure is thrown once.
    void fail(const std::string& name) {
        calls.push_back(name);
        if (auto failure = failures.extract(name)) std::rethrow_exception(failure.mapped());
    }
};

class RecordingTerms final : public TermsAcceptanceStoring {
public:
    std::vector<std::string> accepted;
    void recordAccepted(const std::string& termsDate) override { accepted.push_back(termsDate); }
};

// Starts with a complete password account on the service and a vault key that only the fakes know;
// a test calls signedIn() if its flow needs a session.
struct RecoveryRig {
    explicit RecoveryRig(bool accountsOn = true) {
        AccountSessionManager::Dependencies m;
        m.auth = auth;
        m.store = sessionStore;
        m.vaultKeyStore = vaultCopies;
        m.clock = time.clock;
        m.notificationCenter = center;
        m.pendingDeletionStore = pendingDeletions;
        // The manager and the facade get the same clock, executor, notification center and pending
        // deletions, so moving the one clock drives both.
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
        d.biometricCache = biometric;
        d.pendingDeletionStore = pendingDeletions;
        d.notificationCenter = center;
        d.clock = time.clock;
        d.executor = &time.executor;
        // A fixed name keeps the tests independent of the computer they run on.
        d.computerName = [] { return std::optional<std::string>("Ada's desk"); };
        d.capabilityOverride = accountsOn;
        enrollment = AccountEnrollment::make(std::move(d));

        // Times are relative to the manual clock. One finish() moves it by 20 seconds, so a run
        // stays well within the session's hour and the 300 seconds of the re-authentication
        // window.
        auth->sessionExpiry = time.in(3600);
        auth->windowEnd = static_cast<std::int64_t>(time.in(300).timeIntervalSince1970());
        // A password account whose profile wraps the vault key under the old keys and the
        // Recovery Key, and commits to it.
        auth->vaultKey = vaultKey;
        // The same wrap goes into the reset challenge and into the row, so the Recovery Key opens
        // the vault key by either way.
        auth->recoveryWrap = AccountCrypto::wrapVaultKey(vaultKey, AccountCrypto::deriveRecoveryKEK(recoveryKey),
                                                         recoveryAccount, 1);
        // The old master key is random and belongs to no password, so within a test the old wrap
        // can't be opened by deriving one.
        const PasswordKeys old{AccountKDFParams::forLoginV2(recoveryEmail), SymmetricKey::random()};
        profiles->row = AccountProfile(old.params, AccountCrypto::wrapVaultKey(vaultKey, old.kek(), recoveryAccount, 1),
                                       auth->recoveryWrap, std::nullopt, 1,
                                       AccountCrypto::vaultKeyCommitment(vaultKey, recoveryAccount), false);
        // Registered last, so only unlocks after the setup are counted. The callback holds this
        // rig's address, so the rig must stay where it was built.
        unlocks =
            center->addObserver(AccountSessionManager::vaultDidUnlock, [this](const Notification&) { ++unlockPosts; });
    }

    // The version-2 keys the flow derives (with the fast derivation) for the new password.
    PasswordKeys newKeys(const std::string& password, const std::string& secretKey) const {
        // Uses the rig's own kdf, password and Secret Key just as the flow does, so a test can
        // check that the result opens the wrap the flow wrote.
        AccountKDFParams params = AccountKDFParams::forLoginV2(recoveryEmail);
        const SymmetricKey passwordPart = kdf->deriveMasterKey(password, params);
        const SymmetricKey secretPart =
            AccountSecretKey::secretPart(AccountSecretKey::parse(secretKey, recoveryEmail), recoveryEmail);
        return PasswordKeys{params, AccountCrypto::masterKeyV2(passwordPart, secretPart)};
    }

    std::string recoveryHex() const { return AccountCrypto::recoveryKeyHex(recoveryKey); }

    // The recovery to its end: the Secret Key it answers, or the error it threw.
    std::pair<std::optional<std::string>, std::exception_ptr> recover(const std::string& otp = recoveryCode,
                                                                      std::optional<std::string> hex = std::nullopt) {
        // Without `hex` the right Recovery Key is used; a test passes another to see it refused.
        // The flow carries the token of `cancelling`, so a hook can cancel it in the middle of a
        // step.
        JoinHandle<std::string> running = time.start(enrollment->recovery().recoverAccount(
            recoveryEmail, otp, hex.value_or(recoveryHex()), "new password", cancelling.token()));
        finish();
        try {
            // result() throws the flow's own error again, so exactly one half of the pair is set.
            return {running.result(), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    }

    // Answers null on success, which recoveryError() turns into "none".
    std::exception_ptr attempt(Task<void> task) {
        JoinHandle<void> running = time.start(std::move(task));
        finish();
        try {
            running.result();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    bool holdsTheVaultKey() {
        const auto held = time.run(sessions->vaultKey());
        // False both when nothing is held and when a different key is held.
        return held && AccountEnrollment::sameKey(*held, vaultKey);
    }
    void signedIn() {
        // The count restarts so that this session is always number one and its origin_jti ends in
        // 1. The sign-in itself stays in the fake's records, with "any" among the hashes.
        auth->sessionsMade = 0;
        time.run(sessions->signIn(recoveryEmail, "any"));
    }
    // Lets every paused step and background work end.
    void finish() {
        // Work must first run until it is waiting, or the advance would pass before its sleep has
        // begun. Each pause lasts one second, so a flow pausing at three steps in a row needs
        // three rounds, and twenty leave room for background work. The last run outside the loop
        // handles what the final advance woke.
        for (int i = 0; i < 20; ++i) {
            time.executor.runUntilIdle();
            time.executor.advance(std::chrono::seconds(1));
        }
        time.executor.runUntilIdle();
    }

    // Declared first because members are built in this order and the fakes below take its
    // executor. They are destroyed in reverse, so the executor outlives them.
    ManualSessionTime time;
    std::shared_ptr<RecoveryAuth> auth = std::make_shared<RecoveryAuth>(time.executor);
    std::shared_ptr<ScriptedSessionStore> sessionStore = std::make_shared<ScriptedSessionStore>();
    std::shared_ptr<RecordingVaultKeyStore> vaultCopies = std::make_shared<RecordingVaultKeyStore>();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<PendingAccountDeletionStore> pendingDeletions =
        std::make_shared<PendingAccountDeletionStore>(*defaults, *center);
    std::shared_ptr<RecoveryProfiles> profiles = std::make_shared<RecoveryProfiles>(time.executor);
    std::shared_ptr<RecordingDevices> devices = std::make_shared<RecordingDevices>();
    // Separate from `keychain`, so a failure scripted for the Secret Key store doesn't disturb the
    // device identity.
    account::MemoryKeychainSeam deviceKeychain;
    std::shared_ptr<DeviceIdentity> deviceIdentity =
        std::make_shared<DeviceIdentity>(deviceKeychain, "test", DeviceIdentity::programAccount);
    std::shared_ptr<FastKDF> kdf = std::make_shared<FastKDF>();
    std::shared_ptr<RefusingKeychain> keychain = std::make_shared<RefusingKeychain>();
    std::shared_ptr<AccountSecretKeyStore> secretKeys = std::make_shared<AccountSecretKeyStore>("test", keychain);
    std::shared_ptr<VaultKeyCommitmentLedger> ledger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
    std::shared_ptr<RecordingTerms> terms = std::make_shared<RecordingTerms>();
    std::shared_ptr<MemoryICloudSecretKeySync> cloud = std::make_shared<MemoryICloudSecretKeySync>();
    std::shared_ptr<InMemoryBiometricVaultKeyStore> biometric = std::make_shared<InMemoryBiometricVaultKeyStore>();
    std::shared_ptr<AccountSessionManager> sessions;
    std::shared_ptr<AccountEnrollment> enrollment;

    const SymmetricKey vaultKey = SymmetricKey::random();
    const SymmetricKey recoveryKey = AccountCrypto::generateRecoveryKey();
    CancellationSource cancelling;
    int unlockPosts = 0;
    // Declared last and so destroyed first, while the notification center and the counter are
    // still there.
    ObservationToken unlocks;
};

} // namespace velmora::testing
