/*
 * Runs one document read on a serial queue while the calling coroutine is suspended, and settles
 * which event ends the wait. read marks the shared State busy, then ties the cancellation, the
 * queued work and the timer to one OneShot; the first to call resume stores the Outcome that
 * OneShotAwaiter hands back. The abandoned flag goes the other way and tells the work that its
 * result is no longer wanted. These objects are held by shared pointers, since the callbacks may
 * outlast the coroutine.
 */
#include "app/automation/PDFReader.hpp"

#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <atomic>
#include <coroutine>
#include <mutex>
#include <optional>

namespace velmora {

namespace {

// Lets exactly one of the racing events (the read's end, the deadline, the
// cancellation) deliver the outcome; the caller is resumed once, whether the
// value arrives before or after it suspends.
class OneShot {
public:
    // False when a value was kept already: the caller then goes on without suspending.
    bool install(std::coroutine_handle<> handle, detail::TaskRoot* root, ExecutorRef target) {
        MutexLock lock(mutex_);
        // The outcome can arrive between the start of the read and this call. Returning false from
        // await_suspend lets the coroutine carry on; suspending here would leave it waiting for a
        // resume that has already happened.
        if (value_) return false;
        handle_ = handle;
        root_ = root;
        target_ = std::move(target);
        return true;
    }

    bool resume(PDFReader::Outcome outcome) {
        std::coroutine_handle<> handle;
        detail::TaskRoot* root = nullptr;
        ExecutorRef target;
        {
            MutexLock lock(mutex_);
            // Later events end here and their outcome is discarded: a read that finishes after the
            // deadline changes nothing for the caller.
            if (resumed_) return false;
            resumed_ = true;
            value_ = std::move(outcome);
            handle = std::exchange(handle_, nullptr);
            root = root_;
            target = std::move(target_);
        }
        // Done after the lock is released, because the resumed coroutine calls take, which locks
        // the same mutex. The handle is null when no one has suspended yet; install then finds the
        // value.
        if (handle) detail::resumeAt(target, handle, root);
        return true;
    }

    PDFReader::Outcome take() {
        MutexLock lock(mutex_);
        return std::move(*value_);
    }

private:
    Mutex mutex_;
    std::coroutine_handle<> handle_ GUARDED_BY(mutex_);
    detail::TaskRoot* root_ GUARDED_BY(mutex_) = nullptr;
    ExecutorRef target_ GUARDED_BY(mutex_);
    std::optional<PDFReader::Outcome> value_ GUARDED_BY(mutex_);
    bool resumed_ GUARDED_BY(mutex_) = false;
};

struct OneShotAwaiter {
    std::shared_ptr<OneShot> shot;

    bool await_ready() const noexcept { return false; }
    template <detail::OurPromise P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        return shot->install(handle, handle.promise().root, Executor::currentRef());
    }
    PDFReader::Outcome await_resume() { return shot->take(); }
};

} // namespace

struct PDFReader::State {
    mutable Mutex mutex;
    bool busy GUARDED_BY(mutex) = false;
};

PDFReader::PDFReader(Executor& timer, std::chrono::nanoseconds deadline, ReadDocument readDocument)
    : timer_(timer), deadline_(deadline), readDocument_(std::move(readDocument)), state_(std::make_shared<State>()),
      queue_(std::make_unique<SerialQueue>("com.velmora.agent-pdf-reader")) {}

PDFReader::~PDFReader() = default;

bool PDFReader::isBusy() const {
    MutexLock lock(state_->mutex);
    return state_->busy;
}

Task<PDFReader::Outcome> PDFReader::read(Bytes pdf, CancellationToken cancellation) {
    {
        MutexLock lock(state_->mutex);
        // Check and set happen under one lock, so of two simultaneous calls only one gets past
        // this point.
        if (state_->busy) co_return Outcome{Outcome::Kind::busy, {}};
        state_->busy = true;
    }
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    auto shot = std::make_shared<OneShot>();
    auto registration = cancellation.onCancel([abandoned, shot] {
        abandoned->store(true);
        shot->resume(Outcome{Outcome::Kind::cancelled, {}});
    });
    // The work captures the state, the function and the bytes rather than the reader or the
    // coroutine's frame, so it does not depend on either while it runs.
    queue_->post([state = state_, readDocument = readDocument_, pdf = std::move(pdf), abandoned, shot] {
        PDFReading reading = PDFReading::unreadable();
        if (readDocument) reading = readDocument(pdf, [abandoned] { return abandoned->load(); });
        {
            // Only the end of the work clears busy, not the deadline or a cancellation. It is
            // cleared before the resume, so a caller that receives its reading can start the next
            // read at once.
            MutexLock lock(state->mutex);
            state->busy = false;
        }
        shot->resume(Outcome{Outcome::Kind::read, std::move(reading)});
    });
    TimerHandle deadline = timer_.postAfter(deadline_, [abandoned, shot] {
        abandoned->store(true);
        shot->resume(Outcome{Outcome::Kind::timedOut, {}});
    });
    OneShotAwaiter awaiter{shot};
    Outcome outcome = co_await awaiter;
    deadline.cancel();
    co_return outcome;
}

} // namespace velmora
