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

bool ViewModelInlineEditing::keepEditingNewSnippetDraft() { return viewModel_.keepEditingNewSnippetDraft(); }

bool ViewModelInlineEditing::editSelectedItem() { return viewModel_.editSelectedItem(); }

bool ViewModelInlineEditing::renameSelectedItem() { return viewModel_.renameSelectedItem(); }

void ViewModelInlineEditing::cancelInlineEdit() { viewModel_.cancelInlineEdit(); }

void ViewModelInlineEditing::reassessInlineEditSecrecy() { viewModel_.reassessInlineEditSecrecy(); }

void ViewModelInlineEditing::popupWillShow() { viewModel_.resumeInlineEditOnShow(); }

} // namespace velmora
