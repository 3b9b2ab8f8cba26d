#pragma once

#include <atomic>

namespace velmora {

// The authentication context a keychain call carries. It says whether the
// keyring may ask the user (unlock prompt) to answer the call. One context can
// be lent by the authentication service after the user authenticated; the
// keychain front otherwise uses its own, which never asks. Identity matters:
// callers share a context through std::shared_ptr and compare pointers.
class AuthenticationContext {
public:
    AuthenticationContext() = default;
    AuthenticationContext(const AuthenticationContext&) = delete;
    AuthenticationContext& operator=(const AuthenticationContext&) = delete;

    bool interactionNotAllowed() const { return interactionNotAllowed_.load(); }
    void setInteractionNotAllowed(bool value) { interactionNotAllowed_.store(value); }

    // Ends the context: calls that carry it afterwards may not ask the user.
    void invalidate() { invalidated_.store(true); }
    bool isInvalidated() const { return invalidated_.load(); }

    // Whether a keychain call carrying this context may show a prompt.
    bool allowsInteraction() const { return !interactionNotAllowed() && !isInvalidated(); }

private:
    std::atomic<bool> interactionNotAllowed_{false};
    std::atomic<bool> invalidated_{false};
};

} // namespace velmora
