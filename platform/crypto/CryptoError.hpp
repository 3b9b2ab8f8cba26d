#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// A failure of a cryptographic operation. The message is the user-facing
// description of the case; it never contains key material or data.
class CryptoError : public std::runtime_error {
public:
    enum class Code {
        invalidKeySize,
        invalidNonce,
        authenticationFailure,
        invalidPublicKey,
        invalidSignatureEncoding,
        invalidParameter,
        internalFailure,
    };

    static CryptoError invalidKeySize();
    static CryptoError invalidNonce();
    static CryptoError authenticationFailure();
    static CryptoError invalidPublicKey();
    static CryptoError invalidSignatureEncoding();
    // `detail` names the parameter and the accepted range, e.g. "rounds must be at least 1".
    static CryptoError invalidParameter(std::string_view detail);
    // Takes (and clears) OpenSSL's error queue of this thread into the description.
    static CryptoError openSslFailure(std::string_view operation);

    Code code() const { return code_; }

private:
    CryptoError(Code code, const std::string& description);
    Code code_;
};

} // namespace velmora
