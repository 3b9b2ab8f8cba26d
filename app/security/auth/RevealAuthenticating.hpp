#pragma once

#include "app/security/auth/AuthBoundary.hpp"
#include "platform/runtime/Task.hpp"

namespace velmora {

// Proves that the person at the computer owns it before something hidden is
// shown. Answers true when the owner was confirmed for `boundary`; a refusal,
// a failed check or a lock-out is thrown as a SecurityError.
class RevealAuthenticating {
public:
    virtual ~RevealAuthenticating() = default;
    virtual Task<bool> authenticateForReveal(AuthBoundary boundary) = 0;
};

// Asks afresh: an earlier success is never reused.
class SecretKeyRevealAuthorizing {
public:
    virtual ~SecretKeyRevealAuthorizing() = default;
    virtual Task<bool> authenticateFresh(AuthBoundary boundary) = 0;
};

} // namespace velmora
