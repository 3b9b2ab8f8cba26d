/*
 * Forwards the history's indexing calls to the services that the search manager hands out, asking
 * for the service again on each call. The local `service` stays in the coroutine's frame until the
 * awaited call has ended.
 */
#include "app/history/SearchManagerIndex.hpp"

#include "app/search/ModernAISearchManager.hpp"
#include "app/search/SearchIndexService.hpp"
#include "app/search/SemanticSearchService.hpp"

namespace velmora {

Task<void> SearchManagerIndex::indexItem(VelmoraItem item, std::function<bool()> stillWanted) {
    auto service = manager_.indexService();
    co_await service->indexItem(std::move(item), std::move(stillWanted));
}

Task<void> SearchManagerIndex::removeFromIndex(std::string id) {
    auto service = manager_.indexService();
    co_await service->removeFromIndex(std::move(id));
}

Task<void> SearchManagerIndex::invalidateCachedResults(std::string id) {
    auto service = manager_.searchService();
    co_await service->invalidateCachedResults(std::move(id));
}

} // namespace velmora
