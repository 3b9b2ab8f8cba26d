/*
 * Runs re-authentication and keeps the resulting time windows, and lets key-changing flows run one
 * at a time. A proof is a challenge from the service signed with a key derived from the vault key;
 * with a password it opens a window in one call, without one it takes a start and a completion
 * with an e-mailed code. Windows are stored per purpose with the account and sign-in they belong
 * to, and are checked against the current session when asked for. Windows and the key-change line
 * are plain members, used only on the manager's queue.
 */
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/AccountTokenClaims.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"
#include "platform/runtime/Clock.hpp"

namespace velmora {

namespace {

constexpr const char* reauthNotThisSession = "reauth challenge is not this session's";

// Deletion has its own challenge and code calls and never stores a window, so the window flows
// refuse this purpose before they ask the service.
void refuseWindowlessPurpose(SessionReauthPurpose purpose) {
    if (purpose == SessionReauthPurpose::delete_) {
        throw AccountAuthError::malformedResponse("reauth purpose opens no window");
    }
}

} // namespace

// The key that signs and the ids the proof binds: the signed-in account ("account_id") and its
// sign-in ("origin_jti"), both read from the token the proof travels with.
AccountSessionManager::ReauthSigner AccountSessionManager::reauthSigner(
    const std::string& userID, const std::string& accessToken,
    const std::optional<SymmetricKey>& openedVaultKey) const {
    // The session is checked before the key, so a signed-out caller gets notSignedIn and not
    // vaultLocked.
    if (!session_ || session_->userID != userID) throw AccountAuthError::notSignedIn();
    // A key the caller has just opened takes precedence over the held one, so a proof is possible
    // while the vault is still locked. The held key counts only if it belongs to the same account.
    std::optional<SymmetricKey> key = openedVaultKey;
    if (!key && heldVaultKey_ && heldVaultKey_->userID == userID) key = boundKey();
    if (!key) throw ICloudKeyBackupSettingError::make(ICloudKeyBackupSettingError::Code::vaultLocked);
    // Both claims are required here, without the fallbacks to "sub" and "session_id" that signing
    // a deletion cancel accepts.
    const std::optional<std::string> accountID = AccountTokenClaims::string(accessToken, "account_id");
    const std::optional<std::string> sessionID = AccountTokenClaims::string(accessToken, "origin_jti");
    if (!accountID || *accountID != userID || !sessionID) {
        throw AccountAuthError::malformedResponse(reauthNotThisSession);
    }
    return ReauthSigner{*key, *accountID, *sessionID};
}

Bytes AccountSessionManager::signReauthChallenge(const ReauthSigner& signer, const SessionReauthChallenge& challenge) {
    // A challenge issued for another account or sign-in is refused before anything is signed.
    if (challenge.accountID != signer.accountID || challenge.sessionID != signer.sessionID) {
        throw AccountAuthError::malformedResponse(reauthNotThisSession);
    }
    const std::optional<Bytes> message =
        AccountCrypto::sessionReauthMessage(signer.accountID, signer.sessionID, rawValue(challenge.purpose),
                                            challenge.challengeID, challenge.nonce, challenge.expiresAt);
    const std::optional<Ed25519::PrivateKey> possession =
        AccountCrypto::possessionSigningKey(signer.key, signer.accountID);
    if (!message || !possession) throw AccountAuthError::malformedResponse("reauth challenge");
    try {
        Bytes signature = possession->signature(*message);
        if (signature.size() != Ed25519::signatureSize) throw AccountAuthError::malformedResponse("reauth challenge");
        // An AccountAuthError leaves unchanged, while any other standard exception from signing
        // becomes a malformed response, so callers see one error type for a failed signature.
        return signature;
    } catch (const AccountAuthError&) {
        throw;
    } catch (const std::exception&) {
        throw AccountAuthError::malformedResponse("reauth challenge");
    }
}

Task<bool> AccountSessionManager::holdsReauthWindow(SessionReauthPurpose purpose, std::string expectedUserID) {
    co_await resumeOn(queue_);
    const auto found = reauthWindows_.find(purpose);
    if (found == reauthWindows_.end()) co_return false;
    if (!session_ || session_->userID != expectedUserID || found->second.userID != expectedUserID) co_return false;
    // The window is tied to the sign-in, not to one access token: a new token with the same
    // "origin_jti" keeps it, and a new sign-in with another value does not.
    const std::optional<std::string> sessionID = AccountTokenClaims::string(session_->accessToken, "origin_jti");
    if (!sessionID || *sessionID != found->second.sessionID) co_return false;
    const double nowSeconds = now().timeIntervalSince1970();
    // The margin ends the window early, leaving time to use it. With an end at 1000 and a margin
    // of m seconds, the answer is true only while the time is below 1000 - m.
    co_return static_cast<double>(found->second.endsAt - reauthWindowMarginSeconds) > nowSeconds;
}

Task<std::int64_t> AccountSessionManager::proveSessionReauth(SessionReauthPurpose purpose, std::string authHash,
                                                             std::string expectedUserID,
                                                             std::optional<SymmetricKey> openedVaultKey) {
    co_await resumeOn(queue_);
    refuseWindowlessPurpose(purpose);
    // One token serves the challenge and the proof, because the signature binds the account and
    // sign-in read from it.
    Task<std::string> tokenCall = currentAccessToken(false, expectedUserID);
    const std::string token = co_await std::move(tokenCall);
    co_await resumeOn(queue_);
    // A locked vault or another account's session fails before the service is asked.
    const std::string sessionID = reauthSigner(expectedUserID, token, openedVaultKey).sessionID;

    Task<SessionReauthChallenge> challengeCall = deps_.auth->requestReauthChallenge(purpose, token);
    const SessionReauthChallenge challenge = co_await std::move(challengeCall);
    co_await resumeOn(queue_);
    // The actor may have signed out or locked meanwhile.
    const ReauthSigner signer = reauthSigner(expectedUserID, token, openedVaultKey);
    if (signer.sessionID != sessionID) throw AccountAuthError::malformedResponse(reauthNotThisSession);
    Bytes signature = signReauthChallenge(signer, challenge);

    Task<std::int64_t> proofCall =
        deps_.auth->proveReauth(SessionReauthProof{challenge.challengeID, std::move(authHash), std::move(signature)}, token);
    const std::int64_t endsAt = co_await std::move(proofCall);
    co_await resumeOn(queue_);
    // Stored only after the service accepted the proof, replacing an earlier window of the same
    // purpose. The session may have changed during the call; the stored user and sign-in let
    // holdsReauthWindow refuse the entry for anyone else.
    reauthWindows_.insert_or_assign(purpose, ReauthWindow{expectedUserID, sessionID, endsAt});
    co_return endsAt;
}

Task<std::string> AccountSessionManager::startPasswordlessReauth(SessionReauthPurpose purpose,
                                                                 std::string expectedUserID,
                                                                 std::optional<SymmetricKey> openedVaultKey) {
    co_await resumeOn(queue_);
    refuseWindowlessPurpose(purpose);
    // This step opens no window. It has the code sent and returns the challenge id, which the
    // caller passes with the code to completePasswordlessReauth.
    std::function<Task<std::string>(std::string)> attempt =
        [this, purpose, expectedUserID, openedVaultKey](std::string token) -> Task<std::string> {
        co_await resumeOn(queue_);
        // A locked vault or another account's session fails before the service is asked.
        (void)reauthSigner(expectedUserID, token, openedVaultKey);
        Task<SessionReauthChallenge> challengeCall = deps_.auth->requestReauthChallenge(purpose, token);
        const SessionReauthChallenge challenge = co_await std::move(challengeCall);
        co_await resumeOn(queue_);
        // The key and session are checked again after the wait, since either may have gone while
        // the challenge was fetched.
        const ReauthSigner signer = reauthSigner(expectedUserID, token, openedVaultKey);
        Bytes signature = signReauthChallenge(signer, challenge);
        Task<void> startCall =
            deps_.auth->startSessionReauthCode(SessionReauthCodeStart{challenge.challengeID, std::move(signature)}, token);
        co_await std::move(startCall);
        co_return challenge.challengeID;
    };
    Task<std::string> run = withFreshToken<std::string>(expectedUserID, std::move(attempt));
    co_return co_await std::move(run);
}

Task<std::int64_t> AccountSessionManager::completePasswordlessReauth(SessionReauthPurpose purpose,
                                                                     std::string challengeID, std::string code,
                                                                     std::string expectedUserID) {
    co_await resumeOn(queue_);
    refuseWindowlessPurpose(purpose);
    // Carries the sign-in id out of the attempt together with the end time. The token used is
    // known only inside the attempt, and the window must be tied to that token's sign-in.
    struct Verified {
        std::int64_t endsAt = 0;
        std::string sessionID;
    };
    const SessionReauthCodeVerify verify(std::move(challengeID), code);
    std::function<Task<Verified>(std::string)> attempt = [this, verify](std::string token) -> Task<Verified> {
        Task<std::int64_t> call = deps_.auth->verifySessionReauthCode(verify, token);
        const std::int64_t endsAt = co_await std::move(call);
        co_return Verified{endsAt, AccountTokenClaims::string(token, "origin_jti").value_or("")};
    };
    Task<Verified> run = withFreshToken<Verified>(expectedUserID, std::move(attempt));
    const Verified verified = co_await std::move(run);
    co_await resumeOn(queue_);
    reauthWindows_.insert_or_assign(purpose, ReauthWindow{expectedUserID, verified.sessionID, verified.endsAt});
    co_return verified.endsAt;
}

Task<void> AccountSessionManager::dropReauthWindow(SessionReauthPurpose purpose) {
    co_await resumeOn(queue_);
    // Erasing a purpose without a window does nothing, so dropping twice is harmless.
    reauthWindows_.erase(purpose);
}

Task<std::optional<AccountSessionManager::ReauthWindow>> AccountSessionManager::reauthWindow(
    SessionReauthPurpose purpose) {
    co_await resumeOn(queue_);
    // Returns the stored entry as it is, without the checks of time, account and sign-in that
    // holdsReauthWindow makes; an expired window can be returned.
    const auto found = reauthWindows_.find(purpose);
    if (found == reauthWindows_.end()) co_return std::nullopt;
    co_return found->second;
}

// --- key-changing flows, one at a time ---

class AccountSessionManager::KeyChangeWait {
public:
    explicit KeyChangeWait(AccountSessionManager& manager) : manager_(manager) {}
    // Returning true means the caller goes on without suspending and now holds the turn. Test and
    // set need no lock because both run on the manager's queue.
    bool await_ready() const noexcept {
        if (manager_.keyChangeRunning_) return false;
        manager_.keyChangeRunning_ = true;
        return true;
    }
    template <detail::OurPromise P>
    void await_suspend(std::coroutine_handle<P> handle) const {
        detail::ResumeJob job(handle, handle.promise().root, manager_.queue_.ref());
        Executor* queue = &manager_.queue_;
        // The waiter is stored as a function that posts the coroutine back to the queue. Calling
        // it therefore never runs the next flow inside endKeyChange.
        manager_.keyChangeWaiters_.push_back([queue, job] { queue->post(job); });
    }
    void await_resume() const noexcept {}

private:
    AccountSessionManager& manager_;
};

Task<AccountSessionManager::KeyChangeTurn> AccountSessionManager::beginKeyChange() {
    // Must come before the wait below, which reads and writes the flag and the waiter list without
    // a lock. The turn returned holds only a weak reference, so it does not keep the manager
    // alive.
    co_await resumeOn(queue_);
    co_await KeyChangeWait(*this);
    co_return KeyChangeTurn(weak_from_this());
}

// The turn passes straight to the next waiter, so no flow that arrives meanwhile can slip in.
void AccountSessionManager::endKeyChange() {
    // The flag is cleared only when nobody waits. If A holds the turn and B and C wait, A's end
    // posts B and leaves the flag set; D arriving then queues behind C.
    if (keyChangeWaiters_.empty()) {
        keyChangeRunning_ = false;
        return;
    }
    std::function<void()> next = std::move(keyChangeWaiters_.front());
    keyChangeWaiters_.pop_front();
    next();
}

AccountSessionManager::KeyChangeTurn& AccountSessionManager::KeyChangeTurn::operator=(KeyChangeTurn&& other) noexcept {
    if (this != &other) {
        // The turn held so far is given back before the other is taken over, or its waiters would
        // never be woken. The source is emptied so that the turn is given back once.
        giveBack();
        owner_ = std::move(other.owner_);
        other.owner_.reset();
    }
    return *this;
}

AccountSessionManager::KeyChangeTurn::~KeyChangeTurn() { giveBack(); }

void AccountSessionManager::KeyChangeTurn::giveBack() {
    // Emptying owner_ makes a second call do nothing, so a moved-from or already returned turn is
    // destroyed without effect.
    std::shared_ptr<AccountSessionManager> owner = owner_.lock();
    owner_.reset();
    if (!owner) return;
    std::weak_ptr<AccountSessionManager> weak = owner;
    // A turn may be destroyed on any thread, so the hand-over is posted to the queue that owns the
    // waiter list. The job holds a weak pointer and does nothing if the manager is gone by then.
    owner->queue_.post([weak] {
        if (std::shared_ptr<AccountSessionManager> manager = weak.lock()) manager->endKeyChange();
    });
}

} // namespace velmora
