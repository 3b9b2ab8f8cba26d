#pragma once

#include "app/popup/PopupCategoryRules.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHighlightTiming.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "app/popup/PopupSortOrder.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Subscription.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class PopupClipList;
class PopupHistory;
class Clock;
class ModernAISearchManager;
class MultiClipFeatureUse;
class Executor;
class HistoryChangeCallback;
class NotificationCenter;
class OnDeviceAIWritingService;
class PasteStackCallback;
class PasteStackManager;
class PopupActionsPane;
class PopupVisibilityCallbacks;
class PopupVisibilityRoad;
class SecurityLockdownCallback;
class SecurityLockdownRoad;
class PopupAIWriting;
class PopupDetailEdits;
class PopupDetailPane;
class PopupInlineEditing;
class PopupMultiClip;
class PopupInlineEditor;
class PopupItemActions;
class PopupListPane;
class PopupListPorts;
class PopupPasteStacking;
class PopupSelection;
class PopupWritingPane;
class UserDefaults;
template <typename T>
class Published;

// The model behind the clipboard popup: it owns the list of clips it shows
// with its search and filters (PopupDisplayList, displayList()), the selection
// and the multi-selection (PopupSelection, selection()), and handles the keys,
// the item actions, the panels and the edits. It reads and changes the history
// only through its ports (PopupHistory). Everything runs on the main executor;
// observed state is published with Published<T>, and timing (the 300 ms
// search pause) runs on the injected executor.
class ClipboardPopupViewModel {
public:
    using SortOrder = PopupSortOrder;
    using SemanticSearch = PopupDisplayList::SemanticSearch;
    using RowClassifier = PopupDisplayList::RowClassifier;
    using HoverIdentity = PopupHoverIdentity;
    using DetailActionPresence = PopupDetailActionPresence;
    using OriginDeviceResolution = PopupOriginDeviceResolution;
    // The semantic search of the search manager, with no filter set.
    static SemanticSearch semanticSearchThrough(ModernAISearchManager& manager) {
        return PopupDisplayList::semanticSearchThrough(manager);
    }

    // Notifications this model observes besides the manager's own.
    static constexpr const char* hideClipboardPopup = PopupNotificationNames::hideClipboardPopup;
    static constexpr const char* aiCategoriesDidChange = PopupNotificationNames::aiCategoriesDidChange;

    static constexpr const char* hideClipsWhileScreenSharingKey = "hideClipsWhileScreenSharing";
    static constexpr int defaultMaxVisibleItems = 200;

    struct Dependencies {
        Dependencies(Executor& mainExecutor, const Clock& clockSource, std::shared_ptr<PopupHistory> popupHistory)
            : main(mainExecutor), clock(clockSource), history(std::move(popupHistory)) {}

        Executor& main;
        const Clock& clock;
        // The history as the popup reaches it; the model keeps it for its life.
        std::shared_ptr<PopupHistory> history;
        // Where the model posts and observes; the history's centre when none.
        NotificationCenter* notificationCenter = nullptr;
        // Where the popup's preferences live; none: nothing is remembered.
        UserDefaults* userDefaults = nullptr;
        // The popup's showing and hiding, which reset the list, the menus and the reveals;
        // none: they are never reset (said once in the log).
        PopupVisibilityRoad* popupVisibility = nullptr;
        // A security lockdown, which closes the action panel and hides every revealed secret;
        // none: a lockdown leaves them (said once in the log).
        SecurityLockdownRoad* securityLockdown = nullptr;
        std::optional<int> maxVisibleItems;
        bool warmsCachesOffMain = false;
        // Where the keyword index of the loaded clips is built ahead of use,
        // and where the row warm-up classifies clips.
        Executor* background = nullptr;
        // How a row previews its clip; none: the rows' own classification.
        RowClassifier classifyRowContent;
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
        std::shared_ptr<PopupInlineEditing> inlineEditing;
        std::shared_ptr<PopupPasteStacking> pasteStacking;
        std::shared_ptr<PopupAIWriting> aiWriting;
        // The app's paste stack, and the tip told when a multi-clip feature is
        // used on it; no stack: the paste-stack operations refuse and log.
        PasteStackManager* pasteStack = nullptr;
        MultiClipFeatureUse* multiClipTip = nullptr;
        // The on-device writing model; none: the writing actions refuse (logged once).
        std::shared_ptr<OnDeviceAIWritingService> aiWritingService;
    };

    explicit ClipboardPopupViewModel(Dependencies dependencies);
    ~ClipboardPopupViewModel();
    ClipboardPopupViewModel(const ClipboardPopupViewModel&) = delete;
    ClipboardPopupViewModel& operator=(const ClipboardPopupViewModel&) = delete;

    // --- the panes: each view is handed the one it shows ---------------------------
    PopupListPane& listPane() const { return *listPane_; }
    PopupDetailPane& detailPane() const { return *detailPane_; }
    PopupDetailEdits& detailEdits() const { return *detailEdits_; }
    PopupActionsPane& actionsPane() const { return *actionsPane_; }
    PopupWritingPane& writingPane() const { return *writingPane_; }

    // --- seams -----------------------------------------------------------------------
    // Speaks a confirmation or refusal; speaks the highlighted row.
    std::function<void(const std::string&)>& announce() { return announce_; }
    std::function<void(const std::string&)>& announceHighlight();
    std::function<bool()>& canAutoPaste() { return canAutoPaste_; }
    std::function<bool()>& isVoiceOverRunning();

    PopupHistory& history() const { return history_; }
    // The same, shared: work that may outlive the model (a write it started, a
    // payload a widget reads) keeps the history's ports for as long as it runs.
    std::shared_ptr<PopupHistory> sharedHistory() const { return historyOwner_; }
    std::shared_ptr<PopupClipList> sharedClipList() const;
    NotificationCenter& notificationCenter() const { return center_; }
    UserDefaults* userDefaults() const { return defaults_; }
    int maxVisibleItems() const { return maxVisibleItems_; }
    bool warmsCachesOffMain() const { return warmsCachesOffMain_; }
    PopupInlineEditing& inlineEditing() const { return *inlineEditing_; }
    PopupPasteStacking& pasteStacking() const { return *pasteStacking_; }
    PopupAIWriting& aiWriting() const { return *aiWriting_; }
    // Puts the real operations in place once they can be made with this model
    // (they act on it); a null pointer keeps what is there.
    void installInlineEditing(std::shared_ptr<PopupInlineEditing> editing);
    void installPasteStacking(std::shared_ptr<PopupPasteStacking> stacking);
    void installAIWriting(std::shared_ptr<PopupAIWriting> writing);

    // --- selection -------------------------------------------------------------------
    // The highlighted row and the multi-selection over the list's rows.
    PopupSelection& selection() const;

    // --- the list: search, filters, sort order, pinned section, row caches ------------
    // The list the popup shows, which the selection and the views follow.
    PopupDisplayList& displayList() const;

    // --- item actions: dispatch, paste and copy, banners, pins, deletes, links, images, transforms, secrets ---
    // What the popup does to one clip, with its banners and the revealed secrets.
    PopupItemActions& itemActions() const { return *itemActions_; }

    // --- inline edit ---

    // The open inline edit and its saving.
    PopupInlineEditor& inlineEditor() const { return *inlineEditor_; }

    // --- detail pane ---------------------------------------------------------------------
    // Whether this model still exists, for callbacks that must not keep it alive.
    std::weak_ptr<bool> lifetime() const { return alive_; }

    // --- inline edit session -------------------------------------------------------------
    // Where the pane's edit callbacks start their saves.
    Executor& mainExecutor() const { return main_; }

    // --- several clips at once: the multi-selection, the paste stack ---
    // Pasting and copying several clips as one text, and the paste stack.
    PopupMultiClip& multiClip() const { return *multiClip_; }


private:
    // What the list asks of the rest of the popup, answered by the parts that own
    // it; made before the list and gone after it.
    std::unique_ptr<PopupListPorts> listPorts_;
    std::unique_ptr<PopupListPane> listPane_;
    std::function<void(const std::string&)> announce_;
    std::function<bool()> canAutoPaste_;

    // --- what the panes hand on: the operations and state each pane stands for
    // The list's screen watch as the root's other operations read it.
    struct ScreenWatch {
        const PopupListPane* list = nullptr;
        bool get() const;
    } isBeingObserved;
    // Hides every revealed secret and forgets the files resolved for the pane.
    void clearRevealedSecrets();

    // --- private: item actions ---
    // Makes the item actions, with what they ask of the rest of the popup.
    std::unique_ptr<PopupItemActions> makeItemActions();
    std::unique_ptr<PopupItemActions> itemActions_;


    // --- private: bindings, the history's changes, the panes' ports ---
    // `pasteStack`: the stack whose appends the model confirms; none: none are.
    void setupBindings(PasteStackManager* pasteStack);
    void bindPopupVisibility();
    void bindSecurityLockdown();
    void bindPasteStackRefusals();
    void handleHistoryChange();
    // Each pane made with what it reads and asks of the rest of the popup.
    std::unique_ptr<PopupActionsPane> makeActionsPane();
    std::unique_ptr<PopupDetailPane> makeDetailPane();
    // The inline editor, with what it asks of the rest of the popup once a save is done.
    std::unique_ptr<PopupInlineEditor> makeInlineEditor();
    std::unique_ptr<PopupWritingPane> makeWritingPane(std::shared_ptr<OnDeviceAIWritingService> service);
    // The edits, the rename and the new snippets.
    std::unique_ptr<PopupDetailEdits> makeDetailEdits();


    // Several clips at once, with what lies over the list as it asks about it.
    std::unique_ptr<PopupMultiClip> makeMultiClip(const Dependencies& d);
    std::unique_ptr<PopupMultiClip> multiClip_;
    std::unique_ptr<PopupInlineEditor> inlineEditor_;

    // How the highlight moved, by the list's keys and by the panel's: the list and the
    // action panel share it.
    PopupHighlightTiming highlightTiming_;
    Executor& main_;
    const Clock& clock_;
    std::shared_ptr<PopupHistory> historyOwner_;
    PopupHistory& history_;
    NotificationCenter& center_;
    UserDefaults* defaults_;
    int maxVisibleItems_;
    bool warmsCachesOffMain_;
    Executor* background_;
    std::shared_ptr<PopupInlineEditing> inlineEditing_;
    std::shared_ptr<PopupPasteStacking> pasteStacking_;
    std::shared_ptr<PopupAIWriting> aiWriting_;
    const Logger logger_{"ClipboardPopupViewModel"};
    // Lets tasks and queued work find out whether the model still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // The list's rows and the selection over them, owned by the list pane; the
    // root's own operations read them here.
    PopupDisplayList* displayList_ = nullptr;
    PopupSelection* selection_ = nullptr;
    // The action panel, its pointer menu and the category picker, over the list and the selection.
    std::unique_ptr<PopupActionsPane> actionsPane_;
    // Whether the detail pane is open, the files behind a clip, the hover card.
    std::unique_ptr<PopupDetailPane> detailPane_;
    // The inline edit session, the rename and the new snippets, over the inline
    // editor and the item actions; made once those exist.
    std::unique_ptr<PopupDetailEdits> detailEdits_;
    // The writing drafts and their task, over the inline editor; made once the
    // editor and the paste stack's helper exist, and gone first.
    std::unique_ptr<PopupWritingPane> writingPane_;
    PopupVisibilityRoad* popupVisibility_;
    // What the model hears of the popup's showing and hiding; connected while its token lives.
    std::unique_ptr<PopupVisibilityCallbacks> popupShowings_;
    SecurityLockdownRoad* securityLockdown_;
    // What the model does at a lockdown; connected while its token lives.
    std::unique_ptr<SecurityLockdownCallback> lockdowns_;
    // What the model does at a change of the history; connected while its token lives.
    std::unique_ptr<HistoryChangeCallback> historyChangeHearing_;
    // What the model does at an append to the paste stack; connected while its token lives.
    std::unique_ptr<PasteStackCallback> pasteStackAppends_;
    std::vector<ObservationToken> observations_;
    std::vector<Subscription> subscriptions_;
};

} // namespace velmora
