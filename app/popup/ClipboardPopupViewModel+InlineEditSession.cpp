#include "app/popup/ClipboardPopupViewModel.hpp"

namespace velmora {

// Placeholders until the edit session lands.
std::optional<PopupInlineEdit> ClipboardPopupViewModel::inlineEditFor(const std::string& itemID) const {
    auto edit = inlineEdit.get();
    if (edit && edit->itemID == itemID) return edit;
    return std::nullopt;
}
void ClipboardPopupViewModel::beginInlineEdit(const VelmoraItem&) {}
void ClipboardPopupViewModel::beginInlineNoteEdit(const VelmoraItem&) {}
void ClipboardPopupViewModel::returnToOpenInlineEdit() {}
void ClipboardPopupViewModel::updateInlineDraft(const std::string&) {}
void ClipboardPopupViewModel::handleInlinePasteOutcome(PopupInlineEdit::PasteOutcome) {}
void ClipboardPopupViewModel::cancelInlineEdit() {}
bool ClipboardPopupViewModel::keepEditingNewSnippetDraft() { return false; }
void ClipboardPopupViewModel::discardNewSnippetDraft() {}
void ClipboardPopupViewModel::reassessInlineEditSecrecy() {}
void ClipboardPopupViewModel::resumeInlineEditOnShow() {}
void ClipboardPopupViewModel::switchAIWritingTone(OnDeviceAIPromptCatalog::Tone) {}
void ClipboardPopupViewModel::retryAIWriting() {}
bool ClipboardPopupViewModel::stopAIWritingIfStreaming() { return false; }
bool ClipboardPopupViewModel::undoAIWritingDraft() { return false; }
void ClipboardPopupViewModel::useOriginalTextWithoutAI() {}
void ClipboardPopupViewModel::pasteAIWritingResultWithoutSaving() {}

} // namespace velmora
