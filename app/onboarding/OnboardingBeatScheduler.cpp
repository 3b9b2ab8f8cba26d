#include "app/onboarding/OnboardingBeatScheduler.hpp"

#include "platform/runtime/Executor.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <cmath>

namespace velmora {

struct OnboardingBeatScheduler::Table {
    std::map<std::uint64_t, TimerHandle> items;
    std::uint64_t nextKey = 0;
};

namespace {

// Ten years: far enough to mean never, near enough not to overflow the clock's arithmetic.
constexpr double longestBeatDelaySeconds = 10.0 * 365 * 24 * 3600;

std::chrono::nanoseconds beatDelay(double seconds) {
    if (!(seconds > 0)) return std::chrono::nanoseconds::zero();
    const double clamped = std::fmin(seconds, longestBeatDelaySeconds);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(clamped));
}

} // namespace

OnboardingBeatScheduler::OnboardingBeatScheduler(Executor& main) : main_(main), table_(std::make_shared<Table>()) {}

OnboardingBeatScheduler::~OnboardingBeatScheduler() = default;

void OnboardingBeatScheduler::schedule(double delaySeconds, std::function<void()> action) {
    const std::uint64_t key = table_->nextKey++;
    std::weak_ptr<Table> weakTable = table_;
    TimerHandle handle = main_.postAfter(beatDelay(delaySeconds),
                                         [weakTable = std::move(weakTable), key, action = std::move(action)] {
        if (auto table = weakTable.lock()) table->items.erase(key);
        if (action) action();
    });
    table_->items.emplace(key, std::move(handle));
}

void OnboardingBeatScheduler::cancelAll() {
    // Taken out first: cancelling never runs anything, but the table is empty before any caller
    // can look at it again.
    auto items = std::move(table_->items);
    table_->items.clear();
    for (auto& [key, handle] : items) handle.cancel();
}

std::size_t OnboardingBeatScheduler::pendingCount() const { return table_->items.size(); }

} // namespace velmora
