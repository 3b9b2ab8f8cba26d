#pragma once

#include "app/history/RecentlyDeletedRow.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <memory>
#include <string>
#include <vector>

namespace velmora {

// Deleting clips as a person asks, one at a time or several as one request, and removing what is
// left of a clip outside the list, for the callers that use nothing else of the history's owner
// (the settings sheets, the self test, the sync issues' deletions). Lives on the main executor
// with the history; every operation runs there.
class HistoryClipDeletion {
public:
    enum class Result { deleted, refusedByRateLimit };

    virtual ~HistoryClipDeletion() = default;

    // Expires when the history goes: work that outlives a caller's wait (a subscription, a task)
    // touches nothing more of it once this has expired.
    virtual std::weak_ptr<bool> lifetime() const = 0;
    // The Recently Deleted bin's rows, as the bin publishes them.
    virtual Published<std::vector<RecentlyDeletedRow>>& recentlyDeletedRows() = 0;
    // Deletes one clip, asking the deletion limit for it first.
    virtual Task<Result> deleteClip(VelmoraItem item) = 0;
    // A person's one request to delete several clips asks the deletion limit once: true when it
    // is allowed, and each clip is then deleted with deleteAdmittedClip; a refusal is logged and
    // posted as for one clip.
    virtual bool admitDeletionBatch() = 0;
    virtual Task<Result> deleteAdmittedClip(VelmoraItem item) = 0;
    // Removes the rows the history keeps of `id` without holding it as a clip, with any data
    // left of it: true when no row of it is left; false when one stays or the clip is loaded.
    virtual Task<bool> removeRowsHeldWithoutClip(std::string id) = 0;
    // Removes what is kept for the clip outside the history; false when a file stayed on disk.
    virtual Task<bool> removeItemData(std::string id, bool keptInRecentlyDeleted) = 0;
};

} // namespace velmora
