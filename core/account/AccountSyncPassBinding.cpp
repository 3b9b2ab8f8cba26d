/*
 * Ties a sync pass to one account. beginPass takes a user and a vault key from the key source and
 * keeps them together; the owner, the deletion witness and the access token are then given out
 * only while that pass stands. A vault lock ends it. The owner, the key and passLocks_ are used on
 * queue_, while locks_ is a counter that the lock notification raises at once, without waiting for
 * the queue.
 */
#include "core/account/AccountSyncPassBinding.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountSessionManager.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <stdexcept>

namespace velmora {

std::shared_ptr<AccountSyncPassBinding> AccountSyncPassBinding::make(Dependencies dependencies) {
    if (!dependencies.keySource || !dependencies.tokenSource) {
        throw std::invalid_argument("AccountSyncPassBinding needs a key source and a token source");
    }
    std::shared_ptr<AccountSyncPassBinding> binding(new AccountSyncPassBinding(std::move(dependencies)));
    NotificationCenter& center =
        binding->deps_.notificationCenter ? *binding->deps_.notificationCenter : NotificationCenter::defaultCenter();
    // The observer holds the binding weakly. The binding owns the observation, so a strong pointer
    // in the closure would keep the binding alive for good.
    std::weak_ptr<AccountSyncPassBinding> weak = binding;
    binding->lockObservation_ = center.addObserver(AccountSessionManager::vaultDidLock, [weak](const Notification&) {
        if (auto strong = weak.lock()) strong->vaultLocked();
    });
    return binding;
}

std::shared_ptr<AccountSyncPassBinding> AccountSyncPassBinding::over(std::shared_ptr<AccountSessionManager> sessions,
                                                                     NotificationCenter* notificationCenter,
                                                                     Executor* executor) {
    if (!sessions) throw std::invalid_argument("AccountSyncPassBinding needs the session manager");
    Dependencies d;
    d.keySource = [sessions]() { return sessions->vaultKeyBinding(); };
    d.tokenSource = [sessions](bool forceRefresh, std::string expectedUserID) {
        return sessions->currentAccessToken(forceRefresh, std::move(expectedUserID));
    };
    d.notificationCenter = notificationCenter;
    d.executor = executor;
    return make(std::move(d));
}

// queue_ may refer to ownQueue_, so ownQueue_ must be initialised first, which the order of
// declaration in the class decides. An executor passed in is held by reference and must outlive
// the binding.
AccountSyncPassBinding::AccountSyncPassBinding(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      ownQueue_(deps_.executor ? nullptr : std::make_unique<SerialQueue>("velmora.account.syncpass.v1")),
      queue_(deps_.executor ? *deps_.executor : *ownQueue_) {}

AccountSyncPassBinding::~AccountSyncPassBinding() {
    lockObservation_ = ObservationToken();
}

// If a pass began at count 4, a lock raises locks_ to 5 and the pass stops standing, even before
// its key is cleared.
bool AccountSyncPassBinding::passStands() const {
    return passOwner_.has_value() && passKey_.has_value() && locks_.load() == passLocks_;
}

void AccountSyncPassBinding::clearPass() {
    passOwner_.reset();
    passKey_.reset();
}

void AccountSyncPassBinding::vaultLocked() {
    // Readers stop seeing the pass from this instant; the key itself is let go on the queue.
    locks_.fetch_add(1);
    std::weak_ptr<AccountSyncPassBinding> weak = weak_from_this();
    // The weak pointer is a parameter, not a capture: parameters are copied into the coroutine's
    // frame, while captures would be gone with the closure when vaultLocked returns.
    auto drop = [](std::weak_ptr<AccountSyncPassBinding> self) -> Task<void> {
        auto strong = self.lock();
        if (!strong) co_return;
        co_await resumeOn(strong->queue_);
        // A new pass may have begun before this runs. If it stored count 5 after the lock made it
        // 5, the counts are equal and its key must stay.
        if (strong->locks_.load() != strong->passLocks_) strong->clearPass();
    };
    if (weak.expired()) return;
    spawn(queue_, drop(std::move(weak)));
}

Task<std::optional<SymmetricKey>> AccountSyncPassBinding::beginPass() {
    co_await resumeOn(queue_);
    const std::uint64_t locksBefore = locks_.load();
    Task<std::optional<AccountVaultKeyBinding>> source = deps_.keySource();
    std::optional<AccountVaultKeyBinding> binding = co_await std::move(source);
    co_await resumeOn(queue_);
    // Owner and key change together, after the wait; a lock seen meanwhile leaves no pass.
    if (!binding || locks_.load() != locksBefore) {
        clearPass();
        passLocks_ = locks_.load();
        co_return std::nullopt;
    }
    passOwner_ = binding->userID;
    passKey_ = binding->key;
    passLocks_ = locksBefore;
    co_return binding->key;
}

Task<std::optional<std::string>> AccountSyncPassBinding::currentPassOwner() {
    co_await resumeOn(queue_);
    if (!passStands()) co_return std::nullopt;
    co_return passOwner_;
}

Task<std::optional<SyncDeletionWitness>> AccountSyncPassBinding::currentDeletionWitness() {
    co_await resumeOn(queue_);
    if (!passStands()) co_return std::nullopt;
    co_return SyncDeletionWitness(*passKey_);
}

Task<std::string> AccountSyncPassBinding::accessToken(bool forceRefresh) {
    co_await resumeOn(queue_);
    if (!passStands()) throw AccountAuthError::notSignedIn();
    // The token is asked for the pass's owner by name, so that a pass does not go on under another
    // account that signed in since.
    Task<std::string> token = deps_.tokenSource(forceRefresh, *passOwner_);
    co_return co_await std::move(token);
}

} // namespace velmora
