/*
 * Builds on std::stop_token: one method turns a stop request into an exception, the other keeps a
 * std::stop_callback on the heap, since that type cannot be moved.
 */
#include "platform/runtime/CancellationToken.hpp"

#include "platform/runtime/CancelledError.hpp"

namespace velmora {

void CancellationToken::throwIfCancelled() const {
    if (isCancelled()) throw CancelledError();
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> fn) const {
    return Registration(std::make_unique<std::stop_callback<std::function<void()>>>(token_, std::move(fn)));
}

} // namespace velmora
