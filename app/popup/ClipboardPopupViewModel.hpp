#pragma once

#include "app/model/PopupFilterCategory.hpp"
#include "app/popup/CustomCategoryPickerState.hpp"
#include "app/popup/PopupActionPanelServices.hpp"
#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupCategoryRules.hpp"
#include "app/popup/PopupDisplayRows.hpp"
#include "app/popup/PopupHighlightTiming.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupRenameState.hpp"
#include "app/popup/PopupRenameWatch.hpp"
#include "app/popup/PopupRenderWindow.hpp"
#include "app/popup/PopupSortOrder.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "app/search/SearchResult.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Debouncer.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Subscription.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace velmora {

class CancellationSource;
class ClipboardHistoryPolicy;
class ClipboardManager;
class Clock;
class ModernAISearchManager;
class Executor;
class NotificationCenter;
class PopupAIWriting;
class PopupInlineEditing;
class PopupItemActions;
class PopupPasteStacking;
class UserDefaults;
struct Notification;

// The model behind the clipboard popup: the list of clips it shows (filters,
// sort order, pinned section, render window), the search, the selection and
// the multi-selection, and the key handling. It reads and changes the history
// only through the ClipboardManager. Everything runs on the main executor;
// observed state is published with Published<T>, and timing (the 300 ms
// search pause) runs on the injected executor.
//
// Observed properties that have a change handler (searchText, sortOrder,
// categoryFilter, aiCategoryFilter) are written through their setters; the
// Published members are for reading and subscribing.
class ClipboardPopupViewModel {
public:
    using SortOrder = PopupSortOrder;
    using ActionPanelState = PopupActionPanelState;
    // The semantic search: the free text and the most results wanted.
    using SemanticSearch = std::function<Task<std::vector<SearchResult>>(std::string freeText, std::int64_t limit)>;
    // The semantic search of the search manager, with no filter set.
    static SemanticSearch semanticSearchThrough(ModernAISearchManager& manager);

    // Notifications this model observes besides the manager's own.
    static constexpr const char* hideClipboardPopup = "hideClipboardPopup";
    static constexpr const char* clipboardPopupWillShow = "clipboardPopupWillShow";
    static constexpr const char* clipboardPopupDidHide = "clipboardPopupDidHide";
    static constexpr const char* pasteStackDidAppend = "pasteStackDidAppend";
    static constexpr const char* aiCategoriesDidChange = "aiCategoriesDidChange";
    // User info of "clipboardPopupWillShow": true when the popup was already visible (absent: false).
    static constexpr const char* alreadyVisibleKey = "alreadyVisible";

    static constexpr const char* pinnedSectionCollapsedKey = "popupPinnedSectionCollapsed";
    static constexpr const char* hideClipsWhileScreenSharingKey = "hideClipsWhileScreenSharing";
    static constexpr int defaultMaxVisibleItems = 200;
    static constexpr int showMoreStep = 200;
    static constexpr std::chrono::milliseconds searchPause{300};

    struct Dependencies {
        Dependencies(Executor& mainExecutor, Clock& clockSource, ClipboardManager& manager)
            : main(mainExecutor), clock(clockSource), clipboardManager(manager) {}

        Executor& main;
        Clock& clock;
        ClipboardManager& clipboardManager;
        // Where the model posts and observes; the clipboard manager's centre when none.
        NotificationCenter* notificationCenter = nullptr;
        // Where the popup's preferences live; none: nothing is remembered.
        UserDefaults* userDefaults = nullptr;
        std::optional<int> maxVisibleItems;
        bool warmsCachesOffMain = false;
        // Where the keyword index of the loaded clips is built ahead of use.
        Executor* background = nullptr;
        SemanticSearch semanticSearch;
        // The user's category rules, read at each use.
        std::function<PopupCategoryRules()> categoryRules;
        // Whether the screen is being shared or recorded.
        Published<bool>* screenObserved = nullptr;
        // The ids of the clips with a sync issue.
        Published<std::vector<std::string>>* syncItemIssueIDs = nullptr;
        // Usage telemetry of the search (the service applies the user's consent).
        std::function<void()> recordSearchUsed;
        std::function<void(std::chrono::nanoseconds)> recordSearchDuration;
        // The popup's operations that live beside the model; an unavailable
        // stand-in (which refuses and logs once) for each one not given.
        std::shared_ptr<PopupItemActions> itemActions;
        std::shared_ptr<PopupInlineEditing> inlineEditing;
        std::shared_ptr<PopupPasteStacking> pasteStacking;
        std::shared_ptr<PopupAIWriting> aiWriting;
    };

    explicit ClipboardPopupViewModel(Dependencies dependencies);
    ~ClipboardPopupViewModel();
    ClipboardPopupViewModel(const ClipboardPopupViewModel&) = delete;
    ClipboardPopupViewModel& operator=(const ClipboardPopupViewModel&) = delete;

    // --- seams -----------------------------------------------------------------------
    // Speaks a confirmation or refusal; speaks the highlighted row.
    std::function<void(const std::string&)> announce;
    std::function<void(const std::string&)> announceHighlight;
    std::function<bool()> canAutoPaste;
    std::function<bool()> isVoiceOverRunning;

    ClipboardManager& clipboardManager() const { return manager_; }
    NotificationCenter& notificationCenter() const { return center_; }
    UserDefaults* userDefaults() const { return defaults_; }
    int maxVisibleItems() const { return maxVisibleItems_; }
    bool warmsCachesOffMain() const { return warmsCachesOffMain_; }
    PopupItemActions& itemActions() const { return *itemActions_; }
    PopupInlineEditing& inlineEditing() const { return *inlineEditing_; }
    PopupPasteStacking& pasteStacking() const { return *pasteStacking_; }
    PopupAIWriting& aiWriting() const { return *aiWriting_; }
    // Puts the real operations in place once they can be made with this model
    // (they act on it); a null pointer keeps what is there.
    void installItemActions(std::shared_ptr<PopupItemActions> actions);
    void installInlineEditing(std::shared_ptr<PopupInlineEditing> editing);
    void installPasteStacking(std::shared_ptr<PopupPasteStacking> stacking);
    void installAIWriting(std::shared_ptr<PopupAIWriting> writing);

    // --- selection -------------------------------------------------------------------
    int selectedIndex() const { return selectedIndex_; }
    // Announces the change, then runs the index's change handler.
    void setSelectedIndex(int index);
    const std::optional<std::string>& selectedItemID() const { return selectedItemID_; }
    // Fires before every change of the selection.
    ChangeAnnouncer selectionChanges;
    bool onlyTheListDrawsTheSelection = false;
    Published<std::int64_t> selectionAnnouncementRevision{0};
    Published<std::set<std::string>> multiSelectedItemIDs;
    std::optional<int> keyboardHighlightTarget;
    std::int64_t popupOpenScrollRevision = 0;
    std::int64_t popupHideScrollRevision = 0;

    bool canSelectCurrent() const;
    void moveSelectionUp();
    void moveSelectionDown();
    void extendSelectionUp();
    void extendSelectionDown();
    void applyPopupOpenSelection(std::optional<int> index);
    void clearMultiSelection();
    void seedMultiSelectionWithFocusIfNeeded();
    void addFocusedItemToMultiSelection();
    void toggleMultiSelection(const VelmoraItem& item);
    void focusItem(const VelmoraItem& item);
    void extendMultiSelection(const VelmoraItem& item);
    void announceSelectionChange();
    bool handleDeleteChord();

    // --- keys ------------------------------------------------------------------------
    // True when the key was handled and must travel no further.
    bool handleKeyPress(const PopupKeyEvent& event);
    void navigateUp();
    void navigateDown();
    void submit();
    bool toggleSnippetsViaChord();
    bool handleCustomCategoryPickerKey(const PopupKeyEvent& event);
    void submitCustomCategorySelection();

    // --- search ----------------------------------------------------------------------
    Published<std::string> searchText{std::string()};
    // Runs the search's change handler when the text really changes.
    void setSearchText(std::string text);
    const std::vector<SearchResult>& searchResults() const { return searchResults_; }
    // Bumped whenever searchResults is assigned.
    Published<std::int64_t> searchResultsRevision{0};
    Published<bool> isSearching{false};
    bool searchUsageReportedThisShow = false;
    bool isSearchTaskRunning() const;
    bool isStoreRefreshRunning() const;
    void performSearch(const std::string& query, bool keepingSelection);
    void clearSearch();
    std::optional<SearchResult> searchResult(const VelmoraItem& item) const;
    // Asks the shell to save the current search as a smart category.
    void requestSaveSearchAsSmartCategory();

    // --- display list ----------------------------------------------------------------
    Published<SortOrder> sortOrder{SortOrder::dateDescending};
    void setSortOrder(SortOrder order);
    const std::vector<VelmoraItem>& filteredItems() const { return filteredItems_; }
    // Bumped when filteredItems changes its ids.
    Published<std::int64_t> filteredItemsRevision{0};
    const std::vector<VelmoraItem>& displayItems() const { return displayItems_; }
    Published<PopupDisplayRows> displayRows;
    Published<std::int64_t> displayItemsGeneration{0};
    Published<std::int64_t> displayRevision{0};
    Published<std::int64_t> matchCount{0};
    Published<bool> matchCountIsExact{true};
    const std::vector<VelmoraItem>& unpinnedOrder() const { return unpinnedOrder_; }
    Published<PopupRenderWindow> renderWindow;
    struct SlotAssignment {
        int slot = 0;
        std::string itemID;
        bool operator==(const SlotAssignment&) const = default;
    };
    const std::vector<SlotAssignment>& currentSlotAssignments() const { return currentSlotAssignments_; }
    Published<bool> isPinnedSectionCollapsed{false};
    Published<std::int64_t> pinnedItemCount{0};
    Published<std::int64_t> collapsedPinnedCount{0};

    void updateFilteredItems();
    void forceRefresh();
    std::vector<VelmoraItem> applyingSortOrder(std::vector<VelmoraItem> items) const;
    std::optional<int> slot(const VelmoraItem& item) const;
    std::optional<int> quickSelectPosition(const VelmoraItem& item) const;
    void pruneMultiSelectionToVisibleItems();
    std::string renderWindowQueryKey() const;
    bool canShowMore() const;
    void showMore();
    std::int64_t reachableHistoryCount() const;
    int idleWindowCapacity() const;

    // --- pinned section --------------------------------------------------------------
    void setPinnedSectionCollapsed(bool collapsed);
    bool canTogglePinnedSection() const;

    // --- filters ---------------------------------------------------------------------
    Published<PopupFilterCategory> categoryFilter{PopupFilterCategory::all};
    void setCategoryFilter(PopupFilterCategory category);
    Published<std::optional<PopupFilterCategory>> priorCategoryFilterBeforeSnippets{std::nullopt};
    Published<std::optional<std::string>> aiCategoryFilter{std::nullopt};
    void setAICategoryFilter(std::optional<std::string> label);
    std::set<PopupFilterCategory> offeredTypeFilters;
    std::vector<PopupFilterCategory> availableTypeFilters();
    std::vector<std::string> availableAICategories() const;
    void toggleSnippetsFilter();
    void reconcileAICategoryFilter();

    // --- row caches --------------------------------------------------------------------
    PopupFilterCategory cachedPrimaryCategory(const VelmoraItem& item);
    bool categoryCacheHit(const VelmoraItem& item) const;
    // Bumped when warmed rows land, so the offered tabs are worked out again.
    Published<std::int64_t> warmupRenderGeneration{0};
    bool cacheWarmupScheduled = false;
    bool cacheWarmupRunning = false;

    // --- screen observation, secrets, sync issues ------------------------------------
    Published<bool> isBeingObserved{false};
    static bool hidesClipsWhileSharing(const UserDefaults* defaults);
    Published<std::set<std::string>> revealedSecretItemIDs;
    std::optional<double> revealTimeoutInterval;
    Published<std::int64_t> syncIssuesGeneration{0};

    // --- action panel, category picker, rename -------------------------------------------
    // The open action panel; changes are announced through actionPanelChanges.
    std::optional<ActionPanelState> actionPanel;
    ChangeAnnouncer actionPanelChanges;
    Published<std::int64_t> actionPanelNonHighlightRevision{0};
    bool isActionPanelPresented() const { return actionPanel.has_value(); }
    Published<std::optional<CustomCategoryPickerState>> customCategoryPicker{std::nullopt};
    Published<PopupRenameState> rename;
    PopupRenameWatch renameWatch;
    void endRename();
    bool isDetailPaneOpen = false;
    bool paneTextHoldsKeyboard = false;

    // --- presentation ------------------------------------------------------------------
    Published<bool> pressPastes{true};
    bool reduceMotion = false;
    void resetSessionFacetsForPopupOpen();
    void handlePopupHideNotification();
    void handlePopupWillShowNotification(const Notification& notification);
    void handlePopupDidHideNotification();

    // --- item actions: dispatch, pins, deletes, banners, links, panel, categories, secrets ---

    // action panel, pointer menu, categories
    // Runs an action of the panel or its pointer menu on the panel's clip and
    // closes the panel; refuses (and logs once) until it is given.
    std::function<void(const PopupItemAction&)> runActionForPanel;
    // The desktop's double-click interval in seconds, read at each click.
    std::function<double()> doubleClickInterval;
    PopupActionPanelServices& actionPanelServices() const { return *actionPanelServices_; }
    // A null pointer keeps what is there.
    void installActionPanelServices(std::shared_ptr<PopupActionPanelServices> services);
    const PopupHighlightTiming& highlightTiming() const { return highlightTiming_; }

    // Every write of actionPanel goes through here: it announces the change
    // and bumps actionPanelNonHighlightRevision unless only the highlight moved.
    void assignActionPanel(std::optional<ActionPanelState> next);
    bool openActionPanel();
    // For a row: with a point the panel carries the right-click menu there.
    bool openActionPanel(const VelmoraItem& item, std::optional<PopupPoint> point);
    void closeActionPanel(bool animated);
    // Escape: closes the pointer menu's submenu when one is open, else the panel.
    bool closeActionPanelIfPresented();
    void moveActionSelection(int delta);
    void hoverActionRow(int row, PopupPoint point);
    std::vector<PopupItemAction> actions(const VelmoraItem& item, bool isRedacted, int selectionCount);
    std::vector<QuickAction::TextTransform> applicableTransforms(const VelmoraItem& item);
    int resolveContextMenuSelectionCount(const std::string& itemID);
    // Runs the highlighted row of the panel, or of its pointer menu.
    void runSelectedAction();
    // The panel action whose shortcut is Ctrl (or Ctrl+Shift) and this one character.
    std::optional<PopupItemAction> panelActionPrintingCommand(const std::optional<std::string>& characters) const;
    std::optional<PopupItemAction> panelActionPrintingCommandShift(const std::optional<std::string>& characters) const;
    void runPanelShortcut(const std::string& character, bool withShift);

    // Applies one step to a copy of the pointer menu and writes the copy back
    // only when it changed. None when no panel or no pointer menu is open (the
    // step does not run); otherwise the step's result (monostate for a step
    // that returns nothing).
    template <typename Step>
    auto updatePointerMenu(Step&& step) {
        using StepResult = std::invoke_result_t<Step&, PopupContextMenuState&>;
        using Result = std::conditional_t<std::is_void_v<StepResult>, std::monostate, StepResult>;
        if (!actionPanel || !actionPanel->pointerMenu) return std::optional<Result>();
        PopupContextMenuState copy = *actionPanel->pointerMenu;
        Result result{};
        if constexpr (std::is_void_v<StepResult>) {
            step(copy);
        } else {
            result = step(copy);
        }
        if (!(copy == *actionPanel->pointerMenu)) {
            ActionPanelState next = *actionPanel;
            next.pointerMenu = std::move(copy);
            assignActionPanel(std::move(next));
        }
        return std::optional<Result>(std::move(result));
    }
    // The pointer menu's own keys: none leaves the key to the panel.
    std::optional<bool> handlePointerMenuKey(const PopupKeyEvent& event);
    std::optional<bool> hoverPointerMenuRow(int row, PopupPoint point);
    std::optional<bool> hoverPointerRootRow(int row, PopupPoint point);
    void dragPointerMenu(PopupPoint point);
    void releasePointerMenu(PopupPoint point);
    void closePointerSubmenu();
    void updatePointerMenuGeometry(const PopupContextMenuState::HitGeometry& geometry);
    // A click on a row of the menu's current page, or Enter (no row).
    void activatePointerMenuRow(std::optional<int> row);
    void activatePointerRootRow(int row);
    void presentCustomCategoryPicker();
    // The six category actions; any other action does nothing.
    void handleCategoryAction(const PopupItemAction& action, const VelmoraItem& item);

    // --- paste and copy, paste stack ---

    // --- inline edit, rename, snippets, row warm-up ---

private:
    // --- private: item actions ---

    // action panel, pointer menu, categories
    void presentActionPanel(const std::string& itemID, const std::vector<PopupItemAction>& actions,
                            std::optional<PopupContextMenuState> pointerMenu);
    void runPanelAction(const PopupItemAction& action);
    bool actionPanelRedacts(const VelmoraItem& item);
    PopupItemActionCatalogue::MultiSelectionCapabilities panelMultiSelectionCapabilities();
    double pointerMenuNow() const;
    double pointerDoubleClickInterval() const;
    void reportPointerActivation(const std::optional<PopupContextMenuState::Activation>& activation);
    void postCategoryRequest(const PopupItemAction& action, const std::string& itemID);
    std::shared_ptr<PopupActionPanelServices> actionPanelServices_ = makeUnavailablePopupActionPanelServices();
    PopupHighlightTiming highlightTiming_;
    std::unordered_map<std::string, std::vector<QuickAction::TextTransform>> transformCache;
    const Logger actionHoverLogger_{"PopupActionHover"};
    bool panelRunRefusalLogged_ = false;

    // --- private: paste and copy, paste stack ---

    // --- private: inline edit, rename, snippets, row warm-up ---

    // The loaded clips as a list, rebuilt only when the manager's list changed.
    const std::vector<VelmoraItem>& loadedClips();
    std::shared_ptr<const std::vector<VelmoraItem>> loadedClipsSnapshot();
    ClipboardHistoryPolicy historyPolicy() const;
    PopupCategoryRules currentCategoryRules() const;

    void setupBindings();
    void bindSecurityLockdown();
    void bindPasteStackRefusals();
    void bindSyncIssues();
    void bindScreenObservation();
    void handleHistoryChange(const Notification& notification);
    void setIsBeingObserved(bool observed);
    void prewarmLoadedKeywordIndex();

    void handleSearchTextDidChange();
    void finishKeywordSearch(std::chrono::steady_clock::time_point started);
    void assignSearchResults(std::vector<SearchResult> results);
    Task<void> runSemanticSearch(std::string freeText, bool keepingSelection,
                                 std::chrono::steady_clock::time_point started,
                                 std::shared_ptr<CancellationSource> cancel);
    void cancelSearchTask();

    void scheduleStoreBackedRefreshIfNeeded();
    Task<void> runStoreSearch(std::string query, int windowSize, PopupFilterCategory category,
                              std::optional<std::string> label, SortOrder order,
                              std::shared_ptr<CancellationSource> cancel);
    Task<void> runStorePage(int capacity, int windowSize, bool collapsed, PopupFilterCategory category,
                            std::optional<std::string> label, SortOrder order,
                            std::shared_ptr<CancellationSource> cancel);
    void applyStoreSearchPage(std::vector<VelmoraItem> items, bool isIdleUnfiltered);
    void cancelStoreRefresh();

    void applyPinnedCollapse(std::vector<VelmoraItem> items);
    void reconcileCollapsedPinnedOverlays();
    void assignDisplayItems(std::vector<VelmoraItem> items);
    void assignFilteredItems(std::vector<VelmoraItem> items);
    void rebuildUnpinnedIndex();
    void reconcileSelection();
    void selectedIndexDidChange(int oldIndex);
    void setSelectedItemIDAnnounced(std::optional<std::string> id);
    void pruneRowCaches();
    void setMatchCount(std::int64_t count, bool exact);
    void assignSlots(const std::vector<VelmoraItem>& clips, const ClipboardHistoryPolicy& policy);
    void closeCustomCategoryPicker();
    void moveCustomCategorySelection(int delta);

    bool executeKeyRoute(const PopupKeyEvent& event);

    Executor& main_;
    Clock& clock_;
    ClipboardManager& manager_;
    NotificationCenter& center_;
    UserDefaults* defaults_;
    int maxVisibleItems_;
    bool warmsCachesOffMain_;
    Executor* background_;
    SemanticSearch semanticSearch_;
    std::function<PopupCategoryRules()> categoryRules_;
    Published<bool>* screenObserved_;
    Published<std::vector<std::string>>* syncItemIssueIDs_;
    std::function<void()> recordSearchUsed_;
    std::function<void(std::chrono::nanoseconds)> recordSearchDuration_;
    std::shared_ptr<PopupItemActions> itemActions_;
    std::shared_ptr<PopupInlineEditing> inlineEditing_;
    std::shared_ptr<PopupPasteStacking> pasteStacking_;
    std::shared_ptr<PopupAIWriting> aiWriting_;
    const Logger logger_{"ClipboardPopupViewModel"};
    // Lets tasks and queued work find out whether the model still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    int selectedIndex_ = 0;
    std::optional<std::string> selectedItemID_;
    std::vector<SearchResult> searchResults_;
    std::shared_ptr<CancellationSource> searchTask_;
    std::shared_ptr<CancellationSource> storeRefreshTask_;
    Debouncer searchDebouncer_;
    std::vector<VelmoraItem> filteredItems_;
    std::vector<VelmoraItem> displayItems_;
    std::vector<VelmoraItem> unpinnedOrder_;
    std::unordered_map<std::string, int> unpinnedPositions_;
    std::vector<SlotAssignment> currentSlotAssignments_;

    struct CategoryCacheEntry {
        bool isAuthored = false;
        ClipboardContentTypeSet contentTypes;
        std::string content;
        PopupFilterCategory category = PopupFilterCategory::text;
    };
    std::unordered_map<std::string, CategoryCacheEntry> categoryCache_;
    // Per-clip row caches filled by the row warm-up; pruned to the loaded clips.
    std::unordered_map<std::string, bool> secretScanCache_;
    std::unordered_map<std::string, int> rowShapeCache_;

    std::shared_ptr<const std::vector<VelmoraItem>> loadedClips_;
    std::uint64_t loadedClipsRevision_ = 0;
    bool hasLoadedClips_ = false;

    // While above zero, rebuilds asked for are held back and done once at the end.
    int rebuildDeferrals_ = 0;
    bool rebuildDeferred_ = false;

    std::optional<std::vector<std::string>> lastPassedSyncIssues_;
    bool syncIssuesSkippedCurrent_ = false;
    bool hideClipsSetting_ = false;
    std::vector<ObservationToken> observations_;
    std::vector<Subscription> subscriptions_;
};

} // namespace velmora
