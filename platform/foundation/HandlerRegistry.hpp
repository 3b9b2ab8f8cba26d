#pragma once

#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Mutex.hpp"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace velmora {

// The handlers of one event, for a source that calls them as the event comes.
// Thread-safe. No lock is held while a handler runs, so a handler may end any
// observation. The tokens, and the callers of one handler, may outlive the registry.
template <typename... Args>
class HandlerRegistry {
public:
    using Handler = std::function<void(Args...)>;

    struct Added {
        int id;
        ObservationToken token;
    };

    // Adds `handler`; it is called until its token goes.
    Added add(Handler handler) {
        int id = 0;
        {
            MutexLock lock(state_->mutex);
            id = state_->nextId++;
            state_->byId.emplace(id, std::move(handler));
        }
        std::weak_ptr<State> weakState = state_;
        return {id, ObservationToken([weakState, id] {
                    if (const auto state = weakState.lock()) {
                        MutexLock lock(state->mutex);
                        state->byId.erase(id);
                    }
                })};
    }

    // Calls the handler added as `id` with `args`, if its token and the registry are still there:
    // for a first report made later, from another thread or turn.
    std::function<void(Args...)> callerOf(int id) const {
        std::weak_ptr<State> weakState = state_;
        return [weakState, id](Args... args) {
            const auto state = weakState.lock();
            if (!state) return;
            Handler handler;
            {
                MutexLock lock(state->mutex);
                const auto found = state->byId.find(id);
                if (found == state->byId.end()) return;
                handler = found->second;
            }
            handler(args...);
        };
    }

    // Calls every handler with `args`.
    void callAll(const Args&... args) const {
        std::vector<Handler> current;
        {
            MutexLock lock(state_->mutex);
            for (const auto& [id, handler] : state_->byId) current.push_back(handler);
        }
        for (const auto& handler : current) handler(args...);
    }

private:
    struct State {
        Mutex mutex;
        int nextId GUARDED_BY(mutex) = 0;
        std::map<int, Handler> byId GUARDED_BY(mutex);
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace velmora
