/*
 * Ends an inline edit and shows the warning banners that say why one was refused or cut short.
 * Finishing stops the AI writing, closes the editor, closes the detail pane if the edit had opened
 * it, and asks for search focus.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupInlineEditor.hpp"

#include "app/history/PopupClipRules.hpp"
#include "app/popup/PopupAIWriting.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"

namespace velmora {

namespace {

const char* const inlineEditWarningSymbol = "exclamationmark.triangle";

} // namespace

void ClipboardPopupViewModel::finishInlineEditSession() {
    // Read before the editor closes, because openedDetailPane is still needed afterwards.
    const auto edit = inlineEditor().openEdit.get();
    writingPane_->cancelAIWritingTask();
    inlineEditor_->close();
    if (edit && edit->openedDetailPane) {
        detailPane_->closeDetailPane();
    }
    requestSearchFocus();
}

// Does nothing without an open edit, so callers run it before finishInlineEditSession, which
// closes the edit.
void ClipboardPopupViewModel::endInlineEditReveal() {
    const auto edit = inlineEditor().openEdit.get();
    if (!edit) return;
    itemActions_->hideRevealedSecret(edit->itemID);
    reassessInlineEditSecrecy();
}

void ClipboardPopupViewModel::confirmEditRefusedTooLarge(bool isSnippet) {
    showPersistentBanner("Too large to edit", std::string(isSnippet ? "Snippets" : "Clips") + " over " +
                                                  ByteCountFormatter::format(PopupClipRules::authoringSaveLimit) +
                                                  " can't be edited");
}

void ClipboardPopupViewModel::confirmEditedClipGone(bool isSnippet) {
    showPersistentBanner("Edit ended",
                         std::string("The ") + (isSnippet ? "snippet" : "clip") + " you were editing was deleted");
}

// The last argument marks the banner as a warning that stays; both refusals above go through here
// to look alike.
void ClipboardPopupViewModel::showPersistentBanner(std::string message, std::string preview) {
    itemActions_->showConfirmation(std::move(message), std::move(preview), inlineEditWarningSymbol, true);
}

} // namespace velmora
