/*
 * Ends an inline edit and shows the banners that explain why an edit was refused or cut short. The
 * session is torn down in one place, which also restores the detail pane and search focus, and the
 * messages share one banner helper.
 */
#include "app/popup/PopupDetailEdits.hpp"

#include "app/history/PopupClipRules.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupWritingTask.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"

#include <string>
#include <utility>

namespace velmora {

namespace {

const char* const inlineEditWarningSymbol = "exclamationmark.triangle";

} // namespace

void PopupDetailEdits::finishInlineEditSession() {
    // The edit is copied before the editor closes, because whether to close the detail pane is
    // decided afterwards. A pane that was open before the edit began stays open.
    const auto edit = inlineEditor().openEdit.get();
    ports_.writingTask.cancel();
    ports_.editor.close();
    if (edit && edit->openedDetailPane) {
        ports_.detailPane.closeDetailPane();
    }
    requestSearchFocus();
}

void PopupDetailEdits::endInlineEditReveal() {
    const auto edit = inlineEditor().openEdit.get();
    if (!edit) return;
    ports_.itemActions.hideRevealedSecret(edit->itemID);
    // The draft is reassessed after the reveal is hidden, while the edit is still open; callers
    // that also end the session must therefore call this first.
    reassessInlineEditSecrecy();
}

void PopupDetailEdits::confirmEditRefusedTooLarge(bool isSnippet) {
    showPersistentBanner("Too large to edit", std::string(isSnippet ? "Snippets" : "Clips") + " over " +
                                                  ByteCountFormatter::format(PopupClipRules::authoringSaveLimit) +
                                                  " can't be edited");
}

void PopupDetailEdits::confirmEditedClipGone(bool isSnippet) {
    showPersistentBanner("Edit ended",
                         std::string("The ") + (isSnippet ? "snippet" : "clip") + " you were editing was deleted");
}

// True means the banner has been shown and the caller must not open the edit.
bool PopupDetailEdits::refusedAsStoredOnly(const VelmoraItem& item) {
    if (ports_.itemActions.holdsWholeClip(item)) return false;
    showPersistentBanner(std::string("Can't edit: ") + PopupItemActions::storedOnlyClipUnchangedReason, "");
    return true;
}

void PopupDetailEdits::showPersistentBanner(std::string message, std::string preview) {
    ports_.itemActions.showConfirmation(std::move(message), std::move(preview), inlineEditWarningSymbol, true);
}

} // namespace velmora
