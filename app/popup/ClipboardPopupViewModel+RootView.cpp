/*
 * Answers whether an inline edit is open, has lost its clip, or should take the keys.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupInlineEditing.hpp"

namespace velmora {

bool ClipboardPopupViewModel::isEditingInline() const { return inlineEditing_->isEditingInline(); }

bool ClipboardPopupViewModel::isInlineEditOrphaned() const {
    const auto edit = inlineEditor().openEdit.get();
    // A new snippet has no stored clip behind it, so a missing item does not make it orphaned.
    if (!edit || edit->target == PopupInlineEdit::Target::newSnippet) return false;
    return !inlineEditor().item().has_value();
}

bool ClipboardPopupViewModel::inlineEditorHoldsKeys() const {
    if (!isEditingInline() || isBeingObserved.get()) return false;
    const auto edit = inlineEditor().openEdit.get();
    // While the discard question is up, the keys belong to it.
    if (edit && edit->isAskingToDiscard) return false;
    return !inlineEditor().isConcealed();
}

} // namespace velmora
