#pragma once

#include "app/collaboration/PinboardClipboardAccess.hpp"

namespace velmora {

class ClipboardManager;
class Executor;

// The pinboard windows' way to the application's ClipboardManager: every call is passed on
// unchanged. The manager and the executor must outlive the adapter.
class ClipboardManagerPinboardAccess final : public PinboardClipboardAccess {
public:
    ClipboardManagerPinboardAccess(ClipboardManager& manager, Executor& main);

    const std::deque<VelmoraItem>& clipboardItems() const override;
    const HistoryRowList& unloadedHistoryRows() const override;
    Task<void> loadClipboardHistory() override;
    Task<bool> copyToClipboard(VelmoraItem item) override;
    ObservationToken observeHistory(std::function<void()> changed) override;

private:
    ClipboardManager& manager_;
    Executor& main_;
};

} // namespace velmora
