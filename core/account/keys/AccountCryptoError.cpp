/*
 * Builds the key-schedule errors and holds the sentences shown for each case. The code-only
 * constructor and malformed both end in the private constructor, which fixes what() from the code
 * when the error is made and keeps the diagnostic apart. Recovery suggestions are not stored but
 * looked up from the code on request.
 */
#include "core/account/keys/AccountCryptoError.hpp"

#include <utility>

namespace velmora {

AccountCryptoError::AccountCryptoError(Code code) : AccountCryptoError(code, {}) {}

// The base class gets text derived from the code alone, so a diagnostic such as "wrapped-key
// base64" is readable through diagnostic() but does not reach what().
AccountCryptoError::AccountCryptoError(Code code, std::string diagnostic)
    : std::runtime_error(description(code)), code_(code), diagnostic_(std::move(diagnostic)) {}

AccountCryptoError AccountCryptoError::malformed(std::string diagnostic) {
    return AccountCryptoError(Code::malformed, std::move(diagnostic));
}

std::string AccountCryptoError::description(Code code) {
    switch (code) {
    case Code::malformed:
        return "Your account's stored key material is not in a format this app understands.";
    case Code::unwrapFailed:
        return "Couldn't unlock your vault key \u2014 the master password is probably wrong.";
    case Code::passwordNotEnrolled:
        return "This account doesn't use a master password \u2014 you signed in with a provider or a passkey.";
    case Code::passwordAlreadyEnrolled:
        return "This account already has a master password.";
    case Code::emailUnavailable:
        return "This account has no email address, so a master password can't be set up for it.";
    case Code::noVaultEnrolled:
        return "This account hasn't finished setting up \u2014 it doesn't have a master password yet.";
    }
    // The switch has no default, so compilers that warn about unhandled enumerators point here
    // when a Code is added. The empty string is returned only for a value outside the enumeration.
    return {};
}

std::string AccountCryptoError::recoverySuggestion(Code code) {
    switch (code) {
    case Code::malformed:
        return "Use your Emergency Kit recovery key to restore access.";
    case Code::unwrapFailed:
        return "Re-enter your master password, or use your Emergency Kit recovery key.";
    // Touch ID does not exist on this desktop, so the suggestion leaves it out.
    case Code::passwordNotEnrolled:
        return "Enter your Emergency Kit recovery key.";
    case Code::passwordAlreadyEnrolled:
        return "Use Change Password instead, or Forgot Password if you don't remember it.";
    case Code::emailUnavailable:
        return "Sign in with a provider that shares your email address.";
    case Code::noVaultEnrolled:
        return "Create your master password to finish setting up.";
    }
    return {};
}

} // namespace velmora
