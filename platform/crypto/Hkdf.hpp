#pragma once

#include "platform/crypto/SecureBytes.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

class SymmetricKey;

// HKDF with HMAC-SHA256 (RFC 5869). An empty salt stands for 32 zero bytes.
class Hkdf {
public:
    static constexpr std::size_t maximumOutputLength = 255 * 32;

    // The 32-byte pseudorandom key.
    static SecureBytes extract(std::span<const std::uint8_t> inputKeyMaterial, std::span<const std::uint8_t> salt);
    // Throws CryptoError::invalidParameter unless 1 <= outputLength <= maximumOutputLength.
    static SecureBytes expand(std::span<const std::uint8_t> pseudoRandomKey, std::span<const std::uint8_t> info,
                              std::size_t outputLength);
    // extract followed by expand.
    static SecureBytes derive(std::span<const std::uint8_t> inputKeyMaterial, std::span<const std::uint8_t> salt,
                              std::span<const std::uint8_t> info, std::size_t outputLength);
    // A key derived from another key; `outputByteCount` must be a key size (16, 24 or 32).
    static SymmetricKey deriveKey(const SymmetricKey& inputKeyMaterial, std::span<const std::uint8_t> salt,
                                  std::span<const std::uint8_t> info, std::size_t outputByteCount = 32);
};

} // namespace velmora
