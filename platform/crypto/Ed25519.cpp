/*
 * Signs and verifies with Ed25519 through OpenSSL's EVP interface and converts keys to and from
 * their 32 raw bytes. Key objects hold a shared EVP_PKEY, while each signature or verification
 * creates its own digest context, so no signing state outlives a call. A wrong input length gives
 * its own error code or a false result; a failing setup, export or signing call throws with
 * OpenSSL's queued errors.
 */
#include "platform/crypto/Ed25519.hpp"

#include "platform/crypto/CryptoError.hpp"

#include <openssl/err.h>

namespace velmora {

namespace {

// Ed25519 signs the message itself, so an empty message still needs a pointer.
const unsigned char* messagePointer(std::span<const std::uint8_t> data) {
    // Static, so the pointer stays valid after the return; it is passed with length 0, so the byte
    // is not read.
    static const unsigned char empty = 0;
    return data.empty() ? &empty : data.data();
}

} // namespace

Ed25519::PublicKey Ed25519::PublicKey::fromRawRepresentation(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != keySize) throw CryptoError::invalidPublicKey();
    PkeyHandle key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes.data(), bytes.size()));
    if (!key) throw CryptoError::openSslFailure("Ed25519 public key");
    return PublicKey(sharePkey(std::move(key)));
}

Bytes Ed25519::PublicKey::rawRepresentation() const {
    Bytes raw(keySize);
    // Goes in as the buffer's capacity and comes back as the number of bytes written, hence the
    // second check below.
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &length) != 1 || length != keySize) {
        throw CryptoError::openSslFailure("Ed25519 public key export");
    }
    return raw;
}

bool Ed25519::PublicKey::isValidSignature(std::span<const std::uint8_t> signature,
                                          std::span<const std::uint8_t> data) const {
    if (signature.size() != signatureSize) return false;
    DigestContextHandle context(EVP_MD_CTX_new());
    // The digest stays null because Ed25519 does its own hashing; OpenSSL refuses an explicit
    // digest here.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1) {
        throw CryptoError::openSslFailure("Ed25519 verify init");
    }
    // OpenSSL returns 1 only for a match; a mismatch (0) and an error (negative) both count as
    // invalid.
    const bool valid =
        EVP_DigestVerify(context.get(), signature.data(), signature.size(), messagePointer(data), data.size()) == 1;
    // A rejected signature can leave queue entries, which a later openSslFailure would report as
    // its own cause.
    ERR_clear_error();
    return valid;
}

Ed25519::PrivateKey Ed25519::PrivateKey::generate() {
    PkeyContextHandle context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &generated) != 1) {
        throw CryptoError::openSslFailure("Ed25519 key generation");
    }
    // The raw pointer goes straight into an owning handle, so it is freed if sharing throws.
    return PrivateKey(sharePkey(PkeyHandle(generated)));
}

Ed25519::PrivateKey Ed25519::PrivateKey::fromRawRepresentation(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != keySize) throw CryptoError::invalidKeySize();
    PkeyHandle key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes.data(), bytes.size()));
    if (!key) throw CryptoError::openSslFailure("Ed25519 private key");
    return PrivateKey(sharePkey(std::move(key)));
}

SecureBytes Ed25519::PrivateKey::rawRepresentation() const {
    SecureBytes raw(keySize);
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_private_key(key_.get(), raw.data(), &length) != 1 || length != keySize) {
        throw CryptoError::openSslFailure("Ed25519 private key export");
    }
    return raw;
}

Ed25519::PublicKey Ed25519::PrivateKey::publicKey() const {
    // The public half is rebuilt from its raw bytes instead of sharing key_, so the returned
    // object's EVP_PKEY holds no private key.
    Bytes raw(keySize);
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &length) != 1 || length != keySize) {
        throw CryptoError::openSslFailure("Ed25519 public key export");
    }
    return PublicKey::fromRawRepresentation(raw);
}

Bytes Ed25519::PrivateKey::signature(std::span<const std::uint8_t> data) const {
    DigestContextHandle context(EVP_MD_CTX_new());
    Bytes signature(signatureSize);
    std::size_t length = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, messagePointer(data), data.size()) != 1 ||
        length != signatureSize) {
        throw CryptoError::openSslFailure("Ed25519 sign");
    }
    return signature;
}

} // namespace velmora
