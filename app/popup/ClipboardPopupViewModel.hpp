#pragma once

#include "app/model/PopupShellRequestRoad.hpp"
#include "app/popup/PopupCategoryRules.hpp"
#include "app/popup/PopupHighlightTiming.hpp"
#include "app/popup/PopupListSources.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "app/popup/PopupSeams.hpp"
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
class NotificationCenter;
class OnDeviceAIWritingService;
class PasteStackCallback;
class PasteStackManager;
struct PopupActionPanelState;
class PopupActionsPane;
class PopupVisibilityCallbacks;
class PopupVisibilityRoad;
class SecurityLockdownCallback;
class SecurityLockdownRoad;
class PopupAIWriting;
class PopupDetailEdits;
class PopupDetailPane;
class PopupDisplayList;
class PopupInlineEditing;
class PopupMultiClip;
class PopupInlineEditor;
class PopupItemActions;
class PopupListPane;
class PopupPasteStacking;
class PopupSelection;
class PopupWritingPane;
class PopupWritingTask;
class PopupTextTransformCache;
class UserDefaults;
template <typename T>
class Published;

// The model behind the clipboard popup: it owns the list of clips it shows
// (PopupListPane, listPane(): the rows, their search, filters and caches), the
// selection and the multi-selection (PopupSelection, selection()), and handles the keys,
// the item actions, the panels and the edits. It reads and changes the history
// only through its ports (PopupHistory). Everything runs on the main executor;
// observed state is published with Published<T>, and timing (the 300 ms
// search pause) runs on the injected executor.
class ClipboardPopupViewModel {
public:
    using SortOrder = PopupSortOrder;
    using SemanticSearch = PopupSemanticSearch;
    using RowClassifier = PopupRowClassifier;
    using HoverIdentity = PopupHoverIdentity;
    using DetailActionPresence = PopupDetailActionPresence;
    using OriginDeviceResolution = PopupOriginDeviceResolution;
    using ActionPanelState = PopupActionPanelState;
    // The semantic search of the search manager, with no filter set.
    static SemanticSearch semanticSearchThrough(ModernAISearchManager& manager) {
        return popupSemanticSearchThrough(manager);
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
        // Where the category composer and saved searches are asked of the shell; none: they reach
        // nobody (said once in the log).
        PopupShellRequestListener* shellRequests = nullptr;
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
    std::function<void(const std::string&)>& announce() { return seams_.announce; }
    std::function<void(const std::string&)>& announceHighlight();
    std::function<bool()>& canAutoPaste() { return seams_.canAutoPaste; }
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
    PopupInlineEditing& inlineEditing() const { return *seams_.inlineEditing; }
    PopupPasteStacking& pasteStacking() const { return *seams_.pasteStacking; }
    PopupAIWriting& aiWriting() const { return *seams_.aiWriting; }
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
    // --- private: bindings, the history's changes
    // `pasteStack`: the stack whose appends the model confirms; none: none are.
    void setupBindings(PasteStackManager* pasteStack);
    void bindPopupVisibility();
    void bindSecurityLockdown();
    void bindPasteStackRefusals();
    // Hides every revealed secret and forgets the files resolved for the pane.
    void clearRevealedSecrets();
    // Each part made with what it reads of the parts made before it.
    std::unique_ptr<PopupItemActions> makeItemActions();
    std::unique_ptr<PopupActionsPane> makeActionsPane();
    std::unique_ptr<PopupDetailPane> makeDetailPane();
    std::unique_ptr<PopupDetailEdits> makeDetailEdits();
    std::unique_ptr<PopupMultiClip> makeMultiClip(const Dependencies& d);
    std::unique_ptr<PopupWritingPane> makeWritingPane(std::shared_ptr<OnDeviceAIWritingService> service);

    // What every part is handed from outside, made before them all.
    PopupSeams seams_;
    // The text transforms the action panel worked out, which the item actions forget as they delete.
    std::unique_ptr<PopupTextTransformCache> panelTransforms_;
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
    const Logger logger_{"ClipboardPopupViewModel"};
    // Lets tasks and queued work find out whether the model still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    PopupVisibilityRoad* popupVisibility_;
    PopupShellRequestRoad unheardRequests_; // heard by nobody: the requests when none were given
    PopupShellRequestListener& shellRequests_;
    SecurityLockdownRoad* securityLockdown_;

    // The parts. They are made in the order they use each other (the list, the inline editor,
    // the writing task, the item actions, the action panel, the detail pane, the edits, several clips at once,
    // the writing), each with what it reads of those made before it. They go in the reverse of
    // the order they are declared in: the writing task ends first, then the list (whose searches
    // and key routes reach the roles every part below it connected), then the bindings that reach
    // the parts, then the rest, each before the parts it was made with.
    // The open inline edit and its saving.
    std::unique_ptr<PopupInlineEditor> inlineEditor_;
    // The task that writes the open draft, which the edits and the writing both end.
    std::unique_ptr<PopupWritingTask> writingTask_;
    std::unique_ptr<PopupItemActions> itemActions_;
    // The action panel, its pointer menu and the category picker, over the list and the selection.
    std::unique_ptr<PopupActionsPane> actionsPane_;
    // Whether the detail pane is open, the files behind a clip, the hover card.
    std::unique_ptr<PopupDetailPane> detailPane_;
    // The inline edit session, the rename and the new snippets, over the inline editor and the
    // item actions.
    std::unique_ptr<PopupDetailEdits> detailEdits_;
    // Several clips at once, with what lies over the list as it asks about it.
    std::unique_ptr<PopupMultiClip> multiClip_;
    // What the model hears of the popup's showing and hiding, and does at a lockdown; connected
    // while their tokens live.
    std::unique_ptr<PopupVisibilityCallbacks> popupShowings_;
    std::unique_ptr<SecurityLockdownCallback> lockdowns_;
    // What the model does at an append to the paste stack; connected while its token lives.
    std::unique_ptr<PasteStackCallback> pasteStackAppends_;
    std::vector<ObservationToken> observations_;
    std::vector<Subscription> subscriptions_;
    // The list: its rows and the selection over them, which every part reads; made first.
    std::unique_ptr<PopupListPane> listPane_;
    // The writing drafts and their task, over the inline editor; made last and gone first.
    std::unique_ptr<PopupWritingPane> writingPane_;
};

} // namespace velmora
