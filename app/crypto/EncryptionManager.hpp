#pragma once

#include "app/crypto/EncryptionKeyProvider.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "platform/crypto/AesGcm.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>

namespace velmora {

class Executor;
class NotificationCenter;

// Seals bytes into EncryptedData envelopes and opens them again.
//
// Version 2 (written): the item key is HKDF-SHA256(master key, fresh 32-byte
// salt, EnvelopeLabels::hkdfInfo); AES-256-GCM with a fresh nonce over
// v2AADPrefix followed by the caller's associated data. Version 1 (read only):
// the item key is PBKDF2-HMAC-SHA512 of the master key, 600000 rounds, or the
// master key itself for the oldest envelopes; no prefix.
//
// The manager holds no key and no mutable state: every call asks the key
// provider afresh, and any thread may call it.
class EncryptionManager {
public:
    static constexpr std::size_t aesKeySize = 32;
    static constexpr std::size_t nonceSize = 12;
    static constexpr std::size_t tagSize = 16;
    static constexpr std::size_t saltSize = 32;
    static constexpr std::uint32_t iterations = 600000;
    // Marks a raw version-2 blob: "VL" followed by 0x02.
    static constexpr std::uint8_t v2BlobHeader[3] = {'V', 'L', 0x02};
    static constexpr const char* customKeyId = "custom-key";
    static constexpr const char* legacyDecodeKeyId = "legacy-decode";
    static constexpr const char* keyRotatedNotification = "encryptionKeyRotated";

    // The PBKDF2 derivation of a version-1 key failed.
    class KeyDerivationError : public std::runtime_error {
    public:
        KeyDerivationError() : std::runtime_error("Key derivation failed") {}
    };

    // `background` runs the re-seal started when a version-1 envelope opens
    // only under the bare master key; by default a shared background pool.
    explicit EncryptionManager(EncryptionKeyProvider& keyProvider);
    EncryptionManager(EncryptionKeyProvider& keyProvider, NotificationCenter& center, Executor& background);
    ~EncryptionManager();
    EncryptionManager(const EncryptionManager&) = delete;
    EncryptionManager& operator=(const EncryptionManager&) = delete;

    // Seals under the active master key; throws EncryptionError::keyNotAvailable without one.
    EncryptedData encrypt(std::span<const std::uint8_t> plaintext,
                          const std::optional<Bytes>& associatedData = std::nullopt) const;
    // Seals under the given key; the envelope's key id is "custom-key".
    EncryptedData encrypt(std::span<const std::uint8_t> plaintext, const SymmetricKey& key,
                          const std::optional<Bytes>& associatedData = std::nullopt) const;

    // Hands each piece of a plaintext to the sink it is given, in order.
    using PlaintextWriter = std::function<void(const std::function<void(std::span<const std::uint8_t>)>&)>;
    // Seals under the active master key, like encrypt, a plaintext of
    // `plaintextSize` bytes that `write` hands over in pieces: the envelope is
    // the one encrypt makes of the pieces joined, and the joined plaintext is
    // never held. Throws std::logic_error when the pieces differ in length
    // from `plaintextSize`.
    EncryptedData encryptPieces(std::size_t plaintextSize, const PlaintextWriter& write,
                                const std::optional<Bytes>& associatedData = std::nullopt) const;

    // Opens with the master key named by the envelope's key id.
    Bytes decrypt(const EncryptedData& envelope) const;
    // Opens with the given key.
    Bytes decrypt(const EncryptedData& envelope, const SymmetricKey& key) const;
    // Opens a raw blob: "VL" 0x02 | salt | nonce | ciphertext | tag (version 2),
    // or nonce | ciphertext | tag | salt (version 1). Only the active key opens it.
    Bytes decrypt(std::span<const std::uint8_t> rawBlob) const;

    // An opener for the ciphertext of `header`'s envelope read in pieces (its own ciphertext is
    // not looked at), keyed as decrypt keys it: for a version-2 AES-256-GCM envelope only; none
    // for any other (they open whole, with decrypt). Throws EncryptionError::keyNotAvailable
    // without the envelope's key, and CryptoError for a nonce of the wrong length; logs nothing,
    // for a caller that then opens the envelope whole and has decrypt say why it fails.
    std::unique_ptr<AesGcm::PieceOpener> pieceOpener(const EncryptedData& header) const;

    // Opens a history database blob, looking its key id up through the key provider.
    Bytes openHistoryEnvelope(std::span<const std::uint8_t> blob, std::span<const std::uint8_t> associatedData) const;

    static Bytes generateSecureRandom(std::size_t count);
    // The version-1 item key.
    static SymmetricKey deriveKeyPBKDF2(const SymmetricKey& masterKey, std::span<const std::uint8_t> salt);

private:
    // Lets a background re-seal find out whether the manager still exists.
    struct Liveness {
        Mutex mutex;
        const EncryptionManager* manager GUARDED_BY(mutex) = nullptr;
    };

    // Makes the item key and nonce, and the sealed parts with `sealing`.
    using Sealing = std::function<AesGcm::Detached(const SymmetricKey& itemKey, const AesGcm::Nonce& nonce,
                                                   std::span<const std::uint8_t> cipherAssociatedData)>;
    EncryptedData sealV2(std::span<const std::uint8_t> plaintext, const SymmetricKey& masterKey,
                         const std::optional<Bytes>& associatedData) const;
    EncryptedData sealV2(const SymmetricKey& masterKey, const std::optional<Bytes>& associatedData,
                         const Sealing& sealing) const;
    Bytes openWithKey(const EncryptedData& envelope, const SymmetricKey& key) const;
    Bytes openV1(const EncryptedData& envelope, const SymmetricKey& masterKey, const AesGcm::Nonce& nonce) const;
    void scheduleMigrationReseal(const EncryptedData& envelope, const Bytes& plaintext) const;

    const Logger logger_{"Encryption"};
    EncryptionKeyProvider& keyProvider_;
    Executor& background_;
    std::shared_ptr<Liveness> liveness_;
    ObservationToken keyRotatedObservation_;
};

} // namespace velmora
