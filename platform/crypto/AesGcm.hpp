#pragma once

#include "platform/foundation/Bytes.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct evp_cipher_ctx_st;

namespace velmora {

class SymmetricKey;

// AES in Galois/Counter Mode with 12-byte nonces and 16-byte tags. The key
// size (128, 192 or 256 bits) selects the AES variant.
class AesGcm {
public:
    static constexpr std::size_t nonceSize = 12;
    static constexpr std::size_t tagSize = 16;

    class Nonce {
    public:
        // A fresh nonce from the secure random source.
        Nonce();
        // Throws CryptoError::invalidNonce unless the bytes are 12 long.
        explicit Nonce(std::span<const std::uint8_t> bytes);

        const std::array<std::uint8_t, nonceSize>& bytes() const { return bytes_; }

    private:
        std::array<std::uint8_t, nonceSize> bytes_;
    };

    class SealedBox {
    public:
        // Throws CryptoError::invalidParameter unless the tag is 16 bytes long.
        SealedBox(Nonce nonce, Bytes ciphertext, std::span<const std::uint8_t> tag);
        // Splits nonce ‖ ciphertext ‖ tag; throws CryptoError::invalidParameter
        // when there are fewer than 28 bytes.
        static SealedBox fromCombined(std::span<const std::uint8_t> combined);

        const Nonce& nonce() const { return nonce_; }
        const Bytes& ciphertext() const { return ciphertext_; }
        const std::array<std::uint8_t, tagSize>& tag() const { return tag_; }
        // nonce ‖ ciphertext ‖ tag.
        Bytes combined() const;

    private:
        Nonce nonce_;
        Bytes ciphertext_;
        std::array<std::uint8_t, tagSize> tag_;
    };

    // Ciphertext and tag kept apart, for callers that store them in their own
    // layout: the ciphertext is written straight into the returned vector.
    struct Detached {
        Bytes ciphertext;
        std::array<std::uint8_t, tagSize> tag{};
    };

    // Seals a plaintext that arrives in pieces; the result is the one
    // sealDetached gives for the pieces joined. Each piece's ciphertext is
    // appended to the caller's buffer as it comes.
    class PieceSealer {
    public:
        PieceSealer(const SymmetricKey& key, const Nonce& nonce, std::span<const std::uint8_t> associatedData = {});
        ~PieceSealer();
        PieceSealer(const PieceSealer&) = delete;
        PieceSealer& operator=(const PieceSealer&) = delete;

        void update(std::span<const std::uint8_t> plaintext, Bytes& ciphertext);
        // The tag; no update may follow.
        std::array<std::uint8_t, tagSize> finish();

    private:
        evp_cipher_ctx_st* context_;
    };

    // Checks a ciphertext that arrives in pieces against its tag without
    // keeping any of its plaintext: what openDetached would accept for the
    // pieces joined, for a caller that only needs to know it is authentic.
    class PieceVerifier {
    public:
        PieceVerifier(const SymmetricKey& key, const Nonce& nonce, std::span<const std::uint8_t> associatedData = {});
        ~PieceVerifier();
        PieceVerifier(const PieceVerifier&) = delete;
        PieceVerifier& operator=(const PieceVerifier&) = delete;

        void update(std::span<const std::uint8_t> ciphertext);
        // Throws CryptoError::invalidParameter unless the tag is 16 bytes long, and
        // CryptoError::authenticationFailure when anything does not match; no
        // update may follow.
        void finish(std::span<const std::uint8_t> tag);

    private:
        evp_cipher_ctx_st* context_;
        Bytes scratch_;
    };

    // Opens a ciphertext that arrives in pieces, each piece's plaintext written
    // where the caller says. That plaintext is not authenticated until finish
    // returns: the caller keeps it to itself (uses, hands on or logs none of it)
    // until then, and wipes it when finish throws.
    class PieceOpener {
    public:
        PieceOpener(const SymmetricKey& key, const Nonce& nonce, std::span<const std::uint8_t> associatedData = {});
        ~PieceOpener();
        PieceOpener(const PieceOpener&) = delete;
        PieceOpener& operator=(const PieceOpener&) = delete;

        // Writes ciphertext.size() bytes at `plaintext`.
        void update(std::span<const std::uint8_t> ciphertext, std::uint8_t* plaintext);
        // Throws CryptoError::invalidParameter unless the tag is 16 bytes long, and
        // CryptoError::authenticationFailure when anything does not match; no
        // update may follow.
        void finish(std::span<const std::uint8_t> tag);

    private:
        evp_cipher_ctx_st* context_;
    };

    static Detached sealDetached(std::span<const std::uint8_t> plaintext, const SymmetricKey& key, const Nonce& nonce,
                                 std::span<const std::uint8_t> associatedData = {});
    // Throws CryptoError::invalidParameter unless the tag is 16 bytes long, and
    // CryptoError::authenticationFailure when anything does not match.
    static Bytes openDetached(std::span<const std::uint8_t> ciphertext, std::span<const std::uint8_t> tag,
                              const Nonce& nonce, const SymmetricKey& key,
                              std::span<const std::uint8_t> associatedData = {});

    // Encrypts and authenticates `plaintext`, and authenticates `associatedData`.
    // Without a nonce a fresh random one is used. A nonce must never be used
    // twice with the same key.
    static SealedBox seal(std::span<const std::uint8_t> plaintext, const SymmetricKey& key,
                          std::optional<Nonce> nonce = std::nullopt,
                          std::span<const std::uint8_t> associatedData = {});

    // Throws CryptoError::authenticationFailure when the box, the associated
    // data or the key do not match what was sealed.
    static Bytes open(const SealedBox& box, const SymmetricKey& key,
                      std::span<const std::uint8_t> associatedData = {});
};

} // namespace velmora
