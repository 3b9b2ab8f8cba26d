#include "app/popup/PopupListPane.hpp"

#include "app/model/PopupVisibilityRoad.hpp"
#include "app/popup/PopupAIWriting.hpp"
#include "app/popup/PopupHighlightTiming.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupSeams.hpp"
#include "platform/foundation/Notification.hpp"

namespace velmora {

void PopupListPane::refreshPresentationPolicies() {
    clipActions_.get().refreshRevealTimeout();
    // An equal value notifies no one.
    pressPastes_.set(seams_.autoPasteAllowed());
}

void PopupListPane::popupDidHide() {
    if (edits_.get().isRenaming()) edits_.get().endRename();
    highlightTiming_.popupHid();
}

void PopupListPane::handlePopupHideNotification() {
    selection_->releaseOpeningSelection();
    // A draft being written stops but stays open for the next showing.
    (void)edits_.get().stopStreamingDraft();
    if (actionPanelOpen()) panel_.get().closeActionPanel(true);
    panel_.get().closeCustomCategoryPicker();
    if (edits_.get().isRenaming()) edits_.get().endRename();
    selection_->clearMultiSelection();
    selection_->forgetKeyboardHighlightTarget();
    displayList_->popupWillHide();
    clearRevealedSecrets();
    refreshPresentationPolicies();
    selection_->selectionChanges.announce();
    ++popupHideScrollRevision_;
}

void PopupListPane::handlePopupDidHide() {
    selection_->releaseOpeningSelection();
    (void)edits_.get().stopStreamingDraft();
    popupDidHide();
    if (actionPanelOpen()) panel_.get().closeActionPanel(true);
    panel_.get().closeCustomCategoryPicker();
    clipActions_.get().dismissConfirmation();
    selection_->clearMultiSelection();
    selection_->forgetKeyboardHighlightTarget();
    clearRevealedSecrets();
    (*seams_.inlineEditing).reassessInlineEditSecrecy();
    selection_->selectionChanges.announce();
    ++popupHideScrollRevision_;
}

void PopupListPane::handlePopupWillShow(const PopupShowing& showing) {
    refreshPresentationPolicies();
    // Shown again (a focus re-assertion among them): everything stays as it is.
    if (showing.alreadyVisible) return;
    if (actionPanelOpen()) panel_.get().closeActionPanel(true);
    panel_.get().closeCustomCategoryPicker();
    if (edits_.get().isRenaming()) edits_.get().endRename();
    selection_->clearMultiSelection();
    selection_->forgetKeyboardHighlightTarget();
    displayList_->popupWillShow();
    edits_.get().closeOrphanedInlineEdit();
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
    (*seams_.aiWriting).reconcileAIWritingSources();
    // An open edit comes back once this showing's selection is made and reveals are cleared.
    (*seams_.inlineEditing).popupWillShow();
    selection_->selectionChanges.announce();
    ++popupOpenScrollRevision_;
}

} // namespace velmora
