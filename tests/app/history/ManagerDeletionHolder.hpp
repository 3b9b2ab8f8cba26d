#pragma once

#include "app/history/ClipboardManager.hpp"
#include "app/history/ClipboardManagerDeletion.hpp"

#include <memory>

namespace velmora::testing {

// The history's deletions over a test's manager, made again when the test makes a new manager.
class ManagerDeletionHolder {
public:
    HistoryClipDeletion& over(ClipboardManager& manager) {
        if (deletion_ == nullptr || madeOver_ != &manager || madeFor_.expired()) {
            deletion_ = std::make_unique<ClipboardManagerDeletion>(manager);
            madeOver_ = &manager;
            madeFor_ = manager.lifetime();
        }
        return *deletion_;
    }

private:
    std::unique_ptr<ClipboardManagerDeletion> deletion_;
    const ClipboardManager* madeOver_ = nullptr;
    std::weak_ptr<bool> madeFor_;
};

} // namespace velmora::testing
