#pragma once

#include <functional>
#include <memory>
#include <stop_token>

namespace velmora {

// The receiving side of cancellation: handed to work that should stop early.
// A default-constructed token is never cancelled.
//
//   CancellationSource source;
//   auto handle = spawn(queue, poll(source.token()));
//   ...
//   source.cancel();   // poll's sleepFor(..., token) throws CancelledError
//
// Work checks isCancelled()/throwIfCancelled() at convenient points, or
// registers a callback with onCancel().
class CancellationToken {
public:
    // Keeps a cancel callback registered; dropping it unregisters the callback.
    // Once the destructor returns the callback is not running and will not run
    // (if it is running on another thread, the destructor waits for it).
    class Registration {
    public:
        Registration() = default;

    private:
        friend class CancellationToken;
        explicit Registration(std::unique_ptr<std::stop_callback<std::function<void()>>> callback)
            : callback_(std::move(callback)) {}
        std::unique_ptr<std::stop_callback<std::function<void()>>> callback_;
    };

    CancellationToken() = default;
    explicit CancellationToken(std::stop_token token) : token_(std::move(token)) {}

    bool isCancelled() const { return token_.stop_requested(); }
    // Throws CancelledError if cancelled.
    void throwIfCancelled() const;
    // Calls fn once when the token is cancelled, on the thread that cancels it;
    // if the token is already cancelled, fn runs at once on this thread.
    [[nodiscard]] Registration onCancel(std::function<void()> fn) const;

private:
    std::stop_token token_;
};

} // namespace velmora
