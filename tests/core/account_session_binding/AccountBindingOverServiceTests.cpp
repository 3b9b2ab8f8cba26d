// The session manager's switch-on proof and the pass binding's tokens against the test account
// service: the service checks the Ed25519 proof against the account's commitment itself.
#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/AccountSessionStores.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/service/AccountService.hpp"
#include "core/sync/AccountSyncPassBinding.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/AccountSessionOverService.hpp"
#include "tests/support/TemporaryFolder.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

namespace velmora {
namespace {

using velmora::testing::AccountSessionOverServiceTest;
using velmora::testing::TestAccountService;

// Adds the sync pass binding to a session manager that talks to the test service. The account ID
// is filled in by the test once the service has created the user.
class BindingOverService : public AccountSessionOverServiceTest {
protected:
    void SetUp() override {
        AccountSessionOverServiceTest::SetUp();
        // The base must be set up first, because the binding is made over its manager and
        // notification center.
        binding = AccountSyncPassBinding::over(manager, center.get());
    }
    void TearDown() override {
        // Lets go of the binding before the base takes down what it was made over.
        binding.reset();
        AccountSessionOverServiceTest::TearDown();
    }

    // Reads the flag from the service's stored row and not through the client under test. No row,
    // no such member, null or a value that is not a boolean all give nullopt, so a comparison with
    // false passes only when the service holds an explicit false.
    std::optional<bool> backupOffOnService() const {
        const std::optional<std::string> row = service->profileJSON(accountID);
        if (!row) return std::nullopt;
        const nlohmann::json parsed = nlohmann::json::parse(*row);
        const auto off = parsed.find("icloud_key_backup_off");
        if (off == parsed.end() || !off->is_boolean()) return std::nullopt;
        return off->get<bool>();
    }

    std::shared_ptr<AccountSyncPassBinding> binding;
    std::string accountID;
    // One key for the whole test: the manager holds it, and the profile's wrapped copy and
    // commitment are made from it. With different keys the proof would not match the commitment.
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
};

TEST_F(BindingOverService, TheServiceAcceptsTheSwitchOnProofAndThePassGetsTheOwnersTokens) {
    const std::string email = "kim@velmora.test";
    const std::string hash(64, 'a');
    accountID = service->createUser(email, hash, true);
    syncWait(manager->signIn(email, hash));
    ASSERT_TRUE(syncWait(manager->holdVaultKey(vaultKey, accountID)));

    const std::string token = syncWait(manager->currentAccessToken(false));
    AccountProfile profile;
    // The recovery key is made on the spot and not kept, as nothing here unwraps the copy. The
    // final argument 1 is the same epoch that the profile states in `keyEpoch`.
    profile.protectedVaultKeyRecovery = AccountCrypto::wrapVaultKey(
        vaultKey, AccountCrypto::deriveRecoveryKEK(AccountCrypto::generateRecoveryKey()), accountID, 1);
    profile.keyEpoch = 1;
    // This is what the service later checks the proof against, so it has to be stored before a
    // challenge is answered.
    profile.vaultKeyCommitment = AccountCrypto::vaultKeyCommitment(vaultKey, accountID);
    syncWait(stack->profiles->insert(profile, accountID, token));
    syncWait(stack->profiles->setICloudKeyBackupOff(accountID, token));
    // Backup is first switched off and seen to be off. Otherwise the false expected after the
    // proof could have been there from the start.
    ASSERT_EQ(backupOffOnService(), true);

    const ICloudBackupOnChallengeReply reply = syncWait(stack->profiles->requestICloudBackupOnChallenge(token));
    ASSERT_EQ(reply.kind, ICloudBackupOnChallengeReply::Kind::issued);
    // The manager signs with the vault key it holds and returns an access token beside the
    // signature. The proof is submitted with that token, not with the one fetched earlier, so both
    // come from the same call.
    const auto signature = syncWait(manager->signICloudBackupOn(*reply.challenge, accountID));
    ASSERT_TRUE(signature);
    syncWait(stack->profiles->submitICloudBackupOnProof(reply.challenge->challengeID, signature->signature,
                                                        signature->accessToken));
    // The flag has gone from true to false, which shows that the service accepted the signature
    // and did not merely answer.
    EXPECT_EQ(backupOffOnService(), false);

    // The pass's tokens are the signed-in account's, and the row API takes them.
    ASSERT_TRUE(syncWait(binding->beginPass()));
    // Fetching the account's own row with this token shows that the service takes it as the
    // owner's.
    const std::string passToken = syncWait(binding->accessToken(false));
    EXPECT_TRUE(syncWait(stack->profiles->fetch(accountID, passToken)).has_value());

    // Signed out (the account facade drops the key and posts the lock first): no more tokens.
    ASSERT_TRUE(syncWait(manager->dropVaultKey(false)));
    // Posted between dropping the key and signing out, in the order described above, so the
    // binding meets the same sequence as in the program.
    center->post(AccountSessionManager::vaultDidLock);
    syncWait(manager->signOut());
    // Only AccountAuthError is caught and its code checked. A returned token is reported as a
    // failure, and another kind of exception fails the test by itself.
    try {
        syncWait(binding->accessToken(true));
        ADD_FAILURE() << "a signed-out pass got a token";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error.code(), AccountAuthError::Code::notSignedIn);
    }
    // The signed-out binding must not offer a deletion witness either.
    EXPECT_FALSE(syncWait(binding->currentDeletionWitness()));
}

} // namespace
} // namespace velmora
