#pragma once

#include "core/sync/SyncPassClock.hpp"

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
    mutable std::mutex mutex_;
    std::optional<Date> lastCompletedPass_;
    Holds holds_;
    bool unreadable_ = false;
    int completedPassRecords_ = 0;
};

} // namespace velmora
