#include "app/history/ClipboardManager.hpp"

namespace velmora {

// Until peer deletions are applied, they are logged and left: the clips stay.
Task<void> ClipboardManager::removeSyncedItems(std::vector<std::string> ids) {
    logger_.error("{} deletions from another computer were not applied: not available in this build",
                  {pub(static_cast<std::int64_t>(ids.size()))});
    co_return;
}

} // namespace velmora
