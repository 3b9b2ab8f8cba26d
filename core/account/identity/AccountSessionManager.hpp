#pragma once

#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/AccountAuthing.hpp"
#include "core/account/profile/AccountProfileReplies.hpp"
#include "core/account/identity/AccountSession.hpp"
#include "core/account/keys/AccountVaultKeyCustody.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/unavailable/ICloudKeyBackupSwitch.hpp"
#include "core/account/identity/SessionEndedNotice.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/KeyedObservers.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace velmora {

class AccountSessionEndGuard;
class AccountSessionStore;
class Clock;
class Executor;
class NotificationCenter;
class PendingAccountDeletionStore;
class SerialQueue;

// The held vault key and the account it is bound to.
struct AccountVaultKeyBinding {
    SymmetricKey key;
    std::string userID;
};

// The signed-in account with a current access token.
struct AccountSessionIdentity {
    std::string userID;
    std::optional<std::string> email;
    std::string accessToken;
};

// The one owner of this computer's account session: it holds, persists and renews the session,
// hands out access tokens (one refresh at a time for every caller), ends the session on sign-out
// and when the account service ended it, and holds the unlocked vault key of the account.
//
// An actor: every member coroutine starts on the manager's queue, and after every wait it looks
// again at the session it worked for; when that session is no longer the held one it fails with
// AccountAuthError::notSignedIn rather than act on it. The token refresh itself runs as its own
// task that all callers wait for; the first to come back stores its result.
//
// It is also the session the key-custody rules read (AccountKeyCustodySessions): session() and
// vaultKey(userID) answer from any thread out of a copy the actor keeps up to date under its own
// lock, with the same binding rule as the actor's own reads.
class AccountSessionManager : public AccountKeyCustodySessions,
                              public std::enable_shared_from_this<AccountSessionManager> {
public:
    // An access token is used until this many seconds before it expires.
    static constexpr double refreshLeewaySeconds = 60;
    static constexpr const char* vaultDidUnlock = "ai.velmora.vaultDidUnlock";
    static constexpr const char* vaultDidLock = "ai.velmora.vaultDidLock";

    struct Dependencies {
        std::shared_ptr<AccountAuthing> auth{};
        std::shared_ptr<AccountSessionStore> store{};
        std::shared_ptr<PersistedVaultKeyStoring> vaultKeyStore{}; // none: no stored copies here
        // Run with the account id when the service ended the session.
        std::function<void(const std::string& userID)> onSessionRevoked{};
        std::shared_ptr<SessionEndedNoticeStoring> sessionEndedNotices{}; // optional
        std::shared_ptr<AccountSessionEndGuard> sessionEndGuard{};        // optional; watched at construction
        std::shared_ptr<PendingAccountDeletionStore> pendingDeletionStore{}; // optional
        std::shared_ptr<const Clock> clock{};                             // none: the system clock
        std::shared_ptr<NotificationCenter> notificationCenter{};         // none: the default centre
        // Where the actor runs (a ManualExecutor in tests); none: a queue of its own.
        Executor* executor = nullptr;
    };

    // Loads the stored session (an unreadable one leaves the manager signed out with
    // storedSessionUnreadable) and watches the guard when one is given. Throws
    // std::invalid_argument without an identity client or a session store.
    static std::shared_ptr<AccountSessionManager> make(Dependencies dependencies);
    ~AccountSessionManager() override;
    AccountSessionManager(const AccountSessionManager&) = delete;
    AccountSessionManager& operator=(const AccountSessionManager&) = delete;

    Executor& executor() const { return queue_; }
    // For quitting, before the clients this manager calls out through go: the work already on its
    // own queue runs to its end, and nothing posted to it afterwards runs (a flow coming back to
    // the queue is dropped there). Does nothing when the queue was given.
    void shutDownQueue();

    // --- state ---
    Task<bool> isSignedIn();
    Task<bool> storedSessionUnreadable();
    Task<std::optional<std::string>> currentEmail();
    Task<std::optional<std::string>> currentUserID();
    Task<std::optional<AccountCustodySession>> currentIdentity();

    // --- sign-in (AccountAuthError from the service, the store's error from saving) ---
    Task<void> signIn(std::string email, std::string authHash);
    Task<void> exchangeAuthorizationCode(std::string code, std::string codeVerifier);
    // Kept only when the session belongs to `email`; else emailCodeAccountMismatch.
    Task<void> verifyEmailCode(std::string email, std::string token);
    // Kept only when the session belongs to `email`; else recoveryAccountMismatch.
    Task<AccountSession> signInAfterRecovery(std::string email, std::string authHash);

    // --- tokens ---
    Task<std::string> currentAccessToken(bool forceRefresh);
    Task<std::string> currentAccessToken(bool forceRefresh, std::string expectedUserID);
    Task<AccountSessionIdentity> identity();

    // Runs `operation` with a token of `expectedUserID`, and once more with a forced refresh when
    // the service answers that the session ended while the session is still that account's.
    template <typename T>
    Task<T> withFreshToken(std::string expectedUserID, std::function<Task<T>(std::string accessToken)> operation);

    // --- forwarded to the identity client ---
    Task<void> recover(std::string email);
    Task<void> resendConfirmationEmail(std::string email);
    Task<PasswordResetChallenge> requestPasswordResetChallenge(std::string email, std::string code);
    Task<void> confirmPasswordReset(std::string challengeID, std::string newAuthHash, std::string signature);
    Task<void> requestEmailCode(std::string email);
    std::string authorizeURL(AccountOAuthProvider provider, const std::string& redirectTo, const PKCEChallenge& pkce);

    // --- sign-out and the end of a session (AccountSessionManager+SignOut.cpp) ---
    // Never fails: the local session, the held key and the stored copies go, whatever the network does.
    Task<void> signOut();
    Task<void> signOutOtherSessions();
    Task<void> signOutOtherSessions(std::string expectedUserID);
    // True when the session-ended signal for `accessToken` ended the held session.
    Task<bool> endSessionTheServerEnded(std::string accessToken);
    // Makes the guard report session-ended signals here; the guard holds the manager weakly.
    void watch(const std::shared_ptr<AccountSessionEndGuard>& guard);
    // The notice of a session the service ended; only while signed out.
    Task<std::optional<SessionEndedNotice>> sessionEndedNotice();
    // The account screens dismissed the notice: it is removed from the notice store.
    Task<void> clearSessionEndedNotice();
    // Called on the manager's queue each time the service ends this computer's session.
    [[nodiscard]] ObservationToken observeSessionEnds(std::function<void()> onEnd);

    // --- the vault key (AccountSessionManager+VaultKey.cpp) ---
    // True when the key is now held: only for the signed-in account.
    Task<bool> holdVaultKey(SymmetricKey key, std::string userID);
    Task<std::optional<SymmetricKey>> vaultKey();
    // Any thread: the held key when it belongs to `userID` and the session is that account's.
    std::optional<SymmetricKey> vaultKey(const std::string& userID) override;
    // Any thread: the signed-in account.
    std::optional<AccountCustodySession> session() override;
    Task<bool> holdsVaultKey(std::string userID);
    Task<std::optional<AccountVaultKeyBinding>> vaultKeyBinding();
    // True when a key was held. Posts "ai.velmora.vaultDidLock" when one was.
    Task<bool> dropVaultKey(bool keepingStoredCopy);
    // At launch: the key from this computer's stored copy (the first restore of the process also
    // sweeps copies of other accounts). There is no cloud keychain copy to fall back on here.
    // Empty commitment functions: none to consult.
    Task<PersistedVaultKeyRestore> restorePersistedVaultKey(VaultKeyCommitmentSource commitments) override;
    // Removes every stored copy and the wrapping key; the held key and the session stay.
    Task<void> eraseStoredVaultKeys() override;
    Task<StoredVaultKeyErasureImpact> vaultKeyErasureImpact() override;
    // Changes the account password with a token of `expectedUserID`; notSignedIn when the session
    // is another account's or changed while the token was fetched. The vault key is not touched.
    Task<void> updatePassword(std::string newAuthHash, std::optional<std::string> currentAuthHash,
                              std::string expectedUserID);

    // --- re-authentication and deletion (AccountSessionManager+Reauth.cpp, +Deletion.cpp) ---
    // An open re-authentication window: the account and sign-in ("origin_jti") it was proven for,
    // and its end as the service reported it (seconds since 1970). Held in memory only.
    struct ReauthWindow {
        std::string userID;
        std::string sessionID;
        std::int64_t endsAt = 0;
        friend bool operator==(const ReauthWindow&, const ReauthWindow&) = default;
    };
    // A window counts as closed this many seconds before the service closes it.
    static constexpr std::int64_t reauthWindowMarginSeconds = 15;
    // True while the window of `purpose` belongs to `expectedUserID`'s current sign-in and has more
    // than the margin left. Neither refreshes nor asks the service.
    Task<bool> holdsReauthWindow(SessionReauthPurpose purpose, std::string expectedUserID);
    // Opens a window by password: a challenge signed with the possession key of `openedVaultKey`
    // (none: the held key) and sent with the auth hash. Answers the window's end.
    Task<std::int64_t> proveSessionReauth(SessionReauthPurpose purpose, std::string authHash,
                                          std::string expectedUserID, std::optional<SymmetricKey> openedVaultKey);
    // Opens a window by e-mailed code: the signed challenge makes the service send a code.
    // Answers the challenge id.
    Task<std::string> startPasswordlessReauth(SessionReauthPurpose purpose, std::string expectedUserID,
                                              std::optional<SymmetricKey> openedVaultKey);
    Task<std::int64_t> completePasswordlessReauth(SessionReauthPurpose purpose, std::string challengeID,
                                                  std::string code, std::string expectedUserID);
    // The service no longer honours the window: the record goes too.
    Task<void> dropReauthWindow(SessionReauthPurpose purpose);
    Task<std::optional<ReauthWindow>> reauthWindow(SessionReauthPurpose purpose);

    // Deletes the account (the service guards it with a "sessions" window). Once the service has
    // confirmed, the session, the held vault key and this computer's stored copy are gone.
    Task<void> deleteAccount();
    // The passwordless route: a signed "delete" challenge makes the service e-mail a code, which
    // travels with the delete call. Answers the challenge id.
    Task<std::string> startPasswordlessDeleteAccount(std::string expectedUserID);
    Task<void> deletePasswordlessAccount(std::string challengeID, std::string code, std::string expectedUserID);
    // The possession signature over a scheduled-deletion cancel challenge; none when the held key
    // is not the one the service's public key commits to (this computer cannot cancel).
    Task<std::optional<Bytes>> signDeletionCancel(DeletionCancelChallenge challenge, std::string userID,
                                                  std::string accessToken);

    // Key-changing flows run one at a time: each holds a turn for its whole length, and the next
    // flow's beginKeyChange() waits until the turn before it is given back (first come, first
    // served). The turn is given back when it is destroyed.
    class KeyChangeTurn {
    public:
        KeyChangeTurn() = default;
        KeyChangeTurn(KeyChangeTurn&& other) noexcept : owner_(std::move(other.owner_)) { other.owner_.reset(); }
        KeyChangeTurn& operator=(KeyChangeTurn&& other) noexcept;
        KeyChangeTurn(const KeyChangeTurn&) = delete;
        KeyChangeTurn& operator=(const KeyChangeTurn&) = delete;
        ~KeyChangeTurn();
        bool holds() const { return !owner_.expired(); }

    private:
        friend class AccountSessionManager;
        explicit KeyChangeTurn(std::weak_ptr<AccountSessionManager> owner) : owner_(std::move(owner)) {}
        void giveBack();
        std::weak_ptr<AccountSessionManager> owner_;
    };
    Task<KeyChangeTurn> beginKeyChange();

    // --- binding ---
    // The cloud-keychain backup of the vault key: none on this desktop (ICloudKeyBackupSwitch).
    // Its switch runs on this manager's queue and lives as long as the manager.
    std::shared_ptr<ICloudKeyBackupSwitch> iCloudKeyBackup() const { return iCloudKeyBackup_; }
    struct ICloudBackupOnSignature {
        Bytes signature;
        std::string accessToken;
    };
    // The possession key's signature of the switch-on challenge, with the token it was made for
    // (AccountSessionManager+Backup.cpp); none when the held key is not the one the service holds
    // the commitment of. Errors: the token's, ICloudKeyBackupSettingError vaultLocked (no key held
    // for `userID`) and serverUnavailable (the token's claims or the challenge cannot make a
    // message, or signing fails).
    Task<std::optional<ICloudBackupOnSignature>> signICloudBackupOn(ICloudBackupOnChallenge challenge,
                                                                    std::string userID);

private:
    struct HeldVaultKey {
        SymmetricKey key;
        std::string userID;
    };
    struct RefreshFlight;
    class RefreshWait;
    static Task<void> runRefresh(std::shared_ptr<AccountAuthing> auth, std::string refreshToken,
                                 std::shared_ptr<RefreshFlight> flight);

    explicit AccountSessionManager(Dependencies dependencies);
    Date now() const;
    NotificationCenter& notifications() const;

    Task<void> adopt(AccountSession session);
    void persist(AccountSession session);
    static bool belongsTo(const AccountSession& session, const std::string& email);
    Task<void> dropMismatchedSession(AccountSession session);
    std::optional<SymmetricKey> boundKey() const;
    // The only writers of the session and the held key: they keep the custody copy in step.
    void setSession(std::optional<AccountSession> session);
    void setHeldVaultKey(std::optional<HeldVaultKey> held);

    static Task<bool> askToEnd(std::weak_ptr<AccountSessionManager> weak, std::string accessToken);
    void endRevokedSession(SessionEndedNotice::Kind kind);
    void eraseStoredCopies(const std::optional<std::string>& userID);
    void forgetStoredVaultKeys(const std::set<std::string>& userIDs);
    void postVault(const char* name) const;

    Dependencies deps_;
    std::unique_ptr<SerialQueue> ownQueue_;
    Executor& queue_;
    Logger logger_{"AccountSession"};

    std::optional<AccountSession> session_;
    std::shared_ptr<RefreshFlight> refreshInFlight_;
    std::optional<std::string> refreshStartedFrom_;
    std::optional<HeldVaultKey> heldVaultKey_;
    std::map<std::uint64_t, AccountSession> endingLocally_;
    std::uint64_t nextEndingID_ = 1;
    bool sessionLoadFailed_ = false;
    bool launchSweepDone_ = false;
    KeyedObservers<> sessionEndObservers_;

    struct CustodyCopy {
        std::optional<AccountCustodySession> session;
        std::optional<HeldVaultKey> held;
    };
    mutable Mutex custodyMutex_;
    CustodyCopy custody_ GUARDED_BY(custodyMutex_);

    // --- re-authentication and deletion ---
    struct ReauthSigner {
        SymmetricKey key;
        std::string accountID;
        std::string sessionID;
    };
    ReauthSigner reauthSigner(const std::string& userID, const std::string& accessToken,
                              const std::optional<SymmetricKey>& openedVaultKey) const;
    static Bytes signReauthChallenge(const ReauthSigner& signer, const SessionReauthChallenge& challenge);
    Task<void> performAccountDelete(std::string accessToken, std::function<Task<void>()> call);
    void eraseAfterDeletion(const std::string& userID);
    class KeyChangeWait;
    void endKeyChange();

    std::map<SessionReauthPurpose, ReauthWindow> reauthWindows_;
    bool keyChangeRunning_ = false;
    std::deque<std::function<void()>> keyChangeWaiters_;

    // --- binding ---
    std::shared_ptr<ICloudKeyBackupSwitch> iCloudKeyBackup_;
};

template <typename T>
Task<T> AccountSessionManager::withFreshToken(std::string expectedUserID,
                                              std::function<Task<T>(std::string accessToken)> operation) {
    co_await resumeOn(queue_);
    Task<std::string> firstToken = currentAccessToken(false, expectedUserID);
    std::string token = co_await std::move(firstToken);
    std::exception_ptr ended;
    try {
        Task<T> first = operation(token);
        if constexpr (std::is_void_v<T>) {
            co_await std::move(first);
            co_return;
        } else {
            co_return co_await std::move(first);
        }
    } catch (const AccountAuthError& error) {
        if (error.code() != AccountAuthError::Code::sessionEnded) throw;
        ended = std::current_exception();
    }
    co_await resumeOn(queue_);
    if (!session_ || session_->userID != expectedUserID) std::rethrow_exception(ended);
    Task<std::string> forcedToken = currentAccessToken(true, expectedUserID);
    std::string fresh = co_await std::move(forcedToken);
    Task<T> second = operation(fresh);
    co_return co_await std::move(second);
}

} // namespace velmora
