#pragma once

#include "app/search/SearchResult.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/LruCache.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// The process-wide in-memory cache of search results. Lists are held encoded,
// live at most an hour, and are bounded to 100 lists and 50 MiB in total (the
// least recently used go first). Nothing is written to disk: the folder of a
// former disk cache is emptied once, when the cache is created.
//
// Cached hits hold clip text, so every list is dropped when the vault locks
// (invalidateSearchResultsNow, called by the semantic search service).
class CacheManager {
public:
    // The content kind of an entry; search-result lists are text.
    enum class ContentType { text, richText, rtf, html, image, file, url, code, color, custom, mixed, unknown };

    static constexpr std::int64_t maxMemoryCacheSize = 52428800;
    static constexpr std::size_t countLimit = 100;
    static constexpr double searchResultTTL = 3600;

    // The shared cache: the system clock and "$XDG_CACHE_HOME/Velmora/Cache"
    // (or "~/.cache/Velmora/Cache") as the former disk-cache folder.
    static CacheManager& shared();

    // `diskCacheFolder` absent: no former disk cache to empty.
    CacheManager(const Clock& clock, std::optional<std::filesystem::path> diskCacheFolder);
    CacheManager(const CacheManager&) = delete;
    CacheManager& operator=(const CacheManager&) = delete;

    Task<void> cacheSearchResults(std::vector<SearchResult> results, std::string key);
    Task<std::optional<std::vector<SearchResult>>> getCachedSearchResults(std::string key);
    Task<void> invalidateSearchResults();
    // The same as invalidateSearchResults, on the calling thread.
    void invalidateSearchResultsNow();

    // Stored lists not yet invalidated (some may have expired or been evicted).
    std::size_t trackedKeyCount() const;

    static std::filesystem::path defaultDiskCacheFolder();

private:
    struct CacheEntry {
        std::string data;
        Date timestamp;
        ContentType contentType = ContentType::text;
        std::int64_t cost = 0;
        double ttl = searchResultTTL;
    };

    Date now() const;
    void purgeFormerDiskCache(const std::filesystem::path& folder);

    const Logger logger_{"Cache"};
    const Clock& clock_;
    LruCache<std::string, CacheEntry> memoryCache_{countLimit, static_cast<std::size_t>(maxMemoryCacheSize)};
    // Exclusive for stores and invalidations, shared for lookups.
    mutable SharedMutex queue_;
    std::set<std::string> searchResultKeys_ GUARDED_BY(queue_);
};

} // namespace velmora
