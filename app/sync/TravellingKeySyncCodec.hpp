#pragma once

#include "core/sync/SyncBlob.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

class EncryptionManager;

// What this computer shares with each paired computer: its own peer id and,
// for every peer, the key the two of them share.
struct SyncRecipientKeys {
    std::string localPeerID{};
    std::map<std::string, SymmetricKey> keysByPeer{};
};

// What a pass seals items with: the account's vault key, which travels to
// every computer of the account, or a fresh content key per item wrapped for
// each paired computer.
using SyncSealingMaterial = std::variant<SymmetricKey, SyncRecipientKeys>;

enum class SyncSealingError { noRecipients, notAddressedToThisDevice, wrapNotBoundToThisSlot, noPairedPeerKeyOpensTheWrap };

// Thrown with the case that stopped a seal or an open.
struct SyncSealingFailure : std::runtime_error {
    explicit SyncSealingFailure(SyncSealingError error);
    SyncSealingError error;
};

// Seals one item's sync payload into a blob and opens it again. The payload
// is bound to the item's id and version (the envelope's associated data), so
// a body moved onto another item or version is told apart when it is opened;
// a wrapped content key is bound to its item, peer and version as well.
// Immutable: any thread may use it.
class TravellingKeySyncCodec {
public:
    TravellingKeySyncCodec(const EncryptionManager& encryption, std::string deviceID);

    struct Opened {
        Bytes payload{};
        // The envelope names this blob's id and version.
        bool boundToID = false;
    };

    // This computer's device id, stamped on every blob it seals.
    const std::string& deviceID() const { return deviceID_; }

    SyncBlob seal(std::span<const std::uint8_t> payload, const std::string& id, std::int64_t version, Date modifiedAt,
                  const SyncSealingMaterial& material) const;
    Opened openReportingBinding(const SyncBlob& blob, const SyncSealingMaterial& material) const;

    static Bytes payloadBinding(std::string_view id, std::int64_t version);
    static Bytes wrapBinding(std::string_view id, std::string_view recipient, std::int64_t version);

private:
    SymmetricKey contentKey(const SyncBlob& blob, const SyncSealingMaterial& material) const;

    const EncryptionManager& encryption_;
    std::string deviceID_;
};

} // namespace velmora
