#pragma once

#include "platform/runtime/Mutex.hpp"

namespace velmora {

// Lets an import make its clips ready on its reader's thread only while the
// history they are for exists: the history closes the gate as it goes, which
// waits for a batch being made ready to finish; after that none is begun.
class ImportPreparationGate {
public:
    // Runs `prepare` unless the gate is closed; answers whether it ran.
    template <typename Prepare>
    bool runOpen(Prepare&& prepare) EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        if (closed_) return false;
        prepare();
        return true;
    }
    void close() EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        closed_ = true;
    }

private:
    Mutex mutex_;
    bool closed_ GUARDED_BY(mutex_) = false;
};

} // namespace velmora
