/*
 * Passes a link from deliver() to take() through one optional slot, whose expiry instant is fixed
 * at delivery. No timer runs: expiry is noticed only when take() reads the clock.
 */
#include "app/shell/links/AddAccountLinkInbox.hpp"

#include "platform/runtime/SystemClock.hpp"

#include <span>

namespace velmora {

std::chrono::nanoseconds AddAccountLinkInbox::bootClockNow() { return SystemClock().uptime(); }

AddAccountLinkInbox::AddAccountLinkInbox(Now now, std::chrono::nanoseconds ttl) : now_(std::move(now)), ttl_(ttl) {}

AddAccountLinkInbox& AddAccountLinkInbox::shared() {
    static AddAccountLinkInbox inbox;
    return inbox;
}

void AddAccountLinkInbox::deliver(std::string email, std::string_view secretKey) {
    const std::span keyBytes(reinterpret_cast<const std::uint8_t*>(secretKey.data()), secretKey.size());
    // Resetting first wipes the earlier key before the new one is stored.
    pending_.reset();
    pending_.emplace(Pending{std::move(email), SecureBytes(keyBytes), now_() + linkLifetime});
}

std::optional<AddAccountLinkInbox::Link> AddAccountLinkInbox::take() {
    if (!pending_) return std::nullopt;
    std::optional<Link> link;
    // The limit itself still counts: a link delivered at 100 s is handed out at 160 s, but not
    // later.
    if (now_() <= pending_->expiresAt) {
        const auto& key = pending_->secretKey;
        link = Link{std::move(pending_->email), std::string(key.begin(), key.end())};
    }
    // Clears the slot on both paths, handed out or expired.
    pending_.reset();
    return link;
}

std::optional<std::chrono::nanoseconds> AddAccountLinkInbox::pendingExpiresAt() const {
    // An expired link still reports its instant until take() drops it.
    if (!pending_) return std::nullopt;
    return pending_->expiresAt;
}

} // namespace velmora
