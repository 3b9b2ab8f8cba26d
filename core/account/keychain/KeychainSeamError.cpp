/*
 * Turns a keychain status into the two texts shown for a failed call: a description and, for a
 * locked keychain, a hint on how to recover. The description is needed while the exception is
 * still being constructed, because the constructor passes it to std::runtime_error. Both functions
 * therefore work from the status alone and keep no state.
 */
#include "core/account/keychain/KeychainSeamError.hpp"

#include "core/account/keychain/KeychainItemOperations.hpp"

namespace velmora {

namespace {

// The keychain's own message for a status, where it has one.
std::optional<std::string> keychainStatusMessage(std::int32_t status) {
    switch (status) {
    case errSec::userCanceled:
        return "User canceled the operation.";
    case errSec::param:
        return "One or more parameters passed to a function were not valid.";
    case errSec::notAvailable:
        return "No keychain is available. You may need to restart your computer.";
    case errSec::authFailed:
        return "The user name or passphrase you entered is not correct.";
    case errSec::duplicateItem:
        return "The specified item already exists in the keychain.";
    case errSec::itemNotFound:
        return "The specified item could not be found in the keychain.";
    case errSec::interactionNotAllowed:
        return "User interaction is not allowed.";
    case errSec::decode:
        return "Unable to decode the provided data.";
    case errSec::missingEntitlement:
        return "A required entitlement isn't present.";
    default:
        return std::nullopt;
    }
}

} // namespace

std::string KeychainSeamError::description(std::int32_t status) {
    // Has to come before the table lookup: the table has its own entry for this status and would
    // give the generic wording with the number.
    if (status == errSec::interactionNotAllowed)
        return "The Keychain is locked, so Velmora can't read your saved session.";
    if (const std::optional<std::string> message = keychainStatusMessage(status)) {
        return "Keychain error: " + *message + " (" + std::to_string(status) + ")";
    }
    // Without a table entry the number is all there is to report, so an unlisted 7 reads "Keychain
    // error 7."
    return "Keychain error " + std::to_string(status) + ".";
}

std::optional<std::string> KeychainSeamError::recoverySuggestion(std::int32_t status) {
    // The keyring is unlocked with the user's session, as the computer is.
    if (status == errSec::interactionNotAllowed) return "Unlock your computer and try again.";
    return std::nullopt;
}

} // namespace velmora
