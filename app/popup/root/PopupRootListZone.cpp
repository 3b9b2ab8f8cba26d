#include "app/popup/root/PopupRootListZone.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/root/PopupRootContext.hpp"
#include "app/popup/root/PopupRootNotices.hpp"

namespace velmora {

PopupRootListZone::PopupRootListZone(PopupRootContext& context, PopupRootNotices& notices)
    : context_(context), notices_(notices) {}

std::string PopupRootListZone::headerCountText() const {
    return PopupHeaderValues::countText(context_.viewModel().displayList().matchCount.get(),
                                        context_.viewModel().displayList().matchCountIsExact.get());
}

std::string PopupRootListZone::headerCountLabel() const {
    return PopupHeaderValues::countLabel(context_.viewModel().displayList().matchCount.get(),
                                         context_.viewModel().displayList().matchCountIsExact.get());
}

std::int64_t PopupRootListZone::unreachableOlderClips() const {
    PopupHistory& manager = context_.viewModel().listPane().history();
    return PopupHeaderValues::unreachableOlderClips(
        manager.store().isHistoryStoreCutOver(), manager.store().unindexedOlderClipCount(),
        static_cast<std::int64_t>(manager.clips().unloadedHistoryRows().size()));
}

std::optional<std::string> PopupRootListZone::reachabilityNote() const {
    const auto rendered = static_cast<std::int64_t>(context_.viewModel().displayList().displayItems().size()) +
                          context_.viewModel().displayList().collapsedPinnedCount.get();
    return PopupHeaderValues::reachabilityNote(
        rendered, context_.viewModel().displayList().matchCount.get(), context_.viewModel().displayList().matchCountIsExact.get(),
        unreachableOlderClips(), context_.viewModel().history().store().olderClipsRemaining().get());
}

PopupOlderClipsControl PopupRootListZone::olderClipsControl() const {
    PopupHistory& manager = context_.viewModel().listPane().history();
    return PopupHeaderValues::olderClipsControl(manager.store().olderClipsRemaining().get(),
                                                manager.store().olderClipsLoadable().get(), unreachableOlderClips());
}

std::string PopupRootListZone::emptyFilterTitle() const {
    return PopupHeaderValues::emptyFilterTitle(context_.viewModel().displayList().categoryFilter.get(),
                                               context_.viewModel().displayList().aiCategoryFilter.get());
}

std::string PopupRootListZone::emptyFilterMessage() const {
    const auto category = context_.viewModel().displayList().aiCategoryFilter.get();
    bool hasSmartRule = false;
    if (category && context_.environment().categoryRules) {
        const PopupCategoryRules rules = context_.environment().categoryRules();
        const auto* queries = rules.queriesFor(*category);
        hasSmartRule = queries && !queries->empty();
    }
    return PopupHeaderValues::emptyFilterMessage(category, hasSmartRule);
}

std::optional<PopupRootListZone::EmptyState> PopupRootListZone::emptyState() const {
    if (!context_.viewModel().displayList().displayItems().empty() || context_.viewModel().displayList().collapsedPinnedCount.get() > 0)
        return std::nullopt;
    if (!context_.viewModel().displayList().searchText.get().empty()) return EmptyState::noSearchResults;
    if (context_.viewModel().displayList().categoryFilter.get() != PopupFilterCategory::all ||
        context_.viewModel().displayList().aiCategoryFilter.get()) {
        return EmptyState::noFilterResults;
    }
    if (notices_.pasteboardDeniedPlacement() != PasteboardDeniedPlacement::emptyState) return EmptyState::noClipboardItems;
    return EmptyState::pasteboardDenied;
}

double PopupRootListZone::listOpacity() const {
    if (!context_.viewModel().displayList().displayItems().empty() || context_.viewModel().displayList().collapsedPinnedCount.get() > 0)
        return 1;
    const bool confirmationShows = context_.viewModel().itemActions().actionConfirmationBanner.get().has_value();
    return confirmationShows && notices_.pasteboardDeniedPlacement() != PasteboardDeniedPlacement::emptyState ? 1 : 0;
}

bool PopupRootListZone::isCustomCategoryPickerShown() const {
    return context_.viewModel().actionsPane().customCategoryPicker().get().has_value() && !context_.viewModel().listPane().isBeingObserved().get();
}

bool PopupRootListZone::isWindowDragEnabled() const {
    return !context_.viewModel().actionsPane().isActionPanelPresented() && !isCustomCategoryPickerShown();
}

void PopupRootListZone::closeCustomCategoryPicker() {
    context_.viewModel().actionsPane().closeCustomCategoryPicker();
}

void PopupRootListZone::chooseItem(const VelmoraItem& item) {
    if (context_.viewModel().detailEdits().isEditingInline()) return;
    context_.viewModel().itemActions().pasteItem(item);
    context_.closePopup();
}

void PopupRootListZone::toggleOlderClipsLoad() {
    PopupHistory& manager = context_.viewModel().listPane().history();
    if (manager.store().olderClipsRemaining().get()) {
        manager.store().stopLoadingOlderClips();
    } else {
        manager.store().loadOlderClips(std::nullopt);
    }
}

std::optional<PopupEmptyStateContent> PopupRootListZone::emptyStateContent() {
    if (!emptyState()) return std::nullopt;
    PopupEmptyStateInputs inputs{context_.viewModel().displayList().searchText.get(),
                                 context_.viewModel().displayList().categoryFilter.get(),
                                 context_.viewModel().displayList().aiCategoryFilter.get(),
                                 emptyFilterTitle(),
                                 emptyFilterMessage(),
                                 notices_.pasteboardDeniedPlacement(),
                                 notices_.pasteboardDeniedEmptyState(),
                                 context_.viewModel().history().notices().historyStoreAttention().get()};
    return PopupEmptyState::choose(inputs, [this] { notices_.openPasteboardSettings(); });
}

// The number of older clips that can be loaded follows the rows left unloaded.
void PopupRootListZone::reconcileUnloadedRows() {
    PopupHistory& manager = context_.viewModel().listPane().history();
    const std::size_t count = manager.clips().unloadedHistoryRows().size();
    if (lastUnloadedRowCount_ == count) return;
    lastUnloadedRowCount_ = count;
    manager.store().refreshOlderClipsLoadable();
}

} // namespace velmora
