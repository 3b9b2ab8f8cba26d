#pragma once

#include "app/collaboration/PinboardClipboardAccess.hpp"
#include "app/history/HistoryRevisions.hpp"

namespace velmora {

class ClipHistory;
class ClipboardCopyBack;
class HistoryLaunchLoad;
class Executor;

// The pinboard windows' way to the application's history: its clips and revisions, its launch
// load (which reloads the history) and its copy-backs; every call is passed on unchanged. All of
// them and the executor must outlive the adapter.
class ClipboardManagerPinboardAccess final : public PinboardClipboardAccess {
public:
    ClipboardManagerPinboardAccess(const ClipHistory& clips, HistoryRevisions revisions, HistoryLaunchLoad& launchLoad,
                                   ClipboardCopyBack& copyBack, Executor& main);

    const std::deque<VelmoraItem>& clipboardItems() const override;
    const HistoryRowList& unloadedHistoryRows() const override;
    Task<void> loadClipboardHistory() override;
    Task<bool> copyToClipboard(VelmoraItem item) override;
    ObservationToken observeHistory(std::function<void()> changed) override;

private:
    const ClipHistory& clips_;
    HistoryRevisions revisions_;
    HistoryLaunchLoad& launchLoad_;
    ClipboardCopyBack& copyBack_;
    Executor& main_;
};

} // namespace velmora
