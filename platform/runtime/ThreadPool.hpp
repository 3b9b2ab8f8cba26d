#pragma once

#include "platform/runtime/ThreadedExecutor.hpp"

namespace velmora {

// A pool of worker threads for independent work (decoding, hashing, OCR).
// Posted work starts in posting order but runs concurrently; use a SerialQueue
// where order or mutual exclusion matters. Shutdown as for ThreadedExecutor.
class ThreadPool final : public ThreadedExecutor {
public:
    // threadCount 0 means one per hardware thread.
    explicit ThreadPool(std::string name, std::size_t threadCount = 0);
    ~ThreadPool() override;
};

} // namespace velmora
