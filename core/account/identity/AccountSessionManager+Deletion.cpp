/*
 * Deletes the account, with or without an e-mailed code, and signs the challenge that cancels a
 * deletion. Both deletion paths go through performAccountDelete, which runs the service call
 * between marking the session as ending and erasing local data. The passwordless path takes two
 * steps: the first signs a challenge and has the code sent, and the second takes the challenge id
 * it returned together with the code. Session, key and marks are touched on the manager's queue,
 * so the coroutines return to it after a wait before using them.
 */
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/AccountTokenClaims.hpp"

#include "core/account/identity/AccountSessionStore.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"

namespace velmora {

namespace {

constexpr const char* cancelNotThisSession = "deletion cancel challenge is not this session's";

} // namespace

// The session is marked as ending here while the service deletes, so the service's end of it that
// follows is not taken for a revocation. Once the service has confirmed, nothing of the account is
// left on this computer: the session, the held key and the stored copy go. A failed call leaves
// everything as it was.
Task<void> AccountSessionManager::performAccountDelete(std::string accessToken, std::function<Task<void>()> call) {
    co_await resumeOn(queue_);
    std::optional<std::string> userID;
    std::optional<std::uint64_t> mark;
    // Only a token of the current session sets the mark. Otherwise userID and mark stay empty, and
    // a successful deletion erases nothing here.
    if (session_ && session_->accessToken == accessToken) {
        userID = session_->userID;
        // Every deletion takes a new number, so a failing one removes its own mark and not that of
        // another still running.
        mark = nextEndingID_++;
        endingLocally_.emplace(*mark, *session_);
    }
    // C++ does not allow co_await inside a catch handler, so the exception is kept, the coroutine
    // returns to the queue, and only then is the mark removed and the exception thrown again.
    std::exception_ptr failure;
    try {
        Task<void> deletion = call();
        co_await std::move(deletion);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(queue_);
    if (failure) {
        if (mark) endingLocally_.erase(*mark);
        std::rethrow_exception(failure);
    }
    if (userID) {
        // The user id is passed on, not the token: a session whose token was refreshed during the
        // call still belongs to the deleted account and is erased.
        eraseAfterDeletion(*userID);
    } else {
        logger_.notice("The account was deleted with a token of an earlier session; this computer's session stays");
    }
}

// The mark stays: a late "session ended" answer for the deleted account's tokens is expected.
void AccountSessionManager::eraseAfterDeletion(const std::string& userID) {
    // The session may have ended while the service worked; the stored copies of the deleted
    // account must still go.
    if (!session_) {
        eraseStoredCopies(userID);
        return;
    }
    if (session_->userID != userID) {
        // Another account signed in meanwhile: only the deleted account's copy goes.
        if (deps_.vaultKeyStore) deps_.vaultKeyStore->remove(userID);
        return;
    }
    // Read before the key is cleared, since the lock notification below is posted only if a key
    // was held.
    const bool heldKey = heldVaultKey_.has_value();
    setHeldVaultKey(std::nullopt);
    setSession(std::nullopt);
    sessionLoadFailed_ = false;
    reauthWindows_.clear();
    eraseStoredCopies(userID);
    // A store failure is logged and not thrown, because the account is already gone and the caller
    // must not take the deletion for failed.
    try {
        deps_.store->clear();
    } catch (const std::exception&) {
        logger_.error("Account session item not removed after the account was deleted");
    }
    if (heldKey) postVault(vaultDidLock);
    logger_.notice("The account was deleted; its session and Vault Key are gone from this computer");
}

Task<void> AccountSessionManager::deleteAccount() {
    co_await resumeOn(queue_);
    Task<std::string> tokenCall = currentAccessToken(false);
    std::string token = co_await std::move(tokenCall);
    std::shared_ptr<AccountAuthing> auth = deps_.auth;
    // The closure owns copies of the client pointer and the token, so the call does not depend on
    // this frame's variables or on deps_.
    Task<void> run = performAccountDelete(token, [auth, token]() { return auth->deleteAccount(token); });
    co_await std::move(run);
}

Task<std::string> AccountSessionManager::startPasswordlessDeleteAccount(std::string expectedUserID) {
    co_await resumeOn(queue_);
    std::function<Task<std::string>(std::string)> attempt = [this, expectedUserID](std::string token) -> Task<std::string> {
        // The order is signer check, challenge, signature, code request. Nothing is erased or
        // marked in this step, so giving up after it leaves the session as it was.
        co_await resumeOn(queue_);
        // A locked vault or another account's session fails before the service is asked.
        (void)reauthSigner(expectedUserID, token, std::nullopt);
        Task<SessionReauthChallenge> challengeCall =
            deps_.auth->requestReauthChallenge(SessionReauthPurpose::delete_, token);
        const SessionReauthChallenge challenge = co_await std::move(challengeCall);
        co_await resumeOn(queue_);
        // Derived again because the vault may have been locked or the account changed while the
        // challenge was fetched; the result of the first check must not be used for signing.
        const ReauthSigner signer = reauthSigner(expectedUserID, token, std::nullopt);
        Bytes signature = signReauthChallenge(signer, challenge);
        Task<void> startCall =
            deps_.auth->startDeleteAccountCode(SessionReauthCodeStart{challenge.challengeID, std::move(signature)}, token);
        co_await std::move(startCall);
        co_return challenge.challengeID;
    };
    Task<std::string> run = withFreshToken<std::string>(expectedUserID, std::move(attempt));
    co_return co_await std::move(run);
}

Task<void> AccountSessionManager::deletePasswordlessAccount(std::string challengeID, std::string code,
                                                            std::string expectedUserID) {
    co_await resumeOn(queue_);
    const SessionReauthCodeVerify verify(std::move(challengeID), code);
    std::function<Task<void>(std::string)> attempt = [this, verify](std::string token) -> Task<void> {
        // Each run of the attempt goes through performAccountDelete with the token it was given,
        // so it sets its own mark and removes it on failure before the error reaches
        // withFreshToken.
        std::shared_ptr<AccountAuthing> auth = deps_.auth;
        Task<void> run = performAccountDelete(token, [auth, token, verify]() { return auth->deleteAccount(token, verify); });
        co_await std::move(run);
    };
    Task<void> run = withFreshToken<void>(expectedUserID, std::move(attempt));
    co_await std::move(run);
}

Task<std::optional<Bytes>> AccountSessionManager::signDeletionCancel(DeletionCancelChallenge challenge,
                                                                     std::string userID, std::string accessToken) {
    co_await resumeOn(queue_);
    // From here on the method does not suspend, so the session and key it checks are the ones it
    // signs with.
    if (!session_ || session_->userID != userID) throw AccountAuthError::notSignedIn();
    const std::optional<SymmetricKey> key = heldVaultKey_ && heldVaultKey_->userID == userID ? boundKey() : std::nullopt;
    if (!key) throw ICloudKeyBackupSettingError::make(ICloudKeyBackupSettingError::Code::vaultLocked);
    // A key that is not the one the account committed to cannot cancel: no signature, no error.
    const std::optional<std::string> commitment = AccountCrypto::vaultKeyCommitment(*key, userID);
    if (!commitment || *commitment != challenge.publicKey) co_return std::nullopt;

    // The ids come from the token the caller passed, not from session_, so the proof fits the
    // token it is meant to travel with. As an example, a token with only "sub" and "session_id" is
    // accepted if "sub" equals userID.
    std::optional<std::string> accountID = AccountTokenClaims::string(accessToken, "account_id");
    if (!accountID) accountID = AccountTokenClaims::string(accessToken, "sub");
    std::optional<std::string> sessionID = AccountTokenClaims::string(accessToken, "origin_jti");
    if (!sessionID) sessionID = AccountTokenClaims::string(accessToken, "session_id");
    if (!accountID || *accountID != userID || !sessionID) throw AccountAuthError::malformedResponse(cancelNotThisSession);
    const std::optional<Bytes> signature = AccountCrypto::deletionCancelProof(
        *key, *accountID, *sessionID, challenge.challengeID, challenge.nonce, challenge.expiresAt);
    if (!signature) throw AccountAuthError::malformedResponse(cancelNotThisSession);
    co_return signature;
}

} // namespace velmora
