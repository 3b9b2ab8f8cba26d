#pragma once

#include "app/crypto/EncryptionManager.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/search/CacheManager.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "app/search/ContentAnalysisService.hpp"
#include "app/search/ContentMetadata.hpp"
#include "app/search/QueryAnalysis.hpp"
#include "app/search/SearchFilters.hpp"
#include "app/search/SearchHistoryEntry.hpp"
#include "app/search/SearchIndexService.hpp"
#include "app/search/SearchResult.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {

// Runs the popup's free-text searches: a result cache keyed by query, filters
// and limit; the recording of each new query in a sealed, capped search history;
// query analysis; ranking (keyword, fuzzy and, with vectors, semantic hits fused
// by reciprocal rank) off the main executor; and a generation counter that keeps
// a search overtaken by a change of the history from publishing clips that are
// gone. Published state belongs to the main executor.
//
// Hits and cached lists hold clip text: when the vault locks (the notification
// "ai.velmora.vaultDidLock", or handleVaultDidLock()) both are dropped at once,
// and a search still running then publishes and caches nothing. The query text
// is never logged.
class SemanticSearchService {
public:
    // Where the clips come from: the clipboard manager's loaded clips and the
    // ids of every clip the history still knows (loaded, not loaded, stored).
    struct ClipboardSource {
        std::function<std::vector<VelmoraItem>()> clipboardItems;
        std::function<std::unordered_set<std::string>()> allKnownHistoryIDs;
    };

    struct Dependencies {
        std::shared_ptr<SearchIndexService> indexService;
        ClipboardSource clipboardSource;
        SemanticEmbedder& embedder;
        const EncryptionManager& encryptionManager;
        CacheManager& cacheManager;
        // Absent: queries are remembered in memory only.
        std::optional<std::filesystem::path> searchHistoryURL;
        Executor& main;
        Executor& background;
        // Writes the search-history file, one save after the other.
        Executor& searchQueue;
        const Clock& clock;
        NotificationCenter& notificationCenter;
    };

    static constexpr std::int64_t maxSearchResults = 200;
    static constexpr std::size_t maxRecentSearches = 10;
    // The sealed history keeps the newest this many queries.
    static constexpr std::size_t maxSearchHistoryEntries = 100;
    static constexpr float similarityThreshold = 0.65f;
    static constexpr std::string_view searchHistoryFileName = "search_history.encrypted";
    static constexpr std::uint64_t maxSearchHistoryFileBytes = 16 * 1024 * 1024;

    // Loads the search history on the calling thread.
    explicit SemanticSearchService(Dependencies dependencies);
    ~SemanticSearchService();
    SemanticSearchService(const SemanticSearchService&) = delete;
    SemanticSearchService& operator=(const SemanticSearchService&) = delete;

    Published<bool> isSearching{false};
    // The hits as published (a list type without equality, so every change is announced).
    struct ResultList {
        std::vector<SearchResult> hits;
    };
    Published<ResultList> searchResults{{}};
    Published<std::vector<std::string>> searchSuggestions{{}};
    Published<std::vector<std::string>> recentSearches{{}};
    ChangeAnnouncer& objectWillChange() { return changes_; }

    Task<std::vector<SearchResult>> search(std::string query, const SearchFilters& filters,
                                           std::optional<std::int64_t> limit = std::nullopt);
    // Called when a clip is removed or re-indexed (with its id) and when the
    // whole index is cleared (without).
    Task<void> invalidateCachedResults(std::optional<std::string> removingItemId);
    // Drops published hits and suggestions and every cached list, now.
    void handleVaultDidLock();

    // The search history (main executor).
    const std::vector<SearchHistoryEntry>& searchHistory() const { return searchHistory_; }
    void loadSearchHistory();
    void addToSearchHistory(const std::string& query);
    void saveSearchHistory();
    // Forgets every remembered query and deletes the history file: part of
    // clearing the clipboard history and of erasing all user data.
    Task<void> clearSearchHistory();

    static std::string cacheKey(const std::string& query, const std::string& filtersKey, std::int64_t limit);
    static std::optional<std::filesystem::path> searchHistoryURL(const std::filesystem::path& dataFolder);
    static std::vector<std::string> recentSearchesOf(const std::vector<SearchHistoryEntry>& history);

    // --- ranking: pure, callable from any thread --------------------------------
    using SimilarItems = std::vector<SearchIndexService::SimilarItem>;
    using MetadataTable = std::unordered_map<std::string, ContentMetadata>;
    using ItemsByID = std::unordered_map<std::string, const VelmoraItem*>;
    struct Evaluation {
        std::vector<SearchResult> results;
        std::vector<std::string> suggestions;
    };

    static Evaluation evaluateCandidates(const std::string& query, const QueryAnalysis& queryAnalysis,
                                         const SimilarItems& similarItems, const std::vector<VelmoraItem>& items,
                                         const MetadataTable& metadataByID, const SearchFilters::Snapshot& filters,
                                         std::size_t limit, float minSimilarity);
    static std::vector<SearchResult> scoreSemantic(const SimilarItems& similarItems, const ItemsByID& itemsByID,
                                                   const MetadataTable& metadataByID, float minSimilarity);
    static std::pair<std::vector<SearchResult>, std::unordered_set<std::string>> scoreKeyword(
        const QueryAnalysis& queryAnalysis, const std::vector<VelmoraItem>& items, const MetadataTable& metadataByID);
    static std::vector<SearchResult> scoreFuzzy(const std::string& query, const std::vector<VelmoraItem>& items,
                                                const std::unordered_set<std::string>& excluding,
                                                const MetadataTable& metadataByID);
    // The fewest single-character edits that turn `query` into some stretch of
    // `content`; characters are given as ids (equal ids: equal characters).
    static std::int64_t bestWindowEditDistance(const std::vector<std::uint32_t>& query,
                                               const std::vector<std::uint32_t>& content);
    static std::vector<TextHighlight> findHighlights(const std::string& text, const std::string& query);
    static std::vector<SearchResult> deduplicateAndRank(const std::vector<SearchResult>& semantic,
                                                        const std::vector<SearchResult>& keyword,
                                                        const std::vector<SearchResult>& fuzzy);
    static std::vector<SearchResult> applyFilters(std::vector<SearchResult> results,
                                                  const SearchFilters::Snapshot& filters);
    static void sortByScoreThenTimestamp(std::vector<SearchResult>& results);
    static std::vector<std::string> computeSearchSuggestions(const std::vector<SearchResult>& results,
                                                             const std::string& query);

private:
    Task<std::vector<SearchResult>> commitSearchResults(std::vector<SearchResult> results, std::string cacheKey,
                                                        std::int64_t generationAtStart, std::int64_t locksAtStart);

    const Logger logger_{"SemanticSearch"};
    Dependencies deps_;
    std::shared_ptr<SearchIndexService> indexService_;
    ContentAnalysisService analysisService_;
    ChangeAnnouncer changes_;
    std::int64_t invalidationGeneration_ = 0;
    std::atomic<std::int64_t> vaultLocks_{0};
    std::vector<SearchHistoryEntry> searchHistory_;
    // Lets queued history saves find out whether the service still exists.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    ObservationToken vaultLockObservation_;
};

} // namespace velmora
