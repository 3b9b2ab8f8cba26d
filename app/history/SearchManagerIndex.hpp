#pragma once

#include "app/history/HistoryCollaborators.hpp"

#include <memory>

namespace velmora {

class ModernAISearchManager;

// The history's view of the search manager: its index service indexes and
// forgets clips, its semantic search drops cached results of removed clips.
class SearchManagerIndex final : public HistorySearchIndex {
public:
    explicit SearchManagerIndex(ModernAISearchManager& manager) : manager_(manager) {}

    Task<void> indexItem(VelmoraItem item, std::function<bool()> stillWanted) override;
    Task<void> removeFromIndex(std::string id) override;
    Task<void> invalidateCachedResults(std::string id) override;

private:
    ModernAISearchManager& manager_;
};

} // namespace velmora
