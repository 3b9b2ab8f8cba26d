#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/ObservationToken.hpp"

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
template <typename... Args>
class KeyedObservers {
public:
    using Callback = std::function<void(Args...)>;

    ObservationToken add(std::string key, Callback callback) {
        auto entry = std::make_shared<Entry>(std::move(key), std::move(callback));
        {
            std::lock_guard lock(state_->mutex);
            state_->entries.push_back(entry);
        }
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Entry> weakEntry = entry;
        return ObservationToken([weakState, weakEntry] {
            auto entry = weakEntry.lock();
            if (!entry) return;
            {
                std::lock_guard callLock(entry->callMutex);
                entry->active = false;
            }
            if (auto state = weakState.lock()) {
                std::lock_guard lock(state->mutex);
                std::erase(state->entries, entry);
            }
        });
    }

    void notify(const std::string& key, const Args&... args) const {
        std::vector<std::shared_ptr<Entry>> matching;
        {
            std::lock_guard lock(state_->mutex);
            for (const auto& entry : state_->entries) {
                if (entry->key == key) matching.push_back(entry);
            }
        }
        for (const auto& entry : matching) {
            std::lock_guard callLock(entry->callMutex);
            if (entry->active) entry->callback(args...);
        }
    }

    size_t count() const {
        std::lock_guard lock(state_->mutex);
        return state_->entries.size();
    }

private:
    struct Entry {
        Entry(std::string k, Callback c) : key(std::move(k)), callback(std::move(c)) {}
        const std::string key;
        const Callback callback;
        std::recursive_mutex callMutex;
        bool active = true; // guarded by callMutex
    };
    struct State {
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace velmora
