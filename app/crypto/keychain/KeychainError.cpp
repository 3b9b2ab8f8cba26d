/*
 * Builds the exceptions thrown by the keychain front. Each factory pairs a code with a status, or
 * with none, and the private constructor turns that pair into the what() text once, so code(),
 * status() and the text describe the same failure.
 */
#include "app/crypto/keychain/KeychainError.hpp"

namespace velmora {

// The base class is initialized before code_ and status_, so describe() is static and takes both
// values as arguments.
KeychainError::KeychainError(Code code, std::optional<OSStatus> status)
    : std::runtime_error(describe(code, status)), code_(code), status_(status) {}

KeychainError KeychainError::storeFailed(OSStatus status) { return {Code::storeFailed, status}; }
KeychainError KeychainError::retrieveFailed(OSStatus status) { return {Code::retrieveFailed, status}; }
KeychainError KeychainError::deleteFailed(OSStatus status) { return {Code::deleteFailed, status}; }
KeychainError KeychainError::authenticationFailed(OSStatus status) { return {Code::authenticationFailed, status}; }
KeychainError KeychainError::authenticationDeferred(OSStatus status) { return {Code::authenticationDeferred, status}; }
KeychainError KeychainError::invalidData() { return {Code::invalidData, std::nullopt}; }
KeychainError KeychainError::secureEnclaveNotAvailable() { return {Code::secureEnclaveNotAvailable, std::nullopt}; }

std::string KeychainError::describe(Code code, std::optional<OSStatus> status) {
    // Stays empty without a status; a storeFailed with status -50 ends up as "Failed to store in
    // the keyring: -50".
    const std::string number = status ? std::to_string(*status) : std::string();
    switch (code) {
    case Code::storeFailed:
        return "Failed to store in the keyring: " + number;
    case Code::retrieveFailed:
        return "Failed to retrieve from the keyring: " + number;
    case Code::deleteFailed:
        return "Failed to delete from the keyring: " + number;
    case Code::authenticationFailed:
        // Two statuses get a sentence of their own. The others share the general text, which
        // leaves the number out; status() still carries it.
        if (status == errSec::interactionNotAllowed) {
            return "Keyring interaction not allowed at this time";
        }
        if (status == errSec::userCanceled) {
            return "Keyring access canceled by user";
        }
        return "Keyring authentication failed";
    case Code::authenticationDeferred:
        return "Keyring authentication deferred (status: " + number + ")";
    case Code::invalidData:
        return "Invalid keyring data";
    case Code::secureEnclaveNotAvailable:
        return "Secure Enclave is not available on this device";
    }
    // Reached only by a value outside the enumerators. Leaving out a default label lets the
    // compiler warn when a new code has no text.
    return "Keyring error";
}

} // namespace velmora
