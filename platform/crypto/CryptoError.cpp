/*
 * Builds the exceptions thrown by the crypto code, pairing a code that callers can branch on with
 * a readable message. Only openSslFailure touches OpenSSL state: it empties the calling thread's
 * error queue into its text, so it must run on the thread that failed, before anything else clears
 * that queue.
 */
#include "platform/crypto/CryptoError.hpp"

#include <openssl/err.h>

namespace velmora {

namespace {

std::string drainOpenSslErrors() {
    std::string text;
    // ERR_get_error removes the oldest entry and returns 0 when none is left, so the text lists
    // causes oldest first.
    while (unsigned long error = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(error, buffer, sizeof buffer);
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    // The queue can be empty, for instance when a caller rejects an output length after OpenSSL
    // itself succeeded.
    return text.empty() ? std::string("no error reported") : text;
}

} // namespace

CryptoError::CryptoError(Code code, const std::string& description) : std::runtime_error(description), code_(code) {}

CryptoError CryptoError::invalidKeySize() {
    return {Code::invalidKeySize, "The key has an invalid size: keys must be 128, 192 or 256 bits long."};
}

CryptoError CryptoError::invalidNonce() {
    return {Code::invalidNonce, "The nonce is invalid: it must be 12 bytes long."};
}

CryptoError CryptoError::authenticationFailure() {
    return {Code::authenticationFailure,
            "The data could not be authenticated: it was altered or the key is wrong."};
}

CryptoError CryptoError::invalidPublicKey() {
    return {Code::invalidPublicKey, "The public key is invalid."};
}

CryptoError CryptoError::invalidSignatureEncoding() {
    return {Code::invalidSignatureEncoding, "The signature is not correctly encoded."};
}

CryptoError CryptoError::invalidParameter(std::string_view detail) {
    return {Code::invalidParameter, "Invalid cryptographic parameter: " + std::string(detail) + "."};
}

CryptoError CryptoError::openSslFailure(std::string_view operation) {
    return {Code::internalFailure,
            "The cryptographic library failed (" + std::string(operation) + "): " + drainOpenSslErrors()};
}

} // namespace velmora
