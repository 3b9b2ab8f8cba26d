/*
 * Holds the popup's open edit as one published value and carries it through a save. A save takes a
 * copy of that value, compares the edit's base with the clip's present text, publishes the copy
 * marked as saving, and awaits the write in the history. After the await it reads the published
 * edit again, since the user may have typed, closed it or opened another. Success hands over to
 * the connected session, which finishes the edit and pastes; failure writes the edit back with a
 * problem and its draft intact. New snippets take a parallel path that creates an item instead of
 * updating one.
 */
#include "app/popup/PopupInlineEditor.hpp"

#include "app/popup/PopupEditSaveSteps.hpp"
#include "app/popup/PopupSeams.hpp"

#include "app/history/ClipboardAuthoringError.hpp"
#include "app/history/PopupClipRules.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Uuid.hpp"

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

// The text an edit works on: the clip's note for a note edit, else its content.
std::string editedTextOf(const VelmoraItem& item, PopupInlineEdit::Target target) {
    // A clip without a note reads as empty text, so a first note's edit matches its clip when its
    // base is empty.
    if (target == PopupInlineEdit::Target::note) return item.note.value_or(std::string());
    return item.content;
}

} // namespace

namespace {

// The steps of a save while no edit session is connected: skipped, said once in the log.
class UnconnectedEditSaveSteps final : public PopupEditSaveSteps {
public:
    bool isRevealed(const std::string&) const override { return false; }
    void finishInlineEditSession() override { skipped(); }
    void confirmEditedClipGone(bool) override { skipped(); }
    void endInlineEditReveal() override { skipped(); }
    void pasteSaved(const VelmoraItem&) override { skipped(); }
    void showCreatedSnippet(const VelmoraItem&, bool) override { skipped(); }

private:
    void skipped() {
        if (said_) return;
        said_ = true;
        logger_.error("An inline edit was saved with no edit session connected; what follows a save is skipped");
    }

    const Logger logger_{"PopupInlineEditor"};
    bool said_ = false;
};

} // namespace

PopupInlineEditor::PopupInlineEditor(PopupHistory& manager, const PopupSeams& seams)
    : history_(manager), seams_(seams), unconnected_(std::make_unique<UnconnectedEditSaveSteps>()) {}

PopupInlineEditor::~PopupInlineEditor() = default;

// The token holds the slot weakly, so it may outlive the editor. It clears the slot only while its
// own session is still there: if A connects and then B, releasing A's token leaves B connected.
ObservationToken PopupInlineEditor::connectSession(PopupEditSaveSteps& session) {
    *session_ = &session;
    return ObservationToken([slot = std::weak_ptr(session_), connected = &session] {
        const auto held = slot.lock();
        if (held && *held == connected) *held = nullptr;
    });
}

PopupEditSaveSteps& PopupInlineEditor::session() const {
    return *session_ != nullptr ? **session_ : *unconnected_;
}

void PopupInlineEditor::open(PopupInlineEdit edit) { openEdit.set(std::move(edit)); }

// The item ID ties a changed copy to the open edit, so a copy taken before the user moved to
// another clip cannot overwrite the newer edit.
bool PopupInlineEditor::revise(PopupInlineEdit edit) {
    const auto current = openEdit.get();
    if (!current || current->itemID != edit.itemID) return false;
    openEdit.set(std::move(edit));
    return true;
}

void PopupInlineEditor::close() { openEdit.set(std::nullopt); }

// The pointer leads into the history's own list, so it is good only until that list changes. Code
// that suspends uses item(), whose copy survives the await.
const VelmoraItem* PopupInlineEditor::heldItem() const {
    const auto edit = openEdit.get();
    if (!edit) return nullptr;
    const auto& items = history_.clips().clipboardItems();
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const VelmoraItem& item) { return item.id == edit->itemID; });
    return found == items.end() ? nullptr : &*found;
}

std::optional<VelmoraItem> PopupInlineEditor::item() const {
    if (const VelmoraItem* held = heldItem()) return *held;
    return std::nullopt;
}

bool PopupInlineEditor::holdsItem() const { return heldItem() != nullptr; }

// With no session connected isRevealed answers false, so a draft that may hold a secret stays
// concealed.
bool PopupInlineEditor::isConcealed() const {
    const auto edit = openEdit.get();
    return edit && edit->mayHoldSecret && !session().isRevealed(edit->itemID);
}

Task<bool> PopupInlineEditor::save(bool thenPaste) {
    auto opened = openEdit.get();
    // The published isSaving flag turns away a second save while the first one's write is still
    // pending.
    if (!opened || opened->isSaving) co_return false;
    PopupInlineEdit edit = std::move(*opened);

    bool pasteAfter = false;
    if (thenPaste && edit.target != PopupInlineEdit::Target::note) {
        // A hidden draft that may hold a secret is never pasted unseen.
        if (isConcealed()) co_return false;
        pasteAfter = true;
    }

    if (edit.target == PopupInlineEdit::Target::newSnippet) {
        auto saving = saveNewSnippetDraft(std::move(edit), pasteAfter);
        co_return co_await std::move(saving);
    }

    const auto clip = item();
    if (!clip) {
        // The edit is a local copy, so isSnippet can still be read after the session has finished
        // the open edit.
        session().finishInlineEditSession();
        session().confirmEditedClipGone(edit.isSnippet);
        co_return false;
    }

    const std::string current = editedTextOf(*clip, edit.target);
    // For example, with base "a", draft "c" and a clip now reading "b", the first save only sets
    // base to "b" and reports the change. The second finds "b" equal to "b" and writes "c". This
    // test comes before the one for an unchanged draft, so a change elsewhere is reported even
    // when the user typed nothing.
    if (current != edit.base) {
        // Changed elsewhere since the edit began: take the new text in as the
        // base and keep the draft; saving again replaces the other change.
        edit.base = current;
        edit.problem = PopupInlineEdit::ChangedElsewhere{};
        openEdit.set(std::move(edit));
        co_return false;
    }

    if (edit.draft == edit.base) {
        session().finishInlineEditSession();
        if (pasteAfter) session().pasteSaved(*clip);
        co_return true;
    }

    edit.problem.reset();
    edit.isSaving = true;
    // Published before the await, so that the editor shows the save in progress and a further call
    // to save() sees the flag.
    openEdit.set(edit);

    const std::string itemID = edit.itemID;
    const PopupInlineEdit::Target target = edit.target;
    // The editor owns the only lasting strong reference, so this weak pointer expires with it and
    // tells the resumed coroutine whether its members still exist.
    std::weak_ptr<bool> alive = alive_;
    std::optional<VelmoraItem> updated;
    std::exception_ptr failure;
    try {
        if (target == PopupInlineEdit::Target::note) {
            auto writing = history_.changes().annotateItem(itemID, edit.draft);
            updated = co_await std::move(writing);
        } else {
            // The base goes along with the draft because the clip may change after the comparison
            // above; a changedSinceEditBegan error is handled below as the same conflict.
            auto writing = history_.changes().updateItemText(itemID, edit.draft, edit.base);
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
    auto now = openEdit.get();
    const bool stillOpen = now && now->itemID == itemID;
    if (!failure) {
        // The write has succeeded here, yet the result is false: the edit it belonged to is no
        // longer open, so nothing is finished or pasted.
        if (!stillOpen) co_return false;
        session().finishInlineEditSession();
        if (pasteAfter) session().pasteSaved(*updated);
        co_return true;
    }
    if (!stillOpen) co_return false;

    // The problem goes onto the edit as it stands now, not onto the copy taken before the write,
    // so text typed meanwhile is kept.
    now->isSaving = false;
    try {
        std::rethrow_exception(failure);
    } catch (const ClipboardAuthoringError& error) {
        if (error.code() == ClipboardAuthoringError::Code::changedSinceEditBegan) {
            if (const auto clip = item()) {
                if (target == PopupInlineEdit::Target::content) {
                    // Moving the base to the clip's present text lets the next save pass the
                    // comparison and replace the other change.
                    now->base = clip->content;
                } else if (clip->note) {
                    now->base = *clip->note;
                }
            }
            now->problem = PopupInlineEdit::ChangedElsewhere{};
        } else {
            now->problem = PopupInlineEdit::CouldNotSave{failureMessage(error, now->isSnippet)};
        }
    } catch (const std::exception& error) {
        now->problem = PopupInlineEdit::CouldNotSave{failureMessage(error, now->isSnippet)};
    } catch (...) {
        // Logged where it was caught; the editor names no cause it cannot know.
        now->problem = PopupInlineEdit::CouldNotSave{"The edit could not be saved."};
    }
    openEdit.set(std::move(*now));
    co_return false;
}

Task<bool> PopupInlineEditor::saveNewSnippetDraft(PopupInlineEdit edit, bool thenPaste) {
    const std::string itemID = edit.itemID;
    // save() does not consult canSave(), so the rule is applied here, before anything is written
    // or marked as saving.
    if (!edit.canSave()) {
        edit.isSaving = false;
        edit.problem =
            PopupInlineEdit::CouldNotSave{failureMessage(ClipboardAuthoringError::emptyContent(), true)};
        openEdit.set(std::move(edit));
        co_return false;
    }
    const bool isWritingDraft = edit.aiWriting.has_value();
    {
        // Only the published copy carries the saving flag; the local edit keeps the draft for
        // createSnippet().
        auto saving = edit;
        saving.problem.reset();
        saving.isSaving = true;
        openEdit.set(std::move(saving));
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

    auto now = openEdit.get();
    // The target is compared as well as the ID, so only a new-snippet edit can receive this
    // result.
    const bool stillOpen =
        now && now->itemID == itemID && now->target == PopupInlineEdit::Target::newSnippet;
    if (!stillOpen) co_return false;
    if (!failure) {
        // A pane that this edit did not open itself is requested for the created snippet; the flag
        // comes from the local copy, so finishing the session does not affect it.
        const bool openPane = !now->openedDetailPane;
        session().endInlineEditReveal();
        session().finishInlineEditSession();
        session().showCreatedSnippet(*snippet, openPane);
        if (isWritingDraft) seams_.recordDraftEvent("ai_writing_saved");
        if (thenPaste) {
            session().pasteSaved(*snippet);
            if (isWritingDraft) seams_.recordDraftEvent("ai_writing_pasted");
        }
        co_return true;
    }
    now->isSaving = false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        // There is no stored clip to conflict with, so every standard exception becomes
        // CouldNotSave and the base is left alone.
        now->problem = PopupInlineEdit::CouldNotSave{failureMessage(error, true)};
    } catch (...) {
        // Logged where it was caught; the editor names no cause it cannot know.
        now->problem = PopupInlineEdit::CouldNotSave{"The snippet could not be saved."};
    }
    openEdit.set(std::move(*now));
    co_return false;
}

// Takes its own copy of the edit, so the draft can be moved into the history while the caller's
// edit stays whole.
Task<VelmoraItem> PopupInlineEditor::createSnippet(PopupInlineEdit edit) {
    std::optional<std::string> title;
    std::optional<std::string> category;
    bool markSensitive = edit.mayHoldSecret;
    if (edit.snippetSource) {
        title = edit.snippetSource->title;
        category = edit.snippetSource->category;
        // Either sign is enough: a draft not flagged itself is still marked sensitive when its
        // source was a detected secret.
        markSensitive = markSensitive || edit.snippetSource->isDetectedSecret;
    }
    auto creating = history_.changes().createAuthoredItem(std::move(edit.draft), std::move(title), std::move(category),
                                                          markSensitive);
    co_return co_await std::move(creating);
}

void PopupInlineEditor::copyFrom(const std::string& text) {
    const auto edit = openEdit.get();
    if (!edit || text.empty()) return;
    bool conceal = false;
    // The checks run from the clip's own finding through the edit's flags to a scan of the draft,
    // which is needed only when the earlier ones say nothing.
    if (const auto clip = item(); clip && PopupClipRules::detectedSecretReason(*clip)) {
        conceal = true;
    } else if (edit->mayHoldSecret || (edit->snippetSource && edit->snippetSource->isDetectedSecret)) {
        conceal = true;
    } else {
        // The whole draft is scanned: a selection next to a secret is concealed too.
        conceal = SecretScanner::firstContentFinding(edit->draft).has_value() ||
                  SecretScanner::registryFinding(edit->draft).has_value();
    }
    history_.clipboard().copyToClipboard(text, conceal);
}

std::string PopupInlineEditor::makeNewSnippetDraftID() { return "new-snippet." + Uuid::random().uuidString(); }

std::string PopupInlineEditor::failureMessage(const std::exception& error, bool isSnippet) {
    const auto* authoring = dynamic_cast<const ClipboardAuthoringError*>(&error);
    // Errors of other types show their own text. For authoring errors the word is filled in, so
    // itemNotFound with isSnippet false gives "This clip is no longer in your history."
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
    // Reached only for a code without a case above; such an error shows its own text.
    return error.what();
}

} // namespace velmora
