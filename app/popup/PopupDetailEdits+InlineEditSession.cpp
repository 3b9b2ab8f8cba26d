/*
 * Opens, revises, resumes and cancels the single inline edit that may be open at a time, whether
 * of a clip's content, its note or a new snippet. Methods take a copy of the open edit, change it
 * and hand it back through revise, so a change to the copy has no effect until then. Starting an
 * edit while one is open returns to the open one, which protects its draft. Secrecy is reassessed
 * when an edit opens, resumes or stops streaming.
 */
#include "app/popup/PopupDetailEdits.hpp"

#include "app/history/PopupClipRules.hpp"
#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListOverlays.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/PopupWritingTask.hpp"
#include "app/security/secrets/SecretScanner.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

namespace {

const char* const pictureLeftOutNotice = "A snippet holds text only \u2014 picture left out.";
const char* const pictureNotAddedNotice = "A snippet holds text only \u2014 picture not added.";
const char* const unsavedSnippetQuestion = "You have an unsaved snippet";

bool sessionContentHasFormatting(const ClipboardContentTypeSet& types) {
    return types.contains(ClipboardContentType::rtf) || types.contains(ClipboardContentType::html) ||
           types.contains(ClipboardContentType::richText);
}

} // namespace

std::optional<PopupInlineEdit> PopupDetailEdits::inlineEditFor(const std::string& itemID) const {
    auto edit = inlineEditor().openEdit.get();
    if (edit && edit->itemID == itemID) return edit;
    return std::nullopt;
}

bool PopupDetailEdits::isEditableInline(const VelmoraItem& item) {
    if (!PopupClipRules::isEditable(item.contentTypes)) return false;
    // A secret clip is editable only while its preview is not redacted, so hidden text is not
    // opened in an editor.
    return !(ports_.list.isSecret(item) && ports_.itemActions.shouldRedactPreview(item));
}

// If the clip is not in the displayed list, the selection stays as it was.
void PopupDetailEdits::selectInlineEditedClip(const std::string& itemID) {
    for (std::size_t i = 0; i < ports_.list.displayList().displayItems().size(); ++i) {
        if (ports_.list.displayList().displayItems()[i].id == itemID) {
            ports_.list.selection().setSelectedIndex(static_cast<int>(i));
            return;
        }
    }
}

void PopupDetailEdits::openDetailPaneForInlineEdit() {
    ports_.detailPane.showDetailPane();
}

void PopupDetailEdits::openInlineEdit(PopupInlineEdit edit) {
    ports_.actionPanel.closeActionPanel(true);
    if (rename_.get().itemID) endRename();
    // This must be read before the pane is opened below, since finishInlineEditSession uses it to
    // decide whether to close the pane again.
    edit.openedDetailPane = !ports_.detailPane.isDetailPaneOpen();
    const std::string itemID = edit.itemID;
    selectInlineEditedClip(itemID);
    // The ID was copied earlier because the edit is moved here. The secrecy check follows the
    // opening as it reads the edit back from the editor.
    ports_.editor.open(std::move(edit));
    reassessInlineEditSecrecy();
    openDetailPaneForInlineEdit();
}

void PopupDetailEdits::beginInlineEdit(const VelmoraItem& item) {
    if (!isEditableInline(item)) return;
    if (inlineEditor().openEdit.get()) {
        returnToOpenInlineEdit();
        return;
    }
    if (refusedAsStoredOnly(item)) return;
    // The existing content must already fit the save limit, so the user does not start editing a
    // text that is too large.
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

// Unlike content, the note of a secret clip is refused even when the clip is revealed. A missing
// note starts as an empty draft and base.
void PopupDetailEdits::beginInlineNoteEdit(const VelmoraItem& item) {
    if (ports_.list.isSecret(item)) return;
    if (inlineEditor().openEdit.get()) {
        returnToOpenInlineEdit();
        return;
    }
    if (refusedAsStoredOnly(item)) return;
    PopupInlineEdit edit;
    edit.itemID = item.id;
    edit.draft = item.note.value_or(std::string());
    edit.base = edit.draft;
    edit.target = PopupInlineEdit::Target::note;
    edit.isSnippet = item.isAuthored();
    openInlineEdit(std::move(edit));
}

// Returns whether the request was handled. An edit that is already open counts as handled whatever
// is selected, while a rename in progress does not.
bool PopupDetailEdits::editSelectedItem() {
    if (inlineEditor().openEdit.get()) {
        returnToOpenInlineEdit();
        return true;
    }
    if (rename_.get().itemID) return false;
    const VelmoraItem* shown = ports_.list.selection().selectedShownItem();
    if (shown == nullptr) return false;
    // The item is copied so that performing the action does not depend on a pointer into the list.
    const VelmoraItem item = *shown;
    if (!isEditableInline(item)) return false;
    ports_.itemActions.perform(PopupItemAction::plain(PopupItemAction::Kind::edit), item);
    return true;
}

void PopupDetailEdits::returnToOpenInlineEdit() {
    const auto edit = inlineEditor().openEdit.get();
    if (!edit) return;
    ports_.actionPanel.closeActionPanel(true);
    if (rename_.get().itemID) endRename();
    selectInlineEditedClip(edit->itemID);
    openDetailPaneForInlineEdit();
    requestSearchFocus();
}

void PopupDetailEdits::updateInlineDraft(const std::string& text) {
    auto edit = inlineEditor().openEdit.get();
    // Text arriving during a save or while the editor is concealed is dropped, so the draft being
    // saved is not altered.
    if (!edit || edit->isSaving) return;
    if (inlineEditor().isConcealed()) return;
    edit->draft = text;
    edit->pasteNotice.reset();
    if (edit->target == PopupInlineEdit::Target::newSnippet) edit->problem.reset();
    // Both values are read before the edit is moved into revise. For a draft that may hold a
    // secret, each accepted change schedules the reveal expiry again.
    const bool keepRevealed = edit->mayHoldSecret;
    const std::string itemID = edit->itemID;
    ports_.editor.revise(std::move(*edit));
    if (keepRevealed) ports_.itemActions.scheduleRevealExpiry(itemID);
}

// A notice about a picture stays until the next accepted draft change or a text-only paste clears
// it.
void PopupDetailEdits::handleInlinePasteOutcome(PopupInlineEdit::PasteOutcome outcome) {
    auto edit = inlineEditor().openEdit.get();
    if (!edit) return;
    switch (outcome) {
    case PopupInlineEdit::PasteOutcome::textOnly:
        edit->pasteNotice.reset();
        ports_.editor.revise(std::move(*edit));
        return;
    case PopupInlineEdit::PasteOutcome::insertedTextDroppedMedia:
        edit->pasteNotice = pictureLeftOutNotice;
        ports_.editor.revise(std::move(*edit));
        ports_.seams.announce(pictureLeftOutNotice);
        return;
    case PopupInlineEdit::PasteOutcome::rejectedMediaOnly:
        edit->pasteNotice = pictureNotAddedNotice;
        ports_.editor.revise(std::move(*edit));
        ports_.seams.announce(pictureNotAddedNotice);
        return;
    }
}

bool PopupDetailEdits::stopStreamingDraft() {
    if (!ports_.writingTask.stopStreamingDraft()) return false;
    // The draft may have grown while streaming, so it is checked for secrets once the stream has
    // stopped.
    reassessInlineEditSecrecy();
    ports_.seams.recordDraftEvent("ai_writing_stopped");
    return true;
}

void PopupDetailEdits::cancelInlineEdit() {
    auto edit = inlineEditor().openEdit.get();
    if (!edit || edit->isSaving) return;
    // The first Escape stops the model; the draft stays open.
    if (stopStreamingDraft()) return;
    // Cancelling while the discard question is up answers it with keeping the draft; only
    // discardNewSnippetDraft throws the text away.
    if (edit->isAskingToDiscard) {
        keepEditingNewSnippetDraft();
        return;
    }
    if (edit->discardWouldLoseText()) {
        edit->isAskingToDiscard = true;
        ports_.editor.revise(std::move(*edit));
        ports_.seams.announce(unsavedSnippetQuestion);
        requestSearchFocus();
        return;
    }
    // The reveal is ended while the edit is still open, because endInlineEditReveal needs its item
    // ID.
    if (edit->target == PopupInlineEdit::Target::newSnippet) endInlineEditReveal();
    finishInlineEditSession();
}

bool PopupDetailEdits::keepEditingNewSnippetDraft() {
    auto edit = inlineEditor().openEdit.get();
    if (!edit || !edit->isAskingToDiscard) return false;
    edit->isAskingToDiscard = false;
    ports_.editor.revise(std::move(*edit));
    return true;
}

void PopupDetailEdits::discardNewSnippetDraft() {
    const auto edit = inlineEditor().openEdit.get();
    // Discarding works only as the answer to the question raised by cancelInlineEdit, and not
    // during a save.
    if (!edit || edit->target != PopupInlineEdit::Target::newSnippet || !edit->isAskingToDiscard || edit->isSaving) {
        return;
    }
    endInlineEditReveal();
    finishInlineEditSession();
}

void PopupDetailEdits::reassessInlineEditSecrecy() {
    auto edit = inlineEditor().openEdit.get();
    // The mark only goes from false to true here: deleting the suspicious text does not lift it
    // for the rest of the edit.
    if (!edit || edit->mayHoldSecret) return;
    bool mayHold = false;
    if (const auto item = inlineEditor().item(); item && PopupClipRules::detectedSecretReason(*item)) {
        mayHold = true;
    } else if (edit->snippetSource && edit->snippetSource->isDetectedSecret) {
        mayHold = true;
    } else {
        // The draft is scanned only when neither the clip nor the snippet's source already settles
        // the matter.
        mayHold = SecretScanner::firstContentFinding(edit->draft).has_value() ||
                  SecretScanner::registryFinding(edit->draft).has_value();
    }
    if (!mayHold) return;
    edit->mayHoldSecret = true;
    ports_.editor.revise(std::move(*edit));
}

void PopupDetailEdits::resumeInlineEditOnShow() {
    auto edit = inlineEditor().openEdit.get();
    if (!edit) return;
    // A new snippet is resumed before the item lookup, which would otherwise treat it as a deleted
    // clip. A pending discard question is withdrawn first.
    if (edit->target == PopupInlineEdit::Target::newSnippet) {
        if (edit->isAskingToDiscard) {
            edit->isAskingToDiscard = false;
            ports_.editor.revise(std::move(*edit));
        }
        reassessInlineEditSecrecy();
        openDetailPaneForInlineEdit();
        return;
    }
    const auto item = inlineEditor().item();
    if (!item) {
        const bool isSnippet = edit->isSnippet;
        // The session is ended before the banner is shown, so the message appears with the edit
        // already closed.
        finishInlineEditSession();
        confirmEditedClipGone(isSnippet);
        return;
    }
    // The pinned section is expanded first so that the clip can be found among the displayed items
    // when it is selected below.
    if (item->isPinned && ports_.list.displayList().isPinnedSectionCollapsed.get()) ports_.list.displayList().setPinnedSectionCollapsed(false);
    reassessInlineEditSecrecy();
    selectInlineEditedClip(item->id);
    openDetailPaneForInlineEdit();
}

} // namespace velmora
