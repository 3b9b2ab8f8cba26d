#include "app/popup/PopupDetailEdits.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"

#include <utility>

namespace velmora {

OwnedPublished<PopupRenameState, ClipboardPopupViewModel>& PopupDetailEdits::rename() const { return owner_.rename; }
const PopupRenameWatch& PopupDetailEdits::renameWatch() const { return owner_.renameWatch(); }
void PopupDetailEdits::endRename() { owner_.endRename(); }
bool PopupDetailEdits::renameSelectedItem() { return owner_.renameSelectedItem(); }
void PopupDetailEdits::beginRename(const VelmoraItem& item) { owner_.beginRename(item); }
void PopupDetailEdits::renameFieldInWindowChanged(bool inWindow) { owner_.renameFieldInWindowChanged(inWindow); }
void PopupDetailEdits::callOffRenameIfFieldless(const std::string& itemID, int watch) {
    owner_.callOffRenameIfFieldless(itemID, watch);
}
void PopupDetailEdits::finishInlineEditSession() { owner_.finishInlineEditSession(); }
void PopupDetailEdits::endInlineEditReveal() { owner_.endInlineEditReveal(); }
void PopupDetailEdits::confirmEditRefusedTooLarge(bool isSnippet) { owner_.confirmEditRefusedTooLarge(isSnippet); }
void PopupDetailEdits::confirmEditedClipGone(bool isSnippet) { owner_.confirmEditedClipGone(isSnippet); }
void PopupDetailEdits::saveName(const std::string& name, const std::string& itemID) { owner_.saveName(name, itemID); }
void PopupDetailEdits::endRenameRefusedWhileObserved() { owner_.endRenameRefusedWhileObserved(); }
void PopupDetailEdits::watchForTheRenameField(const std::string& itemID) { owner_.watchForTheRenameField(itemID); }
bool PopupDetailEdits::canRename(const VelmoraItem& item) { return owner_.canRename(item); }
bool PopupDetailEdits::isEditingInline() const { return owner_.isEditingInline(); }
bool PopupDetailEdits::isInlineEditOrphaned() const { return owner_.isInlineEditOrphaned(); }
bool PopupDetailEdits::inlineEditorHoldsKeys() const { return owner_.inlineEditorHoldsKeys(); }
std::optional<PopupInlineEdit> PopupDetailEdits::inlineEditFor(const std::string& itemID) const {
    return owner_.inlineEditFor(itemID);
}
void PopupDetailEdits::beginInlineEdit(const VelmoraItem& item) { owner_.beginInlineEdit(item); }
void PopupDetailEdits::beginInlineNoteEdit(const VelmoraItem& item) { owner_.beginInlineNoteEdit(item); }
void PopupDetailEdits::returnToOpenInlineEdit() { owner_.returnToOpenInlineEdit(); }
void PopupDetailEdits::updateInlineDraft(const std::string& text) { owner_.updateInlineDraft(text); }
void PopupDetailEdits::handleInlinePasteOutcome(PopupInlineEdit::PasteOutcome outcome) {
    owner_.handleInlinePasteOutcome(outcome);
}
void PopupDetailEdits::cancelInlineEdit() { owner_.cancelInlineEdit(); }
bool PopupDetailEdits::keepEditingNewSnippetDraft() { return owner_.keepEditingNewSnippetDraft(); }
void PopupDetailEdits::discardNewSnippetDraft() { owner_.discardNewSnippetDraft(); }
void PopupDetailEdits::reassessInlineEditSecrecy() { owner_.reassessInlineEditSecrecy(); }
void PopupDetailEdits::resumeInlineEditOnShow() { owner_.resumeInlineEditOnShow(); }
bool PopupDetailEdits::editSelectedItem() { return owner_.editSelectedItem(); }
bool PopupDetailEdits::isEditableInline(const VelmoraItem& item) { return owner_.isEditableInline(item); }
bool PopupDetailEdits::beginNewSnippetDraft() { return owner_.beginNewSnippetDraft(); }
void PopupDetailEdits::beginSnippetDraft(const VelmoraItem& item) { owner_.beginSnippetDraft(item); }
PopupInlineEditor& PopupDetailEdits::inlineEditor() const { return owner_.inlineEditor(); }
PopupInlineEditing& PopupDetailEdits::inlineEditing() const { return owner_.inlineEditing(); }

} // namespace velmora
