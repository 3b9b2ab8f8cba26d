#pragma once

#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/popup/PopupListSources.hpp"
#include "app/popup/PopupListRoles.hpp"
#include "app/popup/PopupRoleSlot.hpp"
#include "app/popup/PopupSelection.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Subscription.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

class Executor;
class HistoryChangeCallback;
class NotificationCenter;
class PopupClipList;
class PopupShellRequestListener;
class PopupDisplayList;
class PopupHighlightTiming;
class PopupHistory;
class PopupInlineEditing;
class PopupListFilters;
class PopupListSearch;
class PopupMultiClip;
class PopupRowCaches;
class PopupRowSlots;
class PopupStoreWindow;
class PopupPasteStacking;
class PopupAIWriting;
class UserDefaults;
struct PopupSeams;
struct PopupShowing;
struct PopupKeyEvent;
struct VelmoraItem;

// The popup's list: the rows it shows (PopupDisplayList), built from the search
// (PopupListSearch), the filters (PopupListFilters), the row caches
// (PopupRowCaches) and the window over the stored history (PopupStoreWindow);
// the selection over them (PopupSelection), the keys that
// move and act on them, whether the screen is watched, and what a showing and
// a hiding of the popup do to it.
// What lies over the list (the action panel, the category picker, a rename or
// an edit) and what a key does to a clip it reaches through the roles the parts
// that own them connect as they are made (PopupListRoles).
class PopupListPane {
public:
    template <typename T>
    using Observed = OwnedPublished<T, PopupListPane>;

    struct Dependencies {
        Dependencies(PopupListDependencies listDependencies, std::shared_ptr<PopupHistory> popupHistory,
                     PopupHighlightTiming& timing, const PopupSeams& popupSeams,
                     PopupShellRequestListener& requests)
            : list(std::move(listDependencies)), history(std::move(popupHistory)), highlightTiming(timing),
              seams(popupSeams), shellRequests(requests) {}

        PopupListDependencies list;
        std::shared_ptr<PopupHistory> history;
        // How long the highlight takes to move; shared with the action panel.
        PopupHighlightTiming& highlightTiming;
        // The announcer, whether Return may paste into the previous window, and the operations in
        // place beside the list (they may be replaced after it is made).
        const PopupSeams& seams;
        // Where the search typed is offered to the shell to save.
        PopupShellRequestListener& shellRequests;
        // Whether the screen is being shared or recorded.
        Published<bool>* screenObserved = nullptr;
        // The ids of the clips with a sync issue.
        Published<std::vector<std::string>>* syncItemIssueIDs = nullptr;
    };

    static constexpr const char* hideClipsWhileScreenSharingKey = "hideClipsWhileScreenSharing";
    static bool hidesClipsWhileSharing(const UserDefaults* defaults);

    explicit PopupListPane(Dependencies dependencies);
    ~PopupListPane();
    PopupListPane(const PopupListPane&) = delete;
    PopupListPane& operator=(const PopupListPane&) = delete;

    // What the list stands on: the selection over its rows, the rows, what they
    // are built from, the history behind them, several clips at once.
    PopupSelection& selection() const;
    PopupDisplayList& displayList() const;
    PopupListSearch& search() const;
    PopupListFilters& filters() const;
    PopupRowCaches& rowCaches() const;
    PopupStoreWindow& storeWindow() const;
    PopupRowSlots& rowSlots() const;
    PopupHistory& history() const { return history_; }
    std::shared_ptr<PopupClipList> sharedClipList() const;
    PopupPasteStacking& pasteStacking() const;
    NotificationCenter& notificationCenter() const { return center_; }
    // The screen reader's seams: speaks the highlighted row; whether one runs.
    std::function<void(const std::string&)>& announceHighlight() { return announceHighlight_; }
    std::function<bool()>& isVoiceOverRunning() { return isVoiceOverRunning_; }

    void setSelectedIndex(int index);
    bool canSelectCurrent() const;
    void clearMultiSelection();
    // Bumped at each showing and each hiding: the list scrolls its highlight into view.
    std::int64_t popupOpenScrollRevision() const { return popupOpenScrollRevision_; }
    std::int64_t popupHideScrollRevision() const { return popupHideScrollRevision_; }
    bool handleDeleteChord();
    // True when the key was handled and must travel no further.
    bool handleKeyPress(const PopupKeyEvent& event);
    void navigateUp();
    void navigateDown();
    void submit();
    bool toggleSnippetsViaChord();
    // The list's secret verdict; the rebuild the item actions ask for.
    bool isSecret(const VelmoraItem& item);
    void updateFilteredItems();
    Observed<bool>& isBeingObserved() { return isBeingObserved_; }
    const Observed<bool>& isBeingObserved() const { return isBeingObserved_; }
    // Bumped each time the set of clips with a sync issue changes.
    Observed<std::int64_t>& syncIssuesGeneration() { return syncIssuesGeneration_; }
    // Asks the shell to save the current search as a smart category (not while the screen is watched).
    void requestSaveSearchAsSmartCategory();
    // Asks the search field to take the keyboard back.
    void requestSearchFocus() { edits_.get().requestSearchFocus(); }
    // Whether Return pastes into the previous window (else it copies).
    Observed<bool>& pressPastes() { return pressPastes_; }
    // The desktop's reduce-motion setting, as the list last saw it.
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }
    void handlePopupHideNotification();
    void handlePopupWillShow(const PopupShowing& showing);
    void handlePopupDidHide();
    // Hides every revealed secret and forgets the files resolved for the pane.
    void clearRevealedSecrets();
    // Re-reads how long a reveal lasts and whether Return pastes into the previous window.
    void refreshPresentationPolicies();
    // Once the popup is gone: ends a rename and counts the hide for the highlight timing.
    void popupDidHide();
    // What the multi-selection may be offered as a whole.
    PopupItemActionCatalogue::MultiSelectionCapabilities multiSelectionCapabilities();
    // The display text of the app's paste-from-stack shortcut; none, or empty: "None".
    std::function<std::optional<std::string>()>& pasteFromStackShortcutText() { return pasteFromStackShortcutText_; }

    // The parts made after the list connect their roles as they are made; see PopupListRoles.
    [[nodiscard]] ObservationToken connect(PopupListPanel& panel) { return panel_.connect(panel); }
    [[nodiscard]] ObservationToken connect(PopupListEdits& edits) { return edits_.connect(edits); }
    [[nodiscard]] ObservationToken connect(PopupListClipActions& actions) { return clipActions_.connect(actions); }
    [[nodiscard]] ObservationToken connect(PopupListDetailFiles& files) { return detailFiles_.connect(files); }

private:
    // The list's parts, made in the order they use each other.
    struct Pieces;

    auto displayListHost();
    auto selectionHost();
    // Whether the action panel, or the category picker, lies over the list.
    bool actionPanelOpen() const { return panel_.get().actionPanel().has_value(); }
    bool customCategoryPickerShown() const { return panel_.get().isCustomCategoryPickerShown(); }
    // The open pointer menu's own keys; none leaves the key to the list.
    std::optional<bool> pointerMenuKey(const PopupKeyEvent& event);
    // The screen began to be watched: what may not stay open while it is closes.
    void screenWatchBegan();
    // Rows were folded away or filtered out: what sat on a row no longer shown closes.
    void keepOnlyShown(const std::unordered_set<std::string>& shown);
    bool executeKeyRoute(const PopupKeyEvent& event);
    bool overlayHoldsKeys() const;
    // One step up (negative) or down through what takes the arrows: the picker, the panel, else the rows.
    void navigate(int step);
    void bindScreenObservation();
    void bindSyncIssues();
    // A change of the history (heard on a later turn): the keyword indexes are warmed again and the rows rebuilt.
    void bindHistoryChanges();
    void setIsBeingObserved(bool observed);

    const PopupSeams& seams_;
    // The roles of the parts made after the list, and what answers while one is not connected.
    static std::unique_ptr<PopupListPanel> makeAbsentPanel();
    static std::unique_ptr<PopupListEdits> makeAbsentEdits();
    static std::unique_ptr<PopupListClipActions> makeAbsentClipActions();
    static std::unique_ptr<PopupListDetailFiles> makeAbsentDetailFiles();
    std::unique_ptr<PopupListPanel> absentPanel_ = makeAbsentPanel();
    std::unique_ptr<PopupListEdits> absentEdits_ = makeAbsentEdits();
    std::unique_ptr<PopupListClipActions> absentClipActions_ = makeAbsentClipActions();
    std::unique_ptr<PopupListDetailFiles> absentDetailFiles_ = makeAbsentDetailFiles();
    PopupRoleSlot<PopupListPanel> panel_{*absentPanel_};
    PopupRoleSlot<PopupListEdits> edits_{*absentEdits_};
    PopupRoleSlot<PopupListClipActions> clipActions_{*absentClipActions_};
    PopupRoleSlot<PopupListDetailFiles> detailFiles_{*absentDetailFiles_};
    Executor& main_;
    std::shared_ptr<PopupHistory> historyOwner_;
    PopupHistory& history_;
    NotificationCenter& center_;
    PopupShellRequestListener& shellRequests_;
    UserDefaults* defaults_;
    PopupHighlightTiming& highlightTiming_;
    Published<bool>* screenObserved_;
    Published<std::vector<std::string>>* syncItemIssueIDs_;

    Observed<bool> isBeingObserved_{false};
    Observed<std::int64_t> syncIssuesGeneration_{0};
    Observed<bool> pressPastes_{true};
    std::int64_t popupOpenScrollRevision_ = 0;
    std::int64_t popupHideScrollRevision_ = 0;
    bool reduceMotion_ = false;
    bool hideClipsSetting_ = false;
    std::optional<std::vector<std::string>> lastPassedSyncIssues_;
    std::function<void(const std::string&)> announceHighlight_;
    std::function<bool()> isVoiceOverRunning_;
    std::function<std::optional<std::string>()> pasteFromStackShortcutText_;
    // Lets queued work find out whether the list still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // What the list does at a change of the history; it outlives the token that connects it.
    std::unique_ptr<HistoryChangeCallback> historyChanges_;
    std::vector<ObservationToken> observations_;
    std::vector<Subscription> subscriptions_;

    // The rows, the selection over them, and what they are built from.
    std::unique_ptr<Pieces> pieces_;
};

} // namespace velmora
