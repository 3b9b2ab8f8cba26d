/*
 * Encrypts sync payloads into blobs and decrypts them again, with the key chosen by the sealing
 * material. With a vault key the payload is encrypted directly; with recipient keys it is
 * encrypted once under a random content key, and that key is encrypted again for each peer.
 * Opening runs the same way back: contentKey finds the key, then openReportingBinding decrypts the
 * body and compares its binding. Sealing and opening must build the bindings from the same fields,
 * or the comparisons fail.
 */
#include "app/sync/TravellingKeySyncCodec.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "app/sync/SyncEnvelopeLabels.hpp"
#include "core/sync/SyncLengthPrefixed.hpp"
#include "platform/crypto/SecureZero.hpp"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::size_t contentKeyBytes = 32;

Bytes envelopeText(const EncryptedData& envelope) {
    const std::string text = envelope.encode();
    return Bytes(text.begin(), text.end());
}

EncryptedData envelopeOf(const Bytes& text) {
    return EncryptedData::decode(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

} // namespace

SyncSealingFailure::SyncSealingFailure(SyncSealingError failure)
    : std::runtime_error("The sync item could not be sealed or opened"), error(failure) {}

TravellingKeySyncCodec::TravellingKeySyncCodec(const EncryptionManager& encryption, std::string deviceID)
    : encryption_(encryption), deviceID_(std::move(deviceID)) {}

Bytes TravellingKeySyncCodec::payloadBinding(std::string_view id, std::int64_t version) {
    return syncLengthPrefixed({SyncEnvelopeLabels::payloadBindingLabel, id, std::to_string(version)});
}

Bytes TravellingKeySyncCodec::wrapBinding(std::string_view id, std::string_view recipient, std::int64_t version) {
    return syncLengthPrefixed({SyncEnvelopeLabels::peerKeyWrapLabel, id, recipient, std::to_string(version)});
}

SyncBlob TravellingKeySyncCodec::seal(std::span<const std::uint8_t> payload, const std::string& id,
                                      std::int64_t version, Date modifiedAt,
                                      const SyncSealingMaterial& material) const {
    SyncBlob blob;
    blob.id = id;
    blob.modifiedAt = modifiedAt;
    blob.version = version;
    blob.deviceID = deviceID_;
    if (const auto* vaultKey = std::get_if<SymmetricKey>(&material)) {
        // No wraps are set on this path, so a blob sealed with the vault key cannot be opened with
        // recipient keys.
        blob.ciphertext = envelopeText(encryption_.encrypt(payload, *vaultKey, payloadBinding(id, version)));
        return blob;
    }
    const auto& recipients = std::get<SyncRecipientKeys>(material);
    // Checked before anything is encrypted: without a recipient the content key would be lost on
    // return and nobody could open the blob.
    if (recipients.keysByPeer.empty()) throw SyncSealingFailure(SyncSealingError::noRecipients);
    // The size is given in bits: 32 * 8 = 256.
    const SymmetricKey contentKey = SymmetricKey::random(contentKeyBytes * 8);
    blob.ciphertext = envelopeText(encryption_.encrypt(payload, contentKey, payloadBinding(id, version)));
    std::map<std::string, Bytes> wraps;
    contentKey.withUnsafeBytes([&](std::span<const std::uint8_t> keyBytes) {
        for (const auto& [peer, shared] : recipients.keysByPeer) {
            // Each wrap is stored under the peer that is to open it, and the binding names that
            // same peer. Two peers give one ciphertext and two wraps. The sealing computer gets a
            // wrap only if its own id is among the keys.
            wraps.emplace(peer, envelopeText(encryption_.encrypt(keyBytes, shared, wrapBinding(id, peer, version))));
        }
    });
    blob.keyWraps = std::move(wraps);
    return blob;
}

SymmetricKey TravellingKeySyncCodec::contentKey(const SyncBlob& blob, const SyncSealingMaterial& material) const {
    if (const auto* vaultKey = std::get_if<SymmetricKey>(&material)) return *vaultKey;
    const auto& recipients = std::get<SyncRecipientKeys>(material);
    const Bytes* wrapText = nullptr;
    if (blob.keyWraps) {
        const auto found = blob.keyWraps->find(recipients.localPeerID);
        if (found != blob.keyWraps->end()) wrapText = &found->second;
    }
    if (wrapText == nullptr) throw SyncSealingFailure(SyncSealingError::notAddressedToThisDevice);
    const EncryptedData wrap = envelopeOf(*wrapText);
    // The expected binding is rebuilt from the blob's id and version and this computer's peer id,
    // so a wrap copied from another item, version or recipient is refused before any key is tried.
    if (wrap.associatedData != wrapBinding(blob.id, recipients.localPeerID, blob.version)) {
        throw SyncSealingFailure(SyncSealingError::wrapNotBoundToThisSlot);
    }
    // The map is ordered by peer id: the keys are tried in that order.
    for (const auto& [peer, shared] : recipients.keysByPeer) {
        Bytes opened;
        try {
            opened = encryption_.decrypt(wrap, shared);
        } catch (const std::exception&) {
            // A failure here means only that this peer's key does not fit. The blob's device id is
            // not used to pick the key, so the others still have to be tried.
            continue;
        }
        const bool fits = opened.size() == contentKeyBytes;
        std::optional<SymmetricKey> key;
        if (fits) key.emplace(std::span<const std::uint8_t>(opened));
        // The plain key bytes are wiped before leaving the iteration, whether or not they had the
        // right size. A wrong size counts as a key that does not fit, and the next peer is tried.
        secureZero(opened.data(), opened.size());
        if (key) return std::move(*key);
    }
    throw SyncSealingFailure(SyncSealingError::noPairedPeerKeyOpensTheWrap);
}

TravellingKeySyncCodec::Opened TravellingKeySyncCodec::openReportingBinding(const SyncBlob& blob,
                                                                          const SyncSealingMaterial& material) const {
    const EncryptedData envelope = envelopeOf(blob.ciphertext);
    const SymmetricKey key = contentKey(blob, material);
    Opened opened;
    opened.payload = encryption_.decrypt(envelope, key);
    // A mismatch is reported and not thrown, unlike one in a key wrap, and the payload is returned
    // with it. Callers have to look at `boundToID` before they take the payload as this item's.
    opened.boundToID = envelope.associatedData == payloadBinding(blob.id, blob.version);
    return opened;
}

} // namespace velmora
