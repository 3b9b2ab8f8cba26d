#pragma once

#include "platform/runtime/Mutex.hpp"

#include <mutex>

namespace velmora {

// The stop flag of one recognition, shared between the main executor (which
// sets it) and the recognition thread (which polls it). It starts clear and can
// only be set.
class OCRCancellation {
public:
    void cancel() {
        MutexLock lock(mutex_);
        cancelled_ = true;
    }
    bool isCancelled() const {
        MutexLock lock(mutex_);
        return cancelled_;
    }

private:
    mutable Mutex mutex_;
    bool cancelled_ GUARDED_BY(mutex_) = false;
};

} // namespace velmora
