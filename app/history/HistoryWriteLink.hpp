#pragma once

#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <coroutine>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora {

// One link of the history store's write chain: finished once its write has run
// to its end. Any number of coroutines may await it (the next write, a flush, a
// total erasure); each resumes on the executor it awaited from, through that
// executor's queue, so finishing a link never runs a waiter inside the writer.
class HistoryWriteLink {
public:
    HistoryWriteLink() = default;
    HistoryWriteLink(const HistoryWriteLink&) = delete;
    HistoryWriteLink& operator=(const HistoryWriteLink&) = delete;
    ~HistoryWriteLink();

    void finish();
    bool isFinished() const;

    // `co_await HistoryWriteLink::after(link)`: waits for the link. While it
    // waits, the waiter does not keep the link alive by itself, so a link whose
    // writer is gone (its executor shut down) is destroyed and ends its waiters
    // instead of keeping them, and itself, forever.
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<HistoryWriteLink> link) : link_(std::move(link)) {}
        bool await_ready() const { return !link_ || link_->isFinished(); }
        template <detail::OurPromise P>
        bool await_suspend(std::coroutine_handle<P> handle) {
            if (!link_->addWaiter(handle, handle.promise().root, Executor::currentRef())) return false;
            if (link_.use_count() > 1) link_.reset();
            return true;
        }
        void await_resume() const noexcept {}

    private:
        std::shared_ptr<HistoryWriteLink> link_;
    };

    static Awaiter after(std::shared_ptr<HistoryWriteLink> link) { return Awaiter(std::move(link)); }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        detail::TaskRoot* root;
        ExecutorRef target;
    };
    bool addWaiter(std::coroutine_handle<> handle, detail::TaskRoot* root, ExecutorRef target);

    mutable Mutex mutex_;
    bool finished_ GUARDED_BY(mutex_) = false;
    std::vector<Waiter> waiters_ GUARDED_BY(mutex_);
};

} // namespace velmora
