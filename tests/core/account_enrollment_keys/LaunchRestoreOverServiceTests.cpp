// The launch restore through the facade against the test account service: the vault key comes
// from this computer's stored copy, and the commitment step behind it records the key's
// commitment on an account that has none, or notes a conflict with an account that commits to
// another key.
#include "tests/support/AccountSessionOverService.hpp"

#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "tests/core/account_session_manager/AccountSessionFakes.hpp"
#include "tests/support/PollUntil.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace velmora {
namespace {

using testing::AccountSessionOverServiceTest;
using Kind = PersistedVaultKeyRestore::Kind;

class LaunchRestoreOverService : public AccountSessionOverServiceTest {
protected:
    void SetUp() override {
        AccountSessionOverServiceTest::SetUp();
        // The manager again, this time with a stored copy of the vault key to restore from.
        manager.reset();
        AccountSessionManager::Dependencies m;
        m.auth = stack->auth;
        m.store = store;
        m.vaultKeyStore = copies;
        m.sessionEndedNotices = notices;
        m.sessionEndGuard = stack->sessionEndGuard;
        m.pendingDeletionStore = stack->pendingDeletions;
        m.notificationCenter = center;
        manager = AccountSessionManager::make(std::move(m));

        AccountEnrollment::Dependencies d;
        d.sessions = manager;
        d.profiles = stack->profiles;
        d.deviceIdentity = std::make_shared<DeviceIdentity>(keychain, "com.velmora.account", "device-id");
        d.kdf = std::make_shared<Argon2idKDF>();
        d.secretKeys = AccountSecretKeyStore::inMemory();
        d.commitmentLedger = ledger;
        d.iCloudSecretKeySync = std::make_shared<MemoryICloudSecretKeySync>();
        d.capabilityOverride = true;
        d.startsLockedOverride = false;
        d.notificationCenter = center;
        facade = AccountEnrollment::make(std::move(d));
    }
    void TearDown() override {
        facade.reset();
        AccountSessionOverServiceTest::TearDown();
    }

    // A signed-in account whose profile row carries `commitment` (or none), with this computer's
    // stored copy of `key` and nothing held: the state a launch finds. Answers the account id.
    std::string launchState(const std::string& email, const std::function<std::optional<std::string>(const std::string&)>& commitment) {
        const std::string accountID = service->createUser(email, hash, true);
        syncWait(manager->signIn(email, hash));
        const AccountCrypto::WrappedKey recovery =
            AccountCrypto::wrapVaultKey(key, AccountCrypto::generateRecoveryKey(), accountID, 1);
        const AccountProfile profile(std::nullopt, std::nullopt, recovery, std::nullopt, 1, commitment(accountID));
        syncWait(stack->profiles->insert(profile, accountID, syncWait(manager->currentAccessToken(false))));
        copies->copies.insert_or_assign(accountID, key);
        return accountID;
    }

    std::optional<AccountProfile> profileOnTheService(const std::string& accountID) {
        return syncWait(stack->profiles->fetch(accountID, syncWait(manager->currentAccessToken(false))));
    }

    // The commitment is written in the background, after the restore has answered.
    static bool eventually(const std::function<bool()>& condition) {
        return testing::pollUntil(condition, std::chrono::seconds(10), std::chrono::milliseconds(10));
    }

    const std::string hash = std::string(64, 'c');
    const SymmetricKey key = AccountCrypto::generateVaultKey();
    std::shared_ptr<testing::RecordingVaultKeyStore> copies = std::make_shared<testing::RecordingVaultKeyStore>();
    account::MemoryKeychainSeam keychain;
    std::shared_ptr<VaultKeyCommitmentLedger> ledger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
    std::shared_ptr<AccountEnrollment> facade;
};

TEST_F(LaunchRestoreOverService, TheRestoredKeyCommitsAnAccountThatHasNoCommitment) {
    const std::string accountID = launchState("ash@velmora.test", [](const std::string&) { return std::nullopt; });
    const std::string commitment = AccountCrypto::vaultKeyCommitment(key, accountID).value();

    const PersistedVaultKeyRestore restored = syncWait(facade->restoreVaultKeyOnThisMac());
    EXPECT_EQ(restored.kind, Kind::restored);

    ASSERT_TRUE(eventually([&] { return ledger->isConfirmed(accountID, commitment); }));
    const std::optional<AccountProfile> stored = profileOnTheService(accountID);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->vaultKeyCommitment, commitment);
    EXPECT_EQ(stored->vaultKeyCommitmentOrigin, "patch");
    EXPECT_FALSE(syncWait(facade->vaultKeyCommitmentConflict()));

    // A second launch finds the commitment confirmed and sends nothing.
    const std::size_t patches = service->requests("/rest/v1/profiles").size();
    ASSERT_GT(patches, 0u);
    syncWait(facade->discardVaultKey());
    copies->copies.insert_or_assign(accountID, key);
    EXPECT_EQ(syncWait(facade->restoreVaultKeyOnThisMac()).kind, Kind::restored);
    EXPECT_EQ(service->requests("/rest/v1/profiles").size(), patches);
}

TEST_F(LaunchRestoreOverService, AnAccountCommittingToAnotherKeyIsAConflictThatLeavesBothKeysAlone) {
    const std::string other =
        AccountCrypto::vaultKeyCommitment(AccountCrypto::generateVaultKey(), "00000000-0000-4000-8000-000000000000")
            .value();
    const std::string accountID = launchState("bay@velmora.test", [&](const std::string&) { return other; });

    EXPECT_EQ(syncWait(facade->restoreVaultKeyOnThisMac()).kind, Kind::restored);
    ASSERT_TRUE(eventually([&] { return ledger->hasConflict(accountID); }));
    EXPECT_TRUE(syncWait(facade->vaultKeyCommitmentConflict()));
    EXPECT_FALSE(ledger->isConfirmed(accountID, AccountCrypto::vaultKeyCommitment(key, accountID).value()));
    // The held key stays; the account keeps its commitment.
    EXPECT_TRUE(syncWait(manager->vaultKey()).has_value());
    EXPECT_EQ(profileOnTheService(accountID)->vaultKeyCommitment, other);
}

} // namespace
} // namespace velmora
