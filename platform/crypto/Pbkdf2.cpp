/*
 * Stretches a password into key bytes with OpenSSL's PBKDF2. The arguments are checked first,
 * since OpenSSL takes lengths and rounds as int, and a failure at any step is thrown as a
 * CryptoError.
 */
#include "platform/crypto/Pbkdf2.hpp"

#include "platform/crypto/CryptoError.hpp"

#include <openssl/evp.h>

#include <climits>

namespace velmora {

SecureBytes Pbkdf2::derive(PseudoRandomFunction function, std::span<const std::uint8_t> password,
                           std::span<const std::uint8_t> salt, std::uint32_t rounds, std::size_t outputLength) {
    // Keeps the cast to int below from turning negative: 2147483648 rounds is refused here.
    if (rounds == 0 || rounds > INT_MAX) throw CryptoError::invalidParameter("PBKDF2 rounds must be between 1 and 2147483647");
    if (outputLength == 0 || outputLength > INT_MAX || password.size() > INT_MAX || salt.size() > INT_MAX) {
        throw CryptoError::invalidParameter("PBKDF2 lengths must be between 1 and 2147483647 bytes");
    }
    const EVP_MD* digest = function == PseudoRandomFunction::hmacSha512 ? EVP_sha512() : EVP_sha256();
    // An empty span may carry a null pointer, so a valid address is passed with length 0.
    static const unsigned char empty = 0;
    // If the derivation throws, this buffer is wiped as it goes out of scope.
    SecureBytes output(outputLength);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.empty() ? &empty : password.data()),
                          static_cast<int>(password.size()), salt.empty() ? &empty : salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(rounds), digest,
                          static_cast<int>(outputLength), output.data()) != 1) {
        throw CryptoError::openSslFailure("PBKDF2");
    }
    return output;
}

} // namespace velmora
