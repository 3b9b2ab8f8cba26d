/*
 * Looks up a clip's position by id, and makes the build fail if the two refusal texts ever differ.
 */
#include "app/history/ClipboardManager.hpp"

#include <string_view>

namespace velmora {

static_assert(std::string_view(HistoryPaste::clipboardOperationRefused) ==
              std::string_view(CopyOutcomes::clipboardOperationRefused));

std::optional<std::int64_t> ClipboardManager::indexOfItem(const std::string& id) const { return history_.indexOf(id); }

} // namespace velmora
