#pragma once

#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <mutex>

namespace velmora {

// How many times the vault has locked in this run: a counter that only grows,
// behind its own small lock, shared by reference between the clipboard manager
// (which raises it on every vault lock) and the builders of keyword indexes of
// the stored history (which read it when a build starts and again before they
// use or install the result). Lock order: the keyword-index cache's lock first,
// then this one; never wait for the cache's lock while holding this one.
class VaultLockCounter {
public:
    std::int64_t value() const {
        MutexLock lock(mutex_);
        return value_;
    }
    void increment() {
        MutexLock lock(mutex_);
        ++value_;
    }

private:
    mutable Mutex mutex_;
    std::int64_t value_ GUARDED_BY(mutex_) = 0;
};

} // namespace velmora
