#pragma once

#include "app/collaboration/PinboardClipboardAccess.hpp"

namespace velmora {

class ClipboardManager;
class HistoryLaunchLoad;
class Executor;

// The pinboard windows' way to the application's ClipboardManager and its launch load (which
// reloads the history): every call is passed on unchanged. Both and the executor must outlive the adapter.
class ClipboardManagerPinboardAccess final : public PinboardClipboardAccess {
public:
    ClipboardManagerPinboardAccess(ClipboardManager& manager, HistoryLaunchLoad& launchLoad, Executor& main);

    const std::deque<VelmoraItem>& clipboardItems() const override;
    const HistoryRowList& unloadedHistoryRows() const override;
    Task<void> loadClipboardHistory() override;
    Task<bool> copyToClipboard(VelmoraItem item) override;
    ObservationToken observeHistory(std::function<void()> changed) override;

private:
    ClipboardManager& manager_;
    HistoryLaunchLoad& launchLoad_;
    Executor& main_;
};

} // namespace velmora
