#pragma once

#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/popup/PopupListSources.hpp"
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
class NotificationCenter;
class PopupClipList;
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
// an edit) and what a key does to a clip it reaches through its Ports, which
// the popup's model wires to the parts that own them.
class PopupListPane {
public:
    template <typename T>
    using Observed = OwnedPublished<T, PopupListPane>;

    // What the list asks of the rest of the popup.
    class Ports {
    public:
        virtual ~Ports() = default;

        // --- what lies over the list and takes its keys first
        virtual bool actionPanelOpen() const = 0;
        virtual bool actionPanelFilterEmpty() const = 0;
        virtual bool customCategoryPickerShown() const = 0;
        virtual bool isRenaming() const = 0;
        // The open pointer menu's own keys; none leaves the key to the list.
        virtual std::optional<bool> handlePointerMenuKey(const PopupKeyEvent& event) = 0;
        // A character added to the action panel's filter, or (append false) the last one taken off.
        virtual void editActionPanelFilter(bool append, const std::string& text) = 0;
        virtual void runPanelShortcut(const std::string& character, bool withShift) = 0;
        virtual void moveActionSelection(int delta) = 0;
        virtual void runSelectedAction() = 0;
        virtual bool openActionPanel() = 0;
        virtual void closeActionPanel(bool animated) = 0;
        virtual bool handleCustomCategoryPickerKey(const PopupKeyEvent& event) = 0;
        virtual void moveCustomCategorySelection(int delta) = 0;
        virtual void submitCustomCategorySelection() = 0;
        virtual void closeCustomCategoryPicker() = 0;
        virtual void endRename() = 0;
        // The screen began to be watched: what may not stay open while it is closes.
        virtual void screenWatchBegan() = 0;
        // Rows were folded away or filtered out: what sat on a row no longer shown closes.
        virtual void keepOnlyShown(const std::unordered_set<std::string>& shown) = 0;

        // --- what the keys do to clips; true when something started
        virtual bool offerBulkDelete() = 0;
        virtual bool deleteSelectedItem() = 0;
        virtual bool deleteMultiSelection() = 0;
        virtual bool togglePinForSelectedItem() = 0;
        virtual void pasteItem(const VelmoraItem& item) = 0;
        virtual bool pasteUnpinnedItem(int position) = 0;
        virtual void rehideRevealedSecretsOnSelectionChange(const std::optional<std::string>& previousID) = 0;
        // Hides every revealed secret and forgets the files resolved for the pane.
        virtual void clearRevealedSecrets() = 0;
        virtual void dismissConfirmation() = 0;
        virtual void refreshRevealTimeout() = 0;
        // Speaks a confirmation or refusal.
        virtual void announce(const std::string& message) = 0;

        // --- the popup's showing
        // Whether Return may paste into the previous window.
        virtual bool canAutoPaste() = 0;
        virtual void stopWritingIfStreaming() = 0;
        // Closes an open content or note edit whose clip was deleted while the popup was away.
        virtual void closeOrphanedInlineEdit() = 0;
        virtual void requestSearchFocus() = 0;

        // --- the operations beside the list (they may be replaced after it is made)
        virtual PopupInlineEditing& inlineEditing() = 0;
        virtual PopupPasteStacking& pasteStacking() = 0;
        virtual PopupAIWriting& aiWriting() = 0;
        virtual PopupMultiClip& multiClip() = 0;
    };

    struct Dependencies {
        Dependencies(PopupListDependencies listDependencies, std::shared_ptr<PopupHistory> popupHistory,
                     PopupHighlightTiming& timing, Ports& listPorts)
            : list(std::move(listDependencies)), history(std::move(popupHistory)), highlightTiming(timing),
              ports(listPorts) {}

        PopupListDependencies list;
        std::shared_ptr<PopupHistory> history;
        // How long the highlight takes to move; shared with the action panel.
        PopupHighlightTiming& highlightTiming;
        Ports& ports;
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
    PopupMultiClip& multiClip() const { return ports_.multiClip(); }
    PopupPasteStacking& pasteStacking() const { return ports_.pasteStacking(); }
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
    void requestSearchFocus() { ports_.requestSearchFocus(); }
    // Whether Return pastes into the previous window (else it copies).
    Observed<bool>& pressPastes() { return pressPastes_; }
    // The desktop's reduce-motion setting, as the list last saw it.
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }
    void handlePopupHideNotification();
    void handlePopupWillShow(const PopupShowing& showing);
    void handlePopupDidHide();
    // Hides every revealed secret and forgets the files resolved for the pane.
    void clearRevealedSecrets() { ports_.clearRevealedSecrets(); }
    // Re-reads how long a reveal lasts and whether Return pastes into the previous window.
    void refreshPresentationPolicies();
    // Once the popup is gone: ends a rename and counts the hide for the highlight timing.
    void popupDidHide();
    // What the multi-selection may be offered as a whole.
    PopupItemActionCatalogue::MultiSelectionCapabilities multiSelectionCapabilities();
    // The display text of the app's paste-from-stack shortcut; none, or empty: "None".
    std::function<std::optional<std::string>()>& pasteFromStackShortcutText() { return pasteFromStackShortcutText_; }

private:
    // The list's parts, made in the order they use each other.
    struct Pieces;

    auto displayListHost();
    auto selectionHost();
    bool executeKeyRoute(const PopupKeyEvent& event);
    bool overlayHoldsKeys() const;
    // One step up (negative) or down through what takes the arrows: the picker, the panel, else the rows.
    void navigate(int step);
    void bindScreenObservation();
    void bindSyncIssues();
    void setIsBeingObserved(bool observed);

    Ports& ports_;
    Executor& main_;
    std::shared_ptr<PopupHistory> historyOwner_;
    PopupHistory& history_;
    NotificationCenter& center_;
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
    std::vector<ObservationToken> observations_;
    std::vector<Subscription> subscriptions_;

    // The rows, the selection over them, and what they are built from.
    std::unique_ptr<Pieces> pieces_;
};

} // namespace velmora
