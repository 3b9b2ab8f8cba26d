#pragma once

#include "app/history/HistoryClipDeletion.hpp"

namespace velmora {

class ClipboardManager;

// The history manager's own deletions, as the callers that only delete reach them. Lives as long
// as the manager it is made over, on its executor.
class ClipboardManagerDeletion final : public HistoryClipDeletion {
public:
    explicit ClipboardManagerDeletion(ClipboardManager& manager) : manager_(manager) {}

    std::weak_ptr<bool> lifetime() const override;
    Published<std::vector<RecentlyDeletedRow>>& recentlyDeletedRows() override;
    Task<Result> deleteClip(VelmoraItem item) override;
    bool admitDeletionBatch() override;
    Task<Result> deleteAdmittedClip(VelmoraItem item) override;
    Task<bool> removeRowsHeldWithoutClip(std::string id) override;
    Task<bool> removeItemData(std::string id, bool keptInRecentlyDeleted) override;

private:
    ClipboardManager& manager_;
};

} // namespace velmora
