#pragma once

#include "platform/crypto/OpenSslHandles.hpp"
#include "platform/crypto/SecureBytes.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

// Ed25519 signatures (RFC 8032).
class Ed25519 {
public:
    static constexpr std::size_t keySize = 32;
    static constexpr std::size_t signatureSize = 64;

    class PublicKey {
    public:
        // Throws CryptoError::invalidPublicKey unless the bytes are 32 long.
        static PublicKey fromRawRepresentation(std::span<const std::uint8_t> bytes);
        Bytes rawRepresentation() const;
        // False for a signature of the wrong length as for a wrong one.
        bool isValidSignature(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> data) const;

    private:
        explicit PublicKey(SharedPkey key) : key_(std::move(key)) {}
        SharedPkey key_;
    };

    class PrivateKey {
    public:
        static PrivateKey generate();
        // The 32-byte seed; throws CryptoError::invalidKeySize for any other length.
        static PrivateKey fromRawRepresentation(std::span<const std::uint8_t> bytes);

        SecureBytes rawRepresentation() const;
        PublicKey publicKey() const;
        // The 64-byte signature of `data`.
        Bytes signature(std::span<const std::uint8_t> data) const;

    private:
        explicit PrivateKey(SharedPkey key) : key_(std::move(key)) {}
        SharedPkey key_;
    };
};

} // namespace velmora
