/*
 * Lets a test drive the facade by setting replies and failures on the fakes, starting a task and
 * reading back what was recorded. FacadeOverFakes builds the session manager first and hands it to
 * the facade; both share one clock, notification center and store of pending deletions. A task is
 * spawned on the main executor, then both executors are drained, so its result can be read as soon
 * as the helper returns. Scripted values have to be in place before the call that uses them, and a
 * sign-in has to come before calls that need a session.
 */
#pragma once

// The account facade over scripted collaborators on manual executors: an identity client whose
// sign-out, other-sessions, deletion and re-authentication calls can be told to fail, a profile
// store and a device registry that record what they were asked, and the fixture that composes a
// session manager and the facade over them the way the program does.

#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/AccountAuthing.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/SessionEndedNotice.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keychain/KeychainServiceNames.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/PasswordKDF.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountDeviceStore.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "tests/core/account_session_manager/AccountSessionFakes.hpp"

#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

inline constexpr const char* facadeAccount = "0a0a0a0a-1111-4222-8333-444455556666";
// Goes into the token as "origin_jti". A challenge meant for this session carries the same value.
inline constexpr const char* facadeSignIn = "5e551011-aaaa-4bbb-8ccc-dddddddddd01";
inline constexpr const char* facadeChallenge = "c0ffee00-1234-4567-89ab-cdef00000001";
inline constexpr const char* facadeEmail = "kim@velmora.test";

// An unsigned JWT carrying "account_id", "sub" and "origin_jti", as the service's tokens do.
inline std::string facadeToken(const std::string& account, const std::string& originJTI, const std::string& serial) {
    // The values are joined into the JSON without escaping, so they must not contain quotes or
    // backslashes. The serial lets two tokens of the same account and sign-in differ.
    const std::string payload = R"({"account_id":")" + account + R"(","sub":")" + account + R"(","origin_jti":")" +
                                originJTI + R"(","serial":")" + serial + R"("})";
    auto part = [](const std::string& text) {
        return Base64::encodeURLSafe(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    // Three parts joined by dots, as a JWT reader expects. The last is a fixed text and no real
    // signature, so these tokens suit only code that reads the claims without verifying them.
    return part(R"({"alg":"none"})") + "." + part(payload) + ".sig";
}

class FacadeAuth final : public AccountAuthing {
public:
    // Sessions handed out in order, one for each sign-in. A test has to queue one beforehand,
    // because front() needs a non-empty queue.
    std::deque<AccountSession> signIns;
    std::exception_ptr refreshFailure;
    // Shared by signOut and revokeRefreshToken, so setting it makes both fail.
    std::exception_ptr signOutFailure;
    std::exception_ptr otherSessionsFailure;
    std::exception_ptr deleteFailure;
    // The challenge the next re-authentication request answers (its purpose is the request's).
    SessionReauthChallenge nextChallenge;
    std::int64_t windowEnd = 0;

    std::vector<std::string> signedOut;
    std::vector<std::string> otherSessionsTokens;
    std::vector<std::string> deletions;
    std::vector<SessionReauthProof> proofs;
    int refreshes = 0;

    Task<AccountSession> signIn(std::string, std::string) override {
        // Copied before pop_front, which destroys the element that front() refers to.
        AccountSession session = signIns.front();
        signIns.pop_front();
        co_return session;
    }
    Task<AccountSession> refresh(std::string) override {
        // Counted before the failure, so the number covers attempts. No refresh succeeds here: it
        // ends with the scripted error or with the 503 below.
        ++refreshes;
        if (refreshFailure) std::rethrow_exception(refreshFailure);
        // The body has no co_return or co_await, so it is an ordinary function and the exception
        // leaves at the call itself, before a Task exists.
        throw AccountAuthError::server(503, "no refresh scripted");
    }
    Task<void> signOut(std::string token) override {
        // Checked before the token is recorded, so signedOut lists successful sign-outs only.
        if (signOutFailure) std::rethrow_exception(signOutFailure);
        signedOut.push_back(std::move(token));
        co_return;
    }
    Task<void> revokeRefreshToken(std::string) override {
        if (signOutFailure) std::rethrow_exception(signOutFailure);
        co_return;
    }
    Task<void> signOutOtherSessions(std::string token) override {
        // Recorded before the failure check, unlike signOut: the list shows each request,
        // including those that then fail.
        otherSessionsTokens.push_back(token);
        if (otherSessionsFailure) std::rethrow_exception(otherSessionsFailure);
        co_return;
    }
    Task<void> deleteAccount(std::string token) override {
        // Also recorded first, so a test can see that a deletion was requested even when it is
        // scripted to fail.
        deletions.push_back(token);
        if (deleteFailure) std::rethrow_exception(deleteFailure);
        co_return;
    }
    Task<SessionReauthChallenge> requestReauthChallenge(SessionReauthPurpose purpose, std::string) override {
        SessionReauthChallenge challenge = nextChallenge;
        // The answer takes the purpose of the request, so one scripted challenge serves for
        // different purposes. The other fields are returned as the test set them.
        challenge.purpose = purpose;
        co_return challenge;
    }
    Task<std::int64_t> proveReauth(SessionReauthProof proof, std::string) override {
        // Accepts any proof without checking it; whether the hash is right is for the test to
        // compare in `proofs`.
        proofs.push_back(std::move(proof));
        co_return windowEnd;
    }
};

class FacadeProfiles final : public AccountProfileStore {
public:
    std::optional<AccountProfile> profile;
    std::exception_ptr challengeFailure;
    DeletionCancelChallengeReply challengeReply;
    std::exception_ptr submitFailure;
    ScheduledDeletionCancelWireOutcome submitOutcome = ScheduledDeletionCancelWireOutcome::cancelled;

    int fetches = 0;
    int challengeRequests = 0;
    std::vector<std::string> commitmentsWritten;
    std::vector<Bytes> submittedSignatures;

    Task<std::optional<AccountProfile>> fetch(std::string, std::string) override {
        ++fetches;
        // Returns a copy, so a caller changing its profile leaves the stored one alone. An empty
        // optional plays an account without a profile.
        co_return profile;
    }
    Task<void> setVaultKeyCommitment(std::string commitment, std::string, std::string) override {
        commitmentsWritten.push_back(commitment);
        // Later fetches see the new commitment. Without a profile the write is still recorded, but
        // there is nothing to update.
        if (profile) profile->vaultKeyCommitment = commitment;
        co_return;
    }
    Task<DeletionCancelChallengeReply> requestDeletionCancelChallenge(std::string) override {
        ++challengeRequests;
        if (challengeFailure) std::rethrow_exception(challengeFailure);
        co_return challengeReply;
    }
    Task<ScheduledDeletionCancelWireOutcome> submitScheduledDeletionCancel(std::string, Bytes signature,
                                                                          std::string) override {
        // Kept before the failure check, so a test can examine the signature of a submission that
        // fails.
        submittedSignatures.push_back(std::move(signature));
        if (submitFailure) std::rethrow_exception(submitFailure);
        co_return submitOutcome;
    }
};

class FacadeDevices final : public AccountDeviceStore {
public:
    // Only a reference is kept, so the executor has to outlive this object.
    explicit FacadeDevices(ManualExecutor& executor) : executor_(executor) {}

    // How long a registration is on the network (on the executor's clock); zero: no wait.
    std::chrono::seconds registerLatency{0};
    std::exception_ptr revokeFailure;
    DeviceRevokeOutcome revokeOutcome = DeviceRevokeOutcome::signedOut;

    // "register <id> <name> <platform>", "registered", "list", "revoke <id>" in the order asked.
    std::vector<std::string> calls;
    std::vector<AccountDevice> rows;

    Task<void> registerDevice(std::string id, std::string name, std::string platform, std::string) override {
        calls.push_back("register " + id + " " + name + " " + platform);
        // With a latency set, the task is suspended here between its two log entries, so a test
        // can act while the registration is under way. With zero it runs straight through.
        if (registerLatency.count() > 0) co_await sleepFor(executor_, registerLatency);
        // Added only after the wait, so a list requested in the meantime does not yet show the
        // device.
        rows.push_back(AccountDevice{id, name, platform, std::nullopt});
        calls.push_back("registered");
    }
    Task<std::vector<AccountDevice>> list(std::string) override {
        calls.push_back("list");
        co_return rows;
    }
    Task<DeviceRevokeOutcome> revoke(std::string id, std::string) override {
        calls.push_back("revoke " + id);
        if (revokeFailure) std::rethrow_exception(revokeFailure);
        co_return revokeOutcome;
    }

private:
    ManualExecutor& executor_;
};

// Cheap and deterministic: the password's bytes folded with the salt and the version. Real
// Argon2id runs in the tests over the service.
class FoldingKDF final : public PasswordKDF {
public:
    // Mutable because deriveMasterKey is const. Tests use it to see whether a derivation ran at
    // all.
    mutable int derivations = 0;
    SymmetricKey deriveMasterKey(std::string_view password, const AccountKDFParams& params) const override {
        ++derivations;
        // Every byte starts as the version, so the same password and salt give different keys for
        // different versions.
        Bytes key(32, static_cast<std::uint8_t>(params.version));
        // Adding the position makes the order of characters matter more than a plain XOR would;
        // past 32 characters the index wraps to the start. For example, with version 1 and "open
        // sesame", byte 0 becomes 0x01 ^ 0x6f = 0x6e before the salt. Typing "open sesame!" adds
        // 0x21 + 11 = 0x2c into byte 11, so the key changes.
        for (std::size_t i = 0; i < password.size(); ++i) key[i % 32] ^= static_cast<std::uint8_t>(password[i] + i);
        for (std::size_t i = 0; i < params.argon2.salt.size(); ++i) key[i % 32] ^= params.argon2.salt[i];
        return SymmetricKey(std::move(key));
    }
};

struct FacadeOverFakes {
    explicit FacadeOverFakes(bool accountsOn = true) {
        // The member initializers have already run at this point, so the collaborators exist. The
        // manager has to be made first because the facade's dependencies include it.
        AccountSessionManager::Dependencies m;
        m.auth = auth;
        m.store = store;
        m.vaultKeyStore = vaultKeys;
        m.sessionEndedNotices = notices;
        m.pendingDeletionStore = pendingDeletions;
        m.clock = time.clock;
        m.notificationCenter = center;
        m.executor = &time.executor;
        manager = AccountSessionManager::make(std::move(m));

        AccountEnrollment::Dependencies f;
        f.sessions = manager;
        f.profiles = profiles;
        f.devices = devices;
        f.deviceIdentity = identity;
        f.kdf = kdf;
        f.secretKeys = secretKeys;
        f.commitmentLedger = ledger;
        f.iCloudSecretKeySync = std::make_shared<MemoryICloudSecretKeySync>();
        f.capabilityOverride = accountsOn;
        f.startsLockedOverride = false;
        // The same object the manager received, so a pending deletion recorded through one is
        // visible to the other.
        f.pendingDeletionStore = pendingDeletions;
        f.notificationCenter = center;
        f.clock = time.clock;
        f.executor = &time.executor;
        // Separate from the main executor, so work sent to the background runs only when settle()
        // or a test drives it.
        f.background = &background;
        f.computerName = [] { return std::optional<std::string>("Kim's desktop"); };
        f.hostName = [] { return std::optional<std::string>("kim-desktop"); };
        facade = AccountEnrollment::make(std::move(f));
        // The observer counts through `this`, so the fixture has to stay at one address while it
        // is registered.
        lockToken = center->addObserver(AccountSessionManager::vaultDidLock, [this](const Notification&) { ++locks; });
    }

    // Runs both executors until neither has work left.
    void settle() {
        // The sum evaluates both calls on every pass, where || could skip the second. Work on one
        // executor may queue work on the other, so the loop ends only after a pass in which
        // neither ran anything.
        while (time.executor.runUntilIdle() + background.runUntilIdle() > 0) {
        }
    }
    template <typename T>
    JoinHandle<T> start(Task<T> task) {
        // Returns the handle even if the task is still waiting after the drain, which allows a
        // test to look at a state halfway through. Use run or failure when the task should be
        // finished.
        JoinHandle<T> handle = spawn(time.executor, std::move(task));
        settle();
        return handle;
    }
    template <typename T>
    T run(Task<T> task) {
        JoinHandle<T> handle = start(std::move(task));
        // An error of the task is thrown again here, so it ends the test unless the caller catches
        // it; failure() is the form for expected errors.
        return handle.result();
    }
    // The error a task ended with, or null when it succeeded.
    template <typename T>
    std::exception_ptr failure(Task<T> task) {
        JoinHandle<T> handle = start(std::move(task));
        // Checked before the result is read, so a task stuck on a timer or another event is
        // reported as an error of its own and not mistaken for success.
        if (!handle.isDone()) return std::make_exception_ptr(std::logic_error("the task did not finish"));
        try {
            (void)handle.result();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    std::string tokenSerial(int serial) const { return facadeToken(facadeAccount, facadeSignIn, std::to_string(serial)); }

    // Signs in as facadeAccount; with a key, holds it (which also writes the stored copy).
    void signIn(std::optional<SymmetricKey> key = std::nullopt, double expiresIn = 3600,
                std::optional<std::string> email = std::string(facadeEmail)) {
        // Queued before the manager signs in, since the fake takes its answer from this queue. The
        // lifetime is counted in seconds from the manual clock.
        auth->signIns.push_back(
            AccountSession{tokenSerial(1), "refresh-1", time.in(expiresIn), facadeAccount, std::move(email), true});
        // The fake ignores both arguments. The session's address comes from the `email` parameter,
        // so passing nullopt gives a session without one although an address is used here.
        run(manager->signIn(facadeEmail, "hash"));
        // Comes after the sign-in because the key is held for the account that has just signed in.
        if (key) run(manager->holdVaultKey(*key, facadeAccount));
    }

    // Declared first because members are initialized in order of declaration, and the background
    // executor and the device registry below are built from it.
    ManualSessionTime time;
    ManualExecutor background{*time.clock};
    // The notice store, the pending deletions and the commitment ledger are all built over these
    // defaults, so this has to stay above them.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::shared_ptr<FacadeAuth> auth = std::make_shared<FacadeAuth>();
    std::shared_ptr<ScriptedSessionStore> store = std::make_shared<ScriptedSessionStore>();
    std::shared_ptr<RecordingVaultKeyStore> vaultKeys = std::make_shared<RecordingVaultKeyStore>();
    std::shared_ptr<UserDefaultsSessionEndedNoticeStore> notices =
        std::make_shared<UserDefaultsSessionEndedNoticeStore>(*defaults);
    std::shared_ptr<PendingAccountDeletionStore> pendingDeletions =
        std::make_shared<PendingAccountDeletionStore>(*defaults, *center);
    std::shared_ptr<FacadeProfiles> profiles = std::make_shared<FacadeProfiles>();
    std::shared_ptr<FacadeDevices> devices = std::make_shared<FacadeDevices>(time.executor);
    // Has to come before the device identity, which is constructed from it.
    std::shared_ptr<account::MemoryKeychainSeam> keychain = std::make_shared<account::MemoryKeychainSeam>();
    std::shared_ptr<DeviceIdentity> identity =
        std::make_shared<DeviceIdentity>(*keychain, KeychainServiceNames::account, DeviceIdentity::programAccount);
    std::shared_ptr<AccountSecretKeyStore> secretKeys = AccountSecretKeyStore::inMemory();
    std::shared_ptr<FoldingKDF> kdf = std::make_shared<FoldingKDF>();
    std::shared_ptr<VaultKeyCommitmentLedger> ledger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
    // Filled in by the constructor body. Being declared after the collaborators, these two
    // pointers are released before them.
    std::shared_ptr<AccountSessionManager> manager;
    std::shared_ptr<AccountEnrollment> facade;
    // Number of lock notifications seen since construction; the observer set up in the constructor
    // raises it.
    int locks = 0;
    ObservationToken lockToken;
};

} // namespace velmora::testing
