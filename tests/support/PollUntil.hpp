#pragma once

// Waits for a condition that nothing announces (another process's window, a server's socket, a
// count kept by another thread): checks it at once, then again after each short interval, until it
// holds or `limit` has passed. Where something does announce the change (a log line, a file event,
// a condition variable), wait on that instead.

#include <chrono>
#include <thread>

namespace velmora::testing {

template <typename Condition>
bool pollUntil(Condition holds, std::chrono::milliseconds limit,
               std::chrono::milliseconds interval = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (holds()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}

} // namespace velmora::testing
