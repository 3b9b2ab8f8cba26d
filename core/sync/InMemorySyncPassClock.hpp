#pragma once

#include "core/sync/SyncPassClock.hpp"
#include "platform/runtime/Mutex.hpp"

#include <mutex>

namespace velmora {

// A pass clock kept in memory, for tests and the self test. Its held-back
// record can be made unreadable to show how a pass fails closed.
class InMemorySyncPassClock final : public SyncPassClock {
public:
    Task<std::optional<Date>> lastCompletedPassAt() override;
    Task<void> recordCompletedPass(Date startedAt) override;
    Task<std::optional<Holds>> heldBackCopies() override;
    Task<void> recordHeldBackCopies(Holds holds) override;

    void setLastCompletedPass(std::optional<Date> startedAt);
    void setHeldBackRecordUnreadable(bool unreadable);
    std::optional<Date> lastCompletedPass() const;
    Holds recordedHolds() const;
    int completedPassRecords() const;

private:
    mutable Mutex mutex_;
    std::optional<Date> lastCompletedPass_ GUARDED_BY(mutex_);
    Holds holds_ GUARDED_BY(mutex_);
    bool unreadable_ GUARDED_BY(mutex_) = false;
    int completedPassRecords_ GUARDED_BY(mutex_) = 0;
};

} // namespace velmora
