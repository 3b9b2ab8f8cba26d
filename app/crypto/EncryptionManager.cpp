/*
 * Seals plaintext into version-2 envelopes and opens envelopes by their version number. The
 * sealing paths meet in the general sealV2, which draws a salt and nonce, derives an item key from
 * the master key and leaves the cipher step to a callback, so whole and piecewise plaintext end in
 * the same kind of envelope. Decrypting an envelope goes through openWithKey, which repeats the
 * derivation from the stored salt or hands version 1 to openV1. Master keys come from the caller
 * or, on each call, from the key provider. Background work reaches the manager through the
 * Liveness record, which the destructor clears under its mutex.
 */
#include "app/crypto/EncryptionManager.hpp"
#include "platform/foundation/Signposts.hpp"

#include "platform/crypto/AesGcm.hpp"

#include "app/crypto/EncryptionError.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "core/history/EnvelopeLabels.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

namespace velmora {

namespace {

// Built on first use and shared by the managers made with the one-argument constructor, so it does
// not end with any one of them.
Executor& sharedBackground() {
    static ThreadPool pool("com.velmora.encryption.background", 1);
    return pool;
}

// The span only points into the optional's bytes, which must outlive it. Absent data gives an
// empty span, just as empty data does.
std::span<const std::uint8_t> spanOf(const std::optional<Bytes>& associatedData) {
    return associatedData ? std::span<const std::uint8_t>(*associatedData) : std::span<const std::uint8_t>();
}

Bytes toBytes(const std::array<std::uint8_t, AesGcm::nonceSize>& bytes) { return Bytes(bytes.begin(), bytes.end()); }
Bytes toBytes(const std::array<std::uint8_t, AesGcm::tagSize>& bytes) { return Bytes(bytes.begin(), bytes.end()); }

} // namespace

EncryptionManager::EncryptionManager(EncryptionKeyProvider& keyProvider)
    : EncryptionManager(keyProvider, NotificationCenter::defaultCenter(), sharedBackground()) {}

EncryptionManager::EncryptionManager(EncryptionKeyProvider& keyProvider, NotificationCenter& center,
                                     Executor& background)
    : keyProvider_(keyProvider), background_(background), liveness_(std::make_shared<Liveness>()) {
    liveness_->manager = this;
    // The handler only logs, through its own copy of the logger, so it does not touch the manager.
    // Rotation needs no more, since no key is cached here.
    keyRotatedObservation_ = center.addObserver(keyRotatedNotification, [logger = logger_](const Notification&) {
        logger.info("Encryption key rotated, updating internal references");
    });
}

EncryptionManager::~EncryptionManager() {
    keyRotatedObservation_.cancel();
    // Waits for a re-seal that is running now; later ones find no manager.
    MutexLock guard(liveness_->mutex);
    liveness_->manager = nullptr;
}

Bytes EncryptionManager::generateSecureRandom(std::size_t count) {
    // The platform source aborts rather than hand out weak bytes, so there is
    // no failure to report here.
    return Random::bytes(count);
}

EncryptedData EncryptionManager::sealV2(std::span<const std::uint8_t> plaintext, const SymmetricKey& masterKey,
                                        const std::optional<Bytes>& associatedData) const {
    return sealV2(
        masterKey, associatedData,
        [plaintext](const SymmetricKey& itemKey, const AesGcm::Nonce& nonce, std::span<const std::uint8_t> cipherData) {
            // The callback runs before sealV2 returns, so capturing a view of the plaintext is
            // enough.
            return AesGcm::sealDetached(plaintext, itemKey, nonce, cipherData);
        });
}

EncryptedData EncryptionManager::sealV2(const SymmetricKey& masterKey, const std::optional<Bytes>& associatedData,
                                        const Sealing& sealing) const {
    // Salt and nonce come from one draw of the secure random source.
    std::array<std::uint8_t, saltSize + nonceSize> fresh;
    // Of these 44 bytes the first 32 become the salt and the last 12 the nonce. A new salt gives
    // each envelope its own item key.
    Random::fill(fresh);
    Bytes salt(fresh.begin(), fresh.begin() + saltSize);
    const AesGcm::Nonce nonce(std::span<const std::uint8_t>(fresh).subspan(saltSize));
    const SymmetricKey itemKey = HistoryStoreEnvelope::deriveKey(masterKey, salt);
    const V2CipherAssociatedData cipherData(spanOf(associatedData));
    AesGcm::Detached sealed = sealing(itemKey, nonce, cipherData.bytes());

    const Date now = Date::now();
    EncryptedData envelope;
    envelope.ciphertext = std::move(sealed.ciphertext);
    envelope.nonce = toBytes(nonce.bytes());
    envelope.tag = toBytes(sealed.tag);
    // Moved only now, after the item key was derived from it; opening needs the stored salt to
    // derive the same key.
    envelope.salt = std::move(salt);
    envelope.timestamp = now;
    // Stored as the caller gave it; openWithKey rebuilds the cipher's associated data from these
    // bytes.
    envelope.associatedData = associatedData;
    envelope.metadata.algorithm = EncryptionAlgorithm::aes256GCM;
    // Marks a key supplied by the caller; the paths that use the provider's key overwrite it with
    // the real id afterwards.
    envelope.metadata.keyId = customKeyId;
    // The metadata only repeats these values: openWithKey reads the envelope's own nonce and tag.
    envelope.metadata.nonce = envelope.nonce;
    envelope.metadata.authTag = envelope.tag;
    envelope.metadata.version = 2;
    envelope.metadata.creationDate = now;
    logger_.debug("Data encrypted successfully (HKDF v2 envelope)");
    return envelope;
}

EncryptedData EncryptionManager::encrypt(std::span<const std::uint8_t> plaintext, const SymmetricKey& key,
                                         const std::optional<Bytes>& associatedData) const {
    return Signposts::interval(Signposts::crypto(), "crypto.encrypt",
                               [&] { return sealV2(plaintext, key, associatedData); });
}

EncryptedData EncryptionManager::encrypt(std::span<const std::uint8_t> plaintext,
                                         const std::optional<Bytes>& associatedData) const {
    return Signposts::interval(Signposts::crypto(), "crypto.encrypt", [&] {
        // Key and id come from one call so that they belong together. With two calls, a rotation
        // in between could put the new id on data sealed under the old key.
        const KeyMaterial material = keyProvider_.currentKeyMaterial();
        EncryptedData envelope = sealV2(plaintext, material.key, associatedData);
        envelope.metadata.keyId = material.keyId;
        return envelope;
    });
}

EncryptedData EncryptionManager::encryptPieces(std::size_t plaintextSize, const PlaintextWriter& write,
                                               const std::optional<Bytes>& associatedData) const {
    const KeyMaterial material = keyProvider_.currentKeyMaterial();
    EncryptedData envelope =
        sealV2(material.key, associatedData,
               [&](const SymmetricKey& itemKey, const AesGcm::Nonce& nonce, std::span<const std::uint8_t> cipherData) {
                   AesGcm::PieceSealer sealer(itemKey, nonce, cipherData);
                   AesGcm::Detached sealed;
                   sealed.ciphertext.reserve(plaintextSize);
                   write([&](std::span<const std::uint8_t> piece) { sealer.update(piece, sealed.ciphertext); });
                   // GCM ciphertext is as long as its plaintext, so its size counts what was
                   // written: pieces of 4 and 5 bytes against an announced 10 give 9 and throw
                   // before a tag is made.
                   if (sealed.ciphertext.size() != plaintextSize) {
                       throw std::logic_error("The plaintext written differs from its announced size");
                   }
                   sealed.tag = sealer.finish();
                   return sealed;
               });
    envelope.metadata.keyId = material.keyId;
    return envelope;
}

Bytes EncryptionManager::decrypt(const EncryptedData& envelope, const SymmetricKey& key) const {
    return Signposts::interval(Signposts::crypto(), "crypto.decrypt", [&] { return openWithKey(envelope, key); });
}

Bytes EncryptionManager::decrypt(const EncryptedData& envelope) const {
    return Signposts::interval(Signposts::crypto(), "crypto.decrypt", [&] {
        const auto key = keyProvider_.getEncryptionKey(envelope.metadata.keyId);
        // By the provider's contract an unknown id yields the active key, so a wrong key shows up
        // later, as a failed tag check, and not here.
        if (!key) {
            logger_.error("Decryption key not found for version: {}", {priv(envelope.metadata.keyId)});
            throw EncryptionError(EncryptionError::Code::keyNotAvailable);
        }
        return openWithKey(envelope, *key);
    });
}

Bytes EncryptionManager::openWithKey(const EncryptedData& envelope, const SymmetricKey& key) const {
    // A nonce or tag of the wrong length is rejected before anything else.
    const AesGcm::Nonce nonce(envelope.nonce);
    // Tested ahead of the version switch, so a malformed version-1 envelope does not cost 600000
    // PBKDF2 rounds.
    if (envelope.tag.size() != tagSize) throw CryptoError::invalidParameter("the AES-GCM tag must be 16 bytes long");
    switch (envelope.metadata.version) {
    case 2: {
        const SymmetricKey itemKey = HistoryStoreEnvelope::deriveKey(key, envelope.salt);
        const V2CipherAssociatedData cipherData(spanOf(envelope.associatedData));
        return AesGcm::openDetached(envelope.ciphertext, envelope.tag, nonce, itemKey, cipherData.bytes());
    }
    case 1: return openV1(envelope, key, nonce);
    default:
        logger_.error("Unknown envelope version {} — refusing to decrypt", {pub(envelope.metadata.version)});
        throw EncryptionError(EncryptionError::Code::invalidData);
    }
}

std::unique_ptr<AesGcm::PieceOpener> EncryptionManager::pieceOpener(const EncryptedData& header) const {
    // Version 1 is left to decrypt, as openV1 may have to go through the ciphertext twice, with
    // different keys.
    if (header.metadata.version != 2 || header.metadata.algorithm != EncryptionAlgorithm::aes256GCM) return nullptr;
    const AesGcm::Nonce nonce(header.nonce);
    const auto key = keyProvider_.getEncryptionKey(header.metadata.keyId);
    if (!key) throw EncryptionError(EncryptionError::Code::keyNotAvailable);
    // Key and associated data must be built exactly as in case 2 of openWithKey, or envelopes that
    // decrypt accepts would fail here.
    const SymmetricKey itemKey = HistoryStoreEnvelope::deriveKey(*key, header.salt);
    const V2CipherAssociatedData cipherData(spanOf(header.associatedData));
    return std::make_unique<AesGcm::PieceOpener>(itemKey, nonce, cipherData.bytes());
}

Bytes EncryptionManager::openHistoryEnvelope(std::span<const std::uint8_t> blob,
                                             std::span<const std::uint8_t> associatedData) const {
    // The key id sits inside the blob, so the key is supplied through a callback that takes the
    // id.
    const auto lookup = [this](const std::string& keyId) {
        auto key = keyProvider_.getEncryptionKey(keyId);
        if (!key) {
            logger_.error("Decryption key not found for history envelope version: {}", {pub(keyId)});
            throw EncryptionError(EncryptionError::Code::keyNotAvailable);
        }
        // Dereferencing the optional gives an lvalue, so without the move the key would be copied.
        return std::move(*key);
    };
    return HistoryStoreEnvelope::open(blob, lookup, associatedData);
}

} // namespace velmora
