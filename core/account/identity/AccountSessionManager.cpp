/*
 * Creates the session manager and carries each session from the identity service into storage and
 * memory. Sign-in results go through adopt to persist, which writes the store before it updates
 * session_; token requests return the held token or join one shared refresh, whose first waiter
 * saves the outcome for the rest. State lives on queue_, so methods that use it hop there first,
 * and because the session may change during an await, the token methods check it again before they
 * answer. The forwarding calls at the end leave the session alone.
 */
#include "core/account/identity/AccountSessionManager.hpp"

#include "core/account/identity/AccountSessionEndGuard.hpp"
#include "core/account/identity/AccountSessionStore.hpp"
#include "core/account/identity/AccountTokenClaims.hpp"
#include "core/account/keychain/KeychainSeamError.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <stdexcept>
#include <vector>

namespace velmora {

// The one refresh of the access token that is running: every caller that needs a fresh token
// waits for it, and each resumes on the executor it waited from.
struct AccountSessionManager::RefreshFlight {
    struct Waiter {
        std::coroutine_handle<> handle;
        detail::TaskRoot* root;
        ExecutorRef target;
    };

    Mutex mutex;
    bool done GUARDED_BY(mutex) = false;
    std::vector<Waiter> waiters GUARDED_BY(mutex);
    // Written once, before `done`; read only after it.
    std::optional<AccountSession> refreshed;
    std::exception_ptr error;
    // Set by the first waiter when the refreshed session could not be saved: the others fail alike.
    std::exception_ptr adoptionError;

    // finish() empties the list, so waiters remain here only if the flight dies without finishing;
    // they are then abandoned, as nothing is left to resume them.
    ~RefreshFlight() {
        for (const Waiter& waiter : waiters) {
            if (waiter.root != nullptr) waiter.root->abandon();
        }
    }

    bool isDone() {
        MutexLock lock(mutex);
        return done;
    }

    // The refresh may finish between await_ready and this call. Testing done and adding the waiter
    // under one lock closes that gap: either finish() sees the waiter, or false comes back and the
    // coroutine goes on without suspending.
    bool addWaiter(std::coroutine_handle<> handle, detail::TaskRoot* root, ExecutorRef target) {
        MutexLock lock(mutex);
        if (done) return false;
        waiters.push_back({handle, root, std::move(target)});
        return true;
    }

    void finish() {
        std::vector<Waiter> woken;
        {
            MutexLock lock(mutex);
            done = true;
            woken.swap(waiters);
        }
        // Waiters are woken outside the lock, since a direct resume() runs the coroutine's code
        // right here, and it would otherwise run with mutex held.
        for (const Waiter& waiter : woken) {
            if (waiter.target) {
                waiter.target.post(detail::ResumeJob(waiter.handle, waiter.root, waiter.target));
            } else {
                waiter.handle.resume();
            }
        }
    }
};

class AccountSessionManager::RefreshWait {
public:
    explicit RefreshWait(std::shared_ptr<RefreshFlight> flight) : flight_(std::move(flight)) {}
    bool await_ready() const { return flight_->isDone(); }
    template <detail::OurPromise P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        return flight_->addWaiter(handle, handle.promise().root, Executor::currentRef());
    }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<RefreshFlight> flight_;
};

namespace {

// The result goes into the log through pub, so it carries a status number or a fixed phrase and
// not the exception's own text: status 5 becomes "keychain 5".
std::string sessionStoreFailure(const std::exception& error) {
    if (const auto* keychain = dynamic_cast<const KeychainSeamError*>(&error)) {
        return "keychain " + std::to_string(keychain->status());
    }
    return "not a keychain error";
}

} // namespace

// Uses no manager state, just its arguments, which the frame owns. catch (...) stores whatever was
// thrown, because an exception escaping here would skip finish() and leave the waiters suspended.
// Saving the refreshed session is left to the first waiter, back on queue_.
Task<void> AccountSessionManager::runRefresh(std::shared_ptr<AccountAuthing> auth, std::string refreshToken,
                                             std::shared_ptr<RefreshFlight> flight) {
    try {
        Task<AccountSession> call = auth->refresh(std::move(refreshToken));
        flight->refreshed = co_await std::move(call);
    } catch (...) {
        flight->error = std::current_exception();
    }
    flight->finish();
}

std::shared_ptr<AccountSessionManager> AccountSessionManager::make(Dependencies dependencies) {
    if (!dependencies.auth) throw std::invalid_argument("AccountSessionManager needs an identity client");
    if (!dependencies.store) throw std::invalid_argument("AccountSessionManager needs a session store");
    auto guard = dependencies.sessionEndGuard;
    std::shared_ptr<AccountSessionManager> manager(new AccountSessionManager(std::move(dependencies)));
    if (guard) manager->watch(guard);
    return manager;
}

// queue_ refers to the caller's executor, or to ownQueue_ when none is given. Members initialise
// in declaration order, so the class must declare deps_, ownQueue_, queue_ and iCloudKeyBackup_ in
// this order.
AccountSessionManager::AccountSessionManager(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      ownQueue_(deps_.executor == nullptr ? std::make_unique<SerialQueue>("velmora.account.session.v1") : nullptr),
      queue_(deps_.executor != nullptr ? *deps_.executor : *ownQueue_),
      iCloudKeyBackup_(std::make_shared<ICloudKeyBackupSwitch>(queue_)) {
    try {
        setSession(deps_.store->load());
    } catch (const std::exception& error) {
        setSession(std::nullopt);
        // Tells an unreadable session from a signed-out one, as session_ is empty in both cases.
        // While it is set, restorePersistedVaultKey returns before it sweeps the stored copies.
        sessionLoadFailed_ = true;
        logger_.error("Account session unreadable: {}; Vault Key copies left alone",
                      {pub(sessionStoreFailure(error))});
    }
}

AccountSessionManager::~AccountSessionManager() = default;

void AccountSessionManager::shutDownQueue() {
    if (ownQueue_) ownQueue_->shutdown();
}

Date AccountSessionManager::now() const {
    return deps_.clock ? Date::fromTimePoint(deps_.clock->wallNow()) : Date::now();
}

NotificationCenter& AccountSessionManager::notifications() const {
    return deps_.notificationCenter ? *deps_.notificationCenter : NotificationCenter::defaultCenter();
}

void AccountSessionManager::postVault(const char* name) const {
    notifications().post(name);
}

// --- state ---

Task<bool> AccountSessionManager::isSignedIn() {
    co_await resumeOn(queue_);
    co_return session_.has_value();
}

Task<bool> AccountSessionManager::storedSessionUnreadable() {
    co_await resumeOn(queue_);
    co_return sessionLoadFailed_;
}

Task<std::optional<std::string>> AccountSessionManager::currentEmail() {
    co_await resumeOn(queue_);
    co_return session_ ? session_->email : std::nullopt;
}

Task<std::optional<std::string>> AccountSessionManager::currentUserID() {
    co_await resumeOn(queue_);
    co_return session_ ? std::optional<std::string>(session_->userID) : std::nullopt;
}

Task<std::optional<AccountCustodySession>> AccountSessionManager::currentIdentity() {
    co_await resumeOn(queue_);
    if (!session_) co_return std::nullopt;
    // ID and email are read in one hop, so they come from the same session; calling currentUserID
    // and currentEmail in turn could straddle a change.
    co_return AccountCustodySession{session_->userID, session_->email};
}

// --- persisting ---

// The store is written first: a session that cannot be saved never becomes current, so what this
// process holds and what the next launch reads stay the same session.
void AccountSessionManager::persist(AccountSession session) {
    try {
        deps_.store->save(session);
    } catch (const std::exception& error) {
        logger_.error("Account session not saved: {}", {pub(sessionStoreFailure(error))});
        throw;
    }
    if (deps_.sessionEndedNotices) deps_.sessionEndedNotices->clear();
    // Marks for this same session stay: a refresh may be saved while the sign-out is still
    // running, and without the mark a report from the server could end the session through
    // endSessionTheServerEnded.
    std::erase_if(endingLocally_,
                  [&](const auto& entry) { return !AccountTokenClaims::sameSession(entry.second.accessToken, session.accessToken); });

    // Collects the accounts whose stored keys must go. A refresh for A gives {A} minus A, so
    // nothing is forgotten; signing in as B over A gives {A}, and A's copy is removed.
    std::set<std::string> forget;
    if (session_) forget.insert(session_->userID);
    if (heldVaultKey_) forget.insert(heldVaultKey_->userID);
    forget.erase(session.userID);

    bool droppedKey = false;
    // The old key goes before the new session is set, and vaultDidLock waits until both are
    // settled, so the new account is not paired with the old key when listeners hear of it.
    if (heldVaultKey_ && heldVaultKey_->userID != session.userID) {
        setHeldVaultKey(std::nullopt);
        droppedKey = true;
    }
    setSession(std::move(session));
    sessionLoadFailed_ = false;
    if (!forget.empty()) forgetStoredVaultKeys(forget);
    if (droppedKey) postVault(vaultDidLock);
}

// A new sign-in's session: kept, or (when it cannot be saved) ended on the service as well, so
// no session is left open there that this computer no longer knows.
Task<void> AccountSessionManager::adopt(AccountSession session) {
    co_await resumeOn(queue_);
    // co_await is not allowed inside a catch block, so the error is parked here and rethrown once
    // the server calls are over.
    std::exception_ptr failure;
    try {
        persist(session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    Task<void> drop = dropMismatchedSession(std::move(session));
    co_await std::move(drop);
    std::rethrow_exception(failure);
}

// Neither failure is thrown: a failed sign-out must not prevent the revocation, and the callers
// have their own error to report.
Task<void> AccountSessionManager::dropMismatchedSession(AccountSession session) {
    try {
        Task<void> signOutCall = deps_.auth->signOut(session.accessToken);
        co_await std::move(signOutCall);
    } catch (const std::exception&) {
        logger_.notice("A session this computer did not keep could not be signed out on the account server");
    }
    try {
        Task<void> revokeCall = deps_.auth->revokeRefreshToken(session.refreshToken);
        co_await std::move(revokeCall);
    } catch (const std::exception&) {
        logger_.notice("A session this computer did not keep could not be revoked on the account server");
    }
    co_await resumeOn(queue_);
}

// A session with no email, or with one made of blanks such as "  ", matches nothing. Otherwise two
// addresses match when they yield the same login salt; the spelling itself is not compared.
bool AccountSessionManager::belongsTo(const AccountSession& session, const std::string& email) {
    if (!session.email) return false;
    const std::string& own = *session.email;
    const auto first = own.find_first_not_of(" \t\n\r\v\f");
    if (first == std::string::npos) return false;
    return AccountCrypto::loginSalt(own) == AccountCrypto::loginSalt(email);
}

// --- sign-in ---

Task<void> AccountSessionManager::signIn(std::string email, std::string authHash) {
    co_await resumeOn(queue_);
    Task<AccountSession> call = deps_.auth->signIn(std::move(email), std::move(authHash));
    AccountSession session = co_await std::move(call);
    Task<void> keep = adopt(std::move(session));
    co_await std::move(keep);
}

Task<void> AccountSessionManager::exchangeAuthorizationCode(std::string code, std::string codeVerifier) {
    co_await resumeOn(queue_);
    Task<AccountSession> call = deps_.auth->exchangeAuthorizationCode(std::move(code), std::move(codeVerifier));
    AccountSession session = co_await std::move(call);
    Task<void> keep = adopt(std::move(session));
    co_await std::move(keep);
}

Task<void> AccountSessionManager::verifyEmailCode(std::string email, std::string token) {
    co_await resumeOn(queue_);
    Task<AccountSession> call = deps_.auth->verifyEmailCode(email, std::move(token));
    AccountSession session = co_await std::move(call);
    if (!belongsTo(session, email)) {
        // The rejected session is ended on the server and not persisted, so a session already held
        // here stays as it was.
        Task<void> drop = dropMismatchedSession(std::move(session));
        co_await std::move(drop);
        throw AccountAuthError::make(AccountAuthError::Code::emailCodeAccountMismatch);
    }
    Task<void> keep = adopt(std::move(session));
    co_await std::move(keep);
}

Task<AccountSession> AccountSessionManager::signInAfterRecovery(std::string email, std::string authHash) {
    co_await resumeOn(queue_);
    Task<AccountSession> call = deps_.auth->signIn(email, std::move(authHash));
    AccountSession session = co_await std::move(call);
    if (!belongsTo(session, email)) {
        Task<void> drop = dropMismatchedSession(std::move(session));
        co_await std::move(drop);
        throw AccountAuthError::make(AccountAuthError::Code::recoveryAccountMismatch);
    }
    Task<void> keep = adopt(session);
    co_await std::move(keep);
    co_return session;
}

// --- tokens ---

Task<std::string> AccountSessionManager::currentAccessToken(bool forceRefresh) {
    co_await resumeOn(queue_);
    if (!session_) throw AccountAuthError::notSignedIn();
    // If the leeway were 60 s, a token expiring at 1000 would be returned as it is before 940 and
    // refreshed from 940 on. forceRefresh skips this test.
    if (!forceRefresh && now().timeIntervalSinceReferenceDate() <
                             session_->expiresAt.timeIntervalSinceReferenceDate() - refreshLeewaySeconds) {
        co_return session_->accessToken;
    }
    std::shared_ptr<RefreshFlight> flight = refreshInFlight_;
    // Nothing suspends between reading refreshInFlight_ and setting it, so two callers on queue_
    // cannot both start a refresh. refreshStartedFrom_ records the refresh token that was sent, to
    // tell later whether session_ is still the same.
    if (!flight) {
        flight = std::make_shared<RefreshFlight>();
        refreshInFlight_ = flight;
        refreshStartedFrom_ = session_->refreshToken;
        spawn(queue_, runRefresh(deps_.auth, session_->refreshToken, flight));
    }
    RefreshWait refreshDone(flight);
    co_await refreshDone;
    co_await resumeOn(queue_);

    // The first waiter back finds its flight still registered, clears it and settles the outcome;
    // later ones find null or a newer flight.
    const bool first = refreshInFlight_ == flight;
    std::optional<std::string> startedFrom;
    if (first) {
        startedFrom = std::exchange(refreshStartedFrom_, std::nullopt);
        refreshInFlight_.reset();
    }
    if (flight->error) {
        if (first) {
            try {
                std::rethrow_exception(flight->error);
            } catch (const AccountAuthError& error) {
                // A refusal ends the session only if its refresh token is still the one that was
                // sent; a session signed in during the wait is kept.
                if (error.code() == AccountAuthError::Code::sessionRevoked && session_ &&
                    session_->refreshToken == startedFrom) {
                    endRevokedSession(SessionEndedNotice::Kind::refreshRefused);
                }
            } catch (...) {
                // Any other failure ends no session; it goes to the caller below.
            }
        }
        std::rethrow_exception(flight->error);
    }
    AccountSession refreshed = *flight->refreshed;
    // Later waiters save nothing. They fail with the first one's save error, or with notSignedIn
    // if the refreshed token is not the current one.
    if (!first) {
        if (flight->adoptionError) std::rethrow_exception(flight->adoptionError);
        if (session_ && session_->accessToken == refreshed.accessToken) co_return refreshed.accessToken;
        throw AccountAuthError::notSignedIn();
    }
    // If the refresh started from R1 and a new sign-in has since brought R2, the result belongs to
    // a replaced session and is dropped unsaved.
    if (!session_ || session_->refreshToken != startedFrom) throw AccountAuthError::notSignedIn();
    // Carried over from the held session, or persist would replace it with whatever the refresh
    // reply holds.
    if (refreshed.userID == session_->userID) refreshed.registered = session_->registered;
    std::string token = refreshed.accessToken;
    try {
        persist(std::move(refreshed));
    } catch (...) {
        // persist has no suspension point, so the other waiters, also on queue_, find this error
        // when their turn comes.
        flight->adoptionError = std::current_exception();
        throw;
    }
    co_return token;
}

// The check before the call avoids a refresh for the wrong account; the one after it catches a
// sign-out or a change of account during the wait.
Task<std::string> AccountSessionManager::currentAccessToken(bool forceRefresh, std::string expectedUserID) {
    co_await resumeOn(queue_);
    if (!session_ || session_->userID != expectedUserID) throw AccountAuthError::notSignedIn();
    Task<std::string> call = currentAccessToken(forceRefresh);
    std::string token = co_await std::move(call);
    co_await resumeOn(queue_);
    if (!session_ || session_->userID != expectedUserID || session_->accessToken != token) {
        throw AccountAuthError::notSignedIn();
    }
    co_return token;
}

Task<AccountSessionIdentity> AccountSessionManager::identity() {
    co_await resumeOn(queue_);
    Task<std::string> call = currentAccessToken(false);
    std::string token = co_await std::move(call);
    co_await resumeOn(queue_);
    if (!session_ || session_->accessToken != token) throw AccountAuthError::notSignedIn();
    co_return AccountSessionIdentity{session_->userID, session_->email, token};
}

// --- forwarded ---

Task<void> AccountSessionManager::recover(std::string email) {
    // The forwarded calls skip the hop to queue_ because they use deps_.auth and no session state.
    Task<void> call = deps_.auth->recover(std::move(email));
    co_await std::move(call);
}

Task<void> AccountSessionManager::resendConfirmationEmail(std::string email) {
    Task<void> call = deps_.auth->resendConfirmationEmail(std::move(email));
    co_await std::move(call);
}

Task<PasswordResetChallenge> AccountSessionManager::requestPasswordResetChallenge(std::string email,
                                                                                 std::string code) {
    Task<PasswordResetChallenge> call = deps_.auth->requestPasswordResetChallenge(std::move(email), std::move(code));
    co_return co_await std::move(call);
}

Task<void> AccountSessionManager::confirmPasswordReset(std::string challengeID, std::string newAuthHash,
                                                       std::string signature) {
    Task<void> call =
        deps_.auth->confirmPasswordReset(std::move(challengeID), std::move(newAuthHash), std::move(signature));
    co_await std::move(call);
}

Task<void> AccountSessionManager::requestEmailCode(std::string email) {
    Task<void> call = deps_.auth->requestEmailCode(std::move(email));
    co_await std::move(call);
}

// The code verifier behind pkce must be the one later given to exchangeAuthorizationCode, or the
// exchange does not match this request.
std::string AccountSessionManager::authorizeURL(AccountOAuthProvider provider, const std::string& redirectTo,
                                                const PKCEChallenge& pkce) {
    return deps_.auth->authorizeURL(provider, redirectTo, pkce);
}

} // namespace velmora
