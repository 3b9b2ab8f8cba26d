/*
 * Shows a copy's target at once and posts one delayed clear for each copy; under latestCopy, the
 * token captured by a timer makes it do nothing once a newer copy exists.
 */
#include "app/account/AccountCopyFeedback.hpp"

#include <utility>

namespace velmora {

AccountCopyFeedback::AccountCopyFeedback(Executor& main, Reset reset, std::function<void()> changed)
    : main_(main), reset_(reset), changed_(std::move(changed)) {}

void AccountCopyFeedback::copied(int target) {
    const unsigned long long token = ++latest_;
    current_ = target;
    if (changed_) changed_();
    std::weak_ptr<int> alive = lifetime_;
    main_.postAfter(duration, [this, alive, token] {
        if (alive.expired()) return;
        if (reset_ == Reset::latestCopy && token != latest_) return;
        // With eachCopy, copies at 0 ms and 500 ms clear at 1200 ms; the timer at 1700 ms finds
        // nothing and reports no change.
        if (!current_) return;
        current_.reset();
        if (changed_) changed_();
    });
}

} // namespace velmora
