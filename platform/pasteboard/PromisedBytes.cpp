#include "platform/pasteboard/PromisedBytes.hpp"

#include <utility>

namespace velmora {

PromisedBytes::PromisedBytes(Provider provider) : provider_(std::move(provider)) {}

PromisedBytes::PromisedBytes(std::shared_ptr<const Bytes> made) : settled_(true), bytes_(std::move(made)) {}

std::shared_ptr<const Bytes> PromisedBytes::get() {
    Provider provider;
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
    std::optional<Bytes> made = provider ? provider() : std::nullopt;
    provider = nullptr;
    std::shared_ptr<const Bytes> shared = made ? std::make_shared<const Bytes>(std::move(*made)) : nullptr;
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
