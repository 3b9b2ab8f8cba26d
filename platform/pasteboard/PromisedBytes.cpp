/*
 * Makes a flavour's bytes at most once and shares the result among all callers. State moves under
 * the mutex from unmade to making to settled, while the provider itself runs unlocked, so
 * settled() can answer meanwhile and other callers of get() sleep on the condition variable.
 */
#include "platform/pasteboard/PromisedBytes.hpp"

#include <utility>

namespace velmora {

PromisedBytes::PromisedBytes(Provider provider) {
    // An empty provider must not be wrapped: the wrapper would be callable and throw when run.
    // Left unset, get() settles on null.
    if (!provider) return;
    provider_ = [made = std::move(provider)]() -> std::shared_ptr<const Bytes> {
        std::optional<Bytes> bytes = made();
        return bytes ? std::make_shared<const Bytes>(std::move(*bytes)) : nullptr;
    };
}

std::shared_ptr<PromisedBytes> PromisedBytes::sharing(SharedProvider provider) {
    auto promise = std::make_shared<PromisedBytes>(Provider{});
    MutexLock lock(promise->mutex_);
    promise->provider_ = std::move(provider);
    return promise;
}

// Settled from the start, so get() returns these bytes without looking for a provider.
PromisedBytes::PromisedBytes(std::shared_ptr<const Bytes> made) : settled_(true), bytes_(std::move(made)) {}

std::shared_ptr<const Bytes> PromisedBytes::get() {
    SharedProvider provider;
    {
        MutexUniqueLock lock(mutex_);
        lock.wait(madeChanged_, [this] {
            mutex_.assertHeld();
            return settled_ || !making_;
        });
        if (settled_) return bytes_;
        making_ = true;
        // Run once: what it holds (the picture it re-encodes) goes as soon as it has run.
        provider = std::move(provider_);
        provider_ = nullptr;
    }
    std::shared_ptr<const Bytes> shared = provider ? provider() : nullptr;
    // Releases what the provider captured before any waiter wakes.
    provider = nullptr;
    {
        MutexLock lock(mutex_);
        bytes_ = shared;
        settled_ = true;
        making_ = false;
    }
    madeChanged_.notify_all();
    return shared;
}

bool PromisedBytes::settled() const {
    MutexLock lock(mutex_);
    return settled_;
}

} // namespace velmora
