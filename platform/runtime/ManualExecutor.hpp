#pragma once

#include "platform/runtime/Executor.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora {

// An executor for tests: nothing runs until the test says so, and time is
// virtual. Work runs on the thread that calls runUntilIdle()/advance()/runOne(),
// one function at a time, so every interleaving is reproducible.
//
//   ManualExecutor executor;
//   auto handle = spawn(executor, service.refresh());
//   executor.runUntilIdle();                 // runs the task up to its first sleep
//   executor.advance(std::chrono::seconds(5)); // fires due timers in order
//   EXPECT_TRUE(handle.isDone());
//
// Time comes from a ManualClock: its own, or one the test shares with the code
// under test so Clock and Executor agree. Advancing the executor advances that
// clock; advancing the clock directly makes timers due at the next run.
//
// post() and postAfter() may be called from any thread. Destroying the executor
// drops everything still pending without running it, and what comes back to it
// later (a task that awaited work on another executor) is dropped too.
class ManualExecutor final : public Executor {
public:
    ManualExecutor();
    explicit ManualExecutor(ManualClock& clock);
    ~ManualExecutor() override;
    ManualExecutor(const ManualExecutor&) = delete;
    ManualExecutor& operator=(const ManualExecutor&) = delete;

    void post(std::function<void()> fn) override;
    TimerHandle postAfter(std::chrono::nanoseconds delay, std::function<void()> fn) override;
    TimePoint now() const override;

    // Runs one ready function (posted work, or a timer due by now). Returns false
    // if nothing was ready.
    bool runOne();
    // Runs ready work, including work posted while running, until nothing is
    // ready. Timers due by now count as ready. Returns how many functions ran.
    std::size_t runUntilIdle();
    // Moves virtual time forward by `by`, firing each timer at its due time in
    // due order (equal due times in posting order) and running everything that
    // becomes ready before the next timer fires. Returns how many functions ran.
    std::size_t advance(std::chrono::nanoseconds by);
    // Queued work plus timers that are not cancelled.
    std::size_t pendingCount() const;

    ManualClock& clock() { return *clock_; }

    // Runs each of `executors` until idle, in turn, again and again until none of them has
    // anything left: work one of them hands to another runs as well. Returns how many ran.
    static std::size_t runUntilAllIdle(std::initializer_list<ManualExecutor*> executors);

private:
    struct Timer {
        TimePoint due;
        std::uint64_t sequence;
        std::function<void()> fn;
        std::shared_ptr<TimerHandle::State> state;
    };

    std::function<void()> takeReady();
    void dropPending();

    std::unique_ptr<ManualClock> ownClock_;
    ManualClock* clock_;
    mutable Mutex mutex_;
    std::deque<std::function<void()>> ready_ GUARDED_BY(mutex_);
    std::vector<Timer> timers_ GUARDED_BY(mutex_); // unordered; the earliest is found when needed
    std::uint64_t nextSequence_ GUARDED_BY(mutex_) = 0;
    bool closed_ GUARDED_BY(mutex_) = false;
};

} // namespace velmora
