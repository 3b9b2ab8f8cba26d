#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace velmora {

class Executor;
class TimerHandle;

// The one timer of the onboarding's animation beats. A view that plays beats owns a scheduler,
// schedules its beats when it comes on screen and cancels them all when it leaves. Main thread
// only: `schedule` and `cancelAll` are called there and every beat runs on `main`.
//
// A beat scheduled twice is two beats and both run. A beat leaves the table before its action
// runs, so an action may cancel the others or schedule new ones. Releasing the scheduler cancels
// nothing: pending actions still run at their deadlines; cancelling is always explicit.
// The scheduler knows nothing of reduce motion: each user decides whether to schedule at all.
class OnboardingBeatScheduler {
public:
    explicit OnboardingBeatScheduler(Executor& main);
    ~OnboardingBeatScheduler();
    OnboardingBeatScheduler(const OnboardingBeatScheduler&) = delete;
    OnboardingBeatScheduler& operator=(const OnboardingBeatScheduler&) = delete;

    // Runs `action` on the main executor `delaySeconds` from now (monotonic). A delay of zero or
    // less (or not a number) runs it on a later turn, never inside this call.
    void schedule(double delaySeconds, std::function<void()> action);
    // Cancels every pending beat; a beat whose action is already running finishes.
    void cancelAll();

    // The beats scheduled and not yet run or cancelled.
    std::size_t pendingCount() const;

private:
    struct Table;

    Executor& main_;
    std::shared_ptr<Table> table_;
};

} // namespace velmora
