#pragma once

#include "app/security/auth/RevealAuthenticating.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

// Passes authentications through to another authenticator and keeps the
// error of the last one that was refused, so the caller can tell the user why.
class RevealRefusalRecorder final : public RevealAuthenticating {
public:
    explicit RevealRefusalRecorder(std::shared_ptr<RevealAuthenticating> inner) : inner_(std::move(inner)) {}
    Task<bool> authenticateForReveal(AuthBoundary boundary) override;

    std::exception_ptr lastRefusal() const { return lastRefusal_; }
    // A sentence for the user when the last refusal came from a check that
    // could not run at all (no prompt, no PAM); none otherwise.
    std::optional<std::string> lastUnavailableReason() const;

private:
    std::shared_ptr<RevealAuthenticating> inner_;
    std::exception_ptr lastRefusal_;
};

} // namespace velmora
