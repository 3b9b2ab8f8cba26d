#pragma once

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

    class Awaiter {
    public:
        explicit Awaiter(HistoryWriteLink& link) : link_(&link) {}
        bool await_ready() const { return link_->isFinished(); }
        template <detail::OurPromise P>
        bool await_suspend(std::coroutine_handle<P> handle) {
            return link_->addWaiter(handle, handle.promise().root, Executor::current());
        }
        void await_resume() const noexcept {}

    private:
        HistoryWriteLink* link_;
    };

    Awaiter operator co_await() { return Awaiter(*this); }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        detail::TaskRoot* root;
        Executor* target;
    };
    bool addWaiter(std::coroutine_handle<> handle, detail::TaskRoot* root, Executor* target);

    mutable std::mutex mutex_;
    bool finished_ = false;
    std::vector<Waiter> waiters_;
};

} // namespace velmora
