#pragma once

#include "app/sync/TravellingKeySyncCodec.hpp"
#include "app/sync/peer/PairedPeerRecord.hpp"
#include "platform/crypto/SymmetricKey.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class LocalSyncSecretStore;

// The keys that wrap each synced item's content key for one paired computer.
// Both computers of a pair hold the same record, so both derive the same key:
// what one wraps for the other, the other unwraps. Stateless; any thread.
class MultipeerContentKeys {
public:
    // HKDF info of the content key. Every computer must use the same text.
    static constexpr std::string_view contentKeyLabel{"velmora.multipeer.content-key.v2"};

    // HKDF-SHA256 with the record's frame key as input key material, an empty
    // salt and the label as info; 32 bytes. It does not check the record and
    // never fails, whatever the frame key's length.
    static SymmetricKey contentKey(const PairedPeerRecord& record);

    // One key per indexed peer that has a usable record, under its peer name,
    // with `localPeerID` passed through. None when the index cannot be read or
    // no peer has a usable record; a peer whose record cannot be read is left
    // out. Nothing is thrown or logged. The index is read once and each record
    // under its own hold of the store's lock.
    static std::optional<SyncRecipientKeys> recipients(const std::string& localPeerID,
                                                       LocalSyncSecretStore& secretStore);
};

} // namespace velmora
