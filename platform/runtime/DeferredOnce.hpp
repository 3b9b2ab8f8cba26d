#pragma once

#include "platform/runtime/Mutex.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace velmora {

// A value worked out on first use and kept. However many callers ask, and from
// whichever threads, `build` runs at most once: the others wait for it. A value
// that is itself empty (an empty optional, a null pointer) is kept like any other.
template <typename T>
class DeferredOnce {
public:
    explicit DeferredOnce(std::function<T()> build) : build_(std::move(build)) {}

    DeferredOnce(const DeferredOnce&) = delete;
    DeferredOnce& operator=(const DeferredOnce&) = delete;

    const T& value() {
        MutexLock lock(mutex_);
        if (!cached_) cached_.emplace(build_());
        return *cached_;
    }

private:
    std::function<T()> build_;
    Mutex mutex_;
    std::optional<T> cached_ GUARDED_BY(mutex_);
};

} // namespace velmora
