#include "app/popup/PopupListPane.hpp"

#include "app/model/PopupVisibilityRoad.hpp"
#include "app/popup/PopupAIWriting.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHighlightTiming.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupListSearch.hpp"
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
    selection().releaseOpeningSelection();
    // A draft being written stops but stays open for the next showing.
    (void)edits_.get().stopStreamingDraft();
    if (actionPanelOpen()) panel_.get().closeActionPanel(true);
    panel_.get().closeCustomCategoryPicker();
    if (edits_.get().isRenaming()) edits_.get().endRename();
    selection().clearMultiSelection();
    selection().forgetKeyboardHighlightTarget();
    search().popupWillHide();
    displayList().popupWillHide();
    clearRevealedSecrets();
    refreshPresentationPolicies();
    selection().selectionChanges.announce();
    ++popupHideScrollRevision_;
}

void PopupListPane::handlePopupDidHide() {
    selection().releaseOpeningSelection();
    (void)edits_.get().stopStreamingDraft();
    popupDidHide();
    if (actionPanelOpen()) panel_.get().closeActionPanel(true);
    panel_.get().closeCustomCategoryPicker();
    clipActions_.get().dismissConfirmation();
    selection().clearMultiSelection();
    selection().forgetKeyboardHighlightTarget();
    clearRevealedSecrets();
    (*seams_.inlineEditing).reassessInlineEditSecrecy();
    selection().selectionChanges.announce();
    ++popupHideScrollRevision_;
}

void PopupListPane::handlePopupWillShow(const PopupShowing& showing) {
    refreshPresentationPolicies();
    // Shown again (a focus re-assertion among them): everything stays as it is.
    if (showing.alreadyVisible) return;
    if (actionPanelOpen()) panel_.get().closeActionPanel(true);
    panel_.get().closeCustomCategoryPicker();
    if (edits_.get().isRenaming()) edits_.get().endRename();
    selection().clearMultiSelection();
    selection().forgetKeyboardHighlightTarget();
    search().popupWillShow();
    edits_.get().closeOrphanedInlineEdit();
    displayList().resetSessionFacetsForPopupOpen();
    clearRevealedSecrets();
    selection().applyPopupOpenSelection(
        PopupSelection::openSelectionIndex(displayList().displayItems(), history_.clips().lastCopiedItemID()));
    // Copies still being saved reach the list after this: until the user moves
    // the highlight, it stays on the clip copied last, so the newest clips stay
    // in view at the list's top instead of being pushed above it.
    selection().holdOpeningSelection([this] {
        return PopupSelection::openSelectionIndex(displayList().displayItems(), history_.clips().lastCopiedItemID());
    });
    (*seams_.aiWriting).reconcileAIWritingSources();
    // An open edit comes back once this showing's selection is made and reveals are cleared.
    (*seams_.inlineEditing).popupWillShow();
    selection().selectionChanges.announce();
    ++popupOpenScrollRevision_;
}

} // namespace velmora
