#include "app/history/ClipboardManager.hpp"

#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

std::vector<VelmoraItem> ClipboardManager::searchClipboardHistory(const std::string& query) const {
    std::vector<VelmoraItem> found;
    if (query.empty()) return found;
    const std::string needle = Text::lowercased(query);
    for (const VelmoraItem& item : history_.items()) {
        bool matches = Text::lowercased(item.preview.text).find(needle) != std::string::npos;
        if (!matches && item.metadata && item.metadata->sourceApplication) {
            matches = Text::lowercased(*item.metadata->sourceApplication).find(needle) != std::string::npos;
        }
        if (matches) found.push_back(item);
    }
    return found;
}

} // namespace velmora
