// The profile store's challenge calls and the session end guard against the test account
// service, over the program's own egress: the service checks the Ed25519 proofs itself.
#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/AccountSessionEndGuard.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/profile/AccountAPIProfileStore.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/TemporaryFolder.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using velmora::testing::TemporaryFolder;
using velmora::testing::TestAccountService;

// Fixture that gives each test its own service, egress, guard and store, and one signed-in user
// who has no profile yet. A store call passes through the guard's wrapper and the egress to the
// loopback service, while the tests also read and change the service's state directly, so a result
// is checked at both ends. A proof is accepted only if signed with the key derived from `vaultKey`
// and `accountID`, the same pair that insertProfile commits to.
class ChallengeCallsOverService : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_unique<TestAccountService>(folder.path() / "state.sqlite", folder.path() / "tls");
        service->start();
        serviceURL = "https://" + service->settings().apiHost;
        // The route takes the port as it is now, so the service has to be started first.
        egress = std::make_unique<NetworkEgress>(
            2, NetworkEgress::TestLoopbackRoute{service->port(), service->caFile().string()});
        guard = std::make_shared<AccountSessionEndGuard>(serviceURL);
        // The wrapper reads the `guard` member through `this`, so the guard must exist before the
        // store is built.
        store = std::make_unique<AccountAPIProfileStore>(
            serviceURL, accountEgressExecute(*egress, lookup),
            [this](NetworkEgress::ExecuteFunction execute) { return guard->guarding(std::move(execute)); });
        accountID = service->createUser("kim@velmora.test", std::string(64, 'a'), true);
        tokens = service->signInDirectly("kim@velmora.test");
    }
    void TearDown() override {
        // The store goes first because its execute function was built on the egress. The service
        // stops last, once nothing can send to it.
        store.reset();
        egress->shutdown();
        service->stop();
    }

    // Writes a profile committed to `vaultKey`.
    void insertProfile() {
        AccountProfile profile;
        // The recovery key is not kept: these tests never unwrap the vault key, they only prove
        // possession of it.
        profile.protectedVaultKeyRecovery = AccountCrypto::wrapVaultKey(
            vaultKey, AccountCrypto::deriveRecoveryKEK(AccountCrypto::generateRecoveryKey()), accountID, 1);
        profile.keyEpoch = 1;
        // Challenges later return this commitment as their `publicKey`, and sign() derives its key
        // from the same two inputs. Changing either input in one place only would make good proofs
        // fail.
        profile.vaultKeyCommitment = AccountCrypto::vaultKeyCommitment(vaultKey, accountID);
        auto insert = store->insert(profile, accountID, tokens.accessToken);
        syncWait(std::move(insert));
    }

    // Takes the optional that the message builders return, so a builder that yields nothing is
    // recorded as a test failure here.
    Bytes sign(const std::optional<Bytes>& message) const {
        EXPECT_TRUE(message.has_value());
        const auto key = AccountCrypto::possessionSigningKey(vaultKey, accountID);
        EXPECT_TRUE(key.has_value());
        return key->signature(*message);
    }

    // Gives nullopt when the row or the field is missing or the field is not a boolean. Expecting
    // `false` therefore demands a stored false, not merely an absent flag.
    std::optional<bool> backupOffOnService() const {
        const std::optional<std::string> row = service->profileJSON(accountID);
        if (!row) return std::nullopt;
        const nlohmann::json parsed = nlohmann::json::parse(*row);
        const auto off = parsed.find("icloud_key_backup_off");
        if (off == parsed.end() || !off->is_boolean()) return std::nullopt;
        return off->get<bool>();
    }

    ICloudBackupOnChallengeReply backupChallenge() {
        auto task = store->requestICloudBackupOnChallenge(tokens.accessToken);
        return syncWait(std::move(task));
    }
    DeletionCancelChallengeReply cancelChallenge() {
        auto task = store->requestDeletionCancelChallenge(tokens.accessToken);
        return syncWait(std::move(task));
    }
    // The store reports a refused proof by throwing, so nullopt here means the proof was accepted.
    // Other exception types pass through to the test.
    std::optional<ICloudKeyBackupSettingError::Code> submitBackupProof(const std::string& challengeID,
                                                                       const Bytes& signature) {
        try {
            auto task = store->submitICloudBackupOnProof(challengeID, signature, tokens.accessToken);
            syncWait(std::move(task));
        } catch (const ICloudKeyBackupSettingError& error) {
            return error.code();
        }
        return std::nullopt;
    }
    // Unlike the backup proof, a refusal comes back as a value. An ended session still throws
    // AccountAuthError, which the last test relies on.
    ScheduledDeletionCancelWireOutcome submitCancel(const std::string& challengeID, const Bytes& signature) {
        auto task = store->submitScheduledDeletionCancel(challengeID, signature, tokens.accessToken);
        return syncWait(std::move(task));
    }

    // Members are destroyed in reverse order: `folder` outlives the service whose files lie in it,
    // and `lookup` outlives the egress.
    TemporaryFolder folder;
    std::unique_ptr<TestAccountService> service;
    std::string serviceURL;
    SerialQueue lookup{"ChallengeCallsOverService.lookup"};
    std::unique_ptr<NetworkEgress> egress;
    std::shared_ptr<AccountSessionEndGuard> guard;
    std::unique_ptr<AccountAPIProfileStore> store;
    std::string accountID;
    TestAccountService::IssuedTokens tokens;
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
};

TEST_F(ChallengeCallsOverService, TheBackupSwitchGoesOffAndBackOnWithAProofTheServiceAccepts) {
    // Must run before insertProfile, as only an account without a profile gives this reply.
    EXPECT_EQ(backupChallenge(), ICloudBackupOnChallengeReply::noProfile());
    insertProfile();

    auto off = store->setICloudKeyBackupOff(accountID, tokens.accessToken);
    syncWait(std::move(off));
    EXPECT_EQ(backupOffOnService(), true);

    const ICloudBackupOnChallengeReply reply = backupChallenge();
    // ASSERT rather than EXPECT, because the next line dereferences the challenge.
    ASSERT_EQ(reply.kind, ICloudBackupOnChallengeReply::Kind::issued);
    const ICloudBackupOnChallenge& challenge = *reply.challenge;
    EXPECT_EQ(challenge.publicKey, AccountCrypto::vaultKeyCommitment(vaultKey, accountID));
    EXPECT_EQ(challenge.nonce.size(), 32u);

    // Another key's signature is refused, and the challenge is spent.
    const SymmetricKey otherKey = AccountCrypto::generateVaultKey();
    const auto message = AccountCrypto::iCloudBackupOnMessage(accountID, tokens.originJTI, challenge.challengeID,
                                                              challenge.nonce, challenge.expiresAt);
    ASSERT_TRUE(message);
    const Bytes wrong = AccountCrypto::possessionSigningKey(otherKey, accountID)->signature(*message);
    EXPECT_EQ(submitBackupProof(challenge.challengeID, wrong), ICloudKeyBackupSettingError::Code::proofRefused);
    // This signature is correct, so tryAgain rather than proofRefused shows that the first attempt
    // used up the challenge.
    EXPECT_EQ(submitBackupProof(challenge.challengeID, sign(message)), ICloudKeyBackupSettingError::Code::tryAgain);
    EXPECT_EQ(backupOffOnService(), true);

    const ICloudBackupOnChallengeReply fresh = backupChallenge();
    ASSERT_EQ(fresh.kind, ICloudBackupOnChallengeReply::Kind::issued);
    // The signed message covers the challenge's ID, nonce and expiry, so it has to be rebuilt for
    // the new challenge.
    const auto freshMessage = AccountCrypto::iCloudBackupOnMessage(
        accountID, tokens.originJTI, fresh.challenge->challengeID, fresh.challenge->nonce, fresh.challenge->expiresAt);
    EXPECT_EQ(submitBackupProof(fresh.challenge->challengeID, sign(freshMessage)), std::nullopt);
    EXPECT_EQ(backupOffOnService(), false);
}

TEST_F(ChallengeCallsOverService, AScheduledDeletionIsCancelledWithASignedChallenge) {
    // The account has neither a schedule nor a profile here, and the missing schedule is what gets
    // reported.
    EXPECT_EQ(cancelChallenge(), DeletionCancelChallengeReply::notScheduled());
    // Thirty days in seconds, 30 * 86400 = 2,592,000, added to the service's own clock rather than
    // the machine's.
    const std::int64_t dueAt = service->now() + 30 * 86400;
    service->scheduleDeletion(accountID, dueAt);
    EXPECT_EQ(cancelChallenge(), DeletionCancelChallengeReply::noProfile());
    insertProfile();

    const DeletionCancelChallengeReply reply = cancelChallenge();
    ASSERT_EQ(reply.kind, DeletionCancelChallengeReply::Kind::issued);
    const DeletionCancelChallenge& challenge = *reply.challenge;
    EXPECT_EQ(challenge.publicKey, AccountCrypto::vaultKeyCommitment(vaultKey, accountID));
    ASSERT_TRUE(challenge.pendingDeletionAt);
    // Whole seconds of this size are exact in a double, so plain equality holds.
    EXPECT_EQ(challenge.pendingDeletionAt->timeIntervalSince1970(), static_cast<double>(dueAt));

    // A signature over another message is refused; the spent challenge then counts as invalid.
    const auto wrongMessage = AccountCrypto::iCloudBackupOnMessage(accountID, tokens.originJTI, challenge.challengeID,
                                                                   challenge.nonce, challenge.expiresAt);
    // Key, account and challenge values are all right here; only the message builder differs. The
    // refusal shows that a backup proof cannot stand in for a cancellation.
    EXPECT_EQ(submitCancel(challenge.challengeID, sign(wrongMessage)),
              ScheduledDeletionCancelWireOutcome::proofRefused);
    const auto message = AccountCrypto::deletionCancelMessage(accountID, tokens.originJTI, challenge.challengeID,
                                                              challenge.nonce, challenge.expiresAt);
    EXPECT_EQ(submitCancel(challenge.challengeID, sign(message)), ScheduledDeletionCancelWireOutcome::challengeInvalid);
    // Neither failed attempt moved or removed the schedule.
    EXPECT_EQ(service->scheduledDeletion(accountID), dueAt);

    const DeletionCancelChallengeReply fresh = cancelChallenge();
    ASSERT_EQ(fresh.kind, DeletionCancelChallengeReply::Kind::issued);
    const auto freshMessage = AccountCrypto::deletionCancelMessage(
        accountID, tokens.originJTI, fresh.challenge->challengeID, fresh.challenge->nonce, fresh.challenge->expiresAt);
    EXPECT_EQ(submitCancel(fresh.challenge->challengeID, sign(freshMessage)),
              ScheduledDeletionCancelWireOutcome::cancelled);
    EXPECT_EQ(service->scheduledDeletion(accountID), std::nullopt);
    // The profile exists by now, so this reply comes from the cleared schedule alone.
    EXPECT_EQ(cancelChallenge(), DeletionCancelChallengeReply::notScheduled());
}

TEST_F(ChallengeCallsOverService, ASessionTheServiceEndedIsHandedToTheSinkFromBothAPIs) {
    insertProfile();
    std::vector<std::string> ended;
    // Returning true makes the guard turn the answer into a sessionRevoked error. The sink holds
    // `ended` by reference and is replaced before the test ends.
    guard->setSink([&ended](std::string token) -> Task<bool> {
        ended.push_back(token);
        co_return true;
    });
    // Comes after insertProfile, which needs the session to be live.
    service->endSession(tokens.originJTI);

    // The row API says it with its "message", the functions API with its "error".
    try {
        auto task = store->requestDeletionCancelChallenge(tokens.accessToken);
        (void)syncWait(std::move(task));
        // Reached only if nothing was thrown; without it a missing error would go unnoticed.
        ADD_FAILURE() << "the row API's session-ended answer passed";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error.code(), AccountAuthError::Code::sessionRevoked);
    }
    // The challenge ID and signature are made up, since the ended session is reported before
    // either matters.
    try {
        (void)submitCancel("c", Bytes(64, 1));
        ADD_FAILURE() << "the functions API's session-ended answer passed";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error.code(), AccountAuthError::Code::sessionRevoked);
    }
    // One entry for each call: the guard handed over the token once per API, without repeats.
    EXPECT_EQ(ended, (std::vector<std::string>{tokens.accessToken, tokens.accessToken}));

    // Once the manager no longer counts the token as its session, the 401 reaches the caller.
    guard->setSink([](std::string) -> Task<bool> { co_return false; });
    // The same call as above now returns a value instead of throwing; only the sink's answer has
    // changed.
    EXPECT_EQ(submitCancel("c", Bytes(64, 1)), ScheduledDeletionCancelWireOutcome::unauthorized);
}

} // namespace
} // namespace velmora
