#pragma once

#include <mutex>

namespace velmora {

// The stop flag of one recognition, shared between the main executor (which
// sets it) and the recognition thread (which polls it). It starts clear and can
// only be set.
class OCRCancellation {
public:
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    bool isCancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
};

} // namespace velmora
