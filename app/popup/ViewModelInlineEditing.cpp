/*
 * Answers questions about the open inline edit from the inline editor and passes commands on to
 * the edits part. It keeps no edit state, so each query reads the current value.
 */
#include "app/popup/ViewModelInlineEditing.hpp"

#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupInlineEditor.hpp"

namespace velmora {

bool ViewModelInlineEditing::isEditingInline() const { return edits_.inlineEditor().openEdit.get().has_value(); }

std::optional<std::string> ViewModelInlineEditing::inlineEditItemID() const {
    // Taken once into a local, so the test and the ID come from the same value.
    const auto edit = edits_.inlineEditor().openEdit.get();
    if (!edit) return std::nullopt;
    return edit->itemID;
}

bool ViewModelInlineEditing::inlineEditIsNewSnippet() const {
    const auto edit = edits_.inlineEditor().openEdit.get();
    // With no edit open the answer is false, as for any other target.
    return edit && edit->target == PopupInlineEdit::Target::newSnippet;
}

bool ViewModelInlineEditing::keepEditingNewSnippetDraft() { return edits_.keepEditingNewSnippetDraft(); }

bool ViewModelInlineEditing::editSelectedItem() { return edits_.editSelectedItem(); }

bool ViewModelInlineEditing::renameSelectedItem() { return edits_.renameSelectedItem(); }

void ViewModelInlineEditing::cancelInlineEdit() { edits_.cancelInlineEdit(); }

void ViewModelInlineEditing::reassessInlineEditSecrecy() { edits_.reassessInlineEditSecrecy(); }

void ViewModelInlineEditing::popupWillShow() { edits_.resumeInlineEditOnShow(); }

} // namespace velmora
