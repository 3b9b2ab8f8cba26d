#pragma once

#include "core/sync/SyncBlob.hpp"
#include "core/sync/SyncDeletionWitness.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

// Which proof a pass demands before a remote deletion removes anything here.
//   witnessRequired: the record's witness is present and valid.
//   witnessOptional: no witness, or a valid one.
//   perPairWitness:  the lookup gives a witness for the sending computer (the
//                    record's deviceID) and the record's witness is valid for
//                    that sender, id and version.
//   unverifiable:    never; every remote deletion is refused.
class SyncRemoteDeletionTrust {
public:
    enum class Mode { witnessRequired, witnessOptional, perPairWitness, unverifiable };
    using PeerLookup = std::function<std::optional<SyncPeerDeletionWitness>(const std::string& peerID)>;

    static SyncRemoteDeletionTrust witnessRequired(SyncDeletionWitness witness);
    static SyncRemoteDeletionTrust witnessOptional(SyncDeletionWitness witness);
    static SyncRemoteDeletionTrust perPairWitness(PeerLookup lookup);
    static SyncRemoteDeletionTrust unverifiable();

    Mode mode() const { return mode_; }

    // The same trust, with a per-pair lookup answered at most once per peer id
    // (an absence counts as an answer). The lookup is called without the
    // cache's lock held. Other modes are returned unchanged.
    SyncRemoteDeletionTrust memoizedForOnePass() const;

    // Whether a deletion record is admitted. A live record is never admitted.
    bool admits(const SyncBlobMetadata& record) const;

private:
    SyncRemoteDeletionTrust(Mode mode, std::optional<SyncDeletionWitness> witness, PeerLookup lookup);

    Mode mode_;
    std::optional<SyncDeletionWitness> witness_;
    PeerLookup lookup_;
};

} // namespace velmora
