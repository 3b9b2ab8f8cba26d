/*
 * Runs a search as a coroutine that starts on the main executor, tries the result cache, and on a
 * miss analyses the query, gathers clips, metadata and similar items, and ranks them on the
 * background executor. Two counters are read at the start and compared after later waits: one
 * moves when the vault locks, the other when cached results are invalidated. A changed lock count
 * empties the outcome, while a changed invalidation count has the hits checked against the ids
 * still known before they are published.
 */
#include "app/search/SemanticSearchService.hpp"

#include "app/search/RunOn.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

// The members are built from deps_, not from the moved-from parameter, so deps_ must stay declared
// before indexService_ and analysisService_.
SemanticSearchService::SemanticSearchService(Dependencies dependencies)
    : deps_(std::move(dependencies)), indexService_(deps_.indexService),
      analysisService_(deps_.embedder, deps_.background) {
    vaultLockObservation_ =
        deps_.notificationCenter.addObserver(std::string(ScaleEnvelopeProbe::vaultDidLockNotification),
                                             [this](const Notification&) { handleVaultDidLock(); });
    // A missing collaborator is reported, not fatal: the search code tests each one before use and
    // carries on with empty data.
    MissingCollaborators()
        .note(indexService_ != nullptr, "the search index", "no clip metadata or similar clips are found")
        .note(static_cast<bool>(deps_.clipboardSource.clipboardItems), "the loaded clips", "searches find no clip")
        .note(static_cast<bool>(deps_.clipboardSource.allKnownHistoryIDs), "the history's clip ids",
              "a search overtaken by a change finds nothing")
        .note(deps_.searchHistoryURL.has_value(), "the search history file", "queries are remembered in memory only")
        .report(logger_, "Semantic search");
    loadSearchHistory();
}

// Cancelling comes first, then the flag tells main-executor steps already queued to return before
// they touch a member.
SemanticSearchService::~SemanticSearchService() {
    vaultLockObservation_.cancel();
    alive_->store(false);
}

std::string SemanticSearchService::cacheKey(const std::string& query, const std::string& filtersKey,
                                            std::int64_t limit) {
    // Query "cat", filters key "f" and limit 50 give "search_cat_f_50".
    return "search_" + query + "_" + filtersKey + "_" + std::to_string(limit);
}

// The lock count rises before anything is cleared, so a search that compares it with its saved
// value afterwards finds the mismatch.
void SemanticSearchService::handleVaultDidLock() {
    // May run on the thread that posts the notification: everything touched
    // here is safe to change from any thread, so the hits go at once.
    ++vaultLocks_;
    deps_.cacheManager.invalidateSearchResultsNow();
    searchResults.set({});
    searchSuggestions.set({});
    // Once more on the main executor, after any main-thread step that read the
    // hits before the lock and writes them back.
    deps_.main.post([this, alive = alive_] {
        if (!alive->load()) return;
        changes_.announce();
        searchResults.set({});
        searchSuggestions.set({});
    });
}

// `filters` is held by reference across suspensions, so the caller must keep it alive until the
// snapshot is taken.
Task<std::vector<SearchResult>> SemanticSearchService::search(std::string query, const SearchFilters& filters,
                                                              std::optional<std::int64_t> limit) {
    co_await resumeOn(deps_.main);
    // A blank query returns before any published state changes, so earlier hits stay on show.
    if (Text::trimmingSpacesAndNewlines(query).empty()) co_return std::vector<SearchResult>{};

    // No limit means 200, and a negative one becomes 0. The similarity lookup still asks for at
    // least 200 neighbours: limit 10 requests 200, limit 500 requests 500.
    const std::int64_t effectiveLimit = std::max<std::int64_t>(0, limit.value_or(maxSearchResults));
    const std::int64_t candidateCount = std::max(effectiveLimit, maxSearchResults);

    changes_.announce();
    isSearching.set(true);
    // Both counters are saved before the first wait on the cache, so changes during any later step
    // show up as a difference.
    const std::int64_t generationAtStart = invalidationGeneration_;
    const std::int64_t locksAtStart = vaultLocks_.load();

    const std::string key = cacheKey(query, filters.cacheKey(), effectiveLimit);
    auto lookup = deps_.cacheManager.getCachedSearchResults(key);
    if (auto cached = co_await std::move(lookup)) {
        logger_.debug("Using cached search results");
        if (vaultLocks_.load() == locksAtStart) {
            changes_.announce();
            searchResults.set({*cached});
        } else {
            // The vault locked during the lookup, so the caller gets an empty list too, not just
            // the published state.
            cached->clear();
        }
        isSearching.set(false);
        co_return std::move(*cached);
    }

    // Reached only on a cache miss; a cached answer returns without recording the query again.
    addToSearchHistory(query);
    auto analyzing = analysisService_.analyzeQuery(query);
    QueryAnalysis analysis = co_await std::move(analyzing);

    std::vector<VelmoraItem> items =
        deps_.clipboardSource.clipboardItems ? deps_.clipboardSource.clipboardItems() : std::vector<VelmoraItem>{};
    MetadataTable metadata = indexService_ ? indexService_->contentMetadata() : MetadataTable{};
    const SearchFilters::Snapshot snapshot = filters.snapshot();

    SimilarItems similar;
    if (analysis.embedding && indexService_) {
        auto finding = indexService_->findSimilarItems(*analysis.embedding, static_cast<std::size_t>(candidateCount));
        similar = co_await std::move(finding);
    }

    // The lambda owns its inputs by move or copy, so the ranking reads no member or caller's
    // object from the background executor.
    auto evaluating =
        runOn(deps_.background, [query, analysis = std::move(analysis), similar = std::move(similar),
                                 items = std::move(items), metadata = std::move(metadata), snapshot, effectiveLimit] {
            return evaluateCandidates(query, analysis, similar, items, metadata, snapshot,
                                      static_cast<std::size_t>(effectiveLimit), similarityThreshold);
        });
    Evaluation evaluation = co_await std::move(evaluating);

    std::vector<SearchResult> final;
    // After a lock during the ranking, suggestions, hits and cache are all left alone and `final`
    // stays empty.
    if (vaultLocks_.load() == locksAtStart) {
        changes_.announce();
        searchSuggestions.set(std::move(evaluation.suggestions));
        auto committing = commitSearchResults(std::move(evaluation.results), key, generationAtStart, locksAtStart);
        final = co_await std::move(committing);
    }
    changes_.announce();
    isSearching.set(false);
    co_return final;
}

// Stores the list first and checks the counters afterwards, because either may move while the
// store is awaited.
Task<std::vector<SearchResult>> SemanticSearchService::commitSearchResults(std::vector<SearchResult> results,
                                                                           std::string cacheKey,
                                                                           std::int64_t generationAtStart,
                                                                           std::int64_t locksAtStart) {
    auto storing = deps_.cacheManager.cacheSearchResults(results, cacheKey);
    co_await std::move(storing);
    if (vaultLocks_.load() != locksAtStart) {
        // The vault locked while the list was stored: it must not outlive the lock.
        deps_.cacheManager.invalidateSearchResultsNow();
        co_return std::vector<SearchResult>{};
    }
    if (invalidationGeneration_ == generationAtStart) {
        changes_.announce();
        searchResults.set({results});
        co_return results;
    }
    // The history changed meanwhile, say from generation 4 to 5, so the list just stored may name
    // removed clips and is dropped from the cache. With no id source `known` is empty and no hit
    // survives.
    co_await deps_.cacheManager.invalidateSearchResults();
    const std::unordered_set<std::string> known = deps_.clipboardSource.allKnownHistoryIDs
                                                      ? deps_.clipboardSource.allKnownHistoryIDs()
                                                      : std::unordered_set<std::string>{};
    std::erase_if(results, [&known](const SearchResult& hit) { return !known.contains(hit.item.id); });
    changes_.announce();
    searchResults.set({results});
    co_return results;
}

Task<void> SemanticSearchService::invalidateCachedResults(std::optional<std::string> removingItemId) {
    co_await resumeOn(deps_.main);
    // Raised before the wait below, so a search that commits in the meantime already sees the new
    // generation.
    ++invalidationGeneration_;
    co_await deps_.cacheManager.invalidateSearchResults();
    changes_.announce();
    if (removingItemId) {
        // With an id, the other published hits keep their order; without one, the whole list is
        // emptied.
        std::vector<SearchResult> kept = searchResults.get().hits;
        std::erase_if(kept, [&removingItemId](const SearchResult& hit) { return hit.item.id == *removingItemId; });
        searchResults.set({std::move(kept)});
    } else {
        searchResults.set({});
    }
}

} // namespace velmora
