#pragma once

#include "core/sync/SyncBlob.hpp"
#include "core/sync/SyncItemIssue.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

// What a transport returns from one pull: every remote header, live and
// deleted, in the transport's order; the bodies it already holds (absent: fetch
// them with hydrate); and the remote's deletion horizon, if known.
struct SyncPullPage {
    std::vector<SyncBlobMetadata> metadata{};
    std::optional<std::unordered_map<std::string, SyncBlob>> payloads{};
    std::optional<Date> tombstoneHorizon{};
};

// The result of one pass.
struct SyncOutcome {
    int pulled{};
    int pushed{};
    int deleted{};
    int conflicts{};
    std::vector<SyncItemIssue> issues{};
    std::vector<std::string> appliedFromRemoteIDs{};
    std::vector<std::string> purgedFromRemoteIDs{};
    std::vector<std::string> unhydratedIDs{};
    std::vector<std::string> appliedRemoteDeletionIDs{};
    int refusedRemoteDeletions{};
    // Work the pass found and left for the next one because its batch was full:
    // local copies to send that it did not seal, and remote copies to fetch that
    // it did not hydrate. Either above 0 means a backlog.
    int leftToPush{};
    int leftToPull{};

    bool hasBacklog() const { return leftToPush > 0 || leftToPull > 0; }
    bool operator==(const SyncOutcome&) const = default;
};

} // namespace velmora
