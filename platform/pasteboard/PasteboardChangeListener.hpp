#pragma once

#include "platform/runtime/Mutex.hpp"

#include <functional>
#include <utility>

namespace velmora {

// The one function a pasteboard calls when another program's content arrives. Set and called
// from any thread: the call runs under the holder's lock, so once `set` returns, the function it
// replaced is not running and will not run again. The function must only hand the news on (post
// it to an executor); calling back into the pasteboard or into `set` from it deadlocks.
class PasteboardChangeListener {
public:
    void set(std::function<void()> listener) {
        MutexLock lock(mutex_);
        listener_ = std::move(listener);
    }

    void notify() {
        MutexLock lock(mutex_);
        if (listener_) listener_();
    }

private:
    Mutex mutex_;
    std::function<void()> listener_ GUARDED_BY(mutex_);
};

} // namespace velmora
