#include "app/crypto/keychain/KeychainError.hpp"

namespace velmora {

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
    const std::string number = status ? std::to_string(*status) : std::string();
    switch (code) {
    case Code::storeFailed:
        return "Failed to store in keychain: " + number;
    case Code::retrieveFailed:
        return "Failed to retrieve from keychain: " + number;
    case Code::deleteFailed:
        return "Failed to delete from keychain: " + number;
    case Code::authenticationFailed:
        if (status == errSec::interactionNotAllowed) {
            return "Keychain interaction not allowed at this time";
        }
        if (status == errSec::userCanceled) {
            return "Keychain access canceled by user";
        }
        return "Keychain authentication failed";
    case Code::authenticationDeferred:
        return "Keychain authentication deferred (status: " + number + ")";
    case Code::invalidData:
        return "Invalid keychain data";
    case Code::secureEnclaveNotAvailable:
        return "Secure Enclave is not available on this device";
    }
    return "Keychain error";
}

} // namespace velmora
