#pragma once

#include "app/sync/HistorySyncItemStoreBinding.hpp"

#include <memory>

namespace velmora {

class AgentHistory;
class CaptureHistory;
class ClipboardManager;
class StorageSettingsHistory;

// The ports that callers outside the history declare beside themselves, filled in over the one
// history manager: automation's AgentHistory, the capture's CaptureHistory, the History & Storage
// pane's StorageSettingsHistory and the sync binding's HistoryView. Each keeps the manager by
// reference, which must outlive what is made here.
namespace HistoryPorts {

std::unique_ptr<AgentHistory> agentHistory(ClipboardManager& manager);
std::unique_ptr<CaptureHistory> captureHistory(ClipboardManager& manager);
std::shared_ptr<StorageSettingsHistory> storageSettingsHistory(ClipboardManager& manager);
HistorySyncItemStoreBinding::HistoryView syncHistoryView(ClipboardManager& manager);

} // namespace HistoryPorts

} // namespace velmora
