/*
 * Copies a sealed item's header fields out and compares item states through one shared template,
 * so blobs and headers follow the same rule.
 */
#include "core/sync/SyncBlob.hpp"

namespace velmora {

bool SyncBlobMetadata::logicallySameAs(const SyncBlobMetadata& other) const { return logicallyMatches(*this, other); }

SyncBlobMetadata SyncBlob::metadata() const {
    return SyncBlobMetadata{id, modifiedAt, version, deviceID, isDeleted, deletionWitness};
}

bool SyncBlob::logicallySameAs(const SyncBlob& other) const { return logicallyMatches(*this, other); }

} // namespace velmora
