#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora {

// Calls `work(i)` for every i below `count`, each once, on the calling thread and on up to
// `threads - 1` threads started for it (fewer when the system has no more to give), and returns
// when every call has ended. After an error no new call starts; the first error any thread met
// is thrown once every thread has stopped.
template <typename Work>
void forEachOnThreads(std::size_t count, std::size_t threads, const Work& work) {
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> failures(threads);
    const auto run = [&](std::size_t slot) {
        try {
            for (std::size_t i = next++; i < count && !failed; i = next++) work(i);
        } catch (...) {
            failures[slot] = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t slot = 1; slot < threads; ++slot) {
        try {
            helpers.emplace_back(run, slot);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones there are, this one included, do the rest.
            break;
        }
    }
    run(0);
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

} // namespace velmora
