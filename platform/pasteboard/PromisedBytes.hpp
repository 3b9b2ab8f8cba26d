#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/Mutex.hpp"

#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// A flavour's bytes made only when a program asks for them: the provider runs once, on the thread
// of the first ask (a pasteboard's own serving thread or a worker it starts, never the thread that
// wrote the content), and what it made is kept for every later ask. An ask made while another is
// making them waits for that one. The provider, and what it holds, goes with the last reference:
// a pasteboard drops its own when the content is replaced.
class PromisedBytes {
public:
    // None: the bytes cannot be made (the picture does not decode, say).
    using Provider = std::function<std::optional<Bytes>()>;

    explicit PromisedBytes(Provider provider);
    // A provider that hands over bytes it shares with others (a picture read once, served under
    // several types) rather than a copy; null when they cannot be made.
    using SharedProvider = std::function<std::shared_ptr<const Bytes>()>;
    static std::shared_ptr<PromisedBytes> sharing(SharedProvider provider);
    // Bytes made already, shared rather than copied with every copy of the flavour.
    explicit PromisedBytes(std::shared_ptr<const Bytes> made);
    PromisedBytes(const PromisedBytes&) = delete;
    PromisedBytes& operator=(const PromisedBytes&) = delete;

    // The bytes, made by the first call; null when the provider could not make them.
    std::shared_ptr<const Bytes> get();
    // Whether get() would answer without making anything (the provider has run).
    bool settled() const;

private:
    mutable Mutex mutex_;
    std::condition_variable madeChanged_;
    SharedProvider provider_ GUARDED_BY(mutex_);
    bool making_ GUARDED_BY(mutex_) = false;
    bool settled_ GUARDED_BY(mutex_) = false;
    std::shared_ptr<const Bytes> bytes_ GUARDED_BY(mutex_);
};

} // namespace velmora
