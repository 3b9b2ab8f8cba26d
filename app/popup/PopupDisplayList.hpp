#pragma once

#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/model/classification/PopupFilterCategory.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupCategoryRules.hpp"
#include "app/popup/PopupRenderWindow.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupRowShape.hpp"
#include "app/popup/PopupSortOrder.hpp"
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
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {

class CancellationSource;
class ClipboardHistoryPolicy;
class PopupHistory;
class Clock;
class Executor;
class ModernAISearchManager;
class NotificationCenter;
class UserDefaults;

// The popup's list: what the search field, the type and label filters and
// the sort order pick from the loaded clips (or from the stored history,
// paged in when the loaded clips do not reach), the search with its pause
// and its semantic results, the folded pinned section, the render window and
// "show more", the quick-paste slots, and the per-clip row caches (category,
// secret verdict, row shape) with the warm-up that fills them off main. It
// publishes the rows so the selection and the views follow them, and reaches
// the rest of the popup only through the Host it is given.
class PopupDisplayList {
public:
    using SortOrder = PopupSortOrder;
    // Observed state: anyone reads and subscribes, only this list changes it.
    template <typename T>
    using Observed = OwnedPublished<T, PopupDisplayList>;
    // The semantic search: the free text and the most results wanted.
    using SemanticSearch = std::function<Task<std::vector<SearchResult>>(std::string freeText, std::int64_t limit)>;
    // Works out how a row previews a clip's content; pure, safe on any thread.
    using RowClassifier = PopupRowCaches::RowClassifier;
    // The semantic search of the search manager, with no filter set.
    static SemanticSearch semanticSearchThrough(ModernAISearchManager& manager);

    static constexpr const char* pinnedSectionCollapsedKey = "popupPinnedSectionCollapsed";
    static constexpr int showMoreStep = 200;
    static constexpr std::chrono::milliseconds searchPause{300};

    // What the list asks of the popup around it; every hook is set.
    struct Host {
        // The rows were rebuilt: the selection and the multi-selection follow them.
        std::function<void()> followRows;
        // A search brought its rows and the selection is not kept: this row is selected.
        std::function<void(int row)> selectRow;
        // The clip highlighted now, if any.
        std::function<std::optional<std::string>()> selectedClip;
        // The screen is watched (the search is not saved, the category picker not shown).
        std::function<bool()> isScreenObserved;
        // A rename or an inline edit is open (the pinned section keeps its state).
        std::function<bool()> isEditingRow;
        // The pinned section folds: what would sit on a folded row closes.
        std::function<void()> pinnedSectionWillFold;
        // The folded list shows only these clips: what is open on any other closes.
        std::function<void(const std::unordered_set<std::string>& shown)> keepOnlyShown;
        // Speaks a confirmation.
        std::function<void(const std::string&)> announce;
    };

    struct Dependencies {
        Dependencies(Executor& mainExecutor, const Clock& clockSource, PopupHistory& popupHistory,
                     NotificationCenter& center)
            : main(mainExecutor), clock(clockSource), history(popupHistory), notificationCenter(center) {}

        Executor& main;
        const Clock& clock;
        PopupHistory& history;
        NotificationCenter& notificationCenter;
        // Where the folded pinned section is remembered; none: it is not.
        UserDefaults* userDefaults = nullptr;
        int maxVisibleItems = 0;
        // The row warm-up runs on `background` (only when there is one).
        bool warmsCachesOffMain = false;
        // Where the keyword index of the loaded clips is built ahead of use.
        Executor* background = nullptr;
        // How a row previews its clip; none: the rows' own classification.
        RowClassifier classifyRowContent;
        SemanticSearch semanticSearch;
        // The user's category rules, read at each use.
        std::function<PopupCategoryRules()> categoryRules;
        std::function<void()> recordSearchUsed;
        std::function<void(std::chrono::nanoseconds)> recordSearchDuration;
    };

    PopupDisplayList(Dependencies dependencies, Host host);
    ~PopupDisplayList();
    PopupDisplayList(const PopupDisplayList&) = delete;
    PopupDisplayList& operator=(const PopupDisplayList&) = delete;

    // --- search
    Observed<std::string> searchText{std::string()};
    // Runs the search (after the pause) when the text really changes; an emptied field clears at once.
    void setSearchText(std::string text);
    const std::vector<SearchResult>& searchResults() const { return searchResults_; }
    // Bumped whenever the search results are assigned.
    Observed<std::int64_t> searchResultsRevision{0};
    Observed<bool> isSearching{false};
    bool isSearchTaskRunning() const;
    bool isStoreRefreshRunning() const;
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
    // Asks the shell to save the current search as a smart category.
    void requestSaveSearchAsSmartCategory();

    // --- the list
    Observed<SortOrder> sortOrder{SortOrder::dateDescending};
    void setSortOrder(SortOrder order);
    // Bumped when the ids of the clips that pass the search and the filters change.
    Observed<std::int64_t> filteredItemsRevision{0};
    const std::vector<VelmoraItem>& displayItems() const { return displayItems_; }
    Observed<std::int64_t> displayItemsGeneration{0};
    Observed<std::int64_t> displayRevision{0};
    Observed<std::int64_t> matchCount{0};
    Observed<bool> matchCountIsExact{true};
    // Where the shown clip at `position` (from 1) among those not pinned stands in
    // displayItems, or none past their number.
    std::optional<std::size_t> unpinnedDisplayIndex(int position) const {
        if (position < 1 || static_cast<std::size_t>(position) > unpinnedIndexes_.size()) return std::nullopt;
        return unpinnedIndexes_[static_cast<std::size_t>(position - 1)];
    }
    Observed<PopupRenderWindow> renderWindow;
    struct SlotAssignment {
        int slot = 0;
        std::string itemID;
        bool operator==(const SlotAssignment&) const = default;
    };
    const std::vector<SlotAssignment>& currentSlotAssignments() const { return currentSlotAssignments_; }

    void updateFilteredItems();
    // The keyword index is built again and the list rebuilt.
    void forceRefresh();
    std::vector<VelmoraItem> applyingSortOrder(std::vector<VelmoraItem> items) const;
    std::optional<int> slot(const VelmoraItem& item) const;
    std::optional<int> quickSelectPosition(const VelmoraItem& item) const;
    std::string renderWindowQueryKey() const;
    bool canShowMore() const;
    void showMore();
    std::int64_t reachableHistoryCount() const;
    int idleWindowCapacity() const;
    // Search, filters, sort order and window back at their defaults; the list is rebuilt once,
    // or kept when it is already the list of those defaults over the clips as they are.
    void resetSessionFacetsForPopupOpen();
    // A new showing: its first search is reported again.
    void popupWillShow();
    // The popup hides: the window and the sort order go back to their defaults.
    void popupWillHide();

    // --- pinned section
    Observed<bool> isPinnedSectionCollapsed{false};
    Observed<std::int64_t> pinnedItemCount{0};
    Observed<std::int64_t> collapsedPinnedCount{0};
    void setPinnedSectionCollapsed(bool collapsed);
    bool canTogglePinnedSection() const;

    // --- filters
    Observed<PopupFilterCategory> categoryFilter{PopupFilterCategory::all};
    void setCategoryFilter(PopupFilterCategory category);
    Observed<std::optional<PopupFilterCategory>> priorCategoryFilterBeforeSnippets{std::nullopt};
    Observed<std::optional<std::string>> aiCategoryFilter{std::nullopt};
    void setAICategoryFilter(std::optional<std::string> label);
    const std::set<PopupFilterCategory>& offeredTypeFilters() const { return offeredTypeFilters_; }
    std::vector<PopupFilterCategory> availableTypeFilters();
    std::vector<std::string> availableAICategories() const;
    void toggleSnippetsFilter();
    void reconcileAICategoryFilter();

    // --- row caches
    // The per-clip caches the rows are drawn from, and their warm-up.
    PopupRowCaches& rowCaches() { return rowCaches_; }
    const PopupRowCaches& rowCaches() const { return rowCaches_; }
    // The history's clips changed: the caches drop what no longer fits, a warm-up pass runs.
    void clipsChanged();

    // The loaded clips as a list, rebuilt only when the manager's list changed.
    std::shared_ptr<const std::vector<VelmoraItem>> loadedClipsSnapshot();
    // Builds the keyword index of the loaded clips on the background executor.
    void prewarmLoadedKeywordIndex();

    // Sets the pinned section's flag alone: unlike setPinnedSectionCollapsed, nothing is
    // remembered and the list is not rebuilt (a test starts from a folded section).
    void arrangePinnedSectionCollapsed(bool collapsed) { isPinnedSectionCollapsed.set(collapsed); }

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
    // Runs what waits on the search (holdUntilSearchSettles) once its rows are all in, in the
    // order it was held.
    void searchMayHaveSettled();
    // Asks for searchMayHaveSettled on a later turn (a search given up leaves its rows built).
    void postSearchMayHaveSettled();
    // Puts the highlight on the best match of the search text among the rows shown, when a row
    // holds it; otherwise on the first row when `orFirstRow`, else leaves it. The highlight then
    // follows the best match of that text as the store's rows come in, until it is moved.
    void highlightBestMatch(bool orFirstRow);
    // Whether the highlight is where highlightBestMatch left it for the search text shown; the
    // store's rows that come in for the search then move it to their best match.
    bool highlightIsLeftOnBestMatch() const;

    void scheduleStoreBackedRefreshIfNeeded();
    Task<void> runStoreSearch(std::string query, int windowSize, PopupFilterCategory category,
                              std::optional<std::string> label, SortOrder order,
                              std::shared_ptr<CancellationSource> cancel);
    Task<void> runStorePage(int capacity, int windowSize, bool collapsed, PopupFilterCategory category,
                            std::optional<std::string> label, SortOrder order,
                            std::shared_ptr<CancellationSource> cancel);
    // Shows the store's answer to a search, unless the list was asked for something else meanwhile.
    void applyStoreSearchAnswer(std::vector<VelmoraItem> answer, const std::string& query, int windowSize,
                                PopupFilterCategory category, const std::optional<std::string>& label,
                                SortOrder order);
    void applyStoreSearchPage(std::vector<VelmoraItem> items, bool isIdleUnfiltered);
    void cancelStoreRefresh();
    // The running store refresh has its answer: true when the list was asked for again
    // meanwhile (and is asked for now), so that the answer is not to be shown.
    bool endStoreRefresh();

    void applyPinnedCollapse(std::vector<VelmoraItem> items);
    void assignDisplayItems(std::vector<VelmoraItem> items);
    void assignFilteredIDs(std::vector<std::string> ids);
    void rebuildUnpinnedIndex();
    void setMatchCount(std::int64_t count, bool exact);
    void assignSlots(const std::vector<VelmoraItem>& clips, const ClipboardHistoryPolicy& policy);
    PopupCategoryRules currentCategoryRules() const;

    Executor& main_;
    const Clock& clock_;
    PopupHistory& history_;
    NotificationCenter& center_;
    UserDefaults* defaults_;
    Executor* background_;
    SemanticSearch semanticSearch_;
    std::function<PopupCategoryRules()> categoryRules_;
    std::function<void()> recordSearchUsed_;
    std::function<void(std::chrono::nanoseconds)> recordSearchDuration_;
    Host host_;
    const Logger logger_{"PopupDisplayList"};
    // Lets queued work find out whether the list still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    bool searchUsageReportedThisShow_ = false;
    std::vector<SearchResult> searchResults_;
    std::shared_ptr<CancellationSource> searchTask_;
    std::shared_ptr<CancellationSource> storeRefreshTask_;
    // What the running store search or page was asked for. The same ask made again while it
    // runs (the list changed under a standing search: a copy came in) does not start a second
    // one: it is asked once more when the running one ends, for the list as it is then.
    struct StoreRefreshAsk {
        bool isSearch = false;
        std::string text;
        int windowSize = 0;
        int capacity = 0;
        bool collapsed = false;
        PopupFilterCategory category{};
        std::optional<std::string> label;
        SortOrder order{};
        bool operator==(const StoreRefreshAsk&) const = default;
    };
    std::optional<StoreRefreshAsk> runningStoreAsk_;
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
    bool storeRefreshAskedAgain_ = false;
    Debouncer searchDebouncer_;

    // The ids of the last build's clips that pass the search and the filters
    // (the rows themselves are displayItems_).
    std::vector<std::string> filteredIDs_;
    std::vector<VelmoraItem> displayItems_;
    // The places in displayItems_ of the clips not pinned, in order: the
    // clips are not copied again.
    std::vector<std::size_t> unpinnedIndexes_;
    // The quick-select positions (1 to 9) by id; an id shown again further
    // down takes the later place, and none past 9.
    std::unordered_map<std::string, int> quickSelectPositions_;
    std::vector<SlotAssignment> currentSlotAssignments_;
    std::set<PopupFilterCategory> offeredTypeFilters_;
    // While above zero, rebuilds asked for are held back and done once at the end.
    int rebuildDeferrals_ = 0;
    bool rebuildDeferred_ = false;
    // What the list's build read: equal inputs build the same list.
    struct BuildInputs {
        std::uint64_t clipsRevision = 0;
        bool promotesRestoredItems = true;
        SortOrder order{};
        PopupFilterCategory category{};
        std::optional<std::string> label;
        std::string searchText;
        std::int64_t searchResultsRevision = 0;
        int windowSize = 0;
        int idleCapacity = 0;
        bool collapsed = false;
        std::int64_t historySize = 0;
        bool operator==(const BuildInputs&) const = default;
    };
    BuildInputs buildInputs(int windowSize) const;
    // Whether the rows shown are those a build would give now: the last build's, from the
    // same inputs, with no filter, label or search (whose answers read more than these).
    bool showsRestingListOfNow() const;
    // The inputs of the build whose rows are shown; none once rows came another way.
    std::optional<BuildInputs> shownBuild_;
    // Those of the build about to assign its rows.
    std::optional<BuildInputs> nextShownBuild_;

    // The history's shared list, as of loadedClipsRevision_.
    std::shared_ptr<const std::vector<VelmoraItem>> loadedClips_;
    std::uint64_t loadedClipsRevision_ = 0;
    bool hasLoadedClips_ = false;

    // Built after the members above; let go before them.
    PopupRowCaches rowCaches_;
};

} // namespace velmora
