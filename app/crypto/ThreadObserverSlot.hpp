#pragma once

#include "platform/runtime/Mutex.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace velmora {

// A hook that a caller binds for the length of a scope to learn whether some
// background work (a scan, an erase) ran on the main thread. Unbound by
// default; the work calls it, when bound, with true exactly on the main thread.
class ThreadObserverSlot {
public:
    using Observer = std::function<void(bool isMainThread)>;

    // Unbinds (restoring the previous observer) when it goes out of scope.
    class Binding {
    public:
        Binding(ThreadObserverSlot& slot, Observer observer) : slot_(slot) {
            MutexLock lock(slot_.mutex_);
            previous_ = std::exchange(slot_.observer_, std::make_shared<Observer>(std::move(observer)));
        }
        ~Binding() {
            MutexLock lock(slot_.mutex_);
            slot_.observer_ = std::move(previous_);
        }
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        ThreadObserverSlot& slot_;
        std::shared_ptr<Observer> previous_;
    };

    [[nodiscard]] Binding bind(Observer observer) { return Binding(*this, std::move(observer)); }

    // Calls the bound observer, if any.
    void notify(bool isMainThread) const {
        std::shared_ptr<Observer> observer;
        {
            MutexLock lock(mutex_);
            observer = observer_;
        }
        if (observer && *observer) (*observer)(isMainThread);
    }

private:
    mutable Mutex mutex_;
    std::shared_ptr<Observer> observer_ GUARDED_BY(mutex_);
};

} // namespace velmora
