#pragma once

#include "platform/crypto/AesGcm.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Bytes.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace velmora {

// AES-GCM over the envelope's own buffers: the ciphertext is written straight
// into the vector the envelope keeps and read from where the envelope holds
// it, so a large payload is never copied on the way. Same errors as AesGcm.
class AesGcmBuffers {
public:
    struct Sealed {
        Bytes ciphertext;
        std::array<std::uint8_t, AesGcm::tagSize> tag{};
    };

    static Sealed seal(std::span<const std::uint8_t> plaintext, const SymmetricKey& key, const AesGcm::Nonce& nonce,
                       std::span<const std::uint8_t> associatedData);
    // Throws CryptoError::invalidParameter for a tag that is not 16 bytes long
    // and CryptoError::authenticationFailure when the tag does not match.
    static Bytes open(std::span<const std::uint8_t> ciphertext, std::span<const std::uint8_t> tag,
                      const AesGcm::Nonce& nonce, const SymmetricKey& key, std::span<const std::uint8_t> associatedData);
};

} // namespace velmora
