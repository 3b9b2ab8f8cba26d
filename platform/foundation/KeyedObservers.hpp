#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Mutex.hpp"

namespace velmora {

// Callbacks registered under a key (a notification name, a settings key) and
// called synchronously, on the notifying thread, by notify(key, ...).
//
// Thread-safe. No internal lock is held while callbacks run except the callback's
// own, so a callback may add observers, notify again or cancel any token,
// its own included; an observation cancelled during a delivery is not called
// afterwards. Cancelling from another thread waits for a running call of that
// callback to finish, so whatever the callback captured may be destroyed right
// after the token. Tokens may outlive the registry.
//
// So a token must not be dropped (destroyed, cancelled or assigned over) while
// holding a lock its callback takes: if the callback is running on another
// thread and waiting for that lock, the drop waits for the callback and the
// callback for the lock, for ever. Drop the token first, or after unlocking.
template <typename... Args>
class KeyedObservers {
public:
    using Callback = std::function<void(Args...)>;

    ObservationToken add(std::string key, Callback callback) {
        auto entry = std::make_shared<Entry>(std::move(key), std::move(callback));
        {
            MutexLock lock(state_->mutex);
            state_->entries.push_back(entry);
        }
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Entry> weakEntry = entry;
        return ObservationToken([weakState, weakEntry] {
            auto entry = weakEntry.lock();
            if (!entry) return;
            {
                RecursiveMutexLock callLock(entry->callMutex);
                entry->active = false;
            }
            if (auto state = weakState.lock()) {
                MutexLock lock(state->mutex);
                std::erase(state->entries, entry);
            }
        });
    }

    void notify(const std::string& key, const Args&... args) const {
        std::vector<std::shared_ptr<Entry>> matching;
        {
            MutexLock lock(state_->mutex);
            for (const auto& entry : state_->entries) {
                if (entry->key == key) matching.push_back(entry);
            }
        }
        for (const auto& entry : matching) {
            RecursiveMutexLock callLock(entry->callMutex);
            if (entry->active) entry->callback(args...);
        }
    }

    size_t count() const {
        MutexLock lock(state_->mutex);
        return state_->entries.size();
    }

private:
    struct Entry {
        Entry(std::string k, Callback c) : key(std::move(k)), callback(std::move(c)) {}
        const std::string key;
        const Callback callback;
        RecursiveMutex callMutex; // recursive: a callback may end its own observation
        bool active GUARDED_BY(callMutex) = true;
    };
    struct State {
        mutable Mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries GUARDED_BY(mutex);
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace velmora
