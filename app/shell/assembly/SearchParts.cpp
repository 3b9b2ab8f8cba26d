/*
 * Builds the search services in layers, each getter first making the layer it rests on: the
 * manager needs the semantic search, which needs the index. Asking for the top one is therefore
 * enough to make all three, and they share one index. At quit, shutDownQueue comes before release.
 */
#include "app/shell/assembly/SearchParts.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/search/CacheManager.hpp"
#include "app/search/ModernAISearchManager.hpp"
#include "app/search/SearchIndexService.hpp"
#include "app/search/SemanticEmbedder.hpp"
#include "app/search/SemanticSearchService.hpp"
#include "platform/runtime/SerialQueue.hpp"

namespace velmora {

std::unique_ptr<SearchParts> SearchParts::build(Inputs inputs) {
    return std::unique_ptr<SearchParts>(new SearchParts(std::move(inputs)));
}

SearchParts::SearchParts(Inputs inputs)
    : inputs_(std::move(inputs)), queue_(std::make_unique<SerialQueue>("com.velmora.search")) {}

// Members are destroyed in reverse order of declaration, so the services go before the cache and
// the queue that the semantic search was given.
SearchParts::~SearchParts() = default;

SearchIndexService& SearchParts::searchIndexService() {
    if (!searchIndex_) {
        searchIndex_ =
            std::make_shared<SearchIndexService>(SemanticEmbedder::shared(), *inputs_.main, *inputs_.background);
    }
    return *searchIndex_;
}

SemanticSearchService& SearchParts::semanticSearchService() {
    if (!semanticSearch_) {
        // Called for its effect: it fills searchIndex_, which is passed on below as a shared
        // pointer and would otherwise be null.
        searchIndexService();
        // Tested separately because release() keeps the cache while it drops the semantic search.
        if (!cacheManager_) cacheManager_ = std::make_unique<CacheManager>(*inputs_.clock, std::nullopt);
        SemanticSearchService::ClipboardSource source;
        // The two history functions are copied, not called, at this point; the encryption manager,
        // in contrast, is fetched while the dependencies are filled.
        source.clipboardItems = inputs_.clipboardItems;
        source.allKnownHistoryIDs = inputs_.allKnownHistoryIDs;
        SemanticSearchService::Dependencies dependencies{searchIndex_,
                                                         std::move(source),
                                                         SemanticEmbedder::shared(),
                                                         inputs_.encryptionManager(),
                                                         *cacheManager_,
                                                         inputs_.dataFolder / "search_history.encrypted",
                                                         *inputs_.main,
                                                         *inputs_.background,
                                                         *queue_,
                                                         *inputs_.clock,
                                                         *inputs_.notificationCenter};
        semanticSearch_ = std::make_shared<SemanticSearchService>(std::move(dependencies));
    }
    return *semanticSearch_;
}

ModernAISearchManager& SearchParts::aiSearchManager() {
    if (!aiSearch_) {
        // Fills both semanticSearch_ and searchIndex_, the two shared pointers handed over on the
        // next line.
        semanticSearchService();
        aiSearch_ = std::make_unique<ModernAISearchManager>(searchIndex_, semanticSearch_, SemanticEmbedder::shared(),
                                                            *inputs_.main, *inputs_.background);
    }
    return *aiSearch_;
}

// The queue object itself stays until the parts are destroyed, so references to it remain valid
// after the shutdown.
void SearchParts::shutDownQueue() { queue_->shutdown(); }

// Goes from the top layer down, the reverse of how they were made. A getter called after this
// would build its service anew, so nothing should ask for one by then.
void SearchParts::release() {
    aiSearch_.reset();
    semanticSearch_.reset();
    searchIndex_.reset();
}

} // namespace velmora
