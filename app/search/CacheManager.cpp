/*
 * Keeps encoded search results in a size-bounded memory cache and hands them back decoded while
 * they are fresh. A store encodes the list, then adds the entry and its key under the exclusive
 * lock; a lookup copies the entry out under the shared lock and decodes it afterwards. The
 * separate key set lets an invalidation find the entries to remove. Encoding and decoding failures
 * are logged and end as no store or a miss, not as an exception to the caller.
 */
#include "app/search/CacheManager.hpp"

#include "app/search/JsonRecordList.hpp"
#include "platform/runtime/SystemClock.hpp"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace velmora {

namespace {

constexpr std::string_view keyPrefix = "search_";

} // namespace

// Clock and cache are allocated once and not destroyed, so the reference stays valid even while
// other statics are torn down at exit. The clock must come first, because the cache keeps a
// reference to it.
CacheManager& CacheManager::shared() {
    static SystemClock* clock = new SystemClock();
    static CacheManager* instance = new CacheManager(*clock, defaultDiskCacheFolder());
    return *instance;
}

std::filesystem::path CacheManager::defaultDiskCacheFolder() {
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    std::filesystem::path base;
    // Only an absolute path counts; an unset, empty or relative value falls through to the next
    // choice. With HOME=/home/u and no XDG_CACHE_HOME the result is /home/u/.cache/Velmora/Cache.
    if (cacheHome != nullptr && *cacheHome == '/') {
        base = cacheHome;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        base = std::filesystem::path(home) / ".cache";
    } else {
        base = std::filesystem::temp_directory_path();
    }
    return base / "Velmora" / "Cache";
}

CacheManager::CacheManager(const Clock& clock, std::optional<std::filesystem::path> diskCacheFolder) : clock_(clock) {
    if (diskCacheFolder) purgeFormerDiskCache(*diskCacheFolder);
}

void CacheManager::purgeFormerDiskCache(const std::filesystem::path& folder) {
    // The link test is needed because is_directory follows links. The folder itself stays; only
    // its entries are removed, and one that cannot be removed does not stop the rest.
    std::error_code error;
    // A folder that is missing, unreadable or a symbolic link is left alone.
    if (std::filesystem::is_symlink(folder, error) || !std::filesystem::is_directory(folder, error)) return;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    for (const auto& entry : entries) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored); // does not follow links
    }
}

Date CacheManager::now() const { return Date::fromTimePoint(clock_.wallNow()); }

Task<void> CacheManager::cacheSearchResults(std::vector<SearchResult> results, std::string key) {
    const std::string fullKey = std::string(keyPrefix) + key;
    std::string data;
    try {
        data = JsonRecordList::encode(results);
    } catch (const std::exception& error) {
        logger_.error("Failed to cache search results: {}", {priv(error.what())});
        co_return;
    }
    CacheEntry entry{std::move(data), now(), ContentType::text, 0, searchResultTTL};
    entry.cost = static_cast<std::int64_t>(entry.data.size());
    // Read the cost before the insert: the entry is moved in that same call.
    const auto cost = static_cast<std::size_t>(entry.cost);
    SharedMutexLock lock(queue_);
    memoryCache_.insert(fullKey, std::move(entry), cost);
    searchResultKeys_.insert(fullKey);
}

Task<std::optional<std::vector<SearchResult>>> CacheManager::getCachedSearchResults(std::string key) {
    const std::string fullKey = std::string(keyPrefix) + key;
    std::optional<CacheEntry> entry;
    {
        SharedMutexReadLock lock(queue_);
        entry = memoryCache_.get(fullKey);
        // An entry exactly 3600 seconds old is still served. Dropping an older one leaves its key
        // in searchResultKeys_ until the next invalidation.
        if (entry && now().timeIntervalSince(entry->timestamp) > entry->ttl) {
            memoryCache_.remove(fullKey);
            entry.reset();
        }
    }
    if (!entry) co_return std::nullopt;
    try {
        co_return JsonRecordList::decode<SearchResult>(entry->data);
    } catch (const std::exception& error) {
        logger_.error("Failed to decode cached search results: {}", {priv(error.what())});
        co_return std::nullopt;
    }
}

Task<void> CacheManager::invalidateSearchResults() {
    invalidateSearchResultsNow();
    co_return;
}

void CacheManager::invalidateSearchResultsNow() {
    SharedMutexLock lock(queue_);
    const std::size_t count = searchResultKeys_.size();
    for (const std::string& key : searchResultKeys_) memoryCache_.remove(key);
    searchResultKeys_.clear();
    logger_.debug("Invalidated {} cached search result set(s)", {pub(count)});
}

std::size_t CacheManager::trackedKeyCount() const {
    SharedMutexReadLock lock(queue_);
    return searchResultKeys_.size();
}

} // namespace velmora
