#pragma once

#include "platform/runtime/CancellationToken.hpp"

#include <stop_token>

namespace velmora {

// The cancelling side: hands out tokens and cancels them all at once.
// cancel() runs the registered callbacks on the calling thread; it is
// idempotent and thread-safe.
class CancellationSource {
public:
    CancellationToken token() const { return CancellationToken(source_.get_token()); }
    void cancel() { source_.request_stop(); }
    bool isCancelled() const { return source_.stop_requested(); }

private:
    std::stop_source source_;
};

} // namespace velmora
