/*
 * Forwards each deletion call to the ClipboardManager and narrows its delete result to the two
 * outcomes callers here see. Both single-clip deletions share one coroutine and differ only in the
 * admission they pass.
 */
#include "app/history/ClipboardManagerDeletion.hpp"

#include "app/history/ClipboardManager.hpp"

namespace velmora {
namespace {

// The item comes by value so the coroutine frame owns it across the wait; the manager is only
// referenced and must outlive the task.
Task<HistoryClipDeletion::Result> deletion(ClipboardManager& manager, VelmoraItem item,
                                           ClipboardManager::DeletionAdmission admission) {
    auto deleting = manager.deleteItemAsync(std::move(item), admission);
    const ClipboardManager::DeleteResult result = co_await std::move(deleting);
    // Whatever is not deleted counts as refusedByRateLimit, so a new DeleteResult value would be
    // reported as that too.
    co_return result == ClipboardManager::DeleteResult::deleted ? HistoryClipDeletion::Result::deleted
                                                                : HistoryClipDeletion::Result::refusedByRateLimit;
}

} // namespace

std::weak_ptr<bool> ClipboardManagerDeletion::lifetime() const { return manager_.lifetime(); }

// Returns the manager's own object, not a copy, so changes through it reach the manager.
Published<std::vector<RecentlyDeletedRow>>& ClipboardManagerDeletion::recentlyDeletedRows() {
    return manager_.recentlyDeletedRows;
}

Task<HistoryClipDeletion::Result> ClipboardManagerDeletion::deleteClip(VelmoraItem item) {
    return deletion(manager_, std::move(item), ClipboardManager::DeletionAdmission::ask);
}

bool ClipboardManagerDeletion::admitDeletionBatch() { return manager_.admitDeletionBatch(); }

Task<HistoryClipDeletion::Result> ClipboardManagerDeletion::deleteAdmittedClip(VelmoraItem item) {
    return deletion(manager_, std::move(item), ClipboardManager::DeletionAdmission::alreadyAdmitted);
}

Task<bool> ClipboardManagerDeletion::removeRowsHeldWithoutClip(std::string id) {
    return manager_.removeRowsHeldWithoutClip(std::move(id));
}

Task<bool> ClipboardManagerDeletion::removeItemData(std::string id, bool keptInRecentlyDeleted) {
    return manager_.removeItemData(std::move(id), keptInRecentlyDeleted);
}

} // namespace velmora
