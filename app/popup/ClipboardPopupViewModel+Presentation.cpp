#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupInlineEditor.hpp"

#include "app/popup/PopupAIWriting.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "platform/foundation/Notification.hpp"

namespace velmora {

void ClipboardPopupViewModel::setReduceMotion(bool reduce) { reduceMotion_ = reduce; }

bool ClipboardPopupViewModel::isAlreadyVisible(const Notification& notification) {
    if (!notification.userInfo.is_object()) return false;
    const auto found = notification.userInfo.find(alreadyVisibleKey);
    return found != notification.userInfo.end() && found->is_boolean() && found->get<bool>();
}

void ClipboardPopupViewModel::refreshPresentationPolicies() {
    itemActions_->refreshRevealTimeout();
    // An equal value notifies no one.
    pressPastes.set(canAutoPaste_ ? canAutoPaste_() : false);
}

void ClipboardPopupViewModel::popupDidHide() {
    if (rename.get().itemID) endRename();
    actionsPane_->highlightTiming().popupHid();
}

void ClipboardPopupViewModel::endRename() {
    PopupRenameState state = rename.get();
    state.itemID.reset();
    ++state.searchFocusRequest;
    rename.set(std::move(state));
}

void ClipboardPopupViewModel::handlePopupHideNotification() {
    selection_->releaseOpeningSelection();
    // A draft being written stops but stays open for the next showing.
    writingPane_->stopAIWritingIfStreaming();
    if (actionsPane_->actionPanel()) actionsPane_->closeActionPanel(true);
    actionsPane_->closeCustomCategoryPicker();
    if (rename.get().itemID) endRename();
    selection_->clearMultiSelection();
    selection_->forgetKeyboardHighlightTarget();
    displayList_->popupWillHide();
    clearRevealedSecrets();
    refreshPresentationPolicies();
    selection_->selectionChanges.announce();
    ++popupHideScrollRevision_;
}

void ClipboardPopupViewModel::handlePopupDidHideNotification() {
    selection_->releaseOpeningSelection();
    writingPane_->stopAIWritingIfStreaming();
    popupDidHide();
    if (actionsPane_->actionPanel()) actionsPane_->closeActionPanel(true);
    actionsPane_->closeCustomCategoryPicker();
    itemActions_->dismissConfirmation();
    selection_->clearMultiSelection();
    selection_->forgetKeyboardHighlightTarget();
    clearRevealedSecrets();
    inlineEditing_->reassessInlineEditSecrecy();
    selection_->selectionChanges.announce();
    ++popupHideScrollRevision_;
}

void ClipboardPopupViewModel::handlePopupWillShowNotification(const Notification& notification) {
    refreshPresentationPolicies();
    // A focus re-assertion keeps everything as it is.
    if (isAlreadyVisible(notification)) return;
    if (actionsPane_->actionPanel()) actionsPane_->closeActionPanel(true);
    actionsPane_->closeCustomCategoryPicker();
    if (rename.get().itemID) endRename();
    selection_->clearMultiSelection();
    selection_->forgetKeyboardHighlightTarget();
    displayList_->popupWillShow();
    // The clip of an open content or note edit was deleted while the popup was away.
    if (const auto edit = inlineEditor().openEdit.get(); edit && isInlineEditOrphaned()) {
        const bool isSnippet = edit->isSnippet;
        finishInlineEditSession();
        confirmEditedClipGone(isSnippet);
    }
    displayList_->resetSessionFacetsForPopupOpen();
    clearRevealedSecrets();
    selection_->applyPopupOpenSelection(
        PopupSelection::openSelectionIndex(displayList_->displayItems(), history_.clips().lastCopiedItemID()));
    // Copies still being saved reach the list after this: until the user moves
    // the highlight, it stays on the clip copied last, so the newest clips stay
    // in view at the list's top instead of being pushed above it.
    selection_->holdOpeningSelection([this] {
        return PopupSelection::openSelectionIndex(displayList_->displayItems(), history_.clips().lastCopiedItemID());
    });
    aiWriting_->reconcileAIWritingSources();
    // An open edit comes back once this showing's selection is made and reveals are cleared.
    inlineEditing_->popupWillShow();
    selection_->selectionChanges.announce();
    ++popupOpenScrollRevision_;
}

} // namespace velmora
