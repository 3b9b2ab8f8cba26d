#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/model/classification/PopupFilterCategory.hpp"
#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupCategoryRules.hpp"
#include "app/popup/PopupListRowPorts.hpp"
#include "app/popup/PopupRenderWindow.hpp"
#include "app/popup/PopupSortOrder.hpp"
#include "app/popup/PopupStoreAnswers.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {

class ClipboardHistoryPolicy;
class Clock;
class Executor;
class PopupHistory;
class PopupListFilters;
class PopupListSearch;
class PopupRowCaches;
class PopupRowSlots;
class PopupStoreWindow;
class UserDefaults;

// The popup's rows: what the search (PopupListSearch), the type and label
// filters and the sort order (PopupListFilters) pick from the loaded clips (or
// from the stored history, paged in when the loaded clips do not reach), drawn
// from the row caches (PopupRowCaches); the folded pinned section, the render
// window and "show more" with the store's answers for what the loaded clips do
// not reach (PopupStoreWindow), and the quick-paste slots (PopupRowSlots) worked
// out again at each build. It publishes the rows
// so the selection and the views follow them, and reaches the rest of the popup
// only through the Host it is given.
class PopupDisplayList : public PopupSearchedRows, public PopupStoreAnswers {
public:
    using SortOrder = PopupSortOrder;
    // Observed state: anyone reads and subscribes, only this list changes it.
    template <typename T>
    using Observed = OwnedPublished<T, PopupDisplayList>;

    static constexpr const char* pinnedSectionCollapsedKey = "popupPinnedSectionCollapsed";
    static constexpr int showMoreStep = 200;

    // What the list asks of the popup around it; every hook is set.
    struct Host {
        // The rows were rebuilt: the selection and the multi-selection follow them.
        std::function<void()> followRows;
        // A rename or an inline edit is open (the pinned section keeps its state).
        std::function<bool()> isEditingRow;
        // The pinned section folds: what would sit on a folded row closes.
        std::function<void()> pinnedSectionWillFold;
        // The folded list shows only these clips: what is open on any other closes.
        std::function<void(const std::unordered_set<std::string>& shown)> keepOnlyShown;
        // Speaks a confirmation.
        std::function<void(const std::string&)> announce;
    };

    // What the rows are built from. The caches, the search, the filters and the store window are
    // made after the rows (they build them again, or hand them answers) and let go before them:
    // the rows read them only once made.
    struct Dependencies {
        Dependencies(Executor& mainExecutor, const Clock& clockSource, PopupHistory& popupHistory,
                     PopupRowCaches& caches, PopupListSearch& listSearch, PopupListFilters& listFilters,
                     PopupStoreWindow& window, PopupRowSlots& quickSlots)
            : main(mainExecutor), clock(clockSource), history(popupHistory), rowCaches(caches), search(listSearch),
              filters(listFilters), storeWindow(window), rowSlots(quickSlots) {}

        Executor& main;
        const Clock& clock;
        PopupHistory& history;
        PopupRowCaches& rowCaches;
        PopupListSearch& search;
        PopupListFilters& filters;
        PopupStoreWindow& storeWindow;
        // The quick-paste slots and quick-select positions, worked out again at each build.
        PopupRowSlots& rowSlots;
        // Where the folded pinned section is remembered; none: it is not.
        UserDefaults* userDefaults = nullptr;
        int maxVisibleItems = 0;
        // Where the keyword index of the loaded clips is built ahead of use.
        Executor* background = nullptr;
        // The user's category rules, read at each use.
        std::function<PopupCategoryRules()> categoryRules;
    };

    PopupDisplayList(Dependencies dependencies, Host host);
    ~PopupDisplayList() override;
    PopupDisplayList(const PopupDisplayList&) = delete;
    PopupDisplayList& operator=(const PopupDisplayList&) = delete;

    // --- the rows
    // Bumped when the ids of the clips that pass the search and the filters change.
    Observed<std::int64_t> filteredItemsRevision{0};
    const std::vector<VelmoraItem>& displayItems() const override { return displayItems_; }
    Observed<std::int64_t> displayItemsGeneration{0};
    Observed<std::int64_t> displayRevision{0};
    Observed<std::int64_t> matchCount{0};
    Observed<bool> matchCountIsExact{true};
    Observed<PopupRenderWindow> renderWindow;

    void updateFilteredItems() override;
    // The keyword index is built again and the list rebuilt.
    void forceRefresh();
    // Asks the stored history for the rows on screen, when they may hold some of its rows; the
    // rows shown stay as they are until its answer takes their place (after every rebuild, and
    // when a clip was found without its content since).
    void scheduleStoreBackedRefreshIfNeeded();
    std::string renderWindowQueryKey() const;
    bool canShowMore() const;
    void showMore();
    std::int64_t reachableHistoryCount() const;
    int idleWindowCapacity() const;
    // Search, filters, sort order and window back at their defaults; the list is rebuilt once,
    // or kept when it is already the list of those defaults over the clips as they are.
    void resetSessionFacetsForPopupOpen();
    // The popup hides: the window and the sort order go back to their defaults.
    void popupWillHide();
    int renderWindowSize() const override { return renderWindow.get().size; }

    // --- pinned section
    Observed<bool> isPinnedSectionCollapsed{false};
    Observed<std::int64_t> pinnedItemCount{0};
    Observed<std::int64_t> collapsedPinnedCount{0};
    void setPinnedSectionCollapsed(bool collapsed);
    bool canTogglePinnedSection() const;

    // The loaded clips as a list, rebuilt only when the manager's list changed.
    std::shared_ptr<const std::vector<VelmoraItem>> loadedClipsSnapshot();
    // Builds the keyword index of the loaded clips on the background executor.
    void prewarmLoadedKeywordIndex();

    // Sets the pinned section's flag alone: unlike setPinnedSectionCollapsed, nothing is
    // remembered and the list is not rebuilt (a test starts from a folded section).
    void arrangePinnedSectionCollapsed(bool collapsed) { isPinnedSectionCollapsed.set(collapsed); }

private:
    void storeSearchAnswered(std::vector<VelmoraItem> answer, const PopupStoreAsk& ask) override;
    void storePageAnswered(std::vector<VelmoraItem> answer, const PopupStoreAsk& ask) override;
    void storeAskedAgain() override;
    // Shows the store's answer to a search, unless the list was asked for something else meanwhile.
    void applyStoreSearchAnswer(std::vector<VelmoraItem> answer, const PopupStoreAsk& ask);
    void applyStoreSearchPage(std::vector<VelmoraItem> items, bool isIdleUnfiltered);

    void applyPinnedCollapse(std::vector<VelmoraItem> items);
    void assignDisplayItems(std::vector<VelmoraItem> items);
    void assignFilteredIDs(std::vector<std::string> ids);
    void setMatchCount(std::int64_t count, bool exact);
    PopupCategoryRules currentCategoryRules() const;

    Executor& main_;
    const Clock& clock_;
    PopupHistory& history_;
    PopupRowCaches& rowCaches_;
    PopupListSearch& search_;
    PopupListFilters& filters_;
    PopupStoreWindow& storeWindow_;
    PopupRowSlots& slots_;
    UserDefaults* defaults_;
    Executor* background_;
    std::function<PopupCategoryRules()> categoryRules_;
    Host host_;

    // The ids of the last build's clips that pass the search and the filters
    // (the rows themselves are displayItems_).
    std::vector<std::string> filteredIDs_;
    std::vector<VelmoraItem> displayItems_;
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
};

} // namespace velmora
