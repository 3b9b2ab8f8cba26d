/*
 * Builds a signed-in account facade whose collaborators are scripted or in memory, and rebuilds it
 * on demand with other settings. The fixture owns the stores, ledgers and clock, so they survive a
 * rebuild, while the session manager and the facade are made anew over them. Foreground and
 * background work share one manual executor, so nothing moves until a test drives it. A test
 * changes a collaborator, calls build if the facade must receive a new pointer or availability,
 * and then reads the counters.
 */
#pragma once

// The account facade over a signed-in session manager, both on one manual executor, with a
// profile store whose answers the test writes, the commitment ledger over in-memory defaults and a
// Secret Key store whose keychain reads can be made to fail.

#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keychain/KeychainSeamError.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/unavailable/ICloudBackupLedgers.hpp"
#include "core/account/unavailable/ICloudKeychainAvailability.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "tests/core/account_session_manager/AccountSessionFakes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// A profile row the test writes; every call is counted, and each failure is thrown by the next
// call of its kind until cleared.
class ScriptedProfileStore final : public AccountProfileStore {
public:
    // Keeps a reference, so the executor has to outlive the store.
    explicit ScriptedProfileStore(ManualExecutor& executor) : executor_(executor) {}

    // Empty stands for an account without a profile row.
    std::optional<AccountProfile> profile;
    std::exception_ptr fetchFailure;
    std::exception_ptr commitmentWriteFailure;
    std::exception_ptr backupOffFailure;
    // A fetch stays on the network this long (on the manual clock) before it answers.
    std::chrono::seconds fetchLatency{0};

    // Counts fetches that were started, including those still waiting or about to fail. The two
    // lists below hold successful writes only.
    int fetches = 0;
    std::vector<std::string> writtenCommitments;
    std::vector<std::string> backupOffWrites;
    int challengeRequests = 0;

    // The parameters are taken by value, so they stay valid while the coroutine is suspended.
    Task<std::optional<AccountProfile>> fetch(std::string, std::string) override {
        ++fetches;
        if (fetchLatency.count() > 0) co_await sleepFor(executor_, fetchLatency);
        // Looked at after the wait, as is the profile, so a fetch answers with what the test has
        // set by then and not with what was set when it began.
        if (fetchFailure) std::rethrow_exception(fetchFailure);
        co_return profile;
    }

    Task<void> setVaultKeyCommitment(std::string commitment, std::string, std::string) override {
        if (commitmentWriteFailure) std::rethrow_exception(commitmentWriteFailure);
        writtenCommitments.push_back(commitment);
        // Fills only an empty commitment, so one already on the row is never replaced, although
        // the attempt is still noted in the list above.
        if (profile && !profile->vaultKeyCommitment) {
            profile->vaultKeyCommitment = commitment;
            // A commitment added afterwards gets the origin "patch", which a lookup reports as
            // NotServable, unlike one that came with the row.
            profile->vaultKeyCommitmentOrigin = "patch";
        }
        co_return;
    }

    Task<void> setICloudKeyBackupOff(std::string userID, std::string) override {
        if (backupOffFailure) std::rethrow_exception(backupOffFailure);
        backupOffWrites.push_back(userID);
        co_return;
    }

    Task<ICloudBackupOnChallengeReply> requestICloudBackupOnChallenge(std::string) override {
        ++challengeRequests;
        co_return ICloudBackupOnChallengeReply::noProfile();
    }

private:
    ManualExecutor& executor_;
};

// The memory keychain, whose reads fail with a status while `failingReads` is set.
class FailableKeychain final : public account::KeychainSeam {
public:
    // The status that reads fail with; empty lets them through. Writes and removals go on working
    // either way.
    std::optional<std::int32_t> failingReads;

    std::optional<Bytes> read(const std::string& service, const std::string& account) override {
        if (failingReads) throw KeychainSeamError::unexpectedStatus(*failingReads);
        return memory_.read(service, account);
    }
    void write(const Bytes& data, const std::string& service, const std::string& account) override {
        memory_.write(data, service, account);
    }
    void remove(const std::string& service, const std::string& account) override { memory_.remove(service, account); }

private:
    account::MemoryKeychainSeam memory_;
};

// The answer is a by-value parameter, so it lives in the coroutine's own frame and doesn't depend
// on the lambda that passed it in.
inline Task<ICloudKeychainAvailability> answerAvailability(ICloudKeychainAvailability answer) { co_return answer; }

inline constexpr const char* facadeUserID = "7f1c2e4a-5b6d-4e8f-9a0b-1c2d3e4f5a6b";
inline constexpr const char* facadeEmail = "robin@velmora.test";

// A signed-in account (its session stored before the manager is made) and the facade over it.
class FacadeKeysTest : public ::testing::Test {
protected:
    void SetUp() override { build(true); }

    // Builds the manager and the facade afresh; the session stays stored.
    void build(bool accountsEnabled, bool startsLocked = false) {
        // The facade goes first because it was given the manager. Tests that hold on to a source
        // can still keep parts of either alive.
        facade.reset();
        manager.reset();
        // Stores a session only when there is none, so a rebuild keeps the existing one. It has to
        // happen before the manager is made below.
        if (!sessionStore->stored && signedIn) {
            sessionStore->stored = makeSession(facadeUserID, "jti-1", "1", time.in(3600), std::string(facadeEmail));
        }
        AccountSessionManager::Dependencies m;
        m.auth = auth;
        m.store = sessionStore;
        m.vaultKeyStore = vaultKeyStore;
        m.clock = time.clock;
        m.notificationCenter = center;
        m.executor = &time.executor;
        manager = AccountSessionManager::make(std::move(m));

        AccountEnrollment::Dependencies d;
        d.sessions = manager;
        d.profiles = profiles;
        d.deviceIdentity = deviceIdentity;
        d.kdf = std::make_shared<Argon2idKDF>();
        d.secretKeys = secretKeys;
        d.commitmentLedger = ledger;
        d.iCloudBackupNoticeLedger = noticeLedger;
        // May be null: one test resets it to run the facade without a synchronised copy.
        d.iCloudSecretKeySync = iCloudSecretKeys;
        d.capabilityOverride = accountsEnabled;
        d.startsLockedOverride = startsLocked;
        // Copies the availability as it is now. Changing the field later has no effect until the
        // next build.
        d.iCloudKeychainAvailability = [answer = availability] { return answerAvailability(answer); };
        d.notificationCenter = center;
        d.clock = time.clock;
        d.executor = &time.executor;
        // The same executor as the foreground, which lets a test look at the state before
        // background work has run and then drive it.
        d.background = &time.executor;
        facade = AccountEnrollment::make(std::move(d));
    }

    // The assertion sits in a helper, so a failure ends the helper and marks the test as failed
    // but doesn't stop the calling test.
    void holdKey(const SymmetricKey& key) { ASSERT_TRUE(time.run(manager->holdVaultKey(key, facadeUserID))); }

    std::string commitmentOf(const SymmetricKey& key) const {
        // Throws if the key yields no commitment, so it is meant for full-length keys.
        return AccountCrypto::vaultKeyCommitment(key, facadeUserID).value();
    }

    // A profile as the service keeps it for a password account: with the setting read.
    static AccountProfile passwordProfile(std::optional<std::string> commitment) {
        AccountProfile profile;
        profile.kdfParams = AccountKDFParams::forLoginV2(facadeEmail);
        profile.protectedVaultKey = AccountCrypto::WrappedKey{Bytes(32, 1), Bytes(12, 2), Bytes(16, 3), 1};
        profile.keyEpoch = 1;
        profile.vaultKeyCommitment = std::move(commitment);
        // Explicitly false and not left empty: a lookup answers Unavailable when the setting is
        // missing.
        profile.iCloudKeyBackupOff = false;
        // Reads the profile's field because the parameter has been moved from two lines above. A
        // given commitment gets the origin "insert"; without one the origin stays empty too.
        profile.vaultKeyCommitmentOrigin = profile.vaultKeyCommitment ? std::optional<std::string>("insert") : std::nullopt;
        return profile;
    }

    // Consulted only while the session store is empty. SetUp has already stored a session, so a
    // test that clears this must empty the store as well before it builds again.
    bool signedIn = true;
    // What the synchronised keychain's availability source answers the facade.
    ICloudKeychainAvailability availability = ICloudKeychainAvailability::available();
    // Declared before the fakes below, which are constructed with its executor.
    ManualSessionTime time;
    std::shared_ptr<ScriptedAuth> auth = std::make_shared<ScriptedAuth>(time.executor);
    std::shared_ptr<ScriptedSessionStore> sessionStore = std::make_shared<ScriptedSessionStore>();
    std::shared_ptr<RecordingVaultKeyStore> vaultKeyStore = std::make_shared<RecordingVaultKeyStore>();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::shared_ptr<ScriptedProfileStore> profiles = std::make_shared<ScriptedProfileStore>(time.executor);
    std::shared_ptr<FailableKeychain> keychain = std::make_shared<FailableKeychain>();
    // Takes the keychain by dereferencing the pointer above, so the keychain has to be declared
    // first. The Secret Key store below shares it, and failing reads therefore affect both.
    std::shared_ptr<DeviceIdentity> deviceIdentity =
        std::make_shared<DeviceIdentity>(*keychain, "com.velmora.account", "device-id");
    std::shared_ptr<AccountSecretKeyStore> secretKeys =
        std::make_shared<AccountSecretKeyStore>("com.velmora.account.secret-key", keychain);
    std::shared_ptr<MemoryICloudSecretKeySync> iCloudSecretKeys = std::make_shared<MemoryICloudSecretKeySync>();
    // Declared before both ledgers, which are built over it and keep their entries in the same
    // defaults.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<VaultKeyCommitmentLedger> ledger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
    std::shared_ptr<ICloudKeyBackupNoticeLedger> noticeLedger = std::make_shared<ICloudKeyBackupNoticeLedger>(*defaults);
    // Empty until build fills them, which SetUp does before the test body runs.
    std::shared_ptr<AccountSessionManager> manager;
    std::shared_ptr<AccountEnrollment> facade;
};

} // namespace velmora::testing
