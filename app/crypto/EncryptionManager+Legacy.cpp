/*
 * Opens version-1 envelopes, and raw blobs of either version. A raw blob is cut into the fields of
 * an envelope and passed to the envelope form of decrypt, which finds the key and, for version 1,
 * comes back here to openV1. That tries a PBKDF2-derived key first and the master key itself
 * second; success with the second also queues a background re-seal.
 */
#include "app/crypto/EncryptionManager.hpp"

#include "platform/crypto/AesGcm.hpp"

#include "app/crypto/EncryptionError.hpp"
#include "platform/crypto/Pbkdf2.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>
#include <mutex>

namespace velmora {

namespace {

Bytes slice(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t length) {
    const auto part = bytes.subspan(offset, length);
    return Bytes(part.begin(), part.end());
}

} // namespace

SymmetricKey EncryptionManager::deriveKeyPBKDF2(const SymmetricKey& masterKey, std::span<const std::uint8_t> salt) {
    try {
        return masterKey.withUnsafeBytes([&](std::span<const std::uint8_t> password) {
            return SymmetricKey(
                Pbkdf2::derive(Pbkdf2::PseudoRandomFunction::hmacSha512, password, salt, iterations, aesKeySize));
        });
    } catch (const std::exception&) {
        throw KeyDerivationError();
    }
}

Bytes EncryptionManager::openV1(const EncryptedData& envelope, const SymmetricKey& masterKey,
                                const AesGcm::Nonce& nonce) const {
    // Derived outside the try blocks, so a derivation failure goes to the caller and does not
    // start the fallback to the master key.
    const SymmetricKey derived = deriveKeyPBKDF2(masterKey, envelope.salt);
    const Bytes associatedData = envelope.associatedData.value_or(Bytes{});
    // A failure here is neither logged nor reported, since it may only mean an older envelope; the
    // caller sees the error of the second attempt.
    try {
        Bytes plaintext = AesGcm::openDetached(envelope.ciphertext, envelope.tag, nonce, derived, associatedData);
        logger_.debug("Data decrypted successfully (derived key)");
        return plaintext;
    } catch (const std::exception&) {
        // The oldest envelopes were sealed with the master key itself.
    }
    try {
        Bytes plaintext = AesGcm::openDetached(envelope.ciphertext, envelope.tag, nonce, masterKey, associatedData);
        logger_.info("Decrypted using legacy direct key path; scheduling re-encryption migration");
        scheduleMigrationReseal(envelope, plaintext);
        return plaintext;
    } catch (const std::exception& error) {
        logger_.error("Decryption failed for version {}: {}", {priv(envelope.metadata.keyId), pub(error.what())});
        throw;
    }
}

// The task gets its own copies of the plaintext and associated data, since it can run after the
// caller's are gone.
void EncryptionManager::scheduleMigrationReseal(const EncryptedData& envelope, const Bytes& plaintext) const {
    // The new envelope has no owner to go to: the stored one stays as it is,
    // and the same re-seal runs again the next time it is opened.
    background_.post([liveness = std::weak_ptr<Liveness>(liveness_), associatedData = envelope.associatedData,
                      plaintext = Bytes(plaintext)]() mutable {
        // Taking shared ownership before locking the mutex means the mutex is released before the
        // record can be destroyed.
        const auto alive = liveness.lock();
        if (!alive) return;
        MutexLock guard(alive->mutex);
        if (!alive->manager) return;
        try {
            (void)alive->manager->encrypt(plaintext, associatedData);
        } catch (const std::exception& error) {
            alive->manager->logger_.error("Failed migration re-encryption: {}", {pub(error.what())});
        }
        std::fill(plaintext.begin(), plaintext.end(), std::uint8_t{0});
    });
}

Bytes EncryptionManager::decrypt(std::span<const std::uint8_t> rawBlob) const {
    constexpr std::size_t v2Minimum = 3 + saltSize + nonceSize + tagSize; // 63
    constexpr std::size_t legacyMinimum = nonceSize + tagSize + saltSize; // 60
    const Date now = Date::now();
    EncryptedData envelope;
    envelope.timestamp = now;
    envelope.metadata.algorithm = EncryptionAlgorithm::aes256GCM;
    // A raw blob carries no key id. By the provider's contract, an id with no key stored under it
    // yields the active key.
    envelope.metadata.keyId = legacyDecodeKeyId;
    envelope.metadata.creationDate = now;

    const std::size_t n = rawBlob.size();
    // The size is tested first, so the header comparison does not read past the end of a short
    // blob.
    if (n >= v2Minimum && std::equal(std::begin(v2BlobHeader), std::end(v2BlobHeader), rawBlob.begin())) {
        envelope.salt = slice(rawBlob, 3, saltSize);
        envelope.nonce = slice(rawBlob, 3 + saltSize, nonceSize);
        // A 100-byte blob has its salt at 3, its nonce at 35, 37 bytes of ciphertext at 47 and the
        // tag at 84.
        envelope.ciphertext = slice(rawBlob, 3 + saltSize + nonceSize, n - v2Minimum);
        envelope.tag = slice(rawBlob, n - tagSize, tagSize);
        envelope.metadata.version = 2;
    } else if (n < legacyMinimum) {
        throw EncryptionError(EncryptionError::Code::invalidData);
    } else {
        envelope.nonce = slice(rawBlob, 0, nonceSize);
        // Here 100 bytes give 40 bytes of ciphertext at 12, the tag at 52 and the salt at 68.
        envelope.ciphertext = slice(rawBlob, nonceSize, n - legacyMinimum);
        envelope.tag = slice(rawBlob, n - tagSize - saltSize, tagSize);
        envelope.salt = slice(rawBlob, n - saltSize, saltSize);
        envelope.metadata.version = 1;
    }
    envelope.metadata.nonce = envelope.nonce;
    envelope.metadata.authTag = envelope.tag;
    return decrypt(envelope);
}

} // namespace velmora
