/*
 * Runs a stored unsubscribe function at most once, whether on cancel, reassignment or destruction.
 */
#include "platform/runtime/Subscription.hpp"

#include <utility>

namespace velmora {

Subscription::Subscription(Subscription&& other) noexcept : unsubscribe_(std::exchange(other.unsubscribe_, {})) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        cancel();
        unsubscribe_ = std::exchange(other.unsubscribe_, {});
    }
    return *this;
}

Subscription::~Subscription() { cancel(); }

void Subscription::cancel() {
    // Emptied before the call, so an unsubscribe that cancels again finds nothing to run.
    if (auto unsubscribe = std::exchange(unsubscribe_, {})) unsubscribe();
}

} // namespace velmora
