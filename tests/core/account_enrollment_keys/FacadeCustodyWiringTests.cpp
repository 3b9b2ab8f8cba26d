// The custodies the facade builds over its collaborators: the launch restore reaches the session
// manager with the facade's commitment source and copies the Secret Key where allowed, and the
// administrator's purge finds the signed-in account's address through the session manager.
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "tests/core/account_enrollment_keys/FacadeKeysFixture.hpp"

#include "core/account/keys/AccountSecretKey.hpp"
#include "tests/support/LogCapture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::FacadeKeysTest;
using testing::facadeEmail;
using testing::facadeUserID;
using RestoreKind = PersistedVaultKeyRestore::Kind;
using SyncedKind = ICloudSecretKeySyncRead::Kind;

// Checks that the facade hands its collaborators to the custodies it builds, by acting through the
// facade and looking at the stores behind it. A launch restore should leave traces in the session
// manager, the profile store and the synchronised keychain, while a skipped one leaves none. Since
// building passes on the pointers and the availability held at that moment, tests change those
// first and build afterwards.
class FacadeCustodyWiring : public FacadeKeysTest {
protected:
    const SymmetricKey key = AccountCrypto::generateVaultKey();
    const std::string secretKey = AccountSecretKey::generate(facadeEmail);
};

// All effects are tied to one outcome: only a restored key is held, committed and accompanied by a
// copy of the Secret Key.
TEST_F(FacadeCustodyWiring, TheLaunchRestoreHoldsTheStoredKeyCommitsItAndCopiesTheSecretKeyUnlessItMayNot) {
    struct Case {
        const char* name;
        bool accountsEnabled;
        bool startsLocked;
        RestoreKind expected;
    };
    // The last row sets both reasons for not restoring and expects accountsDisabled, so accounts
    // being off takes precedence over the launch option.
    for (const Case& row : {Case{"at launch", true, false, RestoreKind::restored},
                            Case{"starting locked", true, true, RestoreKind::skippedByLaunchOption},
                            Case{"accounts off, starting locked", false, true, RestoreKind::accountsDisabled}}) {
        SCOPED_TRACE(row.name);
        // New stores for each row, put in place before the build below, which passes on the
        // current pointers. They keep the sweep count and the copied Secret Key of one row out of
        // the next.
        vaultKeyStore = std::make_shared<testing::RecordingVaultKeyStore>();
        vaultKeyStore->copies.insert_or_assign(facadeUserID, key);
        iCloudSecretKeys = std::make_shared<MemoryICloudSecretKeySync>();
        // Set again for each row because a recorded commitment is also filled into the scripted
        // profile, and a later row would then find nothing missing.
        profiles->profile = passwordProfile(std::nullopt);
        profiles->writtenCommitments.clear();
        secretKeys->setCurrent(secretKey, facadeEmail);
        build(row.accountsEnabled, row.startsLocked);

        EXPECT_EQ(time.run(facade->restoreVaultKeyOnThisMac()).kind, row.expected);
        const bool restored = row.expected == RestoreKind::restored;
        EXPECT_EQ(time.run(manager->vaultKey()).has_value(), restored);
        EXPECT_EQ(vaultKeyStore->sweeps, restored ? 1 : 0) << "the stored copies are not read unless restoring";
        EXPECT_EQ(iCloudSecretKeys->load(facadeEmail),
                  restored ? ICloudSecretKeySyncRead::found(secretKey) : ICloudSecretKeySyncRead::absent());
        EXPECT_EQ(profiles->writtenCommitments,
                  restored ? std::vector<std::string>{commitmentOf(key)} : std::vector<std::string>{});
    }
}

// The purge takes no address, so removing the right copy shows that it was found through the
// signed-in session. Being unavailable is not a ban, and with accounts off even a ban removes
// nothing.
TEST_F(FacadeCustodyWiring, ThePurgeRemovesTheSignedInAccountsSynchronisedKeyOnlyUnderTheAdministratorsBan) {
    struct Case {
        const char* name;
        bool accountsEnabled;
        ICloudKeychainAvailability availability;
        bool kept;
    };
    const std::vector<Case> cases{
        {"banned", true, ICloudKeychainAvailability::disabledByAdmin(), false},
        {"allowed", true, ICloudKeychainAvailability::available(), true},
        {"unavailable", true, ICloudKeychainAvailability::unavailable(-25291), true},
        {"banned with accounts off", false, ICloudKeychainAvailability::disabledByAdmin(), true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Must come before the build, which copies the value into the availability source.
        availability = row.availability;
        build(row.accountsEnabled);
        // Stored directly, past the facade, and asserted: otherwise "absent" at the end could
        // simply mean that no copy had ever been there.
        ASSERT_EQ(iCloudSecretKeys->store(secretKey, facadeEmail).kind, ICloudSecretKeySyncWrite::Kind::saved);
        time.run(facade->keyBackup().purgeICloudSecretKeyIfDisabledByAdmin());
        EXPECT_EQ(iCloudSecretKeys->load(facadeEmail).kind, row.kept ? SyncedKind::found : SyncedKind::absent);
    }
}

// Runs the facade with a null synchronised copy, which has to be refused in an orderly way and
// must not get in the way of the launch restore.
TEST_F(FacadeCustodyWiring, WithoutASynchronisedCopyEveryCopyIsRefusedAndTheSwitchSaysSo) {
    iCloudSecretKeys.reset();
    availability = ICloudKeychainAvailability::disabledByAdmin();
    std::vector<std::string> lines;
    {
        // The capture surrounds the build because the missing collaborator is logged while the
        // facade is being built, before any call.
        const testing::LogCapture log("AccountSecretKey");
        build(true);
        lines = log.lines();
    }
    EXPECT_THAT(lines, ::testing::ElementsAre("AccountSecretKeyCustody runs without: synchronised Secret Key copy "
                                              "(every copy is refused as not available)"));
    // There is nothing to compare here: the purge passes by completing under a ban with no copy to
    // remove.
    time.run(facade->keyBackup().purgeICloudSecretKeyIfDisabledByAdmin());

    // The availability source now says available, yet the state below is unavailable: a missing
    // copy outweighs the source's answer.
    availability = ICloudKeychainAvailability::available();
    build(true);
    secretKeys->setCurrent(secretKey, facadeEmail);
    vaultKeyStore->copies.insert_or_assign(facadeUserID, key);
    EXPECT_EQ(time.run(facade->restoreVaultKeyOnThisMac()).kind, RestoreKind::restored);
    EXPECT_EQ(time.run(facade->secretKeyCustody().secretKeyICloudSyncState()).availability,
              ICloudKeychainAvailability::unavailable(-25291));
    // Passing false withdraws the opt-out, which asks for copying to be on. That can't be met
    // without a synchronised copy, so the result is failed.
    EXPECT_EQ(time.run(facade->secretKeyCustody().setSecretKeyICloudOptOut(false, facadeEmail)).kind,
              SecretKeyICloudSyncUpdateResult::Kind::failed);
    EXPECT_EQ(time.run(facade->secretKeyCustody().allowedICloudSecretKey(facadeEmail)), std::nullopt);
}

} // namespace
} // namespace velmora
