#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

struct HistoryInsertResult;

// What the manager asks of the removal above it as clips leave the list: the clips the item cap
// evicted kept in Recently Deleted, and what is kept of a clip outside the list removed. The
// manager knows no component built after it; the removal answers
// (ClipboardManager::removeClipsThrough).
class ClipDataRemoval {
public:
    virtual ~ClipDataRemoval() = default;
    // Keeps the clips the item cap evicted in Recently Deleted; answers the ids it kept.
    virtual std::unordered_set<std::string> keepEvictedInRecentlyDeleted(
        const std::vector<ClipboardHistoryMetadata>& evicted, Date now) = 0;
    // Removes the data of the clips an insertion evicted; a clip kept in Recently Deleted keeps
    // its payload, which the bin now holds.
    virtual void removeEvictedItemData(const HistoryInsertResult& result) = 0;
    // Removes what is kept for the clip outside the history; false when a file stayed on disk.
    virtual Task<bool> removeItemData(std::string id, bool keptInRecentlyDeleted) = 0;
};

} // namespace velmora
