#include "app/popup/root/PopupRootDetailPane.hpp"

#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/root/PopupRootContext.hpp"

namespace velmora {

PopupRootDetailPane::PopupRootDetailPane(PopupRootContext& context, bool isVisible)
    : context_(context), isDetailVisible_(isVisible) {}

void PopupRootDetailPane::appear() {
    const PopupPanes& panes = context_.panes();
    if (panes.detail.isDetailPaneOpen() || panes.edits.isEditingInline()) isDetailVisible_ = true;
    mirrorDetailVisibility();
}

void PopupRootDetailPane::setDetailVisible(bool visible) {
    if (visible == isDetailVisible_) return;
    isDetailVisible_ = visible;
    mirrorDetailVisibility();
    context_.notifyChanged();
}

void PopupRootDetailPane::mirrorDetailVisibility() { context_.panes().detail.detailPaneVisibilityChanged(isDetailVisible_); }

const VelmoraItem* PopupRootDetailPane::selectedListItem() const {
    const PopupPanes& panes = context_.panes();
    const auto& items = panes.list.displayList().displayItems();
    const int index = panes.list.selection().selectedIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return nullptr;
    return &items[static_cast<std::size_t>(index)];
}

std::optional<VelmoraItem> PopupRootDetailPane::selectedItem() const {
    if (const VelmoraItem* item = selectedListItem()) return *item;
    return std::nullopt;
}

std::optional<VelmoraItem> PopupRootDetailPane::paneItem() const {
    if (auto edited = context_.panes().edits.inlineEditor().item()) return edited;
    return selectedItem();
}

bool PopupRootDetailPane::isDetailPanePresent() const {
    if (!isDetailVisible_ && !context_.panes().edits.isEditingInline()) return false;
    return context_.panes().edits.inlineEditor().holdsItem() || selectedListItem() != nullptr;
}

void PopupRootDetailPane::noteDetailPaneShows(const std::optional<std::string>& id) {
    if (id == detailPaneShows_) return;
    detailPaneShows_ = id;
    if (id) context_.panes().list.history().clips().markPeerEditSeen(*id);
}

std::optional<PopupInlineEdit> PopupRootDetailPane::newSnippetDraft() const {
    auto edit = context_.panes().edits.inlineEditor().openEdit.get();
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
    const PopupPanes& panes = context_.panes();
    const bool orphaned = panes.edits.isInlineEditOrphaned();
    const bool becameOrphaned = orphaned && !lastOrphaned_;
    lastOrphaned_ = orphaned;
    if (!becameOrphaned) return;
    const auto edit = panes.edits.inlineEditor().openEdit.get();
    if (!edit || edit->target == PopupInlineEdit::Target::newSnippet) return;
    const bool isSnippet = edit->isSnippet;
    panes.edits.finishInlineEditSession();
    panes.edits.confirmEditedClipGone(isSnippet);
    lastOrphaned_ = panes.edits.isInlineEditOrphaned();
    context_.notifyChanged();
}

} // namespace velmora
