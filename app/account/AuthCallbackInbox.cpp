/*
 * Holds one waiter in a slot that is emptied or refilled before a waiter's function runs, so that
 * function may itself call back into the inbox.
 */
#include "app/account/AuthCallbackInbox.hpp"

#include <utility>

namespace velmora {

AuthCallbackInbox& AuthCallbackInbox::shared() {
    static AuthCallbackInbox inbox;
    return inbox;
}

AuthCallbackInbox::Ticket AuthCallbackInbox::wait(Waiter waiter) {
    auto earlier = std::exchange(waiting_, Waiting{++lastTicket_, std::move(waiter)});
    // Read before `ended` runs, since that call may start another wait and replace `waiting_`.
    const Ticket ticket = waiting_->ticket;
    if (earlier && earlier->waiter.ended) earlier->waiter.ended(OAuthSignInError::cancelled());
    return ticket;
}

void AuthCallbackInbox::stopWaiting(Ticket ticket) {
    // Once ticket 2 has replaced ticket 1, a late stopWaiting(1) leaves the newer wait alone.
    if (waiting_ && waiting_->ticket == ticket) waiting_.reset();
}

bool AuthCallbackInbox::deliver(const std::string& url) {
    if (!waiting_) return false;
    auto taken = std::exchange(waiting_, std::nullopt);
    if (taken->waiter.callback) taken->waiter.callback(url);
    return true;
}

bool AuthCallbackInbox::fail(Ticket ticket, const OAuthSignInError& error) {
    if (!waiting_ || waiting_->ticket != ticket) return false;
    auto taken = std::exchange(waiting_, std::nullopt);
    if (taken->waiter.ended) taken->waiter.ended(error);
    return true;
}

std::optional<AuthCallbackInbox::Ticket> AuthCallbackInbox::waitingTicket() const {
    if (!waiting_) return std::nullopt;
    return waiting_->ticket;
}

} // namespace velmora
