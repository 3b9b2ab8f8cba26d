#pragma once

#include "core/sync/SyncDeletionWitness.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AccountSessionManager;
class Executor;
class NotificationCenter;
class SerialQueue;
struct AccountVaultKeyBinding;

// What a sync pass through the account server takes from the account, tied to one account for the
// length of the pass: beginPass() takes a snapshot of the held vault key and its account (the pass
// owner); every token handed out afterwards is asked for that owner, so a pass begun for one
// account never gets another's token; and the deletion witness comes from the snapshot key.
//
// The snapshot goes as soon as the vault locks ("ai.velmora.vaultDidLock": a lock, a sign-out, a
// session the service ended or replaced): from then until the next beginPass() there is no owner,
// no witness, and token requests fail with AccountAuthError::notSignedIn. A lock that arrives
// while beginPass() waits for the key makes that pass begin without one.
//
// An actor: its members run one at a time on its queue.
class AccountSyncPassBinding {
public:
    using KeySource = std::function<Task<std::optional<AccountVaultKeyBinding>>()>;
    using TokenSource = std::function<Task<std::string>(bool forceRefresh, std::string expectedUserID)>;

    struct Dependencies {
        KeySource keySource{};
        TokenSource tokenSource{};
        // Where the vault-lock notification is posted; none: the default centre.
        NotificationCenter* notificationCenter = nullptr;
        // Where the actor runs (a ManualExecutor in tests); none: a queue of its own.
        Executor* executor = nullptr;
    };

    // Throws std::invalid_argument without both sources.
    static std::shared_ptr<AccountSyncPassBinding> make(Dependencies dependencies);
    // Over the session manager: its held key binding and its tokens for the expected account.
    static std::shared_ptr<AccountSyncPassBinding> over(std::shared_ptr<AccountSessionManager> sessions,
                                                        NotificationCenter* notificationCenter = nullptr,
                                                        Executor* executor = nullptr);
    ~AccountSyncPassBinding();
    AccountSyncPassBinding(const AccountSyncPassBinding&) = delete;
    AccountSyncPassBinding& operator=(const AccountSyncPassBinding&) = delete;

    // The pass's vault key, or none (and then no pass) when no key is held.
    Task<std::optional<SymmetricKey>> beginPass();
    Task<std::optional<std::string>> currentPassOwner();
    // Derived anew from the pass's key on every call; none without a pass.
    Task<std::optional<SyncDeletionWitness>> currentDeletionWitness();
    // A token for the pass owner; AccountAuthError::notSignedIn without a pass, else the token
    // source's errors unchanged.
    Task<std::string> accessToken(bool forceRefresh);

    // Ends the pass at once (what the vault-lock notification does); any thread.
    void vaultLocked();

private:
    // The pass, shared with the task that lets its key go after a lock.
    struct PassState;
    // Runs on the queue and holds only the pass, so it never keeps the binding alive.
    static Task<void> letLockedPassKeyGo(std::shared_ptr<PassState> pass);

    explicit AccountSyncPassBinding(Dependencies dependencies);

    Dependencies deps_;
    std::unique_ptr<SerialQueue> ownQueue_;
    Executor& queue_;
    std::shared_ptr<PassState> pass_;
    ObservationToken lockObservation_;
};

} // namespace velmora
