#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/history/ClipboardAuthoringError.hpp"
#include "app/history/ClipboardManager.hpp"
#include "app/popup/PopupAIWriting.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/security/SecretScanner.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/ErrorTypeName.hpp"

namespace velmora {

namespace {

const char* const inlineEditWarningSymbol = "exclamationmark.triangle";

// The text an edit works on: the clip's note for a note edit, else its content.
std::string editedTextOf(const VelmoraItem& item, PopupInlineEdit::Target target) {
    if (target == PopupInlineEdit::Target::note) return item.note.value_or(std::string());
    return item.content;
}

} // namespace

std::optional<VelmoraItem> ClipboardPopupViewModel::inlineEditItem() const {
    const auto edit = inlineEdit.get();
    if (!edit) return std::nullopt;
    for (const VelmoraItem& item : manager_.clipboardItems()) {
        if (item.id == edit->itemID) return item;
    }
    return std::nullopt;
}

bool ClipboardPopupViewModel::isInlineEditConcealed() const {
    const auto edit = inlineEdit.get();
    return edit && edit->mayHoldSecret && !revealedSecretItemIDs.get().contains(edit->itemID);
}

Task<bool> ClipboardPopupViewModel::saveInlineEdit(bool thenPaste) {
    auto opened = inlineEdit.get();
    if (!opened || opened->isSaving) co_return false;
    PopupInlineEdit edit = std::move(*opened);

    bool pasteAfter = false;
    if (thenPaste && edit.target != PopupInlineEdit::Target::note) {
        // A hidden draft that may hold a secret is never pasted unseen.
        if (isInlineEditConcealed()) co_return false;
        pasteAfter = true;
    }

    if (edit.target == PopupInlineEdit::Target::newSnippet) {
        auto saving = saveNewSnippetDraft(std::move(edit), pasteAfter);
        co_return co_await std::move(saving);
    }

    const auto item = inlineEditItem();
    if (!item) {
        finishInlineEditSession();
        confirmEditedClipGone(edit.isSnippet);
        co_return false;
    }

    const std::string current = editedTextOf(*item, edit.target);
    if (current != edit.base) {
        // Changed elsewhere since the edit began: take the new text in as the
        // base and keep the draft; saving again replaces the other change.
        edit.base = current;
        edit.problem = PopupInlineEdit::ChangedElsewhere{};
        inlineEdit.set(std::move(edit));
        co_return false;
    }

    if (edit.draft == edit.base) {
        finishInlineEditSession();
        if (pasteAfter) pasteItem(*item);
        co_return true;
    }

    edit.problem.reset();
    edit.isSaving = true;
    inlineEdit.set(edit);

    const std::string itemID = edit.itemID;
    const PopupInlineEdit::Target target = edit.target;
    std::weak_ptr<bool> alive = alive_;
    std::optional<VelmoraItem> updated;
    std::exception_ptr failure;
    try {
        if (target == PopupInlineEdit::Target::note) {
            auto writing = manager_.annotateItem(itemID, edit.draft);
            updated = co_await std::move(writing);
        } else {
            auto writing = manager_.updateItemContent(itemID, edit.draft, std::nullopt,
                                                      ClipboardManager::CategoryEdit::keepCurrent(), false, edit.base);
            updated = co_await std::move(writing);
        }
    } catch (...) {
        // Every failure of the write becomes the edit's problem below.
        failure = std::current_exception();
        logger_.error("Saving an inline edit failed ({}); the edit stays open with its draft",
                      {pub(exceptionTypeName(failure))});
    }
    if (!alive.lock()) co_return false;

    // The user may have closed this edit or opened another while it saved.
    auto now = inlineEdit.get();
    const bool stillOpen = now && now->itemID == itemID;
    if (!failure) {
        if (!stillOpen) co_return false;
        finishInlineEditSession();
        if (pasteAfter) pasteItem(*updated);
        co_return true;
    }
    if (!stillOpen) co_return false;

    now->isSaving = false;
    try {
        std::rethrow_exception(failure);
    } catch (const ClipboardAuthoringError& error) {
        if (error.code() == ClipboardAuthoringError::Code::changedSinceEditBegan) {
            if (const auto clip = inlineEditItem()) {
                if (target == PopupInlineEdit::Target::content) {
                    now->base = clip->content;
                } else if (clip->note) {
                    now->base = *clip->note;
                }
            }
            now->problem = PopupInlineEdit::ChangedElsewhere{};
        } else {
            now->problem = PopupInlineEdit::CouldNotSave{inlineEditFailureMessage(error, now->isSnippet)};
        }
    } catch (const std::exception& error) {
        now->problem = PopupInlineEdit::CouldNotSave{inlineEditFailureMessage(error, now->isSnippet)};
    } catch (...) {
        // Logged where it was caught; the editor names no cause it cannot know.
        now->problem = PopupInlineEdit::CouldNotSave{"The edit could not be saved."};
    }
    inlineEdit.set(std::move(*now));
    co_return false;
}

Task<bool> ClipboardPopupViewModel::saveNewSnippetDraft(PopupInlineEdit edit, bool thenPaste) {
    const std::string itemID = edit.itemID;
    if (!edit.canSave()) {
        edit.isSaving = false;
        edit.problem =
            PopupInlineEdit::CouldNotSave{inlineEditFailureMessage(ClipboardAuthoringError::emptyContent(), true)};
        inlineEdit.set(std::move(edit));
        co_return false;
    }
    const bool isWritingDraft = edit.aiWriting.has_value();
    {
        auto saving = edit;
        saving.problem.reset();
        saving.isSaving = true;
        inlineEdit.set(std::move(saving));
    }
    std::weak_ptr<bool> alive = alive_;
    std::optional<VelmoraItem> snippet;
    std::exception_ptr failure;
    try {
        auto creating = createSnippet(edit);
        snippet = co_await std::move(creating);
    } catch (...) {
        // Every failure of the write becomes the draft's problem below.
        failure = std::current_exception();
        logger_.error("Saving a new snippet failed ({}); the draft stays open",
                      {pub(exceptionTypeName(failure))});
    }
    if (!alive.lock()) co_return false;

    auto now = inlineEdit.get();
    const bool stillOpen =
        now && now->itemID == itemID && now->target == PopupInlineEdit::Target::newSnippet;
    if (!stillOpen) co_return false;
    if (!failure) {
        const bool openPane = !now->openedDetailPane;
        endInlineEditReveal();
        finishInlineEditSession();
        showCreatedSnippet(*snippet, openPane);
        if (isWritingDraft) recordDraftEvent("aiWritingSaved");
        if (thenPaste) {
            pasteItem(*snippet);
            if (isWritingDraft) recordDraftEvent("aiWritingPasted");
        }
        co_return true;
    }
    now->isSaving = false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        now->problem = PopupInlineEdit::CouldNotSave{inlineEditFailureMessage(error, true)};
    } catch (...) {
        // Logged where it was caught; the editor names no cause it cannot know.
        now->problem = PopupInlineEdit::CouldNotSave{"The snippet could not be saved."};
    }
    inlineEdit.set(std::move(*now));
    co_return false;
}

void ClipboardPopupViewModel::finishInlineEditSession() {
    const auto edit = inlineEdit.get();
    cancelAIWritingTask();
    inlineEdit.set(std::nullopt);
    if (edit && edit->openedDetailPane) {
        isDetailPaneOpen_ = false;
        hideInfoRequests.announce();
    }
    requestSearchFocus();
}

void ClipboardPopupViewModel::endInlineEditReveal() {
    const auto edit = inlineEdit.get();
    if (!edit) return;
    auto revealed = revealedSecretItemIDs.get();
    revealed.erase(edit->itemID);
    revealedSecretItemIDs.set(std::move(revealed));
    cancelRevealExpiry(edit->itemID);
    reassessInlineEditSecrecy();
}

void ClipboardPopupViewModel::copyFromInlineEdit(const std::string& text) {
    const auto edit = inlineEdit.get();
    if (!edit || text.empty()) return;
    bool conceal = false;
    if (const auto item = inlineEditItem(); item && ClipboardManager::detectedSecretReason(*item)) {
        conceal = true;
    } else if (edit->mayHoldSecret || (edit->snippetSource && edit->snippetSource->isDetectedSecret)) {
        conceal = true;
    } else {
        // The whole draft is scanned: a selection next to a secret is concealed too.
        conceal = SecretScanner::firstContentFinding(edit->draft).has_value() ||
                  SecretScanner::registryFinding(edit->draft).has_value();
    }
    manager_.copyToClipboard(text, conceal);
}

void ClipboardPopupViewModel::confirmEditRefusedTooLarge(bool isSnippet) {
    showPersistentBanner("Too large to edit", std::string(isSnippet ? "Snippets" : "Clips") + " over " +
                                                  ByteCountFormatter::format(ClipboardManager::authoringSaveLimit) +
                                                  " can't be edited");
}

void ClipboardPopupViewModel::confirmEditedClipGone(bool isSnippet) {
    showPersistentBanner("Edit ended",
                         std::string("The ") + (isSnippet ? "snippet" : "clip") + " you were editing was deleted");
}

void ClipboardPopupViewModel::showPersistentBanner(std::string message, std::string preview) {
    showConfirmation(std::move(message), std::move(preview), inlineEditWarningSymbol, true);
}

std::string ClipboardPopupViewModel::inlineEditFailureMessage(const std::exception& error, bool isSnippet) {
    const auto* authoring = dynamic_cast<const ClipboardAuthoringError*>(&error);
    if (authoring == nullptr) return error.what();
    const std::string word = isSnippet ? "snippet" : "clip";
    switch (authoring->code()) {
    case ClipboardAuthoringError::Code::contentTooLarge:
        return "That's " + ByteCountFormatter::format(authoring->bytes()) + ". The limit is " +
               ByteCountFormatter::format(authoring->limit()) + ".";
    case ClipboardAuthoringError::Code::itemNotFound:
        return "This " + word + " is no longer in your history.";
    case ClipboardAuthoringError::Code::emptyContent:
        return "A " + word + " needs some text.";
    case ClipboardAuthoringError::Code::notEditable:
        return "Only text clips can be edited.";
    case ClipboardAuthoringError::Code::changedSinceEditBegan:
        return "This " + word + " changed after you started editing. Save again to replace it with your text.";
    }
    return error.what();
}

} // namespace velmora
