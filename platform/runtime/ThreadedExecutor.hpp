#pragma once

#include "platform/runtime/Executor.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace velmora {

// The worker threads behind SerialQueue (one thread) and ThreadPool (several).
// Posted work runs in posting order (with one thread, strictly one after the
// other); timers are kept in a heap and waited for by the workers.
//
// No worker starts before the first work or timer comes: an executor of a
// feature that is never used costs no thread (its stack, its malloc arena).
// Then a worker starts whenever work is queued that no waiting worker can
// take, up to the executor's thread count; a worker, once started, runs until
// shutdown. A worker takes the priority of the thread whose work starts it,
// as any new thread does: a thread that has lowered its own priority (the
// screen-observation checks) must not be the first to post to an executor.
//
// Shutting down (destruction): the executor stops taking new timers, and its
// workers keep running posted work, including work that running work posts,
// until none is left. Timers that are not due yet are dropped. Work posted
// after the workers have stopped is dropped. Dropped functions are destroyed
// without running; coroutines waiting on them are destroyed with them, as are
// those that come back to it later through its ExecutorRef (a task that
// awaited work on another executor).
// An executor must not be destroyed from its own work.
class ThreadedExecutor : public Executor {
public:
    ~ThreadedExecutor() override;
    ThreadedExecutor(const ThreadedExecutor&) = delete;
    ThreadedExecutor& operator=(const ThreadedExecutor&) = delete;

    void post(std::function<void()> fn) override;
    TimerHandle postAfter(std::chrono::nanoseconds delay, std::function<void()> fn) override;
    TimePoint now() const override;
    bool isIdle() const override;

    const std::string& name() const { return name_; }
    // How many workers run: none before the first work comes, none after shutdown.
    std::size_t startedThreadCount() const;

    // Drains and joins the workers as described above; idempotent. Derived
    // classes call it first in their destructors so no work runs against a
    // half-destroyed object; an owner calls it before destroying what the
    // work refers to. Work posted afterwards is dropped.
    void shutdown();

protected:
    ThreadedExecutor(std::string name, std::size_t threadCount);

private:
    // The queue, the timers and the workers; kept out of this header so that its
    // many includers do not compile the thread headers.
    struct State;

    void workerLoop();
    // Starts a worker when there is none yet or more work is `queued` than
    // workers wait for, unless stopping or at the thread count. Called with
    // the state's mutex held; throws only when no worker could start at all.
    void startWorkerIfNeeded(std::size_t queued);

    std::string name_;
    std::unique_ptr<State> state_;
};

} // namespace velmora
