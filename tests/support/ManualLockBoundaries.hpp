/*
 * Keeps handlers by a rising id and calls them in that order, on the sender's thread; a token's
 * callback erases its own entry, so it must not run after this object is gone.
 */
#pragma once

#include "app/crypto/LockBoundarySource.hpp"

#include <cstddef>
#include <map>

namespace velmora::testing {

// Lock boundaries a test sends.
class ManualLockBoundaries final : public LockBoundarySource {
public:
    ObservationToken observe(Handler handler) override {
        const int id = next_++;
        handlers_[id] = std::move(handler);
        return ObservationToken([this, id] { handlers_.erase(id); });
    }
    void send(LockBoundaryEvent event) {
        // A handler may add or erase observers while it runs; one erased mid-send is still called
        // this round.
        auto copy = handlers_;
        for (auto& [id, handler] : copy) handler(event);
    }
    std::size_t observers() const { return handlers_.size(); }

private:
    int next_ = 0;
    std::map<int, Handler> handlers_;
};

} // namespace velmora::testing
