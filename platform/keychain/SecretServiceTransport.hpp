#pragma once

#include "platform/foundation/Bytes.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// How secrets cross the bus to the Secret Service: the session algorithm
// "dh-ietf1024-sha256-aes128-cbc-pkcs7". Both sides agree on a key by
// Diffie-Hellman in the 1024-bit MODP group of RFC 2409 (generator 2); the
// AES-128 key is HKDF-SHA256 of the shared secret (as many bytes as the prime,
// without salt or info); each secret is AES-128-CBC with PKCS#7 padding under an
// IV of its own, sent as the secret's parameters.
inline constexpr const char* kSecretSessionAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

// A secret as it is sent: its IV and its ciphertext.
struct SealedSecret {
    Bytes iv;
    Bytes ciphertext;
};

// The key of one session. Holds nothing but the key, which is wiped on destruction.
class SecretSessionCipher {
public:
    explicit SecretSessionCipher(const std::array<std::uint8_t, 16>& key) : key_(key) {}
    ~SecretSessionCipher();
    SecretSessionCipher(const SecretSessionCipher&) = delete;
    SecretSessionCipher& operator=(const SecretSessionCipher&) = delete;

    // Encrypts `plain` under a fresh random IV; nothing when the cipher fails.
    std::optional<SealedSecret> seal(std::string_view plain) const;
    // Decrypts a sealed secret; nothing when the IV is not 16 bytes, the
    // ciphertext is not whole blocks or its padding is not valid.
    std::optional<std::string> open(const Bytes& iv, const Bytes& ciphertext) const;

private:
    std::array<std::uint8_t, 16> key_;
};

// One side's key pair of the agreement. The private half never leaves it and is wiped on destruction.
class SecretSessionKeyPair {
public:
    // A new random key pair; nothing when the system's random source fails.
    static std::unique_ptr<SecretSessionKeyPair> generate();
    ~SecretSessionKeyPair();
    SecretSessionKeyPair(const SecretSessionKeyPair&) = delete;
    SecretSessionKeyPair& operator=(const SecretSessionKeyPair&) = delete;

    // The public half, big-endian, as many bytes as the prime.
    const Bytes& publicKey() const { return publicKey_; }
    // The session's key from the other side's public half (big-endian, leading
    // zeros allowed); nothing when that value is not a valid public key of the
    // group (0, 1, p-1 and anything from p up are refused).
    std::unique_ptr<SecretSessionCipher> agree(const Bytes& peerPublicKey) const;

private:
    explicit SecretSessionKeyPair(Bytes privateKey, Bytes publicKey)
        : privateKey_(std::move(privateKey)), publicKey_(std::move(publicKey)) {}
    Bytes privateKey_;
    Bytes publicKey_;
};

} // namespace velmora
