#pragma once

#include "core/sync/SyncBlob.hpp"
#include "core/sync/SyncItemIssue.hpp"
#include "core/sync/SyncOutcome.hpp"
#include "core/sync/SyncTransportKind.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The remote side of sync: the account service, a paired computer, a WebDAV
// server. The engine runs one request at a time, so an implementation is never
// entered twice at once by the same engine. Operations that may fail throw,
// as a rule a SyncTransportError naming trouble with the whole call; trouble
// with one item is reported through itemIssues() and keeps the call alive.
class SyncTransport {
public:
    virtual ~SyncTransport() = default;

    virtual SyncTransportKind kind() const = 0;
    // Stores these records remotely, replacing any with the same id. May fail.
    virtual Task<void> push(std::vector<SyncBlob> blobs) = 0;
    // Every remote record with its body, live and deleted. May fail.
    virtual Task<std::vector<SyncBlob>> pull() = 0;
    // Makes these ids deleted remotely, writing deletion records with the
    // witnesses the transport can mint. At most maxDeleteBatchSize() ids.
    // May fail. (The contract's `delete(ids:)`.)
    virtual Task<void> deleteIDs(std::vector<std::string> ids) = 0;
    // Probes reachability without changing remote state. May fail.
    virtual Task<SyncTransportHealth> ping() = 0;

    // Per-item problems met since the pass began. Cannot fail. Default: none.
    virtual Task<std::vector<SyncItemIssue>> itemIssues();
    // The remote listing of a pass. May fail. Default: built from pull(), the
    // headers in pull order (repeated ids kept), the first body of an id, no
    // horizon.
    virtual Task<SyncPullPage> pullPage();
    // The bodies of these ids; an id it cannot fetch is left out rather than
    // failing the call. May fail. Default: none.
    virtual Task<std::vector<SyncBlob>> hydrate(std::vector<std::string> ids);
    // The remote deletions this computer admitted. Cannot fail. Default: nothing.
    virtual Task<void> acknowledgeRemoteDeletions(std::vector<SyncBlobMetadata> rows);
    // Passes admitted deletions on to recipients that still need them. May
    // fail. Default: nothing.
    virtual Task<void> relayRemoteDeletions(std::vector<SyncBlobMetadata> rows);
    // The largest number of ids one deleteIDs call may carry; absent: no limit.
    virtual std::optional<int> maxDeleteBatchSize() const { return std::nullopt; }
    // Of the copies a pass would push, those some receiver is not known to hold yet; only
    // these are sealed and pushed. Cannot fail. Default: all of them.
    virtual std::vector<SyncBlobMetadata> notYetHeld(std::vector<SyncBlobMetadata> candidates) { return candidates; }
    // The live copies this computer holds once a pass has applied what it took in, for a
    // transport whose receivers are told so. `held` lists them; it may refer to the pass's
    // own state, so it is called, if at all, before the call first suspends. Cannot fail.
    // Default: nothing (the list is not made).
    virtual Task<void> noteLocalHoldings(std::function<std::vector<SyncBlobMetadata>()> held);
};

} // namespace velmora
