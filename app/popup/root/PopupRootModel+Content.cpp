/*
 * Holds the model's answers for the detail pane, title row, list zone and paste stack. Most are
 * worked out on demand from the view model, so callers must ask again after a change. A few
 * remembered values (pane visibility, the clip last shown, whether the edit was orphaned) let
 * repeated calls act only on a change. Methods that change the model's own state call
 * `notifyChanged` last, once the panes have been brought into line.
 */
#include "app/popup/PopupHistory.hpp"

#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/root/PopupRootModel.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

// --- detail pane --------------------------------------------------------------------------

void PopupRootModel::setDetailVisible(bool visible) {
    if (visible == isDetailVisible_) return;
    isDetailVisible_ = visible;
    // The detail pane learns the new visibility before observers are notified, so an observer that
    // reads the pane sees the new value.
    mirrorDetailVisibility();
    notifyChanged();
}

void PopupRootModel::mirrorDetailVisibility() {
    viewModel_.detailPane().detailPaneVisibilityChanged(isDetailVisible_);
}

std::optional<VelmoraItem> PopupRootModel::selectedItem() const {
    const auto& items = viewModel_.displayList().displayItems();
    const int index = viewModel_.selection().selectedIndex();
    // The selection and the list are separate, so the index may not fit the current rows: index 3
    // with 3 items, or a negative index, gives no item.
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return std::nullopt;
    return items[static_cast<std::size_t>(index)];
}

std::optional<VelmoraItem> PopupRootModel::paneItem() const {
    // The clip being edited outranks the selection, so the pane stays on it when the selection
    // moves elsewhere.
    if (auto edited = viewModel_.inlineEditor().item()) return edited;
    return selectedItem();
}

bool PopupRootModel::isDetailPanePresent() const {
    // An open edit forces the pane to be present even when it is switched off, but with no item to
    // show there is no pane either way.
    return (isDetailVisible_ || viewModel_.detailEdits().isEditingInline()) && paneItem().has_value();
}

void PopupRootModel::noteDetailPaneShows(const std::optional<std::string>& id) {
    // A clip is marked as seen once per showing. The sequence "a", "a" marks it once, while "a",
    // none, "a" marks it twice, because none is remembered too.
    if (id == detailPaneShows_) return;
    detailPaneShows_ = id;
    if (id) viewModel_.history().clips().markPeerEditSeen(*id);
}

std::optional<PopupInlineEdit> PopupRootModel::newSnippetDraft() const {
    auto edit = viewModel_.inlineEditor().openEdit.get();
    // Edits of existing clips give none here, so a result always means an unsaved new snippet.
    if (!edit || edit->target != PopupInlineEdit::Target::newSnippet) return std::nullopt;
    return edit;
}

void PopupRootModel::reconcileOrphanedEdit() {
    const bool orphaned = viewModel_.detailEdits().isInlineEditOrphaned();
    // Acts only on the step from not orphaned to orphaned. The flag is stored before the early
    // return, so a later return to normal is recorded and the next orphaning is noticed.
    const bool becameOrphaned = orphaned && !lastOrphaned_;
    lastOrphaned_ = orphaned;
    if (!becameOrphaned) return;
    const auto edit = viewModel_.inlineEditor().openEdit.get();
    // A new snippet's draft is left open, with no message.
    if (!edit || edit->target == PopupInlineEdit::Target::newSnippet) return;
    const bool isSnippet = edit->isSnippet;
    viewModel_.detailEdits().finishInlineEditSession();
    viewModel_.detailEdits().confirmEditedClipGone(isSnippet);
    // Ending the session can change the answer, so it is read again; the value from before would
    // describe an edit that has been closed.
    lastOrphaned_ = viewModel_.detailEdits().isInlineEditOrphaned();
    notifyChanged();
}

// --- title row, list zone, reachability row ----------------------------------------------

std::string PopupRootModel::headerCountText() const {
    return PopupHeaderValues::countText(viewModel_.displayList().matchCount.get(),
                                        viewModel_.displayList().matchCountIsExact.get());
}

std::string PopupRootModel::headerCountLabel() const {
    return PopupHeaderValues::countLabel(viewModel_.displayList().matchCount.get(),
                                         viewModel_.displayList().matchCountIsExact.get());
}

std::int64_t PopupRootModel::unreachableOlderClips() const {
    PopupHistory& manager = viewModel_.history();
    // Takes the unloaded rows as a signed 64-bit count, alongside the store's count of older clips
    // it has not indexed.
    return PopupHeaderValues::unreachableOlderClips(
        manager.store().isHistoryStoreCutOver(), manager.store().unindexedOlderClipCount(),
        static_cast<std::int64_t>(manager.clips().unloadedHistoryRows().size()));
}

std::optional<std::string> PopupRootModel::reachabilityNote() const {
    // Pinned rows folded away are added to the visible ones: 12 items and 5 collapsed rows count
    // as 17 rendered.
    const auto rendered = static_cast<std::int64_t>(viewModel_.displayList().displayItems().size()) +
                          viewModel_.displayList().collapsedPinnedCount.get();
    return PopupHeaderValues::reachabilityNote(
        rendered, viewModel_.displayList().matchCount.get(), viewModel_.displayList().matchCountIsExact.get(),
        unreachableOlderClips(), viewModel_.history().store().olderClipsRemaining().get());
}

PopupOlderClipsControl PopupRootModel::olderClipsControl() const {
    PopupHistory& manager = viewModel_.history();
    return PopupHeaderValues::olderClipsControl(manager.store().olderClipsRemaining().get(),
                                                manager.store().olderClipsLoadable().get(), unreachableOlderClips());
}

std::string PopupRootModel::emptyFilterTitle() const {
    return PopupHeaderValues::emptyFilterTitle(viewModel_.displayList().categoryFilter.get(),
                                               viewModel_.displayList().aiCategoryFilter.get());
}

std::string PopupRootModel::emptyFilterMessage() const {
    const auto category = viewModel_.displayList().aiCategoryFilter.get();
    bool hasSmartRule = false;
    // The rules are consulted only when a category is selected and the environment supplies them.
    // In other cases the message is worded as for a category without a smart rule.
    if (category && env_.categoryRules) {
        const PopupCategoryRules rules = env_.categoryRules();
        const auto* queries = rules.queriesFor(*category);
        hasSmartRule = queries && !queries->empty();
    }
    return PopupHeaderValues::emptyFilterMessage(category, hasSmartRule);
}

std::optional<PopupRootModel::EmptyState> PopupRootModel::emptyState() const {
    if (!viewModel_.displayList().displayItems().empty() || viewModel_.displayList().collapsedPinnedCount.get() > 0)
        return std::nullopt;
    // Search is tested before filters, and filters before the pasteboard, so the most specific
    // reason for the emptiness wins. A search inside a filtered category therefore reports no
    // search results.
    if (!viewModel_.displayList().searchText.get().empty()) return EmptyState::noSearchResults;
    if (viewModel_.displayList().categoryFilter.get() != PopupFilterCategory::all ||
        viewModel_.displayList().aiCategoryFilter.get()) {
        return EmptyState::noFilterResults;
    }
    if (pasteboardDeniedPlacement() != PasteboardDeniedPlacement::emptyState) return EmptyState::noClipboardItems;
    return EmptyState::pasteboardDenied;
}

double PopupRootModel::listOpacity() const {
    if (!viewModel_.displayList().displayItems().empty() || viewModel_.displayList().collapsedPinnedCount.get() > 0)
        return 1;
    const bool confirmationShows = viewModel_.itemActions().actionConfirmationBanner.get().has_value();
    // Without rows, the list stays visible only to carry a confirmation banner, and not when the
    // denied notice fills its place.
    return confirmationShows && pasteboardDeniedPlacement() != PasteboardDeniedPlacement::emptyState ? 1 : 0;
}

bool PopupRootModel::isCustomCategoryPickerShown() const {
    // Observation hides the picker without clearing it.
    return viewModel_.actionsPane().customCategoryPicker().get().has_value() && !viewModel_.listPane().isBeingObserved().get();
}

bool PopupRootModel::isWindowDragEnabled() const {
    return !viewModel_.actionsPane().isActionPanelPresented() && !isCustomCategoryPickerShown();
}

void PopupRootModel::closeCustomCategoryPicker() {
    viewModel_.actionsPane().closeCustomCategoryPicker();
}

void PopupRootModel::chooseItem(const VelmoraItem& item) {
    // An open inline edit blocks both the paste and the close, so choosing a row cannot discard
    // what is being typed.
    if (viewModel_.detailEdits().isEditingInline()) return;
    viewModel_.itemActions().pasteItem(item);
    closePopup();
}

void PopupRootModel::toggleOlderClipsLoad() {
    PopupHistory& manager = viewModel_.history();
    // A set remaining value means older clips are loading, so the toggle stops that load instead
    // of starting another.
    if (manager.store().olderClipsRemaining().get()) {
        manager.store().stopLoadingOlderClips();
    } else {
        manager.store().loadOlderClips(std::nullopt);
    }
}

PasteStackOrdinals PopupRootModel::pasteStackOrdinals() const {
    if (!pasteStack_) return PasteStackOrdinals::empty();
    return PasteStackOrdinals::resolve(pasteStack_->entries.get(), pasteStackNewestFirst());
}

bool PopupRootModel::pasteStackNewestFirst() const {
    // The order is kept in the paste stack's own defaults; without a stack it reads as false.
    return pasteStack_ && pasteStack_->defaults().boolForKey(PasteStackManager::newestFirstKey);
}

void PopupRootModel::setPasteStackNewestFirst(bool newestFirst) {
    if (!pasteStack_) {
        noteMissing("the paste stack");
        return;
    }
    pasteStack_->defaults().set(PasteStackManager::newestFirstKey, newestFirst);
    // Writing the default is followed by an explicit notification so that the ordinals, which
    // depend on the order, are asked for again.
    notifyChanged();
}

void PopupRootModel::clearPasteStack() {
    if (!pasteStack_) {
        noteMissing("the paste stack");
        return;
    }
    pasteStack_->removeAll();
}

std::string PopupRootModel::pasteStackDispenseShortcut() const {
    return env_.pasteStackDispenseShortcut ? env_.pasteStackDispenseShortcut() : std::string();
}

void PopupRootModel::beginNewSnippetDraft() {
    if (!env_.beginNewSnippetDraft) {
        noteMissing("new snippet drafts");
        return;
    }
    env_.beginNewSnippetDraft();
}

void PopupRootModel::setControlPressing(std::function<bool(Target)> isEnabled, std::function<void(Target)> press) {
    // Both hooks are replaced together, overriding those the environment arrived with. Passing
    // empty functions removes them.
    env_.isControlEnabled = std::move(isEnabled);
    env_.pressControl = std::move(press);
}

void PopupRootModel::openShortcutSettings() {
    // Settings are not opened directly: a notification names the wanted tab, and whoever listens
    // on this center opens it.
    center_.post(AppNotifications::openSettingsFromPopup, {{AppNotifications::targetSettingsTabKey, "Hotkeys"}});
}

} // namespace velmora
