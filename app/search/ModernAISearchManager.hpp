#pragma once

#include "app/search/ChangeAnnouncer.hpp"
#include "app/search/ContentAnalysisService.hpp"
#include "app/search/SearchFilters.hpp"
#include "app/search/SearchIndexService.hpp"
#include "app/search/SemanticSearchService.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Task.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The one object through which the rest of the program reaches semantic
// search: run a search, index the text recognised in an image clip, clear the
// index, and forget the search history. It re-announces the changes of its
// services as its own. The service container builds it with the services it
// holds; the clipboard manager also reaches through it to the index and the
// semantic search service to index, re-index and forget single clips.
//
// What the clipboard manager calls:
//   - on every history clear: clearSearchHistory();
//   - on the erasure of all user data: clearIndex() (which also forgets the
//     search history);
//   - when the vault locks, nothing: the services observe
//     "ai.velmora.vaultDidLock" themselves (handleVaultDidLock() also exists).
class ModernAISearchManager {
public:
    ModernAISearchManager(std::shared_ptr<SearchIndexService> indexService,
                          std::shared_ptr<SemanticSearchService> searchService, SemanticEmbedder& embedder,
                          Executor& main, Executor& background);
    ModernAISearchManager(const ModernAISearchManager&) = delete;
    ModernAISearchManager& operator=(const ModernAISearchManager&) = delete;

    ChangeAnnouncer& objectWillChange() { return changes_; }
    const std::shared_ptr<SearchIndexService>& indexService() const { return indexService_; }
    const std::shared_ptr<SemanticSearchService>& searchService() const { return searchService_; }

    Task<std::vector<SearchResult>> searchWithFilters(std::string query, const SearchFilters& filters,
                                                      std::optional<std::int64_t> limit = std::nullopt);
    // Starts indexing and returns at once; nothing waits for it.
    void indexOCRText(std::string text, std::string itemId, SearchIndexService::StillWanted stillWanted);
    // Clears the index, the cached results and the search history (erasure of all user data).
    Task<void> clearIndex();
    Task<void> clearSearchHistory();
    void handleVaultDidLock();

private:
    const Logger logger_{"AISearch"};
    Executor& main_;
    std::shared_ptr<SearchIndexService> indexService_;
    std::shared_ptr<SemanticSearchService> searchService_;
    ContentAnalysisService analysisService_;
    ChangeAnnouncer changes_;
    std::vector<ObservationToken> cancellables_;
};

} // namespace velmora
