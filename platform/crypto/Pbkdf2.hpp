#pragma once

#include "platform/crypto/SecureBytes.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

// PBKDF2 (RFC 8018) over HMAC-SHA256 or HMAC-SHA512.
class Pbkdf2 {
public:
    enum class PseudoRandomFunction { hmacSha256, hmacSha512 };

    // Throws CryptoError::invalidParameter when `rounds` or `outputLength` is 0
    // or beyond what the library accepts (2^31 - 1).
    static SecureBytes derive(PseudoRandomFunction function, std::span<const std::uint8_t> password,
                              std::span<const std::uint8_t> salt, std::uint32_t rounds, std::size_t outputLength);
};

} // namespace velmora
