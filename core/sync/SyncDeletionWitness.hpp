#pragma once

#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// The proof carried by an account deletion record that a holder of the
// account's vault key wrote it: HMAC-SHA256 under a key derived from the vault
// key. Every computer of the account derives the same key.
//
// Two forms verify. The one this program mints binds the item's id and the
// deleted version, so a deletion replayed later cannot pass for one of a newer
// version. The id-only form, which older peers still send, binds the id alone;
// it is read, and the pass never lets any deletion remove a local copy newer
// than the version the deletion record names.
class SyncDeletionWitness {
public:
    explicit SyncDeletionWitness(const SymmetricKey& vaultKey);

    // The version-bound witness (32 bytes): length-prefixed label, length-
    // prefixed UTF-8 id, then the version as 8 big-endian bytes.
    Bytes mint(std::string_view itemID, std::int64_t version) const;
    // The id-only witness (32 bytes): label "…v1|" followed by the id's bytes.
    Bytes mintIDOnly(std::string_view itemID) const;

    // True when the witness is the version-bound form for this id and a version
    // above 0, or the id-only form for this id. Compared in constant time;
    // absent or of another length is false.
    bool verify(const std::optional<Bytes>& witness, std::string_view itemID, std::int64_t version) const;

private:
    SymmetricKey key_;
};

// The proof carried by a deletion record sent between paired computers: keyed
// by the pair's own secret, binding the sending peer, the id and the version.
class SyncPeerDeletionWitness {
public:
    // `frameKey`: the frame key of the pairing record.
    explicit SyncPeerDeletionWitness(const SymmetricKey& frameKey);

    Bytes mint(std::string_view senderPeerID, std::string_view itemID, std::int64_t version) const;
    // Absent, another length, or a version of 0 or less is false.
    bool verify(const std::optional<Bytes>& witness, std::string_view senderPeerID, std::string_view itemID,
                std::int64_t version) const;

    // The message that is authenticated (exposed for the format's test vectors).
    static Bytes message(std::string_view senderPeerID, std::string_view itemID, std::int64_t version);

private:
    SymmetricKey key_;
};

} // namespace velmora
