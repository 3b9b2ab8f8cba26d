#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// A failure of sealing, opening or the key provider. what() is the
// user-facing description of the case.
class EncryptionError : public std::runtime_error {
public:
    enum class Code {
        encryptionFailed,
        decryptionFailed,
        keyGenerationFailed,
        keyRetrievalFailed,
        keyStorageFailed,
        keyRotationFailed,
        keyNotFound,
        keyExpired,
        keyInvalid,
        integrityCheckFailed,
        algorithmNotSupported,
        invalidData,
        keyNotAvailable,
        secureEnclaveError,
        biometricAuthFailed,
        randomGenerationFailed,
    };

    static EncryptionError encryptionFailed(const std::string& reason);
    static EncryptionError decryptionFailed(const std::string& reason);
    // The cases without a reason.
    explicit EncryptionError(Code code);

    Code code() const { return code_; }
    // The reason of encryptionFailed and decryptionFailed; empty otherwise.
    const std::string& reason() const { return reason_; }

    friend bool operator==(const EncryptionError& lhs, const EncryptionError& rhs) {
        return lhs.code_ == rhs.code_ && lhs.reason_ == rhs.reason_;
    }

private:
    EncryptionError(Code code, std::string reason);
    static std::string describe(Code code, const std::string& reason);

    Code code_;
    std::string reason_;
};

} // namespace velmora
