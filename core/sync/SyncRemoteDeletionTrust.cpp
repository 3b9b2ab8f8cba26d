/*
 * Decides whether a remote deletion record may take effect, by one of four modes fixed when the
 * object is made. The factories pair each mode with the witness or lookup it needs, and admits
 * reads just that one. For a pass, memoizedForOnePass wraps a per-pair lookup in a cache that
 * remembers answers by peer id.
 */
#include "core/sync/SyncRemoteDeletionTrust.hpp"

#include "platform/runtime/Mutex.hpp"

#include <map>
#include <mutex>

namespace velmora {

namespace {

// Memoises a per-pair lookup for one pass.
class PeerWitnessMemo {
public:
    explicit PeerWitnessMemo(SyncRemoteDeletionTrust::PeerLookup lookup) : lookup_(std::move(lookup)) {}

    std::optional<SyncPeerDeletionWitness> witness(const std::string& peerID) {
        {
            MutexLock lock(mutex_);
            auto cached = cache_.find(peerID);
            // The cached value may itself be empty: a peer known to have no witness is answered
            // here without another lookup.
            if (cached != cache_.end()) return cached->second;
        }
        // An empty lookup is handled here because the wrapper built around this memo is never
        // empty, so the test in admits cannot catch it.
        auto answer = lookup_ ? lookup_(peerID) : std::nullopt;
        MutexLock lock(mutex_);
        cache_.insert_or_assign(peerID, answer);
        return answer;
    }

private:
    SyncRemoteDeletionTrust::PeerLookup lookup_;
    Mutex mutex_;
    std::map<std::string, std::optional<SyncPeerDeletionWitness>> cache_ GUARDED_BY(mutex_);
};

} // namespace

SyncRemoteDeletionTrust::SyncRemoteDeletionTrust(Mode mode, std::optional<SyncDeletionWitness> witness,
                                                 PeerLookup lookup)
    : mode_(mode), witness_(std::move(witness)), lookup_(std::move(lookup)) {}

SyncRemoteDeletionTrust SyncRemoteDeletionTrust::witnessRequired(SyncDeletionWitness witness) {
    return SyncRemoteDeletionTrust(Mode::witnessRequired, std::move(witness), {});
}

SyncRemoteDeletionTrust SyncRemoteDeletionTrust::witnessOptional(SyncDeletionWitness witness) {
    return SyncRemoteDeletionTrust(Mode::witnessOptional, std::move(witness), {});
}

SyncRemoteDeletionTrust SyncRemoteDeletionTrust::perPairWitness(PeerLookup lookup) {
    return SyncRemoteDeletionTrust(Mode::perPairWitness, std::nullopt, std::move(lookup));
}

SyncRemoteDeletionTrust SyncRemoteDeletionTrust::unverifiable() {
    return SyncRemoteDeletionTrust(Mode::unverifiable, std::nullopt, {});
}

SyncRemoteDeletionTrust SyncRemoteDeletionTrust::memoizedForOnePass() const {
    if (mode_ != Mode::perPairWitness) return *this;
    auto memo = std::make_shared<PeerWitnessMemo>(lookup_);
    // The lambda shares ownership of the memo, so copies of the returned object use one cache and
    // keep it alive.
    return perPairWitness([memo](const std::string& peerID) { return memo->witness(peerID); });
}

bool SyncRemoteDeletionTrust::admits(const SyncBlobMetadata& record) const {
    if (!record.isDeleted) return false;
    switch (mode_) {
    case Mode::witnessRequired:
        // witness_ can be read unchecked here and in the next case, as the constructor is private
        // and both factories for these modes fill it.
        return witness_->verify(record.deletionWitness, record.id, record.version);
    case Mode::witnessOptional:
        return !record.deletionWitness || witness_->verify(record.deletionWitness, record.id, record.version);
    case Mode::perPairWitness: {
        if (!lookup_) return false;
        auto peerWitness = lookup_(record.deviceID);
        // A peer without a witness is refused before the record's own witness is looked at.
        return peerWitness && peerWitness->verify(record.deletionWitness, record.deviceID, record.id, record.version);
    }
    case Mode::unverifiable:
        return false;
    }
    return false;
}

} // namespace velmora
