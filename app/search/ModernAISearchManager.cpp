/*
 * Passes search, indexing and clearing on to the index and search services and gathers their
 * change announcements, with those of its own analysis service, into one announcer. Apart from the
 * order of steps in clearIndex(), the work itself lies in the services.
 */
#include "app/search/ModernAISearchManager.hpp"

#include "platform/runtime/JoinHandle.hpp"

namespace velmora {

ModernAISearchManager::ModernAISearchManager(std::shared_ptr<SearchIndexService> indexService,
                                             std::shared_ptr<SemanticSearchService> searchService,
                                             SemanticEmbedder& embedder, Executor& main, Executor& background)
    : main_(main), indexService_(std::move(indexService)), searchService_(std::move(searchService)),
      analysisService_(embedder, background) {
    // The callbacks hold this object's address, so it must stay in place while they are
    // registered. The members are used below because the constructor's parameters have been moved
    // from.
    auto forward = [this] { changes_.announce(); };
    cancellables_.push_back(searchService_->objectWillChange().observe(forward));
    cancellables_.push_back(indexService_->objectWillChange().observe(forward));
    cancellables_.push_back(analysisService_.objectWillChange().observe(forward));
}

// The coroutine keeps only a reference to filters, so the caller's object must live until the task
// is done; query is its own copy.
Task<std::vector<SearchResult>> ModernAISearchManager::searchWithFilters(std::string query,
                                                                         const SearchFilters& filters,
                                                                         std::optional<std::int64_t> limit) {
    logger_.info("Starting search");
    auto searching = searchService_->search(std::move(query), filters, limit);
    co_return co_await std::move(searching);
}

void ModernAISearchManager::indexOCRText(std::string text, std::string itemId,
                                         SearchIndexService::StillWanted stillWanted) {
    (void)spawn(main_, indexService_->indexOCRText(std::move(text), std::move(itemId), std::move(stillWanted)));
}

Task<void> ModernAISearchManager::clearIndex() {
    logger_.info("Clearing search index");
    // The index goes first: with the cache emptied before it, a search in between could store old
    // hits again.
    co_await indexService_->clearIndex();
    auto invalidating = searchService_->invalidateCachedResults(std::nullopt);
    co_await std::move(invalidating);
    co_await searchService_->clearSearchHistory();
}

Task<void> ModernAISearchManager::clearSearchHistory() { co_await searchService_->clearSearchHistory(); }

void ModernAISearchManager::handleVaultDidLock() { searchService_->handleVaultDidLock(); }

} // namespace velmora
