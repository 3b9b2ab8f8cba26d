/*
 * Builds a complete in-memory account system for the sign-in tests, centred on a rig that wires a
 * session manager and an enrollment facade to shared fakes. A test first prepares an account,
 * which sets the hash the service accepts and the profile row from one set of keys, then changes
 * single fakes, and then runs a flow to its end on the manual executor. The fakes expose plain
 * fields, counters and hooks, so a test can fail or cancel a chosen step and afterwards read what
 * happened. Because the rig's key helpers and the flows share one key derivation, hooks and
 * failures on it belong after the account is prepared.
 */
#pragma once

// The account facade over scripted collaborators on one manual executor: an identity client that
// checks the auth hash, a profile store holding one row, a device store that records, a key
// derivation that is fast and can fail, keychains that can refuse reads, and a tracer that
// writes down every span.

#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/AccountAuthTracing.hpp"
#include "core/account/identity/AccountAuthing.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keychain/KeychainSeamError.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/PasswordKDF.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountDeviceStore.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "tests/core/account_session_manager/AccountSessionFakes.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

// Already trimmed and lower case, so it equals the normalised form that an address typed with
// blanks or capitals is reduced to.
inline const std::string signInEmail = "ada@velmora.test";
inline const std::string signInPassword = "correct horse battery staple";
// The same id goes into the session, the wrapped vault key, the commitment and the lookup of this
// computer's vault copies, so these have to agree for a sign-in to open the vault.
inline const std::string signInUser = "user-1";

// SHA-256 of the password and the salt: deterministic, distinct per password, instant.
class FastKDF final : public PasswordKDF {
public:
    // Set this after the rig's account is prepared, since preparing it derives keys through this
    // same object.
    bool fails = false;
    std::function<void()> onDerive{};
    // Mutable because the derivation is a const method that still has to count its calls.
    mutable int derivations = 0;

    SymmetricKey deriveMasterKey(std::string_view password, const AccountKDFParams& params) const override {
        // Counted before the hook and the refusal, so a derivation that fails is still seen as
        // attempted.
        ++derivations;
        // The hook returns normally and the derivation goes on to yield a key, so a cancellation
        // made here has to be noticed by the flow itself afterwards.
        if (onDerive) onDerive();
        if (fails) throw AccountCryptoError::malformed("refused");
        // Password bytes first, then salt bytes. Of the parameters just the salt is read, so cost
        // settings and version do not change the result, while another address does through its
        // salt.
        Bytes input(password.begin(), password.end());
        input.insert(input.end(), params.argon2.salt.begin(), params.argon2.salt.end());
        const auto digest = Sha256::hash(input);
        // The 32 bytes of the digest become the key as they are.
        return SymmetricKey(std::span<const std::uint8_t>(digest.data(), digest.size()));
    }
};

// Accepts exactly one auth hash; the hook runs while the call is "on the network".
class CheckingAuth final : public AccountAuthing {
public:
    // Empty until the rig prepares an account; a flow run before that would be refused.
    std::string acceptedHash;
    AccountSession answer;
    std::function<void()> duringSignIn{};
    int signInCalls = 0;
    int signOutCalls = 0;

    // A coroutine, so the refusal below travels through the returned task and surfaces where that
    // task is awaited.
    Task<AccountSession> signIn(std::string, std::string authHash) override {
        ++signInCalls;
        // Runs after the call is counted and before the hash is checked. A test that cancels here
        // still gets a successful answer, as when a user cancels while the reply is on its way.
        if (duringSignIn) duringSignIn();
        if (authHash != acceptedHash) throw AccountAuthError::make(AccountAuthError::Code::invalidCredentials);
        co_return answer;
    }
    // Not a coroutine: it throws at the call itself. The rig's session is given 3600 of lifetime
    // so that the tests do not depend on refreshing.
    Task<AccountSession> refresh(std::string) override { throw AccountAuthError::server(0, "no refresh here"); }
    Task<void> signOut(std::string) override {
        ++signOutCalls;
        co_return;
    }
    Task<void> revokeRefreshToken(std::string) override { co_return; }
};

// Ignores the user and token it is asked with, so the one row answers every fetch. Tests edit that
// row directly to stand for a changed profile on the service.
class OneRowProfiles final : public AccountProfileStore {
public:
    std::optional<AccountProfile> row;
    // Stays set after it was thrown, so later fetches fail as well until a test clears it, and it
    // wins over the row.
    std::exception_ptr fetchFailure;
    std::function<void()> duringFetch{};
    std::function<void()> duringCommit{};
    std::vector<std::string> commitmentsWritten;
    int fetches = 0;

    Task<std::optional<AccountProfile>> fetch(std::string, std::string) override {
        ++fetches;
        // The hook comes before the failure check, and returns into a fetch that still completes,
        // so cancelling here leaves a fetched profile behind.
        if (duringFetch) duringFetch();
        if (fetchFailure) std::rethrow_exception(fetchFailure);
        // Hands out a copy; editing the row afterwards does not reach a profile that a flow
        // already holds.
        co_return row;
    }
    Task<void> setVaultKeyCommitment(std::string commitment, std::string, std::string) override {
        // Runs before the write, which then still happens: a cancellation here is one that comes
        // too late to stop the commitment.
        if (duringCommit) duringCommit();
        commitmentsWritten.push_back(commitment);
        // Later fetches see the commitment, as they would from a real service, so a second unlock
        // works against a profile that has one.
        if (row) row->vaultKeyCommitment = commitment;
        co_return;
    }
};

// Keeps the name and platform of each registration, in order, and drops the other arguments.
// Repeated registrations add further entries, so a test can tell one from two.
class RecordingDevices final : public AccountDeviceStore {
public:
    std::vector<std::string> registered; // "name|platform"

    Task<void> registerDevice(std::string, std::string name, std::string platform, std::string) override {
        registered.push_back(name + "|" + platform);
        co_return;
    }
    Task<std::vector<AccountDevice>> list(std::string) override { co_return std::vector<AccountDevice>{}; }
    Task<DeviceRevokeOutcome> revoke(std::string, std::string) override { throw AccountAuthError::notSignedIn(); }
};

// A memory keychain whose reads can be made to fail.
class RefusingKeychain final : public account::KeychainSeam {
public:
    // Affects reads alone. Writes and removals still go through, so a test may store keys first
    // and refuse to give them back later.
    bool refuseReads = false;
    std::optional<Bytes> read(const std::string& service, const std::string& account) override {
        if (refuseReads) throw KeychainSeamError::unexpectedStatus(-25308);
        return items.read(service, account);
    }
    void write(const Bytes& data, const std::string& service, const std::string& account) override {
        items.write(data, service, account);
    }
    void remove(const std::string& service, const std::string& account) override { items.remove(service, account); }

private:
    // Holds the items while reads are refused; they are readable again once the flag is cleared.
    account::MemoryKeychainSeam items;
};

// Every span as one line: "account.sign_in", "auth_srp ok", ..., "flow ok".
class RecordingTracer final : public AccountAuthTracing {
public:
    std::vector<std::string> lines;

    // The flow's name is written when it starts, whereas stages and the flow's result are written
    // when they finish. A stage that was started and never finished therefore leaves no line, and
    // the order of the lines is the order of endings.
    std::shared_ptr<AccountAuthFlowSpan> startFlow(AccountAuthFlow flow) override {
        lines.emplace_back(rawValue(flow));
        return std::make_shared<Flow>(lines);
    }

private:
    struct Stage final : AccountAuthStageSpan {
        Stage(std::vector<std::string>& lines, AccountAuthStage stage) : lines(lines), stage(stage) {}
        void finish(AccountAuthOutcome outcome) override {
            lines.push_back(std::string(rawValue(stage)) + " " + std::string(rawValue(outcome)));
        }
        // A reference into the tracer, shared by its flows and stages, so the tracer has to
        // outlive every span it handed out.
        std::vector<std::string>& lines;
        AccountAuthStage stage;
    };
    struct Flow final : AccountAuthFlowSpan {
        explicit Flow(std::vector<std::string>& lines) : lines(lines) {}
        std::shared_ptr<AccountAuthStageSpan> startStage(AccountAuthStage stage) override {
            return std::make_shared<Stage>(lines, stage);
        }
        void finish(AccountAuthOutcome outcome) override { lines.push_back("flow " + std::string(rawValue(outcome))); }
        std::vector<std::string>& lines;
    };
};

// A short name of the error a flow ended with, for tables.
inline std::string errorLabel(const std::exception_ptr& error) {
    // No error gives "none", which lets a table or an assertion compare success in the same way as
    // a failure.
    if (!error) return "none";
    try {
        // The type behind an exception pointer can be examined just by throwing it again and
        // catching it.
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return "cancelled";
    } catch (const AccountAuthError& e) {
        using C = AccountAuthError::Code;
        switch (e.code()) {
        case C::invalidCredentials: return "invalidCredentials";
        case C::notSignedIn: return "notSignedIn";
        case C::accountCapabilityDisabled: return "accountCapabilityDisabled";
        // Codes that no table names share one label, so an unexpected one still shows up as a
        // mismatch.
        default: return "auth other";
        }
    } catch (const AccountCryptoError& e) {
        using C = AccountCryptoError::Code;
        switch (e.code()) {
        case C::noVaultEnrolled: return "noVaultEnrolled";
        case C::passwordNotEnrolled: return "passwordNotEnrolled";
        case C::unwrapFailed: return "unwrapFailed";
        case C::malformed: return "malformed";
        default: return "crypto other";
        }
    } catch (const AccountSecretKeyError& e) {
        using C = AccountSecretKeyError::Code;
        switch (e.code()) {
        case C::needed: return "needed";
        case C::versionMismatch: return "versionMismatch";
        case C::anotherAccount: return "anotherAccount";
        case C::notASecretKey: return "notASecretKey";
        default: return "secret other";
        }
    } catch (const KeychainSeamError&) {
        return "keychain";
    } catch (const AccountProfileError&) {
        return "profile";
    } catch (...) {
        return "other";
    }
}

// Owns one account's world. The members below are built before the constructor body, so the body
// can hand them to both dependency sets. The observers capture this object's address, so a rig has
// to stay where it was built and is used as a local variable.
struct SignInRig {
    // With `separateBackground`, background writes wait on `background` until a test runs it.
    explicit SignInRig(bool separateBackground = false) {
        // The service's one answer: a session of the test user, expiring 3600 after the rig's
        // clock starts.
        auth->answer = makeSession(signInUser, "jti-1", "1", time.in(3600), signInEmail);
        AccountSessionManager::Dependencies m;
        m.auth = auth;
        m.store = sessionStore;
        m.vaultKeyStore = vaultCopies;
        m.clock = time.clock;
        m.notificationCenter = center;
        m.pendingDeletionStore = pendingDeletions;
        // Session manager and enrollment share this executor, so running one task to its end also
        // drives the calls between them.
        m.executor = &time.executor;
        // Made first, because the enrollment takes the finished session manager as a dependency.
        sessions = AccountSessionManager::make(std::move(m));

        AccountEnrollment::Dependencies d;
        d.sessions = sessions;
        d.profiles = profiles;
        d.devices = devices;
        d.deviceIdentity = deviceIdentity;
        d.kdf = kdf;
        d.secretKeys = secretKeys;
        d.commitmentLedger = ledger;
        d.iCloudSecretKeySync = cloud;
        d.authTracer = tracer;
        d.pendingDeletionStore = pendingDeletions;
        d.notificationCenter = center;
        d.clock = time.clock;
        d.executor = &time.executor;
        // Left at its default otherwise, and then the device registration is done by the time a
        // sign-in returns.
        if (separateBackground) d.background = &background;
        // Two different names, so the registered one shows which source was preferred.
        d.computerName = [] { return std::optional<std::string>("Ada's desk"); };
        d.hostName = [] { return std::optional<std::string>("desk"); };
        enrollment = AccountEnrollment::make(std::move(d));

        // Posts are counted, not just noted, because tests also check that a second discard posts
        // nothing.
        locks = center->addObserver(AccountSessionManager::vaultDidLock, [this](const Notification&) { ++lockPosts; });
        unlocks =
            center->addObserver(AccountSessionManager::vaultDidUnlock, [this](const Notification&) { ++unlockPosts; });
    }

    // The keys the flows derive (with the fast derivation) for a version-2 account.
    PasswordKeys keysV2(const std::string& password, const std::string& secretKey) const {
        // Version 2 mixes a password part and a Secret Key part into one master key, so a change
        // to either yields other keys and another auth hash.
        AccountKDFParams params = AccountKDFParams::forLoginV2(signInEmail);
        const SymmetricKey passwordPart = kdf->deriveMasterKey(password, params);
        const SymmetricKey secretPart =
            AccountSecretKey::secretPart(AccountSecretKey::parse(secretKey, signInEmail), signInEmail);
        return PasswordKeys{params, AccountCrypto::masterKeyV2(passwordPart, secretPart)};
    }
    // Version 1 rests on the password alone: no Secret Key enters the master key.
    PasswordKeys keysV1(const std::string& password) const {
        AccountKDFParams params = AccountKDFParams::forLogin(signInEmail);
        return PasswordKeys{params, kdf->deriveMasterKey(password, params)};
    }

    // An account whose profile wraps `vaultKey` under these keys; the service accepts their hash.
    void account(const PasswordKeys& keys) {
        // The hash has to be made by the function of the same version as the keys, or the service
        // would refuse the right password.
        auth->acceptedHash = keys.params.version >= 2 ? AccountCrypto::authHashStringV2(keys.masterKey)
                                                      : AccountCrypto::authHashString(keys.masterKey);
        // The row starts without a commitment, so the first flow that opens the vault writes one.
        profiles->row = AccountProfile(keys.params, AccountCrypto::wrapVaultKey(vaultKey, keys.kek(), signInUser, 1),
                                       std::nullopt, std::nullopt, 1);
        // Building the keys already ran the derivation; starting again from zero makes the count
        // that of the flow alone.
        kdf->derivations = 0;
    }

    // Signed in (without a held key), as after an earlier sign-in.
    void signedIn() { time.run(sessions->signIn(signInEmail, auth->acceptedHash)); }

    // The background work and the session calls it makes, to the end.
    void runBackground() {
        // Background work can call into the session executor, and that can queue more background
        // work. The sum runs both in each pass, and the loop ends when a pass finds neither with
        // anything to do.
        while (background.runUntilIdle() + time.executor.runUntilIdle() > 0) {
        }
    }

    bool isSignedIn() { return time.run(sessions->isSignedIn()); }
    bool isUnlocked() { return time.run(sessions->vaultKey()).has_value(); }

    // Failures come back inside the attempt instead of being thrown, together with the saved key
    // if one was used.
    AccountSignInFlow::SignInAttempt signIn(std::optional<std::string> secretKey,
                                            const std::string& password = signInPassword,
                                            CancellationToken cancellation = {}) {
        return time.run(enrollment->signIn().signInWithICloudSource(signInEmail, password, std::move(secretKey), cancellation));
    }
    // Turns a thrown failure into a pointer, null on success, so that unlock results can be
    // labelled like those of a sign-in.
    std::exception_ptr unlock(std::optional<std::string> secretKey, const std::string& password = signInPassword) {
        try {
            time.run(enrollment->unlock().unlock(signInEmail, password, std::move(secretKey)));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    ManualSessionTime time;
    // Shares the clock of the member above, which therefore has to be declared first.
    ManualExecutor background{*time.clock};
    std::shared_ptr<CheckingAuth> auth = std::make_shared<CheckingAuth>();
    std::shared_ptr<ScriptedSessionStore> sessionStore = std::make_shared<ScriptedSessionStore>();
    std::shared_ptr<RecordingVaultKeyStore> vaultCopies = std::make_shared<RecordingVaultKeyStore>();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    // Refers to the defaults and the notification centre, so both are declared earlier and outlive
    // it.
    std::shared_ptr<PendingAccountDeletionStore> pendingDeletions =
        std::make_shared<PendingAccountDeletionStore>(*defaults, *center);
    std::shared_ptr<OneRowProfiles> profiles = std::make_shared<OneRowProfiles>();
    std::shared_ptr<RecordingDevices> devices = std::make_shared<RecordingDevices>();
    // Separate from the keychain of the Secret Keys, so refusing reads there does not disturb the
    // device identity.
    account::MemoryKeychainSeam deviceKeychain;
    std::shared_ptr<DeviceIdentity> deviceIdentity =
        std::make_shared<DeviceIdentity>(deviceKeychain, "test", DeviceIdentity::programAccount);
    std::shared_ptr<FastKDF> kdf = std::make_shared<FastKDF>();
    std::shared_ptr<RefusingKeychain> keychain = std::make_shared<RefusingKeychain>();
    std::shared_ptr<AccountSecretKeyStore> secretKeys = std::make_shared<AccountSecretKeyStore>("test", keychain);
    std::shared_ptr<VaultKeyCommitmentLedger> ledger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
    std::shared_ptr<MemoryICloudSecretKeySync> cloud = std::make_shared<MemoryICloudSecretKeySync>();
    std::shared_ptr<RecordingTracer> tracer = std::make_shared<RecordingTracer>();
    std::shared_ptr<AccountSessionManager> sessions;
    std::shared_ptr<AccountEnrollment> enrollment;

    // Fresh for each rig, so a key that matches it in a test has come through that rig's own wrap.
    const SymmetricKey vaultKey = SymmetricKey::random();
    const std::string secretKey = AccountSecretKey::generate(signInEmail);
    int lockPosts = 0;
    int unlockPosts = 0;
    // Declared after the counters and so destroyed before them and before the session manager.
    ObservationToken locks;
    ObservationToken unlocks;
};

} // namespace velmora::testing
