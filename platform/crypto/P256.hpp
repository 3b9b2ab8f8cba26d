#pragma once

#include "platform/crypto/OpenSslHandles.hpp"
#include "platform/foundation/Bytes.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

// ECDSA over NIST P-256 with SHA-256: the message is hashed, then signed or verified.
class P256 {
public:
    class Signature {
    public:
        static constexpr std::size_t rawSize = 64;

        // r ‖ s, 32 bytes each, big-endian; throws CryptoError::invalidSignatureEncoding
        // for any other length.
        static Signature fromRawRepresentation(std::span<const std::uint8_t> bytes);
        // A DER SEQUENCE of two INTEGERs, strictly encoded; throws
        // CryptoError::invalidSignatureEncoding otherwise.
        static Signature fromDerRepresentation(std::span<const std::uint8_t> bytes);

        Bytes rawRepresentation() const { return Bytes(raw_.begin(), raw_.end()); }
        Bytes derRepresentation() const;

    private:
        Signature() = default;
        std::array<std::uint8_t, rawSize> raw_{};
    };

    class PublicKey {
    public:
        static constexpr std::size_t x963Size = 65;

        // The uncompressed point 0x04 ‖ x ‖ y; throws CryptoError::invalidPublicKey
        // for another form or a point not on the curve.
        static PublicKey fromX963Representation(std::span<const std::uint8_t> bytes);
        // A DER SubjectPublicKeyInfo of a P-256 key; throws CryptoError::invalidPublicKey otherwise.
        static PublicKey fromDerRepresentation(std::span<const std::uint8_t> bytes);

        Bytes x963Representation() const;
        Bytes derRepresentation() const;
        bool isValidSignature(const Signature& signature, std::span<const std::uint8_t> data) const;

    private:
        friend class P256;
        explicit PublicKey(SharedPkey key) : key_(std::move(key)) {}
        SharedPkey key_;
    };

    class PrivateKey {
    public:
        static PrivateKey generate();

        PublicKey publicKey() const;
        Signature signature(std::span<const std::uint8_t> data) const;

    private:
        explicit PrivateKey(SharedPkey key) : key_(std::move(key)) {}
        SharedPkey key_;
    };
};

} // namespace velmora
