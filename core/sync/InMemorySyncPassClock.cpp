/*
 * Remembers when the last completed pass started and which copies were held back, locking one
 * mutex around each access. The Task methods serve the pass, while the plain ones preset or
 * inspect the same fields.
 */
#include "core/sync/InMemorySyncPassClock.hpp"

namespace velmora {

Task<std::optional<Date>> InMemorySyncPassClock::lastCompletedPassAt() { co_return lastCompletedPass(); }

Task<void> InMemorySyncPassClock::recordCompletedPass(Date startedAt) {
    MutexLock lock(mutex_);
    lastCompletedPass_ = startedAt;
    // Counts only the passes recorded here; setLastCompletedPass changes the date without
    // counting.
    ++completedPassRecords_;
    co_return;
}

Task<std::optional<SyncPassClock::Holds>> InMemorySyncPassClock::heldBackCopies() {
    MutexLock lock(mutex_);
    // No value means the record could not be read, which differs from an empty Holds. The stored
    // holds are kept and show again once the flag is cleared.
    if (unreadable_) co_return std::nullopt;
    co_return holds_;
}

Task<void> InMemorySyncPassClock::recordHeldBackCopies(Holds holds) {
    MutexLock lock(mutex_);
    holds_ = std::move(holds);
    co_return;
}

void InMemorySyncPassClock::setLastCompletedPass(std::optional<Date> startedAt) {
    MutexLock lock(mutex_);
    lastCompletedPass_ = startedAt;
}

void InMemorySyncPassClock::setHeldBackRecordUnreadable(bool unreadable) {
    MutexLock lock(mutex_);
    unreadable_ = unreadable;
}

std::optional<Date> InMemorySyncPassClock::lastCompletedPass() const {
    MutexLock lock(mutex_);
    return lastCompletedPass_;
}

SyncPassClock::Holds InMemorySyncPassClock::recordedHolds() const {
    MutexLock lock(mutex_);
    return holds_;
}

int InMemorySyncPassClock::completedPassRecords() const {
    MutexLock lock(mutex_);
    return completedPassRecords_;
}

} // namespace velmora
