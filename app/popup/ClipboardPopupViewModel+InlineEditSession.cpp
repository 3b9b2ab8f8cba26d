/*
 * Starts, updates, cancels and resumes the popup's single inline edit, whether of a clip's
 * content, its note or a new snippet. The editor's openEdit value is the shared state: methods
 * take it, change fields and hand it back through revise, so a change that is not revised is not
 * kept. The begin methods fill a PopupInlineEdit and pass it to openInlineEdit, which arranges
 * selection, panes and secrecy around it. While an edit is open, starting another leads back to it
 * instead of replacing its draft.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupInlineEditor.hpp"

#include "app/history/PopupClipRules.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/security/secrets/SecretScanner.hpp"

#include <algorithm>

namespace velmora {

namespace {

// For a paste whose text went in without its picture; the next notice is for a paste that held
// only media.
const char* const pictureLeftOutNotice = "A snippet holds text only \u2014 picture left out.";
const char* const pictureNotAddedNotice = "A snippet holds text only \u2014 picture not added.";
const char* const unsavedSnippetQuestion = "You have an unsaved snippet";

// One rich type is enough: a clip with plain text and html counts as formatted.
bool sessionContentHasFormatting(const ClipboardContentTypeSet& types) {
    return types.contains(ClipboardContentType::rtf) || types.contains(ClipboardContentType::html) ||
           types.contains(ClipboardContentType::richText);
}

} // namespace

// Gives nothing both when no edit is open and when the open one belongs to another clip.
std::optional<PopupInlineEdit> ClipboardPopupViewModel::inlineEditFor(const std::string& itemID) const {
    auto edit = inlineEditor().openEdit.get();
    if (edit && edit->itemID == itemID) return edit;
    return std::nullopt;
}

// A secret clip can be edited only while its preview is not redacted, so a hidden value is not
// opened as a draft by this path.
bool ClipboardPopupViewModel::isEditableInline(const VelmoraItem& item) {
    if (!PopupClipRules::isEditable(item.contentTypes)) return false;
    return !(isSecret(item) && itemActions_->shouldRedactPreview(item));
}

// If the id is not among the displayed rows, the selection stays as it was.
void ClipboardPopupViewModel::selectInlineEditedClip(const std::string& itemID) {
    for (std::size_t i = 0; i < displayList_->displayItems().size(); ++i) {
        if (displayList_->displayItems()[i].id == itemID) {
            setSelectedIndex(static_cast<int>(i));
            return;
        }
    }
}

void ClipboardPopupViewModel::openDetailPaneForInlineEdit() {
    detailPane_->showDetailPane();
}

// A counter rather than a flag: two requests in a row give two different states, say 4 and then 5,
// where a flag would already be set.
void ClipboardPopupViewModel::requestSearchFocus() {
    PopupRenameState state = rename.get();
    ++state.searchFocusRequest;
    rename.set(std::move(state));
}

void ClipboardPopupViewModel::openInlineEdit(PopupInlineEdit edit) {
    actionsPane_->closeActionPanel(true);
    if (rename.get().itemID) endRename();
    // Noted before the pane is opened at the end of this method. Taken later, it would be false
    // every time and finishInlineEditSession would leave the pane open.
    edit.openedDetailPane = !detailPane_->isDetailPaneOpen();
    // Copied out because the edit is moved into the editor below, while the selection needs the id
    // first.
    const std::string itemID = edit.itemID;
    selectInlineEditedClip(itemID);
    inlineEditor_->open(std::move(edit));
    reassessInlineEditSecrecy();
    openDetailPaneForInlineEdit();
}

void ClipboardPopupViewModel::beginInlineEdit(const VelmoraItem& item) {
    if (!isEditableInline(item)) return;
    // An open edit wins even if it belongs to another clip, so its draft is not overwritten.
    if (inlineEditor().openEdit.get()) {
        returnToOpenInlineEdit();
        return;
    }
    // The size is checked against the save limit before opening, so that nobody types into a draft
    // that could not be saved.
    if (!PopupClipRules::editFitsSaveLimit(item.content, item)) {
        confirmEditRefusedTooLarge(item.isAuthored());
        return;
    }
    PopupInlineEdit edit;
    edit.itemID = item.id;
    edit.draft = item.content;
    edit.base = item.content;
    edit.sourceHasFormatting = sessionContentHasFormatting(item.contentTypes);
    edit.target = PopupInlineEdit::Target::content;
    edit.isSnippet = item.isAuthored();
    openInlineEdit(std::move(edit));
}

// Refuses any secret clip, even a revealed one, which is stricter than the content edit. A clip
// without a note starts from an empty draft.
void ClipboardPopupViewModel::beginInlineNoteEdit(const VelmoraItem& item) {
    if (isSecret(item)) return;
    if (inlineEditor().openEdit.get()) {
        returnToOpenInlineEdit();
        return;
    }
    PopupInlineEdit edit;
    edit.itemID = item.id;
    edit.draft = item.note.value_or(std::string());
    edit.base = edit.draft;
    edit.target = PopupInlineEdit::Target::note;
    edit.isSnippet = item.isAuthored();
    openInlineEdit(std::move(edit));
}

// Returns whether the request was taken. An open edit counts as taken; a running rename, no usable
// selection, a row that is gone or a clip that cannot be edited gives false.
bool ClipboardPopupViewModel::editSelectedItem() {
    if (inlineEditor().openEdit.get()) {
        returnToOpenInlineEdit();
        return true;
    }
    if (rename.get().itemID || !canSelectCurrent() || !selection_->selectedItemID()) return false;
    const auto found = std::find_if(displayList_->displayItems().begin(), displayList_->displayItems().end(),
                                    [this](const VelmoraItem& row) { return row.id == *selection_->selectedItemID(); });
    if (found == displayList_->displayItems().end()) return false;
    // A copy, so the action does not depend on an element inside the displayed list.
    const VelmoraItem item = *found;
    if (!isEditableInline(item)) return false;
    itemActions_->perform(PopupItemAction::plain(PopupItemAction::Kind::edit), item);
    return true;
}

void ClipboardPopupViewModel::returnToOpenInlineEdit() {
    const auto edit = inlineEditor().openEdit.get();
    if (!edit) return;
    actionsPane_->closeActionPanel(true);
    if (rename.get().itemID) endRename();
    selectInlineEditedClip(edit->itemID);
    openDetailPaneForInlineEdit();
    requestSearchFocus();
}

// Text is ignored while a save runs or the draft is concealed. An accepted change clears the paste
// notice, and for a new snippet the reported problem too.
void ClipboardPopupViewModel::updateInlineDraft(const std::string& text) {
    auto edit = inlineEditor().openEdit.get();
    if (!edit || edit->isSaving) return;
    if (inlineEditor().isConcealed()) return;
    edit->draft = text;
    edit->pasteNotice.reset();
    if (edit->target == PopupInlineEdit::Target::newSnippet) edit->problem.reset();
    // Read together with the id before the edit is moved away; typing in a draft that may hold a
    // secret then schedules the reveal expiry anew.
    const bool keepRevealed = edit->mayHoldSecret;
    const std::string itemID = edit->itemID;
    inlineEditor_->revise(std::move(*edit));
    if (keepRevealed) itemActions_->scheduleRevealExpiry(itemID);
}

// Text alone clears an earlier notice; a dropped picture sets one and also announces it, so it is
// not conveyed by sight alone.
void ClipboardPopupViewModel::handleInlinePasteOutcome(PopupInlineEdit::PasteOutcome outcome) {
    auto edit = inlineEditor().openEdit.get();
    if (!edit) return;
    switch (outcome) {
    case PopupInlineEdit::PasteOutcome::textOnly:
        edit->pasteNotice.reset();
        inlineEditor_->revise(std::move(*edit));
        return;
    case PopupInlineEdit::PasteOutcome::insertedTextDroppedMedia:
        edit->pasteNotice = pictureLeftOutNotice;
        inlineEditor_->revise(std::move(*edit));
        announce_(pictureLeftOutNotice);
        return;
    case PopupInlineEdit::PasteOutcome::rejectedMediaOnly:
        edit->pasteNotice = pictureNotAddedNotice;
        inlineEditor_->revise(std::move(*edit));
        announce_(pictureNotAddedNotice);
        return;
    }
}

// Works in steps, and a save in progress blocks them all. If discarding would lose text, one call
// raises the question and the next withdraws it, so repeated cancelling does not drop the draft;
// that takes discardNewSnippetDraft.
void ClipboardPopupViewModel::cancelInlineEdit() {
    auto edit = inlineEditor().openEdit.get();
    if (!edit || edit->isSaving) return;
    // The first Escape stops the model; the draft stays open.
    if (writingPane_->stopAIWritingIfStreaming()) return;
    if (edit->isAskingToDiscard) {
        keepEditingNewSnippetDraft();
        return;
    }
    if (edit->discardWouldLoseText()) {
        edit->isAskingToDiscard = true;
        inlineEditor_->revise(std::move(*edit));
        announce_(unsavedSnippetQuestion);
        requestSearchFocus();
        return;
    }
    // The reveal ends first, since endInlineEditReveal needs the edit that the next call closes.
    if (edit->target == PopupInlineEdit::Target::newSnippet) endInlineEditReveal();
    finishInlineEditSession();
}

// True means a discard question was up and has been withdrawn, so a caller such as
// submitShiftReturn can treat the key as used.
bool ClipboardPopupViewModel::keepEditingNewSnippetDraft() {
    auto edit = inlineEditor().openEdit.get();
    if (!edit || !edit->isAskingToDiscard) return false;
    edit->isAskingToDiscard = false;
    inlineEditor_->revise(std::move(*edit));
    return true;
}

// Acts only on a new snippet whose discard question is showing and that is not being saved.
void ClipboardPopupViewModel::discardNewSnippetDraft() {
    const auto edit = inlineEditor().openEdit.get();
    if (!edit || edit->target != PopupInlineEdit::Target::newSnippet || !edit->isAskingToDiscard || edit->isSaving) {
        return;
    }
    endInlineEditReveal();
    finishInlineEditSession();
}

// mayHoldSecret only goes from false to true here: once set, later calls return at once, even if
// the draft has changed. The clip itself is checked first, then the snippet's source, and the
// draft text is scanned only if neither settles it.
void ClipboardPopupViewModel::reassessInlineEditSecrecy() {
    auto edit = inlineEditor().openEdit.get();
    if (!edit || edit->mayHoldSecret) return;
    bool mayHold = false;
    if (const auto item = inlineEditor().item(); item && PopupClipRules::detectedSecretReason(*item)) {
        mayHold = true;
    } else if (edit->snippetSource && edit->snippetSource->isDetectedSecret) {
        mayHold = true;
    } else {
        mayHold = SecretScanner::firstContentFinding(edit->draft).has_value() ||
                  SecretScanner::registryFinding(edit->draft).has_value();
    }
    if (!mayHold) return;
    edit->mayHoldSecret = true;
    inlineEditor_->revise(std::move(*edit));
}

// Brings an edit left open back when the popup shows again. A new snippet has its pending question
// withdrawn and needs no list row; an edit of an existing clip is ended with a banner if that clip
// is gone.
void ClipboardPopupViewModel::resumeInlineEditOnShow() {
    auto edit = inlineEditor().openEdit.get();
    if (!edit) return;
    if (edit->target == PopupInlineEdit::Target::newSnippet) {
        if (edit->isAskingToDiscard) {
            edit->isAskingToDiscard = false;
            inlineEditor_->revise(std::move(*edit));
        }
        reassessInlineEditSecrecy();
        openDetailPaneForInlineEdit();
        return;
    }
    const auto item = inlineEditor().item();
    if (!item) {
        const bool isSnippet = edit->isSnippet;
        finishInlineEditSession();
        confirmEditedClipGone(isSnippet);
        return;
    }
    // The pinned section is expanded before the selection is made, because selectInlineEditedClip
    // finds only rows that are displayed.
    if (item->isPinned && displayList_->isPinnedSectionCollapsed.get()) displayList_->setPinnedSectionCollapsed(false);
    reassessInlineEditSecrecy();
    selectInlineEditedClip(item->id);
    openDetailPaneForInlineEdit();
}

} // namespace velmora
