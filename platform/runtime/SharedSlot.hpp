#pragma once

#include "platform/runtime/Mutex.hpp"

#include <memory>
#include <utility>

namespace velmora {

// One shared object that may be read and replaced from any thread, whole: each
// read and each write is atomic. A reader keeps what it read for as long as it
// holds it, whatever is put in the slot meanwhile. The object a write replaces
// is released outside the lock, so its destructor may use the slot.
template <typename T>
class SharedSlot {
public:
    std::shared_ptr<T> get() const {
        MutexLock lock(mutex_);
        return value_;
    }

    void set(std::shared_ptr<T> value) {
        std::shared_ptr<T> previous;
        {
            MutexLock lock(mutex_);
            previous = std::exchange(value_, std::move(value));
        }
    }

private:
    mutable Mutex mutex_;
    std::shared_ptr<T> value_ GUARDED_BY(mutex_);
};

} // namespace velmora
