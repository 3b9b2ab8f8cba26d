#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupInlineEditing.hpp"

#include <algorithm>

namespace velmora {

bool ClipboardPopupViewModel::isEditingInline() const { return inlineEditing_->isEditingInline(); }

bool ClipboardPopupViewModel::isInlineEditOrphaned() const {
    const auto edit = inlineEditor().openEdit.get();
    if (!edit || edit->target == PopupInlineEdit::Target::newSnippet) return false;
    return !inlineEditor().item().has_value();
}

bool ClipboardPopupViewModel::inlineEditorHoldsKeys() const {
    if (!isEditingInline() || isBeingObserved.get()) return false;
    const auto edit = inlineEditor().openEdit.get();
    if (edit && edit->isAskingToDiscard) return false;
    return !inlineEditor().isConcealed();
}

void ClipboardPopupViewModel::hoverPreviewChanged(std::optional<HoverIdentity> identity) {
    if (identity == hoverPreviewIdentity_) return;
    hoverPreviewIdentity_ = std::move(identity);
    hoverPreviewDismissed_ = false;
}

bool ClipboardPopupViewModel::dismissHoverPreviewIfShowing() {
    if (!hoverPreviewIdentity_ || hoverPreviewDismissed_) return false;
    hoverPreviewDismissed_ = true;
    return true;
}

void ClipboardPopupViewModel::showDetailsFromHover(const std::string& itemID) {
    if (isBeingObserved.get()) return;
    const auto shown = std::find_if(displayList_->displayItems().begin(), displayList_->displayItems().end(),
                                    [&itemID](const VelmoraItem& row) { return row.id == itemID; });
    // The pane shows the selected row, so a clip the list does not show cannot be opened.
    if (shown == displayList_->displayItems().end()) return;
    selectHoveredClip(*shown);
    isDetailPaneOpen_ = true;
    showInfoRequests.announce();
}

} // namespace velmora
