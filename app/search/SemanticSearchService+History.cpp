/*
 * Keeps the list of past queries in memory, oldest first, and mirrors it to an encrypted file.
 * Adding a query updates the list and the published recent searches, then queues a rewrite of the
 * file; loading replaces the list only once the file has been opened and decoded in full. Saving
 * and deleting the file both go through searchQueue, so their order there decides what is left on
 * disk. With no URL in deps_, loading and saving do nothing and clearing empties only the memory.
 */
#include "app/search/SemanticSearchService.hpp"

#include "app/search/JsonRecordList.hpp"
#include "app/search/SearchEnvelopeLabels.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

namespace {

// Saving seals the file with this label and loading compares against it, so changing the label
// makes existing history files fail to load.
Bytes labelBytes() { return EnvelopeLabels::copy(SearchEnvelopeLabels::searchHistoryLabel); }

} // namespace

// Yields no path when the folder cannot be prepared, rather than letting the exception out.
std::optional<std::filesystem::path> SemanticSearchService::searchHistoryURL(const std::filesystem::path& dataFolder) {
    try {
        Files::ensurePrivateDirectory(dataFolder);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return dataFolder / std::string(searchHistoryFileName);
}

// Walks the newest maxRecentSearches entries from the end and keeps the first sight of a query.
// Repeats use up places in that window: with a limit of 3, the history a, b, c, b gives b, c.
std::vector<std::string> SemanticSearchService::recentSearchesOf(const std::vector<SearchHistoryEntry>& history) {
    std::vector<std::string> recent;
    const std::size_t first = history.size() > maxRecentSearches ? history.size() - maxRecentSearches : 0;
    // `i` stays one above the index in use, so the unsigned counter never has to go below zero.
    for (std::size_t i = history.size(); i > first; --i) {
        const std::string& query = history[i - 1].query;
        if (std::find(recent.begin(), recent.end(), query) == recent.end()) recent.push_back(query);
    }
    return recent;
}

void SemanticSearchService::loadSearchHistory() {
    if (!deps_.searchHistoryURL) return;
    std::optional<Bytes> bytes;
    try {
        bytes = Files::readFileIfPresent(*deps_.searchHistoryURL, maxSearchHistoryFileBytes);
    } catch (const std::exception& error) {
        // Unreadable (too large, a folder or a link in its place): an empty history, said so.
        logger_.error("The search history could not be read: {}", {priv(error.what())});
        return;
    }
    if (!bytes) return; // none kept yet: an empty history
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());

    // Only the labelled envelope form is read: an unlabelled blob (the raw
    // sealed form included) could be any other data sealed under the same key.
    std::optional<EncryptedData> envelope;
    try {
        envelope = EncryptedData::decode(text);
    } catch (const std::exception&) {
        return; // not an envelope: an empty history, no message
    }

    try {
        // Checked before decryption, so an envelope made for another purpose is turned away
        // without being opened. The throw lands in the handler below, which logs it and leaves the
        // list as it was.
        if (envelope->associatedData != labelBytes()) throw std::runtime_error("not a search-history envelope");
        const Bytes opened = deps_.encryptionManager.decrypt(*envelope);
        auto entries = JsonRecordList::decode<SearchHistoryEntry>(
            std::string_view(reinterpret_cast<const char*>(opened.data()), opened.size()));
        if (entries.size() > maxSearchHistoryEntries) {
            // New entries are appended at the end, so cutting from the front drops the oldest.
            entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(maxSearchHistoryEntries));
        }
        searchHistory_ = std::move(entries);
        changes_.announce();
        recentSearches.set(recentSearchesOf(searchHistory_));
    } catch (const std::exception& error) {
        logger_.error("Failed to load search history: {}", {priv(error.what())});
    }
}

void SemanticSearchService::addToSearchHistory(const std::string& query) {
    searchHistory_.push_back({query, Date::fromTimePoint(deps_.clock.wallNow())});
    if (searchHistory_.size() > maxSearchHistoryEntries) {
        searchHistory_.erase(searchHistory_.begin(),
                             searchHistory_.end() - static_cast<std::ptrdiff_t>(maxSearchHistoryEntries));
    }
    changes_.announce();
    recentSearches.set(recentSearchesOf(searchHistory_));
    saveSearchHistory();
}

void SemanticSearchService::saveSearchHistory() {
    if (!deps_.searchHistoryURL) return;
    // The job works on copies of the list, path and logger, so later changes on the service do not
    // reach it. The encryption manager is held by plain pointer and must outlive the queued jobs.
    deps_.searchQueue.post([history = searchHistory_, manager = &deps_.encryptionManager, url = *deps_.searchHistoryURL,
                            logger = logger_] {
        std::string json;
        try {
            json = JsonRecordList::encode(history);
        } catch (const std::exception&) {
            logger.error("Search history not saved: it could not be encoded ({})", {pub(currentExceptionTypeName())});
            return;
        }
        try {
            const EncryptedData sealed = manager->encrypt(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()),
                labelBytes());
            // Writes the complete list every time, with read and write access for the owner only.
            Files::atomicWrite(url, sealed.encode(), 0600);
        } catch (const std::exception& error) {
            logger.error("Failed to save search history: {}", {priv(error.what())});
        }
    });
}

// Empties the memory first and deletes the file afterwards. The service is used after each
// suspension, so it must stay alive until the task ends.
Task<void> SemanticSearchService::clearSearchHistory() {
    co_await resumeOn(deps_.main);
    changes_.announce();
    searchHistory_.clear();
    recentSearches.set({});
    if (!deps_.searchHistoryURL) co_return;
    // After any save already queued, so none of them can bring the file back.
    co_await resumeOn(deps_.searchQueue);
    try {
        Files::removeIfExists(*deps_.searchHistoryURL);
    } catch (const std::exception& error) {
        logger_.error("Failed to delete search history: {}", {priv(error.what())});
    }
    // Returns to the main executor even when the deletion failed, since the error was caught and
    // logged above.
    co_await resumeOn(deps_.main);
}

} // namespace velmora
