/*
 * Builds the popup's model by making its parts in dependency order and wiring them together, then
 * fills the first rows. The list pane comes first because the other parts read it, and the writing
 * pane comes last because it refers to nearly all of them. Operations that the caller did not
 * supply get defaults built on the finished parts. Later work learns through the shared alive_
 * flag, cleared in the destructor, whether the model still exists.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/history/HistoryChangeRoad.hpp"
#include "app/model/PopupVisibilityRoad.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupMultiClip.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupRunLoop.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/PopupTextTransformCache.hpp"
#include "app/popup/PopupWritingPane.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupWritingTask.hpp"
#include "app/popup/ViewModelAIWriting.hpp"
#include "app/popup/ViewModelInlineEditing.hpp"
#include "app/popup/ViewModelPasteStacking.hpp"
#include "app/security/threats/SecurityLockdownRoad.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/Executor.hpp"

#include <stdexcept>
#include <string_view>
#include <utility>

namespace velmora {

namespace {

// The list's share of the model's dependencies; the functions are copied, so
// the model still sees which were given.
PopupListDependencies displayListDependencies(const ClipboardPopupViewModel::Dependencies& d,
                                              NotificationCenter& center, int maxVisibleItems) {
    // The history is dereferenced unchecked here; the constructor has already refused a null one
    // through popupModelHistory.
    PopupListDependencies list(d.main, d.clock, *d.history, center);
    list.userDefaults = d.userDefaults;
    // The limit arrives already resolved: 200 when the caller gave none.
    list.maxVisibleItems = maxVisibleItems;
    list.warmsCachesOffMain = d.warmsCachesOffMain;
    list.background = d.background;
    list.classifyRowContent = d.classifyRowContent;
    list.semanticSearch = d.semanticSearch;
    list.categoryRules = d.categoryRules;
    list.recordSearchUsed = d.recordSearchUsed;
    list.recordSearchDuration = d.recordSearchDuration;
    return list;
}

// The history the model was handed; a model without one cannot show anything.
std::shared_ptr<PopupHistory> popupModelHistory(const ClipboardPopupViewModel::Dependencies& d) {
    // Thrown while the members are being initialised, before history_ is bound to the pointer's
    // target.
    if (d.history == nullptr) throw std::invalid_argument("The clipboard popup was given no history");
    return d.history;
}

} // namespace

std::shared_ptr<PopupClipList> ClipboardPopupViewModel::sharedClipList() const {
    return listPane_->sharedClipList();
}

// Returned by reference, so a caller can assign the function that the list pane hands out.
std::function<void(const std::string&)>& ClipboardPopupViewModel::announceHighlight() {
    return listPane_->announceHighlight();
}

std::function<bool()>& ClipboardPopupViewModel::isVoiceOverRunning() { return listPane_->isVoiceOverRunning(); }

// The model being const does not make its parts const: callers can change the selection through
// this reference.
PopupSelection& ClipboardPopupViewModel::selection() const { return listPane_->selection(); }

PopupDisplayList& ClipboardPopupViewModel::displayList() const { return listPane_->displayList(); }

// Members are initialised in the order the class declares them, not the order written here.
// highlightTiming_ comes before main_, so it is built from d.main; center_ may use history_, and
// shellRequests_ may use unheardRequests_, because both are declared earlier. Warming off the main
// executor needs a background one: asked for without it, warmsCachesOffMain_ is false.
ClipboardPopupViewModel::ClipboardPopupViewModel(Dependencies d)
    : highlightTiming_(std::make_shared<ExecutorPopupRunLoop>(d.main), d.clock),
      main_(d.main),
      clock_(d.clock),
      historyOwner_(popupModelHistory(d)),
      history_(*historyOwner_),
      center_(d.notificationCenter != nullptr ? *d.notificationCenter : history_.notificationCenter()),
      defaults_(d.userDefaults),
      maxVisibleItems_(d.maxVisibleItems.value_or(defaultMaxVisibleItems)),
      warmsCachesOffMain_(d.warmsCachesOffMain && d.background != nullptr),
      background_(d.background),
      popupVisibility_(d.popupVisibility),
      shellRequests_(d.shellRequests != nullptr ? *d.shellRequests : unheardRequests_),
      securityLockdown_(d.securityLockdown) {
    // These are moved out of the dependencies, so from here on only seams_ tells whether one was
    // given. Empty ones are filled further down, once the parts they act on exist.
    seams_.inlineEditing = std::move(d.inlineEditing);
    seams_.pasteStacking = std::move(d.pasteStacking);
    seams_.aiWriting = std::move(d.aiWriting);
    panelTransforms_ = std::make_unique<PopupTextTransformCache>();
    // Must precede every other part: the factories below dereference listPane_.
    PopupListPane::Dependencies list(displayListDependencies(d, center_, maxVisibleItems_), historyOwner_,
                                     highlightTiming_, seams_, shellRequests_);
    list.screenObserved = d.screenObserved;
    list.syncItemIssueIDs = d.syncItemIssueIDs;
    listPane_ = std::make_unique<PopupListPane>(std::move(list));
    inlineEditor_ = std::make_unique<PopupInlineEditor>(history_, seams_);
    // Holds on to the inline editor just made, so the two lines cannot be swapped.
    writingTask_ = std::make_unique<PopupWritingTask>(main_, *inlineEditor_);
    itemActions_ = makeItemActions();
    actionsPane_ = makeActionsPane();
    detailPane_ = makeDetailPane();
    // Needs the list, inline editor, writing task, item actions, actions pane and detail pane, all
    // of which exist by now.
    detailEdits_ = makeDetailEdits();
    // Each note pairs whether a collaborator is present with what the popup does without it. This
    // has to run before the writing service is moved into the writing pane, or the service would
    // be noted as missing even when given.
    MissingCollaborators missing;
    missing.note(static_cast<bool>(d.semanticSearch), "semantic search", "the loaded clips are searched by keyword");
    missing.note(static_cast<bool>(d.categoryRules), "category rules", "labels come from the clips alone");
    missing.note(d.screenObserved != nullptr, "screen observation", "clips are never hidden for screen sharing");
    missing.note(d.syncItemIssueIDs != nullptr, "sync status", "sync issues are not followed");
    missing.note(background_ != nullptr, "background executor",
                 "the keyword index is built on first search and rows are classified as they are drawn");
    missing.note(defaults_ != nullptr, "user defaults", "popup preferences are not remembered");
    missing.note(d.shellRequests != nullptr, "the shell's requests",
                 "the category composer and saved searches are not opened from the popup");
    missing.note(popupVisibility_ != nullptr, "the popup's showings",
                 "the list, its menus and its reveals are not reset when the popup shows or hides");
    missing.note(securityLockdown_ != nullptr, "security lockdowns",
                 "a lockdown leaves the action panel open and the revealed secrets shown");
    missing.note(d.pasteStack != nullptr, "paste stack", "queueing on and pasting the paste stack refuse");
    missing.note(static_cast<bool>(d.aiWritingService), "writing model", "the writing actions refuse");
    missing.report(logger_, "ClipboardPopupViewModel");
    // The default acts on detailEdits_, so it could not be set along with the other seams at the
    // top.
    if (!seams_.inlineEditing) seams_.inlineEditing = std::make_shared<ViewModelInlineEditing>(*detailEdits_);
    multiClip_ = makeMultiClip(d);
    // Comes after the multi-clip part, which it refers to. The service is moved, leaving
    // d.aiWritingService empty.
    writingPane_ = makeWritingPane(std::move(d.aiWritingService));
    if (!seams_.pasteStacking) seams_.pasteStacking = std::make_shared<ViewModelPasteStacking>(*multiClip_);
    if (!seams_.aiWriting) seams_.aiWriting = std::make_shared<ViewModelAIWriting>(*writingPane_, *inlineEditor_);

    // The logger is captured by value, so the function does not depend on the model's lifetime.
    seams_.announce = [logger = logger_](const std::string& message) {
        logger.debug("Announcement: {}", {pub(message)});
    };
    // Without an accessibility layer the paste keystroke is never assumed possible.
    seams_.canAutoPaste = [] { return false; };


    // Bindings are connected only once every part exists, as their callbacks may reach any of
    // them.
    setupBindings(d.pasteStack);
    PopupDisplayList& rows = listPane_->displayList();
    // The first rows are worked out before the keyword index and the row caches are prepared ahead
    // of use.
    rows.updateFilteredItems();
    rows.prewarmLoadedKeywordIndex();
    listPane_->rowCaches().scheduleCacheWarmup();
}

// The parts go in the reverse of their declaration: the writing task first, then the list.
ClipboardPopupViewModel::~ClipboardPopupViewModel() { *alive_ = false; }

// The constructor has already put an implementation in place, so this replaces one. The model
// gives up its share of the old object, and a reference taken earlier from inlineEditing() may
// then dangle; fetch it again after installing.
void ClipboardPopupViewModel::installInlineEditing(std::shared_ptr<PopupInlineEditing> editing) {
    if (editing) seams_.inlineEditing = std::move(editing);
}

// As with inline editing, references from pasteStacking() should not be kept across this call.
void ClipboardPopupViewModel::installPasteStacking(std::shared_ptr<PopupPasteStacking> stacking) {
    if (stacking) seams_.pasteStacking = std::move(stacking);
}

// Replaces the default that works on the writing pane and the inline editor; the pane itself
// stays.
void ClipboardPopupViewModel::installAIWriting(std::shared_ptr<PopupAIWriting> writing) {
    if (writing) seams_.aiWriting = std::move(writing);
}

std::unique_ptr<PopupActionsPane> ClipboardPopupViewModel::makeActionsPane() {
    // The one item actions object fills three ports, so it must be made before this runs.
    PopupActionsPane::Ports ports(main_, clock_, shellRequests_, *listPane_, highlightTiming_, seams_, *itemActions_,
                                  *itemActions_, *itemActions_, *panelTransforms_);
    return std::make_unique<PopupActionsPane>(ports);
}

std::unique_ptr<PopupDetailPane> ClipboardPopupViewModel::makeDetailPane() {
    PopupDetailPane::Ports ports(main_, history_, *listPane_, *itemActions_, *itemActions_, *itemActions_);
    // Set apart from the required ports because it may be null.
    ports.background = background_;
    return std::make_unique<PopupDetailPane>(ports);
}

std::unique_ptr<PopupWritingPane> ClipboardPopupViewModel::makeWritingPane(
    std::shared_ptr<OnDeviceAIWritingService> service) {
    // Every pointer dereferenced here must already be set, which is why the constructor calls this
    // after all the other factories.
    PopupWritingPane::Ports ports(main_, history_, *inlineEditor_, *listPane_, *detailPane_, *multiClip_,
                                  *actionsPane_, *detailEdits_, *itemActions_, *writingTask_, seams_,
                                  *itemActions_);
    return std::make_unique<PopupWritingPane>(ports, std::move(service));
}

std::unique_ptr<PopupDetailEdits> ClipboardPopupViewModel::makeDetailEdits() {
    // Receives the shared history and the alive flag rather than plain references, so work still
    // running after the model has gone can keep the history and notice the model's end.
    PopupDetailEdits::Ports ports(main_, historyOwner_, alive_, *listPane_, *inlineEditor_, *itemActions_,
                                  *detailPane_, *actionsPane_, *writingTask_, seams_, *itemActions_);
    return std::make_unique<PopupDetailEdits>(std::move(ports));
}

std::unique_ptr<PopupMultiClip> ClipboardPopupViewModel::makeMultiClip(const Dependencies& d) {
    PopupMultiClip::Dependencies several(*listPane_, *itemActions_, *actionsPane_, *detailEdits_, seams_,
                                         *itemActions_, alive_, main_, history_, center_);
    // These three are optional and may be null. They are raw pointers, so their owners must keep
    // them alive as long as the part uses them. The tip is kept nowhere else in the model.
    several.background = d.background;
    several.pasteStack = d.pasteStack;
    several.multiClipTip = d.multiClipTip;
    return std::make_unique<PopupMultiClip>(std::move(several));
}

} // namespace velmora
