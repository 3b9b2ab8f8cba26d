// Re-authentication, deletion and the cancel of a scheduled deletion through the real identity
// client and profile store against the test account service, which checks the possession
// signatures against the account's commitment, the windows' purposes and the challenges' expiry.
#include "tests/support/AccountSessionOverService.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/service/AccountService.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/AccountSessionStores.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/PollUntil.hpp"
#include "tests/support/TemporaryFolder.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace velmora {
namespace {

using velmora::testing::AccountSessionOverServiceTest;
using velmora::testing::TestAccountService;
using AuthCode = AccountAuthError::Code;
using Purpose = SessionReauthPurpose;

// Puts the manager and the service side by side, so each step can be checked from both ends.
// signInCommitted prepares an account whose profile row carries the vault key's commitment,
// without which a possession signature has nothing to match. The tests then ask the manager for
// proofs, codes or signatures, and read the codes, the clock and the scheduled deletion from the
// service. A call that has to wait on a held answer is spawned, because syncWait would block the
// thread that must release it.
class ReauthOverService : public AccountSessionOverServiceTest {
protected:
    // Signs in (with a password unless passwordless), holds the vault key and commits it on a new
    // profile row. Answers the account id.
    std::string signInCommitted(const std::string& email, bool withPassword) {
        // An empty optional makes the account passwordless, so its sign-in has to take the
        // emailed-code branch below.
        const std::string accountID =
            service->createUser(email, withPassword ? std::optional<std::string>(hash) : std::nullopt, true);
        if (withPassword) {
            syncWait(manager->signIn(email, hash));
        } else {
            // The code must be requested before it is read: lastCode looks up what the service
            // issued for this email and purpose, and value() throws if there was nothing.
            syncWait(manager->requestEmailCode(email));
            syncWait(manager->verifyEmailCode(email, service->lastCode(email, "signin").value()));
        }
        // Later proofs that pass std::nullopt as the key sign with the key held here. EXPECT is
        // used because a gtest ASSERT cannot return from a function with a result.
        EXPECT_TRUE(syncWait(manager->holdVaultKey(vaultKey, accountID)));
        const AccountCrypto::WrappedKey recovery =
            AccountCrypto::wrapVaultKey(vaultKey, AccountCrypto::generateRecoveryKey(), accountID, 1);
        // The commitment comes from the same vaultKey that was just held, so the held key's
        // signatures match it and those of a newly generated key do not.
        const AccountProfile profile(std::nullopt, std::nullopt, recovery, std::nullopt, 1,
                                     AccountCrypto::vaultKeyCommitment(vaultKey, accountID));
        const std::string token = syncWait(manager->currentAccessToken(false));
        syncWait(stack->profiles->insert(profile, accountID, token));
        return accountID;
    }

    // Gives the code of an AccountAuthError, or nullopt when the task finished. The window's end
    // is dropped, and an exception of another type passes through and fails the test.
    static std::optional<AuthCode> failure(Task<std::int64_t> task) {
        try {
            syncWait(std::move(task));
        } catch (const AccountAuthError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    // The same hash creates the user and goes into the proofs, so a refused proof is down to its
    // signature or its challenge and not to the password.
    const std::string hash = std::string(64, 'a');
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
};

TEST_F(ReauthOverService, APasswordWindowGuardsTheOtherSessionsAndTheDeletionWhichErasesEverythingHere) {
    const std::string accountID = signInCommitted("kim@velmora.test", true);

    // Without a window the service refuses to sign out the other sessions.
    EXPECT_THROW(syncWait(manager->signOutOtherSessions(accountID)), AccountAuthError);

    // A key that is not the committed one signs a proof the service refuses.
    EXPECT_EQ(failure(manager->proveSessionReauth(Purpose::sessions, hash, accountID,
                                                  AccountCrypto::generateVaultKey())),
              AuthCode::reauthFailed);
    // A refused proof must leave no window recorded on this side either.
    EXPECT_FALSE(syncWait(manager->holdsReauthWindow(Purpose::sessions, accountID)));

    // A challenge that expired while the proof was on its way is refused.
    service->holdAnswers("/session/reauth");
    JoinHandle<std::int64_t> late =
        spawn(lookup, manager->proveSessionReauth(Purpose::sessions, hash, accountID, std::nullopt));
    // The expiry has to fall after the proof was sent, so the clock moves only once the request is
    // held. The assert below stops the test if none arrived.
    testing::pollUntil([&] { return service->heldRequests("/session/reauth") > 0; }, std::chrono::seconds(5));
    ASSERT_EQ(service->heldRequests("/session/reauth"), 1);
    // One second past the lifetime: with a setting of 120 the clock moves 121 seconds, and the
    // challenge is expired when the answer is released.
    service->advanceClock(std::chrono::seconds(service->settings().challengeSeconds + 1));
    service->releaseAnswers("/session/reauth");
    late.wait();
    try {
        late.result();
        ADD_FAILURE() << "an expired challenge opened a window";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error.code(), AuthCode::reauthFailed);
    }
    EXPECT_FALSE(syncWait(manager->holdsReauthWindow(Purpose::sessions, accountID)));

    // The held key's proof opens the window, which the service honours.
    const std::int64_t endsAt = syncWait(manager->proveSessionReauth(Purpose::sessions, hash, accountID, std::nullopt));
    // Compared with the service's clock, which the step above moved forward.
    EXPECT_GT(endsAt, service->now());
    EXPECT_TRUE(syncWait(manager->holdsReauthWindow(Purpose::sessions, accountID)));
    EXPECT_NO_THROW(syncWait(manager->signOutOtherSessions(accountID)));

    // The deletion goes through with the window, and nothing of the account is left here.
    syncWait(manager->deleteAccount());
    EXPECT_FALSE(syncWait(manager->isSignedIn()));
    // Deletion clears the session, the held key and the stored session, and leaves no notice, as
    // the user asked for this end.
    EXPECT_FALSE(syncWait(manager->vaultKey()).has_value());
    EXPECT_FALSE(store->load().has_value());
    EXPECT_FALSE(syncWait(manager->sessionEndedNotice()).has_value());
}

TEST_F(ReauthOverService, AnEmailedCodeOpensAKeysWindowAndDeletesAPasswordlessAccount) {
    const std::string email = "lee@velmora.test";
    const std::string accountID = signInCommitted(email, false);

    // The start answers a challenge id, which the completion must send back together with the code
    // from the email.
    const std::string challengeID = syncWait(manager->startPasswordlessReauth(Purpose::keys, accountID, std::nullopt));
    const std::string code = service->lastCode(email, "reauth").value();
    // A wrong code does not use up the challenge: the same id succeeds with the right code on the
    // next line.
    EXPECT_EQ(failure(manager->completePasswordlessReauth(Purpose::keys, challengeID, "000000", accountID)),
              AuthCode::codeExpiredOrInvalid);
    // The space and the newline imitate a pasted code, and the proof succeeds with them around it.
    syncWait(manager->completePasswordlessReauth(Purpose::keys, challengeID, " " + code + "\n", accountID));
    EXPECT_TRUE(syncWait(manager->holdsReauthWindow(Purpose::keys, accountID)));
    // Windows are kept per purpose, so one for keys does not count for sessions.
    EXPECT_FALSE(syncWait(manager->holdsReauthWindow(Purpose::sessions, accountID)));

    // Deletion has its own challenge and its own emailed code, looked up as "delete" and not
    // "reauth". The open keys window does not replace them.
    const std::string deletion = syncWait(manager->startPasswordlessDeleteAccount(accountID));
    const std::string deletionCode = service->lastCode(email, "delete").value();
    syncWait(manager->deletePasswordlessAccount(deletion, deletionCode + "\n", accountID));
    EXPECT_FALSE(syncWait(manager->isSignedIn()));
    EXPECT_FALSE(store->load().has_value());
}

TEST_F(ReauthOverService, TheHeldKeySignsTheCancelOfAScheduledDeletion) {
    const std::string accountID = signInCommitted("ada@velmora.test", true);
    // An hour ahead on the service's clock, so the deletion is still pending when it is cancelled.
    service->scheduleDeletion(accountID, service->now() + 3600);
    // One token serves the request, the signature and the submission, because the challenge
    // belongs to the sign-in that token names.
    const std::string token = syncWait(manager->currentAccessToken(false));

    const DeletionCancelChallengeReply reply = syncWait(stack->profiles->requestDeletionCancelChallenge(token));
    // The kind is asserted first because the next step dereferences the challenge.
    ASSERT_EQ(reply.kind, DeletionCancelChallengeReply::Kind::issued);
    const std::optional<Bytes> signature = syncWait(manager->signDeletionCancel(*reply.challenge, accountID, token));
    ASSERT_TRUE(signature.has_value());
    EXPECT_EQ(syncWait(stack->profiles->submitScheduledDeletionCancel(reply.challenge->challengeID, *signature, token)),
              ScheduledDeletionCancelWireOutcome::cancelled);
    EXPECT_FALSE(service->scheduledDeletion(accountID).has_value());
}

} // namespace
} // namespace velmora
