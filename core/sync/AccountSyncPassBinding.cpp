/*
 * Holds the state of one sync pass as a shared PassState whose owner and key are touched on a
 * single queue, while an atomic lock count lets other threads end the pass without waiting for
 * that queue. beginPass() fills the state from the key source, and the other coroutines hop to the
 * queue and check stands() before they use it. A lock bumps the count first and then queues the
 * clearing of the key.
 */
#include "core/sync/AccountSyncPassBinding.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace velmora {

std::shared_ptr<AccountSyncPassBinding> AccountSyncPassBinding::make(Dependencies dependencies) {
    if (!dependencies.keySource || !dependencies.tokenSource) {
        throw std::invalid_argument("AccountSyncPassBinding needs a key source and a token source");
    }
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<AccountSyncPassBinding> binding(new AccountSyncPassBinding(std::move(dependencies)));
    NotificationCenter& center =
        binding->deps_.notificationCenter ? *binding->deps_.notificationCenter : NotificationCenter::defaultCenter();
    // A strong capture would let the registered callback itself keep the binding alive.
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
    // Both lambdas share ownership of the session manager, so it lives at least as long as the
    // binding's sources.
    d.keySource = [sessions]() { return sessions->vaultKeyBinding(); };
    d.tokenSource = [sessions](bool forceRefresh, std::string expectedUserID) {
        return sessions->currentAccessToken(forceRefresh, std::move(expectedUserID));
    };
    d.notificationCenter = notificationCenter;
    d.executor = executor;
    return make(std::move(d));
}

// Read and written on the binding's queue, except the count of locks, which any thread bumps.
struct AccountSyncPassBinding::PassState {
    // Counts the locks seen; a pass stands only while the count is the one its snapshot was taken at.
    std::atomic<std::uint64_t> locks{0};
    std::optional<std::string> owner;
    std::optional<SymmetricKey> key;
    std::uint64_t takenAtLocks = 0;

    // Compares counts instead of a flag, so a lock ends the pass even before clear() has run.
    bool stands() const { return owner.has_value() && key.has_value() && locks.load() == takenAtLocks; }
    void clear() {
        owner.reset();
        key.reset();
    }
};

// Started on the binding's queue by spawn; the pass outlives the binding while this waits.
Task<void> AccountSyncPassBinding::letLockedPassKeyGo(std::shared_ptr<PassState> pass) {
    // A new pass may have begun before this runs. Taken at 0, locked to 1, begun again at 1: the
    // counts match and the new key stays.
    if (pass->locks.load() != pass->takenAtLocks) pass->clear();
    co_return;
}

// ownQueue_ is declared before queue_ and so is built first; otherwise queue_ would bind through
// an unset pointer.
AccountSyncPassBinding::AccountSyncPassBinding(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      ownQueue_(deps_.executor ? nullptr : std::make_unique<SerialQueue>("velmora.account.syncpass.v1")),
      queue_(deps_.executor ? *deps_.executor : *ownQueue_),
      pass_(std::make_shared<PassState>()) {}

AccountSyncPassBinding::~AccountSyncPassBinding() {
    lockObservation_ = ObservationToken();
}

void AccountSyncPassBinding::vaultLocked() {
    // Readers stop seeing the pass from this instant; the key itself is let go on the queue.
    pass_->locks.fetch_add(1);
    spawn(queue_, letLockedPassKeyGo(pass_));
}

Task<std::optional<SymmetricKey>> AccountSyncPassBinding::beginPass() {
    co_await resumeOn(queue_);
    const std::uint64_t locksBefore = pass_->locks.load();
    Task<std::optional<AccountVaultKeyBinding>> source = deps_.keySource();
    std::optional<AccountVaultKeyBinding> binding = co_await std::move(source);
    // The source may resume this coroutine on another thread, so it returns to the queue before
    // touching the pass. If the source throws, the earlier pass is left as it was.
    co_await resumeOn(queue_);
    // Owner and key change together, after the wait; a lock seen meanwhile leaves no pass.
    if (!binding || pass_->locks.load() != locksBefore) {
        pass_->clear();
        co_return std::nullopt;
    }
    pass_->owner = binding->userID;
    pass_->key = binding->key;
    // Stores the count from before the wait, not a fresh one. If it was 3 and a lock makes it 4
    // just after the check above, 3 is kept and stands() is false; reading again would store 4 and
    // hide that lock.
    pass_->takenAtLocks = locksBefore;
    co_return binding->key;
}

Task<std::optional<std::string>> AccountSyncPassBinding::currentPassOwner() {
    co_await resumeOn(queue_);
    if (!pass_->stands()) co_return std::nullopt;
    co_return pass_->owner;
}

Task<std::optional<SyncDeletionWitness>> AccountSyncPassBinding::currentDeletionWitness() {
    co_await resumeOn(queue_);
    if (!pass_->stands()) co_return std::nullopt;
    // The key is cleared only on this queue and nothing suspends since the check, so a lock from
    // another thread cannot empty it here.
    co_return SyncDeletionWitness(*pass_->key);
}

Task<std::string> AccountSyncPassBinding::accessToken(bool forceRefresh) {
    co_await resumeOn(queue_);
    if (!pass_->stands()) throw AccountAuthError::notSignedIn();
    // The owner is passed by value, so clearing the pass during the wait does not change the
    // account asked for.
    Task<std::string> token = deps_.tokenSource(forceRefresh, *pass_->owner);
    co_return co_await std::move(token);
}

} // namespace velmora
