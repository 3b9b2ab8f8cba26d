#pragma once

#include <string_view>

namespace velmora {

// The fixed ASCII labels of deletion witnesses. Every computer that syncs
// with another must use the same texts, so they never change: a new form gets
// a new label with a new version number. They are distinct from each other and
// from every other label of the system.
struct SyncWitnessLabels {
    // HKDF info of the account witness key, derived from the vault key.
    static constexpr std::string_view accountKeyInfo{"velmora.sync.account-tombstone-key.v1"};
    // Prefix of the id-only account witness message (followed by the id's bytes).
    static constexpr std::string_view accountIDOnlyMessage{"velmora.sync.account-tombstone.v1|"};
    // Tag label of the account witness that binds the version as well as the id.
    static constexpr std::string_view accountVersionedMessage{"velmora.sync.account-tombstone.v2"};
    // HKDF info of the per-pair witness key, derived from the pairing's frame key.
    static constexpr std::string_view peerKeyInfo{"velmora.sync.peer-tombstone-key.v2"};
    // Tag label of the per-pair witness message.
    static constexpr std::string_view peerMessage{"velmora.sync.peer-tombstone.v2"};
};

} // namespace velmora
