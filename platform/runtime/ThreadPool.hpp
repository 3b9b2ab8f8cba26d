#pragma once

#include "platform/runtime/ThreadedExecutor.hpp"

namespace velmora {

// A pool of worker threads for independent work (decoding, hashing, OCR).
// Posted work starts in posting order but runs concurrently; use a SerialQueue
// where order or mutual exclusion matters. Shutdown as for ThreadedExecutor.
class ThreadPool final : public ThreadedExecutor {
public:
    // threadCount 0 means one per core this process may run on.
    explicit ThreadPool(std::string name, std::size_t threadCount = 0);
    ~ThreadPool() override;

    // The cores this process may run on (its affinity mask, which a container
    // or `taskset` narrows), at least 1.
    static std::size_t usableCoreCount();
};

} // namespace velmora
