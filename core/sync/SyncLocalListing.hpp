#pragma once

#include "core/sync/SyncBlob.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <vector>

namespace velmora {

// The local side of a pass: the headers of every syncable local item, and a
// way to seal only the items the pass selects.
struct SyncLocalListing {
    // Seals the requested items. It may leave out an item it cannot seal and
    // may return an item in a newer state than asked for. May fail; callable
    // from any thread.
    using Seal = std::function<Task<std::vector<SyncBlob>>(std::vector<SyncBlobMetadata>)>;

    std::vector<SyncBlobMetadata> metadata{};
    Seal seal{};

    SyncLocalListing() = default;
    SyncLocalListing(std::vector<SyncBlobMetadata> metadata, Seal seal);
    // From blobs sealed in advance: sealing looks each request up by id (the
    // first blob of an id counts) and leaves out ids it does not hold.
    static SyncLocalListing presealed(std::vector<SyncBlob> blobs);

    // The only way the engine seals: an empty request seals nothing; of what
    // seal returns, only requested ids in the requested state are kept (an item
    // that changed since the listing is dropped, the next pass takes it up).
    Task<std::vector<SyncBlob>> blobs(std::vector<SyncBlobMetadata> requested) const;
};

} // namespace velmora
