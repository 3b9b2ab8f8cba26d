#pragma once

#include "app/sync/HistorySyncItemStoreBinding.hpp"

#include <memory>

namespace velmora {

class AgentHistory;
class CaptureHistory;
class HistoryChangeRoad;
class HistoryComponents;
class StorageSettingsHistory;

// The ports that callers outside the history declare beside themselves, filled in over the one
// history's components: automation's AgentHistory, the capture's CaptureHistory, the History &
// Storage pane's StorageSettingsHistory and the sync binding's HistoryView. Each keeps the
// components by reference, which must outlive what is made here.
namespace HistoryPorts {

std::unique_ptr<AgentHistory> agentHistory(HistoryComponents& history);
std::unique_ptr<CaptureHistory> captureHistory(HistoryComponents& history);
std::shared_ptr<StorageSettingsHistory> storageSettingsHistory(HistoryComponents& history);
HistorySyncItemStoreBinding::HistoryView syncHistoryView(HistoryComponents& history);
// The road each change of the clip list is told on (the manager's), which the sync hears.
HistoryChangeRoad& historyChanges(HistoryComponents& history);

} // namespace HistoryPorts

} // namespace velmora
