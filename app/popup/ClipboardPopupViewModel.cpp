#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/history/HistoryChangeRoad.hpp"
#include "app/model/PopupVisibilityRoad.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListPorts.hpp"
#include "app/popup/PopupMultiClip.hpp"
#include "app/popup/PopupRunLoop.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/PopupWritingPane.hpp"
#include "app/popup/PasteStackManager.hpp"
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
PopupDisplayList::Dependencies displayListDependencies(const ClipboardPopupViewModel::Dependencies& d,
                                                       NotificationCenter& center, int maxVisibleItems) {
    PopupDisplayList::Dependencies list(d.main, d.clock, *d.history, center);
    list.userDefaults = d.userDefaults;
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
    if (d.history == nullptr) throw std::invalid_argument("The clipboard popup was given no history");
    return d.history;
}

} // namespace

std::shared_ptr<PopupClipList> ClipboardPopupViewModel::sharedClipList() const {
    return listPane_->sharedClipList();
}

std::function<void(const std::string&)>& ClipboardPopupViewModel::announceHighlight() {
    return listPane_->announceHighlight();
}

std::function<bool()>& ClipboardPopupViewModel::isVoiceOverRunning() { return listPane_->isVoiceOverRunning(); }

PopupSelection& ClipboardPopupViewModel::selection() const { return listPane_->selection(); }

PopupDisplayList& ClipboardPopupViewModel::displayList() const { return listPane_->displayList(); }

bool ClipboardPopupViewModel::ScreenWatch::get() const { return list->isBeingObserved().get(); }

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
      inlineEditing_(std::move(d.inlineEditing)),
      pasteStacking_(std::move(d.pasteStacking)),
      aiWriting_(std::move(d.aiWriting)),
      popupVisibility_(d.popupVisibility),
      securityLockdown_(d.securityLockdown) {
    listPorts_ = std::make_unique<PopupListPorts>(
        PopupListPorts::Seams{announce_, canAutoPaste_, inlineEditing_, pasteStacking_, aiWriting_});
    PopupListPorts::Parts& later = listPorts_->parts();
    PopupListPane::Dependencies list(displayListDependencies(d, center_, maxVisibleItems_), historyOwner_,
                                     highlightTiming_, *listPorts_);
    list.screenObserved = d.screenObserved;
    list.syncItemIssueIDs = d.syncItemIssueIDs;
    listPane_ = std::make_unique<PopupListPane>(std::move(list));
    later.list = listPane_.get();
    displayList_ = &listPane_->displayList();
    selection_ = &listPane_->selection();
    isBeingObserved.list = listPane_.get();
    actionsPane_ = makeActionsPane();
    later.actions = actionsPane_.get();
    detailPane_ = makeDetailPane();
    later.detail = detailPane_.get();
    inlineEditor_ = makeInlineEditor();
    later.inlineEditor = inlineEditor_.get();
    itemActions_ = makeItemActions();
    later.itemActions = itemActions_.get();
    detailEdits_ = makeDetailEdits();
    later.edits = detailEdits_.get();
    MissingCollaborators missing;
    missing.note(static_cast<bool>(d.semanticSearch), "semantic search", "the loaded clips are searched by keyword");
    missing.note(static_cast<bool>(d.categoryRules), "category rules", "labels come from the clips alone");
    missing.note(d.screenObserved != nullptr, "screen observation", "clips are never hidden for screen sharing");
    missing.note(d.syncItemIssueIDs != nullptr, "sync status", "sync issues are not followed");
    missing.note(background_ != nullptr, "background executor",
                 "the keyword index is built on first search and rows are classified as they are drawn");
    missing.note(defaults_ != nullptr, "user defaults", "popup preferences are not remembered");
    missing.note(popupVisibility_ != nullptr, "the popup's showings",
                 "the list, its menus and its reveals are not reset when the popup shows or hides");
    missing.note(securityLockdown_ != nullptr, "security lockdowns",
                 "a lockdown leaves the action panel open and the revealed secrets shown");
    missing.note(d.pasteStack != nullptr, "paste stack", "queueing on and pasting the paste stack refuse");
    missing.note(static_cast<bool>(d.aiWritingService), "writing model", "the writing actions refuse");
    missing.report(logger_, "ClipboardPopupViewModel");
    if (!inlineEditing_) inlineEditing_ = std::make_shared<ViewModelInlineEditing>(*detailEdits_);
    multiClip_ = makeMultiClip(d);
    later.multiClip = multiClip_.get();
    writingPane_ = makeWritingPane(std::move(d.aiWritingService));
    later.writing = writingPane_.get();
    if (!pasteStacking_) pasteStacking_ = std::make_shared<ViewModelPasteStacking>(*multiClip_);
    if (!aiWriting_) aiWriting_ = std::make_shared<ViewModelAIWriting>(*writingPane_, *inlineEditor_);

    announce_ = [logger = logger_](const std::string& message) {
        logger.debug("Announcement: {}", {pub(message)});
    };
    // Without an accessibility layer the paste keystroke is never assumed possible.
    canAutoPaste_ = [] { return false; };


    setupBindings(d.pasteStack);
    displayList_->updateFilteredItems();
    displayList_->prewarmLoadedKeywordIndex();
    displayList_->rowCaches().scheduleCacheWarmup();
}

ClipboardPopupViewModel::~ClipboardPopupViewModel() {
    *alive_ = false;
    // The writing task ends before the parts it works on go.
    listPorts_->parts().writing = nullptr;
    writingPane_.reset();
    // The list goes next, as it did when its rows were the last of this model's
    // fields: nothing it holds outlives the parts its ports reach.
    listPane_.reset();
}

void ClipboardPopupViewModel::installInlineEditing(std::shared_ptr<PopupInlineEditing> editing) {
    if (editing) inlineEditing_ = std::move(editing);
}

void ClipboardPopupViewModel::installPasteStacking(std::shared_ptr<PopupPasteStacking> stacking) {
    if (stacking) pasteStacking_ = std::move(stacking);
}

void ClipboardPopupViewModel::installAIWriting(std::shared_ptr<PopupAIWriting> writing) {
    if (writing) aiWriting_ = std::move(writing);
}

std::unique_ptr<PopupActionsPane> ClipboardPopupViewModel::makeActionsPane() {
    PopupActionsPane::Ports ports(main_, clock_, center_, *selection_, *displayList_, highlightTiming_);
    ports.isScreenObserved = [this] { return isBeingObserved.get(); };
    ports.isEditingInline = [this] { return inlineEditing_->isEditingInline(); };
    ports.announce = [this](const std::string& message) { announce_(message); };
    ports.shouldRedactPreview = [this](const VelmoraItem& item) { return itemActions_->shouldRedactPreview(item); };
    ports.runAction = [this](const PopupItemAction& action) { itemActions_->run(action); };
    ports.multiSelectionCapabilities = [this] { return listPane_->multiSelectionCapabilities(); };
    return std::make_unique<PopupActionsPane>(std::move(ports));
}

std::unique_ptr<PopupDetailPane> ClipboardPopupViewModel::makeDetailPane() {
    PopupDetailPane::Ports ports(main_, history_, *selection_, *displayList_);
    ports.background = background_;
    ports.isScreenObserved = [this] { return isBeingObserved.get(); };
    ports.shouldRedactPreview = [this](const VelmoraItem& item) { return itemActions_->shouldRedactPreview(item); };
    ports.canToggleSecretReveal = [this](const VelmoraItem& item) { return itemActions_->canToggleSecretReveal(item); };
    ports.performAction = [this](const PopupItemAction& action, const VelmoraItem& item) {
        itemActions_->perform(action, item);
    };
    ports.openWebURL = [this](const std::string& url) { itemActions_->openWebURL(url); };
    return std::make_unique<PopupDetailPane>(std::move(ports));
}

std::unique_ptr<PopupInlineEditor> ClipboardPopupViewModel::makeInlineEditor() {
    PopupInlineEditor::Hooks hooks;
    hooks.isRevealed = [this](const std::string& itemID) {
        return itemActions_->revealedSecretItemIDs.get().contains(itemID);
    };
    hooks.finishSession = [this] { detailEdits_->finishInlineEditSession(); };
    hooks.confirmEditedClipGone = [this](bool isSnippet) { detailEdits_->confirmEditedClipGone(isSnippet); };
    hooks.endReveal = [this] { detailEdits_->endInlineEditReveal(); };
    hooks.paste = [this](const VelmoraItem& item) { itemActions_->pasteItem(item); };
    hooks.showCreatedSnippet = [this](const VelmoraItem& snippet, bool openPane) {
        detailEdits_->showCreatedSnippet(snippet, openPane);
    };
    hooks.recordDraftEvent = [this](std::string_view event) { writingPane_->recordDraftEvent(event); };
    return std::make_unique<PopupInlineEditor>(history_, std::move(hooks));
}

std::unique_ptr<PopupWritingPane> ClipboardPopupViewModel::makeWritingPane(
    std::shared_ptr<OnDeviceAIWritingService> service) {
    PopupWritingPane::Ports ports(main_, history_, *inlineEditor_, *selection_, *displayList_, *detailPane_, *multiClip_);
    ports.announce = [this](const std::string& message) { announce_(message); };
    ports.returnToOpenInlineEdit = [this] { detailEdits_->returnToOpenInlineEdit(); };
    ports.clearOverlaysForDraft = [this] {
        actionsPane_->closeActionPanel(true);
        if (detailEdits_->rename().get().itemID) detailEdits_->endRename();
    };
    ports.selectClip = [this](const std::string& itemID) { detailEdits_->selectInlineEditedClip(itemID); };
    ports.reassessSecrecy = [this] { detailEdits_->reassessInlineEditSecrecy(); };
    ports.endInlineEditReveal = [this] { detailEdits_->endInlineEditReveal(); };
    ports.finishInlineEditSession = [this] { detailEdits_->finishInlineEditSession(); };
    ports.requestPopupPaste = [this] { itemActions_->requestPopupPaste(); };
    return std::make_unique<PopupWritingPane>(std::move(ports), std::move(service));
}

std::unique_ptr<PopupDetailEdits> ClipboardPopupViewModel::makeDetailEdits() {
    PopupDetailEdits::Ports ports(main_, historyOwner_, alive_, *selection_, *displayList_, *inlineEditor_,
                                  *itemActions_, *detailPane_);
    ports.inlineEditing = [this]() -> PopupInlineEditing& { return *inlineEditing_; };
    ports.isSecret = [this](const VelmoraItem& item) { return listPane_->isSecret(item); };
    ports.isScreenObserved = [this] { return isBeingObserved.get(); };
    ports.announce = [this](const std::string& message) { announce_(message); };
    ports.closeActionPanel = [this](bool animated) { actionsPane_->closeActionPanel(animated); };
    ports.cancelWriting = [this] { writingPane_->cancelAIWritingTask(); };
    ports.stopWritingIfStreaming = [this] { return writingPane_->stopAIWritingIfStreaming(); };
    ports.recordDraftEvent = [this](std::string_view event) { writingPane_->recordDraftEvent(event); };
    return std::make_unique<PopupDetailEdits>(std::move(ports));
}

std::unique_ptr<PopupMultiClip> ClipboardPopupViewModel::makeMultiClip(const Dependencies& d) {
    PopupMultiClip::Overlays overlays;
    overlays.keepEditingNewSnippetDraft = [this] { return inlineEditing_->keepEditingNewSnippetDraft(); };
    overlays.editHoldsKeys = [this] {
        return detailEdits_->rename().get().itemID.has_value() || inlineEditing_->isEditingInline();
    };
    overlays.categoryPickerShown = [this] { return actionsPane_->customCategoryPicker().get().has_value(); };
    overlays.actionPanel = [this]() -> const PopupActionPanelState* {
        const auto& panel = actionsPane_->actionPanel();
        return panel ? &*panel : nullptr;
    };
    overlays.runSelectedAction = [this] { actionsPane_->runSelectedAction(); };
    overlays.panelActionPrintingCommandShift = [this](const std::string& character) {
        return actionsPane_->panelActionPrintingCommandShift(character);
    };
    PopupMultiClip::Dependencies several(*listPane_, *itemActions_, std::move(overlays), alive_, main_, history_,
                                         center_);
    several.background = d.background;
    several.pasteStack = d.pasteStack;
    several.multiClipTip = d.multiClipTip;
    return std::make_unique<PopupMultiClip>(std::move(several));
}

} // namespace velmora
