#pragma once

// Waits until an executor has reached work posted now: on a serial queue, every job posted to it
// earlier has run by then (what those jobs posted in turn may still be waiting). Where a flow hops
// from queue to queue, waiting on each in the order it hops shows that the flow has passed a
// point at which nothing of its own would say so.

#include "platform/runtime/Executor.hpp"

#include <future>
#include <memory>

namespace velmora::testing {

inline void waitForWorkPostedEarlier(Executor& executor) {
    auto reached = std::make_shared<std::promise<void>>();
    auto future = reached->get_future();
    // A job the executor drops unrun breaks the promise, which ends the wait as well.
    executor.post([reached] { reached->set_value(); });
    future.wait();
}

} // namespace velmora::testing
