#pragma once

#include "app/sync/HistorySyncItemStoreBinding.hpp"

#include <memory>

namespace velmora {

class AgentHistory;
class CaptureHistory;
class ClipboardManager;

// The ports that callers outside the history declare beside themselves, filled in over the one
// history manager: automation's AgentHistory, the capture's CaptureHistory and the sync binding's
// HistoryView. Each keeps the manager by reference, which must outlive what is made here.
namespace HistoryPorts {

std::unique_ptr<AgentHistory> agentHistory(ClipboardManager& manager);
std::unique_ptr<CaptureHistory> captureHistory(ClipboardManager& manager);
HistorySyncItemStoreBinding::HistoryView syncHistoryView(ClipboardManager& manager);

} // namespace HistoryPorts

} // namespace velmora
