/*
 * Wraps OpenSSL's X25519 keys and derives shared secrets from them. Keys are generated or imported
 * from 32 raw bytes, then held in shared handles. An agreement combines our private key with the
 * peer's public key and hands back the secret in wiped-on-release storage.
 */
#include "platform/crypto/X25519.hpp"

#include "platform/crypto/CryptoError.hpp"

#include <openssl/err.h>


namespace velmora {

X25519::PublicKey X25519::PublicKey::fromRawRepresentation(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != keySize) throw CryptoError::invalidPublicKey();
    PkeyHandle key(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes.data(), bytes.size()));
    if (!key) throw CryptoError::openSslFailure("X25519 public key");
    return PublicKey(sharePkey(std::move(key)));
}

Bytes X25519::PublicKey::rawRepresentation() const {
    Bytes raw(keySize);
    // `length` goes in as the buffer's capacity and comes back as the number of bytes written.
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &length) != 1 || length != keySize) {
        throw CryptoError::openSslFailure("X25519 public key export");
    }
    return raw;
}

X25519::PrivateKey X25519::PrivateKey::generate() {
    PkeyContextHandle context(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
    EVP_PKEY* generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &generated) != 1) {
        throw CryptoError::openSslFailure("X25519 key generation");
    }
    // OpenSSL hands over ownership of `generated`, so it goes straight into a handle that frees
    // it.
    return PrivateKey(sharePkey(PkeyHandle(generated)));
}

X25519::PrivateKey X25519::PrivateKey::fromRawRepresentation(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != keySize) throw CryptoError::invalidKeySize();
    PkeyHandle key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes.data(), bytes.size()));
    if (!key) throw CryptoError::openSslFailure("X25519 private key");
    return PrivateKey(sharePkey(std::move(key)));
}

SecureBytes X25519::PrivateKey::rawRepresentation() const {
    SecureBytes raw(keySize);
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_private_key(key_.get(), raw.data(), &length) != 1 || length != keySize) {
        throw CryptoError::openSslFailure("X25519 private key export");
    }
    return raw;
}

// Exports the public half and imports it again, so the result's key object carries no private
// part.
X25519::PublicKey X25519::PrivateKey::publicKey() const {
    Bytes raw(keySize);
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &length) != 1 || length != keySize) {
        throw CryptoError::openSslFailure("X25519 public key export");
    }
    return PublicKey::fromRawRepresentation(raw);
}

SecureBytes X25519::PrivateKey::sharedSecretFromKeyAgreement(const PublicKey& peer) const {
    PkeyContextHandle context(EVP_PKEY_CTX_new(key_.get(), nullptr));
    if (!context || EVP_PKEY_derive_init(context.get()) != 1) throw CryptoError::openSslFailure("X25519 derive");
    if (EVP_PKEY_derive_set_peer(context.get(), peer.key_.get()) != 1) {
        // The failure is reported by the exception, so OpenSSL's error queue is emptied; otherwise
        // a later reader of that queue could pick up this stale entry.
        ERR_clear_error();
        throw CryptoError::invalidPublicKey();
    }
    SecureBytes secret(keySize);
    std::size_t length = secret.size();
    // OpenSSL refuses an all-zero result itself; the check below keeps that
    // guarantee independent of the library version.
    if (EVP_PKEY_derive(context.get(), secret.data(), &length) != 1) {
        ERR_clear_error();
        throw CryptoError::invalidPublicKey();
    }
    // ORs all bytes together without stopping early, so the loop's length does not depend on the
    // secret. The result is 0 only if each byte is 0.
    std::uint8_t accumulated = 0;
    for (std::uint8_t byte : secret) accumulated |= byte;
    if (length != keySize || accumulated == 0) throw CryptoError::invalidPublicKey();
    return secret;
}

} // namespace velmora
