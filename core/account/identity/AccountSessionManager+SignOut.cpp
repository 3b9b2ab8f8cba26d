/*
 * Ends account sessions, either because the user signs out or because the server has ended the
 * session. signOut wipes local state, tells the server and wipes again, while endRevokedSession
 * works locally and then informs vault listeners, callbacks and observers. Reports of a dead
 * session come in through the guard's sink and askToEnd, and endSessionTheServerEnded filters them
 * before anything is cleared. endingLocally_ links the two routes: it marks sessions whose
 * sign-out is still running, so the server's reaction to it is not taken for a session the server
 * ended.
 */
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/AccountTokenClaims.hpp"

#include "core/account/identity/AccountSessionEndGuard.hpp"
#include "core/account/identity/AccountSessionStore.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"

namespace velmora {

namespace {

constexpr const char* sessionEndKey = "sessionEnded";

} // namespace

// The local state is cleared before the server calls and again after them, so a session or key
// that arrived meanwhile (a refresh that finished, a concurrent unlock) goes too. No network needed.
Task<void> AccountSessionManager::signOut() {
    co_await resumeOn(queue_);
    const std::uint64_t ending = nextEndingID_++;
    const std::optional<AccountSession> signingOut = session_;
    const std::optional<std::string> userID =
        signingOut ? std::optional<std::string>(signingOut->userID) : std::nullopt;
    // The ID gives each call its own entry, so two sign-outs of one session do not share a mark.
    // session_ itself stays set for now, because currentAccessToken below needs it for a refresh.
    if (signingOut) endingLocally_.emplace(ending, *signingOut);

    setHeldVaultKey(std::nullopt);
    sessionLoadFailed_ = false;
    eraseStoredCopies(userID);

    if (!signingOut) {
        setSession(std::nullopt);
        setHeldVaultKey(std::nullopt);
        eraseStoredCopies(std::nullopt);
        try {
            deps_.store->clear();
        } catch (const std::exception&) {
            logger_.error("Account session item not removed at sign-out");
        }
        endingLocally_.erase(ending);
        co_return;
    }

    std::optional<std::string> accessToken = signingOut->accessToken;
    // The complement of the test in currentAccessToken, so a token that counts as near expiry here
    // is one that call will refresh. If the leeway were 60 s and the expiry 1000, both would
    // switch at 940.
    const bool nearExpiry = now().timeIntervalSinceReferenceDate() >=
                            signingOut->expiresAt.timeIntervalSinceReferenceDate() - refreshLeewaySeconds;
    // A refresh already running is not waited for. If its session is saved in the meantime, the
    // second clearing removes it; if it returns later still, currentAccessToken finds no session
    // and drops it.
    if (nearExpiry && !refreshInFlight_) {
        try {
            Task<std::string> fresh = currentAccessToken(false);
            accessToken = co_await std::move(fresh);
        } catch (const std::exception&) {
            accessToken.reset();
        }
    }
    if (accessToken) {
        try {
            Task<void> serverSignOut = deps_.auth->signOut(*accessToken);
            co_await std::move(serverSignOut);
        } catch (const std::exception&) {
            logger_.notice("The account server did not confirm the sign-out; signed out on this computer");
        }
        co_await resumeOn(queue_);
    }
    {
        // A refresh during the steps above may have replaced the refresh token, so the current one
        // is preferred; the copy taken at the start serves when session_ is already gone.
        const std::string refreshToken = session_ ? session_->refreshToken : signingOut->refreshToken;
        try {
            Task<void> revoke = deps_.auth->revokeRefreshToken(refreshToken);
            co_await std::move(revoke);
        } catch (const std::exception&) {
            logger_.notice("The refresh token was not revoked; signed out on this computer");
        }
        co_await resumeOn(queue_);
    }

    setSession(std::nullopt);
    setHeldVaultKey(std::nullopt);
    eraseStoredCopies(userID);
    try {
        deps_.store->clear();
    } catch (const std::exception&) {
        logger_.error("Account session item not removed at sign-out");
    }
    endingLocally_.erase(ending);
    std::erase_if(endingLocally_,
                  [&](const auto& entry) { return AccountTokenClaims::sameSession(entry.second.accessToken, signingOut->accessToken); });
}

Task<void> AccountSessionManager::signOutOtherSessions() {
    co_await resumeOn(queue_);
    Task<std::string> tokenCall = currentAccessToken(false);
    std::string token = co_await std::move(tokenCall);
    Task<void> call = deps_.auth->signOutOtherSessions(std::move(token));
    co_await std::move(call);
}

// currentAccessToken checks the expected ID before and after the token wait, so a switch of
// account ends in notSignedIn and not in the wrong account's sessions being closed.
Task<void> AccountSessionManager::signOutOtherSessions(std::string expectedUserID) {
    co_await resumeOn(queue_);
    Task<std::string> tokenCall = currentAccessToken(false, std::move(expectedUserID));
    std::string token = co_await std::move(tokenCall);
    Task<void> call = deps_.auth->signOutOtherSessions(std::move(token));
    co_await std::move(call);
}

// Must run on queue_, since it does not hop there itself; its callers already have. The early
// return keeps a second report from saving a notice or calling the observers again.
void AccountSessionManager::endRevokedSession(SessionEndedNotice::Kind kind) {
    if (!session_) return;
    const std::string userID = session_->userID;
    setHeldVaultKey(std::nullopt);
    setSession(std::nullopt);
    sessionLoadFailed_ = false;
    eraseStoredCopies(userID);
    try {
        deps_.store->clear();
    } catch (const std::exception&) {
        logger_.error("Account session item not removed after the server ended the session");
    }
    // From here on the local wipe is done, so a listener that reads session() or vaultKey(userID)
    // does not get the ended session or its key.
    postVault(vaultDidLock);
    if (deps_.onSessionRevoked) deps_.onSessionRevoked(userID);
    if (deps_.sessionEndedNotices) deps_.sessionEndedNotices->save(SessionEndedNotice{kind, now()});
    if (deps_.pendingDeletionStore) deps_.pendingDeletionStore->clearAll();
    sessionEndObservers_.notify(sessionEndKey);
    logger_.notice("The account server ended this computer's session; it was signed out locally");
}

Task<bool> AccountSessionManager::endSessionTheServerEnded(std::string accessToken) {
    co_await resumeOn(queue_);
    if (!session_) co_return false;
    if (session_->registered == false) co_return false;
    if (!AccountTokenClaims::sameSession(accessToken, session_->accessToken)) co_return false;
    for (const auto& [id, ending] : endingLocally_) {
        if (AccountTokenClaims::sameSession(accessToken, ending.accessToken)) co_return false;
    }
    endRevokedSession(SessionEndedNotice::Kind::accountAPI);
    co_return true;
}

void AccountSessionManager::watch(const std::shared_ptr<AccountSessionEndGuard>& guard) {
    if (!guard) return;
    // The weak pointer keeps the guard from prolonging the manager's life. weak_from_this needs an
    // object already owned by a shared_ptr, which is why make calls watch and the constructor does
    // not.
    std::weak_ptr<AccountSessionManager> weak = weak_from_this();
    guard->setSink([weak](std::string accessToken) -> Task<bool> {
        // Parameters live in the frame; the closure may be gone by the time this resumes.
        return AccountSessionManager::askToEnd(weak, std::move(accessToken));
    });
}

Task<bool> AccountSessionManager::askToEnd(std::weak_ptr<AccountSessionManager> weak, std::string accessToken) {
    // The strong pointer lives in this coroutine's frame and keeps the manager alive until the
    // answer is in; a manager already gone answers false.
    std::shared_ptr<AccountSessionManager> manager = weak.lock();
    if (!manager) co_return false;
    Task<bool> answer = manager->endSessionTheServerEnded(std::move(accessToken));
    co_return co_await std::move(answer);
}

Task<std::optional<SessionEndedNotice>> AccountSessionManager::sessionEndedNotice() {
    co_await resumeOn(queue_);
    // A notice is withheld while a session exists. Reading does not remove it; persist and
    // clearSessionEndedNotice do.
    if (session_ || !deps_.sessionEndedNotices) co_return std::nullopt;
    co_return deps_.sessionEndedNotices->load();
}

Task<void> AccountSessionManager::clearSessionEndedNotice() {
    co_await resumeOn(queue_);
    if (deps_.sessionEndedNotices) deps_.sessionEndedNotices->clear();
}

ObservationToken AccountSessionManager::observeSessionEnds(std::function<void()> onEnd) {
    return sessionEndObservers_.add(sessionEndKey, std::move(onEnd));
}

} // namespace velmora
