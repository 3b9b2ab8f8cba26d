#pragma once

#include "app/shell/assembly/ShellPartsBasics.hpp"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

class CacheManager;
class EncryptionManager;
class ModernAISearchManager;
class SearchIndexService;
class SemanticSearchService;
class SerialQueue;
struct VelmoraItem;

// The search, as the container holds it: its own queue (made with the parts), the search index,
// the semantic search over it with its encrypted search history and its cache, and the manager
// the popup and the capture ask, each made on first use. Lives on the main executor.
class SearchParts {
public:
    // Everything here outlives the parts; the history and the encryption are asked for when the
    // semantic search is made.
    struct Inputs : ShellPartsBasics {
        // The clips the history holds in memory, and the ids of every clip it knows (the rows
        // not loaded yet among them).
        std::function<std::vector<VelmoraItem>()> clipboardItems;
        std::function<std::unordered_set<std::string>()> allKnownHistoryIDs;
        std::function<EncryptionManager&()> encryptionManager;
    };
    static std::unique_ptr<SearchParts> build(Inputs inputs);
    ~SearchParts();
    SearchParts(const SearchParts&) = delete;
    SearchParts& operator=(const SearchParts&) = delete;

    SearchIndexService& searchIndexService();
    SemanticSearchService& semanticSearchService();
    ModernAISearchManager& aiSearchManager();

    // Quit, in the container's order: first the queue takes no more work, later (after the
    // history's manager) the manager, the semantic search and the index go.
    void shutDownQueue();
    void release();

private:
    explicit SearchParts(Inputs inputs);

    Inputs inputs_;
    std::unique_ptr<SerialQueue> queue_;
    std::unique_ptr<CacheManager> cacheManager_;
    std::shared_ptr<SearchIndexService> searchIndex_;
    std::shared_ptr<SemanticSearchService> semanticSearch_;
    std::unique_ptr<ModernAISearchManager> aiSearch_;
};

} // namespace velmora
