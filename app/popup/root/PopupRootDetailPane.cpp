#include "app/popup/root/PopupRootDetailPane.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/root/PopupRootContext.hpp"

namespace velmora {

PopupRootDetailPane::PopupRootDetailPane(PopupRootContext& context, bool isVisible)
    : context_(context), isDetailVisible_(isVisible) {}

void PopupRootDetailPane::appear() {
    ClipboardPopupViewModel& viewModel = context_.viewModel();
    if (viewModel.detailPane().isDetailPaneOpen() || viewModel.detailEdits().isEditingInline()) isDetailVisible_ = true;
    mirrorDetailVisibility();
}

void PopupRootDetailPane::setDetailVisible(bool visible) {
    if (visible == isDetailVisible_) return;
    isDetailVisible_ = visible;
    mirrorDetailVisibility();
    context_.notifyChanged();
}

void PopupRootDetailPane::mirrorDetailVisibility() { context_.viewModel().detailPane().detailPaneVisibilityChanged(isDetailVisible_); }

std::optional<VelmoraItem> PopupRootDetailPane::selectedItem() const {
    ClipboardPopupViewModel& viewModel = context_.viewModel();
    const auto& items = viewModel.displayList().displayItems();
    const int index = viewModel.selection().selectedIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return std::nullopt;
    return items[static_cast<std::size_t>(index)];
}

std::optional<VelmoraItem> PopupRootDetailPane::paneItem() const {
    if (auto edited = context_.viewModel().inlineEditor().item()) return edited;
    return selectedItem();
}

bool PopupRootDetailPane::isDetailPanePresent() const {
    return (isDetailVisible_ || context_.viewModel().detailEdits().isEditingInline()) && paneItem().has_value();
}

void PopupRootDetailPane::noteDetailPaneShows(const std::optional<std::string>& id) {
    if (id == detailPaneShows_) return;
    detailPaneShows_ = id;
    if (id) context_.viewModel().history().clips().markPeerEditSeen(*id);
}

std::optional<PopupInlineEdit> PopupRootDetailPane::newSnippetDraft() const {
    auto edit = context_.viewModel().inlineEditor().openEdit.get();
    if (!edit || edit->target != PopupInlineEdit::Target::newSnippet) return std::nullopt;
    return edit;
}

bool PopupRootDetailPane::canBeginNewSnippetDraft() const {
    return static_cast<bool>(context_.environment().beginNewSnippetDraft);
}

void PopupRootDetailPane::beginNewSnippetDraft() {
    const auto& env = context_.environment();
    if (!env.beginNewSnippetDraft) {
        context_.noteMissing("new snippet drafts");
        return;
    }
    env.beginNewSnippetDraft();
}

void PopupRootDetailPane::reconcileOrphanedEdit() {
    ClipboardPopupViewModel& viewModel = context_.viewModel();
    const bool orphaned = viewModel.detailEdits().isInlineEditOrphaned();
    const bool becameOrphaned = orphaned && !lastOrphaned_;
    lastOrphaned_ = orphaned;
    if (!becameOrphaned) return;
    const auto edit = viewModel.inlineEditor().openEdit.get();
    if (!edit || edit->target == PopupInlineEdit::Target::newSnippet) return;
    const bool isSnippet = edit->isSnippet;
    viewModel.detailEdits().finishInlineEditSession();
    viewModel.detailEdits().confirmEditedClipGone(isSnippet);
    lastOrphaned_ = viewModel.detailEdits().isInlineEditOrphaned();
    context_.notifyChanged();
}

} // namespace velmora
