#pragma once

#include "app/account/OAuthSignInError.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

// Where a browser sign-in's answer comes back. The hosted sign-in page
// redirects the user's browser to "velmora://auth/callback?…"; the desktop
// starts `velmora` with that link, the second launch hands it to the running
// instance, and the link intake delivers it here, to the one sign-in that waits.
//
// One sign-in waits at a time: a newer one takes the inbox, and the older one
// ends as cancelled (the user started over). A delivery goes to the sign-in
// waiting at that moment and ends its wait; with none waiting it is refused.
// Links are never logged: they carry the authorization code.
//
// Main thread only; no lock. A waiter's functions run on the main thread from
// inside deliver(), fail() or wait(), after the waiter has been removed.
class AuthCallbackInbox {
public:
    struct Waiter {
        // The callback link, as it came.
        std::function<void(const std::string& url)> callback;
        // The wait ended without a link.
        std::function<void(const OAuthSignInError& error)> ended;
    };
    // Names one wait; never 0.
    using Ticket = std::uint64_t;

    // The process's inbox, the one the link intake delivers to.
    static AuthCallbackInbox& shared();

    // Makes `waiter` the one that waits, ending an earlier waiter first with `cancelled`.
    Ticket wait(Waiter waiter);
    // Removes the waiter of `ticket` without calling it; nothing when it no longer waits.
    void stopWaiting(Ticket ticket);
    // Hands `url` to the waiting sign-in; false when none waits.
    bool deliver(const std::string& url);
    // Ends the wait of `ticket` with `error` (the browser could not be started
    // after all); false when that wait is over.
    bool fail(Ticket ticket, const OAuthSignInError& error);

    // The ticket of the sign-in waiting now.
    std::optional<Ticket> waitingTicket() const;

private:
    struct Waiting {
        Ticket ticket;
        Waiter waiter;
    };
    std::optional<Waiting> waiting_;
    Ticket lastTicket_ = 0;
};

} // namespace velmora
