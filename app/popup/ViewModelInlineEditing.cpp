#include "app/popup/ViewModelInlineEditing.hpp"

#include "app/popup/PopupInlineEditor.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"

namespace velmora {

bool ViewModelInlineEditing::isEditingInline() const { return viewModel_.inlineEditor().openEdit.get().has_value(); }

std::optional<std::string> ViewModelInlineEditing::inlineEditItemID() const {
    const auto edit = viewModel_.inlineEditor().openEdit.get();
    if (!edit) return std::nullopt;
    return edit->itemID;
}

bool ViewModelInlineEditing::inlineEditIsNewSnippet() const {
    const auto edit = viewModel_.inlineEditor().openEdit.get();
    return edit && edit->target == PopupInlineEdit::Target::newSnippet;
}

bool ViewModelInlineEditing::keepEditingNewSnippetDraft() { return viewModel_.detailEdits().keepEditingNewSnippetDraft(); }

bool ViewModelInlineEditing::editSelectedItem() { return viewModel_.detailEdits().editSelectedItem(); }

bool ViewModelInlineEditing::renameSelectedItem() { return viewModel_.detailEdits().renameSelectedItem(); }

void ViewModelInlineEditing::cancelInlineEdit() { viewModel_.detailEdits().cancelInlineEdit(); }

void ViewModelInlineEditing::reassessInlineEditSecrecy() { viewModel_.detailEdits().reassessInlineEditSecrecy(); }

void ViewModelInlineEditing::popupWillShow() { viewModel_.detailEdits().resumeInlineEditOnShow(); }

} // namespace velmora
