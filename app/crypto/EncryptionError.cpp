/*
 * Pairs an error code with an optional reason and turns both into the exception's message while
 * the object is built. The public constructor and both factories end in the private two-argument
 * constructor, so code, reason and message are set together.
 */
#include "app/crypto/EncryptionError.hpp"

#include <utility>

namespace velmora {

EncryptionError::EncryptionError(Code code) : EncryptionError(code, {}) {}

// The base class is initialised before the members, so describe has read the reason by the time it
// is moved into reason_.
EncryptionError::EncryptionError(Code code, std::string reason)
    : std::runtime_error(describe(code, reason)), code_(code), reason_(std::move(reason)) {}

EncryptionError EncryptionError::encryptionFailed(const std::string& reason) {
    return EncryptionError(Code::encryptionFailed, reason);
}

EncryptionError EncryptionError::decryptionFailed(const std::string& reason) {
    return EncryptionError(Code::decryptionFailed, reason);
}

// Only the first two codes use the reason: encryptionFailed with "no data" gives "Encryption
// failed: no data".
std::string EncryptionError::describe(Code code, const std::string& reason) {
    switch (code) {
    case Code::encryptionFailed: return "Encryption failed: " + reason;
    case Code::decryptionFailed: return "Decryption failed: " + reason;
    case Code::keyGenerationFailed: return "Failed to generate encryption key";
    case Code::keyRetrievalFailed: return "Failed to retrieve encryption key";
    case Code::keyStorageFailed: return "Failed to store encryption key";
    case Code::keyRotationFailed: return "Failed to rotate encryption key";
    case Code::keyNotFound: return "Encryption key not found";
    case Code::keyExpired: return "Encryption key expired";
    case Code::keyInvalid: return "Invalid encryption key";
    case Code::integrityCheckFailed: return "Integrity check failed";
    case Code::algorithmNotSupported: return "Encryption algorithm not supported";
    case Code::invalidData: return "Invalid data for encryption";
    case Code::keyNotAvailable: return "Encryption key not available";
    case Code::secureEnclaveError: return "Secure Enclave error";
    case Code::biometricAuthFailed: return "Biometric authentication failed";
    case Code::randomGenerationFailed: return "Failed to generate cryptographically secure random data";
    }
    // Reached only by a value outside the enumerators; a new code without its own case would get
    // this text too.
    return "Encryption error";
}

} // namespace velmora
