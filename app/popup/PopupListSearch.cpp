#include "app/popup/PopupListSearch.hpp"

#include "app/popup/PopupStoreWindow.hpp"
#include "app/search/FacetedQuery.hpp"
#include "app/search/ModernAISearchManager.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "app/search/SearchFilters.hpp"
#include "app/search/SearchText.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/JoinHandle.hpp"

namespace velmora {

namespace {

// Owns the empty filter set for as long as the search runs.
Task<std::vector<SearchResult>> popupSemanticSearch(ModernAISearchManager& manager, std::string freeText,
                                                    std::int64_t limit) {
    const SearchFilters filters;
    auto search = manager.searchWithFilters(std::move(freeText), filters, limit);
    co_return co_await std::move(search);
}

} // namespace

PopupSemanticSearch popupSemanticSearchThrough(ModernAISearchManager& manager) {
    return [&manager](std::string freeText, std::int64_t limit) {
        return popupSemanticSearch(manager, std::move(freeText), limit);
    };
}

PopupListSearch::PopupListSearch(Dependencies d, PopupSearchedRows& rows, PopupRowHighlight& highlight,
                                 const PopupStoreWindow& storeWindow)
    : main_(d.main), clock_(d.clock), semanticSearch_(std::move(d.semanticSearch)),
      recordSearchUsed_(std::move(d.recordSearchUsed)), recordSearchDuration_(std::move(d.recordSearchDuration)),
      rows_(rows), highlight_(highlight), storeWindow_(storeWindow), searchDebouncer_(d.main, searchPause) {}

PopupListSearch::~PopupListSearch() {
    *alive_ = false;
    cancelSearchTask();
}

void PopupListSearch::popupWillShow() { searchUsageReportedThisShow_ = false; }

void PopupListSearch::popupWillHide() {
    searchUsageReportedThisShow_ = false;
    settledSearchWaiters_.reset();
}

void PopupListSearch::setSearchText(std::string text) {
    if (text == searchText.get()) return;
    searchText.set(std::move(text));
    handleSearchTextDidChange();
}

void PopupListSearch::handleSearchTextDidChange() {
    // Keys that waited for the rows of the text before are not for these.
    settledSearchWaiters_.reset();
    const std::string text = searchText.get();
    std::weak_ptr<bool> alive = alive_;
    searchDebouncer_.call([this, alive, text] {
        if (!alive.lock() || text.empty()) return;
        performSearch(text, false);
    });
    if (!text.empty()) return;
    bestMatchHighlight_.reset();
    cancelSearchTask();
    isSearching.set(false);
    assignSearchResults({});
    rows_.updateFilteredItems();
}

void PopupListSearch::cancelSearchTask() {
    if (searchTask_) searchTask_->cancel();
    searchTask_.reset();
}

bool PopupListSearch::isSearchTaskRunning() const { return searchTask_ != nullptr; }

bool PopupListSearch::rowsAwaitSearch() const {
    if (searchText.get().empty()) return false;
    if (searchDebouncer_.isPending() || searchIsSettling()) return true;
    return !runningSettledSearchWaiters_ && settledSearchWaiters_ && !settledSearchWaiters_->actions.empty();
}

bool PopupListSearch::holdUntilSearchSettles(std::function<void()> then) {
    const std::string text = searchText.get();
    if (searchDebouncer_.isPending()) {
        // The rows shown are still those of the text before: the pause is not waited out.
        searchDebouncer_.cancel();
        if (!text.empty()) performSearch(text, false);
    }
    if (!rowsAwaitSearch()) return false;
    if (!settledSearchWaiters_) settledSearchWaiters_ = SettledSearchWaiters{text, {}};
    settledSearchWaiters_->actions.push_back(std::move(then));
    // Held behind actions whose search is over: they run on the next turn, this one after them.
    if (!searchIsSettling()) postSearchMayHaveSettled();
    return true;
}

bool PopupListSearch::searchIsSettling() const {
    if (searchText.get().empty()) return false;
    return searchTask_ != nullptr || storeWindow_.isStoreSearchRunning();
}

void PopupListSearch::searchMayHaveSettled() {
    if (!settledSearchWaiters_ || runningSettledSearchWaiters_) return;
    runningSettledSearchWaiters_ = true;
    // Each runs on the rows as the ones before it left them; a change of text or a hiding on the
    // way drops the rest, and a search one of them started holds the rest again.
    while (settledSearchWaiters_ && settledSearchWaiters_->text == searchText.get() && !searchIsSettling() &&
           !settledSearchWaiters_->actions.empty()) {
        std::function<void()> then = std::move(settledSearchWaiters_->actions.front());
        settledSearchWaiters_->actions.pop_front();
        then();
    }
    runningSettledSearchWaiters_ = false;
    if (settledSearchWaiters_ &&
        (settledSearchWaiters_->text != searchText.get() || settledSearchWaiters_->actions.empty())) {
        settledSearchWaiters_.reset();
    }
}

void PopupListSearch::postSearchMayHaveSettled() {
    if (!settledSearchWaiters_) return;
    main_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) searchMayHaveSettled();
    });
}

void PopupListSearch::assignSearchResults(std::vector<SearchResult> results) {
    searchResults_ = std::move(results);
    searchResultsRevision.set(searchResultsRevision.get() + 1);
}

void PopupListSearch::performSearch(const std::string& query, bool keepingSelection) {
    cancelSearchTask();
    if (query.empty()) {
        clearSearch();
        return;
    }
    // More rows of the same search keep the highlight where it is.
    if (keepingSelection) bestMatchHighlight_.reset();
    const auto started = clock_.monotonicNow();
    if (!searchUsageReportedThisShow_) {
        searchUsageReportedThisShow_ = true;
        if (recordSearchUsed_) recordSearchUsed_();
    }
    const FacetedQuery parsed = FacetedQuery::parse(query);
    if (parsed.freeText.empty() || !semanticSearch_) {
        finishKeywordSearch(started);
        if (!keepingSelection) highlightBestMatch(false);
        return;
    }
    isSearching.set(true);
    auto cancel = std::make_shared<CancellationSource>();
    searchTask_ = cancel;
    spawn(main_, runSemanticSearch(parsed.freeText, keepingSelection, started, cancel));
}

Task<void> PopupListSearch::runSemanticSearch(std::string freeText, bool keepingSelection,
                                              std::chrono::steady_clock::time_point started,
                                              std::shared_ptr<CancellationSource> cancel) {
    if (cancel->isCancelled()) co_return;
    // The window's size when the search runs is its result limit.
    const std::int64_t limit = rows_.renderWindowSize();
    std::vector<SearchResult> results;
    try {
        auto search = semanticSearch_(std::move(freeText), limit);
        results = co_await std::move(search);
    } catch (const std::exception& error) {
        if (cancel->isCancelled()) co_return;
        logger_.error("Popup search failed: {}", {pub(error.what())});
    }
    // A cancelled search (a newer one, a cleared field, or the model gone) applies nothing.
    if (cancel->isCancelled()) co_return;
    searchTask_.reset();
    assignSearchResults(std::move(results));
    isSearching.set(false);
    rows_.updateFilteredItems();
    if (recordSearchDuration_) recordSearchDuration_(clock_.monotonicNow() - started);
    // Return pastes the highlighted clip: it starts on the clip that holds what was typed, which
    // the pinned clips listed first (near spellings, a word of several) may not.
    if (!keepingSelection) highlightBestMatch(!searchResults_.empty());
    searchMayHaveSettled();
}

std::optional<std::size_t> PopupListSearch::bestMatchRow(const std::vector<VelmoraItem>& rows,
                                                         std::string_view freeText) {
    const std::string typed(Text::trimmingSpacesAndNewlines(freeText));
    if (typed.empty()) return std::nullopt;
    // Folded as the keyword search folds what it looks for.
    const SearchText::FoldedNeedle needle = SearchText::foldNeedle(typed);
    const std::string whole = SearchText::localizedFolded(typed);
    const auto holds = [&needle](const std::optional<std::string>& text) {
        return text && SearchText::containsFolded(*text, needle);
    };
    std::optional<std::size_t> holding;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const VelmoraItem& item = rows[row];
        // As far as the keyword search reads a clip's content.
        const std::string content = Text::prefix(item.content, ScaleEnvelopeProbe::scannableContentLimit);
        if (!SearchText::containsFolded(content, needle) && !holds(item.title) && !holds(item.note) &&
            !holds(item.linkTitle)) {
            continue;
        }
        if (SearchText::localizedFolded(Text::trimmingSpacesAndNewlines(content)) == whole) return row;
        if (!holding) holding = row;
    }
    return holding;
}

void PopupListSearch::highlightBestMatch(bool orFirstRow) {
    const std::string text = searchText.get();
    if (text.empty()) {
        bestMatchHighlight_.reset();
        return;
    }
    const auto row = bestMatchRow(rows_.displayItems(), FacetedQuery::parse(text).freeText);
    if (row || orFirstRow) highlight_.setSelectedIndex(row ? static_cast<int>(*row) : 0);
    bestMatchHighlight_ = BestMatchHighlight{text, highlight_.selectedItemID()};
}

bool PopupListSearch::highlightIsLeftOnBestMatch() const {
    // Moved since it was put there: the user's choice stands.
    return bestMatchHighlight_ && bestMatchHighlight_->text == searchText.get() &&
           highlight_.selectedItemID() == bestMatchHighlight_->clip;
}

void PopupListSearch::finishKeywordSearch(std::chrono::steady_clock::time_point started) {
    isSearching.set(false);
    assignSearchResults({});
    rows_.updateFilteredItems();
    if (recordSearchDuration_) recordSearchDuration_(clock_.monotonicNow() - started);
}

void PopupListSearch::clearSearch() {
    if (!searchText.get().empty()) {
        setSearchText(std::string());
        return;
    }
    cancelSearchTask();
    isSearching.set(false);
    assignSearchResults({});
    rows_.updateFilteredItems();
}

std::optional<SearchResult> PopupListSearch::searchResult(const VelmoraItem& item) const {
    for (const SearchResult& result : searchResults_) {
        if (result.item.id == item.id) return result;
    }
    return std::nullopt;
}

} // namespace velmora
