/*
 * Maps each Secret Key error code to two user-facing texts: a description, which becomes the
 * exception's what(), and a recovery suggestion, looked up on request.
 */
#include "core/account/keys/AccountSecretKeyError.hpp"

namespace velmora {

// The base class is built before code_ is set, so the text comes from the static description(code)
// and not from the member.
AccountSecretKeyError::AccountSecretKeyError(Code code) : std::runtime_error(description(code)), code_(code) {}

std::string AccountSecretKeyError::description(Code code) {
    switch (code) {
    case Code::notASecretKey: return "That isn't a Secret Key. Yours starts with V1- and is on your Emergency Kit.";
    case Code::anotherAccount: return "That Secret Key belongs to another account.";
    case Code::needed: return "This computer doesn't have your Secret Key yet.";
    case Code::versionMismatch:
        return "This account's keys don't match the Secret Key this computer holds, so Velmora didn't open it.";
    case Code::notKept: return "This computer couldn't save your new Secret Key, so nothing was changed.";
    }
    // Reached only by a value outside the enumerators, which gets an empty text.
    return {};
}

std::string AccountSecretKeyError::recoverySuggestion(Code code, std::string_view supportEmail) {
    switch (code) {
    case Code::notASecretKey: return "Check it against your Emergency Kit. Dashes and spaces don't matter.";
    case Code::anotherAccount: return "Check the email address, or use the Emergency Kit made for this account.";
    case Code::needed: return "Enter the Secret Key from your Emergency Kit.";
    case Code::versionMismatch:
        // The std::string conversion is what makes the + chain compile: a literal and a
        // string_view cannot be joined directly.
        return "If you were resetting your password, request a new code and recover again with your Emergency Kit's "
               "Recovery Key. Otherwise, contact " +
               std::string(supportEmail) + " before you change anything on this account.";
    case Code::notKept: return "Try again.";
    }
    return {};
}

} // namespace velmora
