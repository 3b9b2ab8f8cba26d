#pragma once

#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupListRowPorts.hpp"
#include "app/popup/PopupListSources.hpp"
#include "app/search/SearchResult.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Debouncer.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class CancellationSource;
class Clock;
class Executor;
class PopupStoreWindow;

// The popup's search: the text in the field and its pause, the semantic search and its
// results, the keys held until the rows of the text typed are in, and the highlight put on a
// search's best match. The rows built from it it reaches through PopupSearchedRows, the
// highlight through PopupRowHighlight; the store's search (PopupStoreWindow) it only reads.
class PopupListSearch {
public:
    // Observed state: anyone reads and subscribes, only the search changes it.
    template <typename T>
    using Observed = OwnedPublished<T, PopupListSearch>;
    using SemanticSearch = PopupSemanticSearch;

    static constexpr std::chrono::milliseconds searchPause{300};

    struct Dependencies {
        Dependencies(Executor& mainExecutor, const Clock& clockSource) : main(mainExecutor), clock(clockSource) {}

        Executor& main;
        const Clock& clock;
        SemanticSearch semanticSearch;
        std::function<void()> recordSearchUsed;
        std::function<void(std::chrono::nanoseconds)> recordSearchDuration;
    };

    // `rows`, `highlight` and `storeWindow` outlive the search.
    PopupListSearch(Dependencies dependencies, PopupSearchedRows& rows, PopupRowHighlight& highlight,
                    const PopupStoreWindow& storeWindow);
    ~PopupListSearch();
    PopupListSearch(const PopupListSearch&) = delete;
    PopupListSearch& operator=(const PopupListSearch&) = delete;

    Observed<std::string> searchText{std::string()};
    // Runs the search (after the pause) when the text really changes; an emptied field clears at once.
    void setSearchText(std::string text);
    const std::vector<SearchResult>& searchResults() const { return searchResults_; }
    // Bumped whenever the search results are assigned.
    Observed<std::int64_t> searchResultsRevision{0};
    Observed<bool> isSearching{false};
    bool isSearchTaskRunning() const;
    void performSearch(const std::string& query, bool keepingSelection);
    // Whether the rows shown are not yet those of the text in the field: its search still waits for
    // its pause or is under way, or keys held for its rows are still to act on them.
    bool rowsAwaitSearch() const;
    // What acts on a row (a key on the highlighted or a numbered row) acts on the rows of the text
    // in the field: a search still waiting for its pause runs now. True when those rows are not all
    // in yet (its semantic or store search is under way): `then` runs once they are, after what
    // was held before it, unless the text changes or the popup hides first. False when the rows
    // shown are that text's, and `then` is dropped: the caller acts now.
    bool holdUntilSearchSettles(std::function<void()> then);
    void clearSearch();
    std::optional<SearchResult> searchResult(const VelmoraItem& item) const;
    // The row whose clip best matches the free text typed: the first whose text is that text
    // (ignoring case and the spaces around it), else the first holding it whole in its text,
    // title, note or link title; none when no row holds it, or for no free text.
    static std::optional<std::size_t> bestMatchRow(const std::vector<VelmoraItem>& rows, std::string_view freeText);

    // A new showing: its first search is reported again.
    void popupWillShow();
    // The popup hides: keys still waiting for their search's rows act on nothing in a popup that
    // went away, and the next showing's first search is reported again.
    void popupWillHide();

    // --- what the rows tell the search as the store's rows come in
    // Runs what waits on the search (holdUntilSearchSettles) once its rows are all in, in the
    // order it was held.
    void searchMayHaveSettled();
    // Asks for searchMayHaveSettled on a later turn, when something waits on the search (a search
    // given up leaves its rows built).
    void postSearchMayHaveSettled();
    // Puts the highlight on the best match of the search text among the rows shown, when a row
    // holds it; otherwise on the first row when `orFirstRow`, else leaves it. The highlight then
    // follows the best match of that text as the store's rows come in, until it is moved.
    void highlightBestMatch(bool orFirstRow);
    // Whether the highlight is where highlightBestMatch left it for the search text shown; the
    // store's rows that come in for the search then move it to their best match.
    bool highlightIsLeftOnBestMatch() const;

private:
    void handleSearchTextDidChange();
    void finishKeywordSearch(std::chrono::steady_clock::time_point started);
    void assignSearchResults(std::vector<SearchResult> results);
    Task<void> runSemanticSearch(std::string freeText, bool keepingSelection,
                                 std::chrono::steady_clock::time_point started,
                                 std::shared_ptr<CancellationSource> cancel);
    void cancelSearchTask();
    // A search of the text in the field is still to bring rows in (semantic or from the store).
    bool searchIsSettling() const;

    Executor& main_;
    const Clock& clock_;
    SemanticSearch semanticSearch_;
    std::function<void()> recordSearchUsed_;
    std::function<void(std::chrono::nanoseconds)> recordSearchDuration_;
    PopupSearchedRows& rows_;
    PopupRowHighlight& highlight_;
    const PopupStoreWindow& storeWindow_;
    const Logger logger_{"PopupListSearch"};
    // Lets queued work find out whether the search still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    bool searchUsageReportedThisShow_ = false;
    std::vector<SearchResult> searchResults_;
    std::shared_ptr<CancellationSource> searchTask_;
    // The search text the highlight was put on its best match for, and the clip it was left on.
    struct BestMatchHighlight {
        std::string text;
        std::optional<std::string> clip;
    };
    std::optional<BestMatchHighlight> bestMatchHighlight_;
    // What waits for the search of `text` to bring its rows in (keys pressed before them), in the
    // order it came.
    struct SettledSearchWaiters {
        std::string text;
        std::deque<std::function<void()>> actions;
    };
    std::optional<SettledSearchWaiters> settledSearchWaiters_;
    // While the held actions run: what they do acts at once, not behind the rest of them.
    bool runningSettledSearchWaiters_ = false;
    Debouncer searchDebouncer_;
};

} // namespace velmora
