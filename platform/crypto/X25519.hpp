#pragma once

#include "platform/crypto/OpenSslHandles.hpp"
#include "platform/crypto/SecureBytes.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

// Diffie-Hellman key agreement over Curve25519 (RFC 7748).
class X25519 {
public:
    static constexpr std::size_t keySize = 32;

    class PublicKey {
    public:
        // Throws CryptoError::invalidPublicKey unless the bytes are 32 long.
        static PublicKey fromRawRepresentation(std::span<const std::uint8_t> bytes);
        Bytes rawRepresentation() const;

    private:
        friend class X25519;
        explicit PublicKey(SharedPkey key) : key_(std::move(key)) {}
        SharedPkey key_;
    };

    class PrivateKey {
    public:
        static PrivateKey generate();
        // Throws CryptoError::invalidKeySize unless the bytes are 32 long.
        static PrivateKey fromRawRepresentation(std::span<const std::uint8_t> bytes);

        SecureBytes rawRepresentation() const;
        PublicKey publicKey() const;
        // The 32-byte shared secret. Throws CryptoError::invalidPublicKey when
        // the peer's key is a low-order point, which would make the secret all
        // zeros whatever our own key is.
        SecureBytes sharedSecretFromKeyAgreement(const PublicKey& peer) const;

    private:
        explicit PrivateKey(SharedPkey key) : key_(std::move(key)) {}
        SharedPkey key_;
    };
};

} // namespace velmora
