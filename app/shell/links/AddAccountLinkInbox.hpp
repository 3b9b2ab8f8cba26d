#pragma once

#include "platform/crypto/SecureBytes.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Holds the one add-account link (an e-mail address and a Secret Key) that
// waits for the account screens, for 60 seconds. A newer delivery replaces an
// older one; take() hands it out once, and a link found expired is dropped.
// The Secret Key is kept only here and in wiped memory: its bytes are zeroed
// when it is taken, replaced, found expired or the inbox goes away. Neither the
// key nor the address is ever logged.
//
// Main thread only; no lock.
class AddAccountLinkInbox {
public:
    // An instant of a monotonic clock that keeps running while the computer sleeps.
    using Now = std::function<std::chrono::nanoseconds()>;

    struct Link {
        std::string email;
        std::string secretKey;
        bool operator==(const Link&) const = default;
    };

    // The lifetime of a delivered link.
    static constexpr std::chrono::seconds linkLifetime{60};

    // The clock of the shared inbox: time since boot, suspended time included.
    static std::chrono::nanoseconds bootClockNow();

    explicit AddAccountLinkInbox(Now now = bootClockNow, std::chrono::nanoseconds ttl = linkLifetime);

    // The process's inbox: the boot clock and a 60-second lifetime.
    static AddAccountLinkInbox& shared();

    // Stores a delivered link, expiring `linkLifetime` after now(), in place of
    // any earlier one.
    void deliver(std::string email, std::string_view secretKey);

    // The waiting link, once. Nothing when none waits or when now() is past
    // its expiry (the expired link is dropped silently).
    std::optional<Link> take();

    bool hasPending() const { return pending_.has_value(); }
    std::optional<std::chrono::nanoseconds> pendingExpiresAt() const;
    std::chrono::nanoseconds ttl() const { return ttl_; }

private:
    struct Pending {
        std::string email;
        SecureBytes secretKey;
        std::chrono::nanoseconds expiresAt;
    };

    Now now_;
    std::chrono::nanoseconds ttl_;
    std::optional<Pending> pending_;
};

} // namespace velmora
