/*
 * Derives a content key from each pairing record and gathers the keys of all usable peers for
 * sealing. Peers are listed first and their records fetched one by one, so a peer forgotten in
 * between is simply skipped.
 */
#include "app/sync/peer/MultipeerContentKeys.hpp"

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "platform/crypto/Hkdf.hpp"

#include <exception>
#include <vector>

namespace velmora {

SymmetricKey MultipeerContentKeys::contentKey(const PairedPeerRecord& record) {
    const std::span<const std::uint8_t> info(reinterpret_cast<const std::uint8_t*>(contentKeyLabel.data()),
                                             contentKeyLabel.size());
    // The frame key is the only input that varies, so a pairing stored with a new frame key yields
    // a new content key.
    return SymmetricKey(Hkdf::derive(record.frameKey, {}, info, 32));
}

std::optional<SyncRecipientKeys> MultipeerContentKeys::recipients(const std::string& localPeerID,
                                                                  LocalSyncSecretStore& secretStore) {
    std::vector<std::string> peers;
    try {
        peers = secretStore.pairedPeers();
    } catch (const std::exception&) {
        // No readable index: nobody to seal for.
        return std::nullopt;
    }
    SyncRecipientKeys keys;
    keys.localPeerID = localPeerID;
    for (const std::string& peer : peers) {
        std::optional<PairedPeerRecord> record;
        try {
            record = secretStore.record(peer);
        } catch (const std::exception&) {
            continue;
        }
        if (!record) continue;
        // A name repeated in the index overwrites its own entry, leaving one key per peer.
        keys.keysByPeer.insert_or_assign(peer, contentKey(*record));
    }
    if (keys.keysByPeer.empty()) return std::nullopt;
    return keys;
}

} // namespace velmora
