/*
 * Supplies the default answers for transports that implement only the required operations; apart
 * from pullPage, which splits the result of pull() into headers and bodies, they do nothing or
 * return an empty list.
 */
#include "core/sync/SyncTransport.hpp"

namespace velmora {

Task<std::vector<SyncItemIssue>> SyncTransport::itemIssues() { co_return std::vector<SyncItemIssue>{}; }

Task<SyncPullPage> SyncTransport::pullPage() {
    auto pulling = pull();
    std::vector<SyncBlob> blobs = co_await std::move(pulling);
    SyncPullPage page;
    page.metadata.reserve(blobs.size());
    std::unordered_map<std::string, SyncBlob> payloads;
    for (auto& blob : blobs) {
        // The header has to be taken before the blob is moved from. try_emplace leaves its
        // argument unmoved when the id is already present, so a repeated id adds a header but no
        // second body.
        page.metadata.push_back(blob.metadata());
        payloads.try_emplace(blob.id, std::move(blob));
    }
    page.payloads = std::move(payloads);
    co_return page;
}

Task<std::vector<SyncBlob>> SyncTransport::hydrate(std::vector<std::string>) { co_return std::vector<SyncBlob>{}; }

Task<void> SyncTransport::acknowledgeRemoteDeletions(std::vector<SyncBlobMetadata>) { co_return; }

Task<void> SyncTransport::relayRemoteDeletions(std::vector<SyncBlobMetadata>) { co_return; }
Task<void> SyncTransport::noteLocalHoldings(std::function<std::vector<SyncBlobMetadata>()>) { co_return; }

} // namespace velmora
