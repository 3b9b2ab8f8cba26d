/*
 * Drives the inline editor's save against a working history manager and an in-memory pasteboard. A
 * test adopts clips, builds the model, places an edit straight into it, and then runs the save to
 * its end. The outcome is read from the open edit, the clip in the manager, the pasteboard and the
 * count of paste requests. Storage hooks and queued tasks let some tests change the history or the
 * edit in the middle of a save. The later tests cover what surrounds a save: the reveal of hidden
 * drafts, the wording of failures, copying out of the editor and the size banner.
 */
#include "app/popup/PopupActionConfirmation.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/history/ClipboardAuthoringError.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"
#include "tests/app/popup_editing/EditingFixture.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"

#include <gmock/gmock.h>

namespace velmora::testing {
namespace {

using Target = PopupInlineEdit::Target;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class InlineEditSaveTest : public EditingFixture {
protected:
    // The manager that can write clips has to be in place before a test adopts its clips and
    // builds the model over them.
    void SetUp() override { install(); }

    // An edit of `id`'s content (or note) begun on the clip as it is now.
    PopupInlineEdit editOf(const std::string& id, std::string draft, Target target = Target::content) {
        // The base is read from the manager at this moment, so the point at which a test calls
        // this decides which text the save later compares with. For an id that isn't loaded, base
        // and isSnippet keep their defaults. mayHoldSecret is not worked out here; tests that need
        // it set it themselves.
        PopupInlineEdit edit;
        edit.itemID = id;
        edit.target = target;
        const VelmoraItem* item = loaded(id);
        if (item != nullptr) {
            edit.base = target == Target::note ? item->note.value_or("") : item->content;
            edit.isSnippet = item->isAuthored();
        }
        edit.draft = std::move(draft);
        return edit;
    }

    // Places the edit without going through the Edit action and its checks, which is how a picture
    // clip or an oversized draft can reach save() at all.
    void open(PopupInlineEdit edit) { ClipboardPopupViewModelArrangement::openEdit(*model, std::move(edit)); }

    // Waits for the save to finish before returning. True means the edit ended well, which
    // includes a draft equal to its base that needed no write.
    bool save(bool thenPaste = false) { return await(model->inlineEditor().save(thenPaste)); }

    // Needs an open edit, since it reads through the optional. Tests call it after a save that is
    // expected to leave the editor open.
    std::optional<PopupInlineEdit::Problem> problem() const { return model->inlineEditor().openEdit.get()->problem; }

    // Folds each state into one string so that a failed expectation prints what was found. Unlike
    // problem(), it also copes with there being no open edit.
    std::string couldNotSaveMessage() const {
        const auto edit = model->inlineEditor().openEdit.get();
        if (!edit || !edit->problem) return "<no problem>";
        const auto* failed = std::get_if<PopupInlineEdit::CouldNotSave>(&*edit->problem);
        return failed != nullptr ? failed->message : "<changed elsewhere>";
    }
};

// Each save runs against a fresh clip "A" holding "original text".
TEST_F(InlineEditSaveTest, SaveOutcomes) {
    // The message is a matcher rather than a plain string because the size row checks just the two
    // ends of its sentence and leaves the formatted draft size open.
    struct Case {
        const char* name;
        ClipboardContentTypeSet types;
        bool authored;
        std::string draft;
        bool saved;
        ::testing::Matcher<std::string> message;
    };
    const std::string limit = ByteCountFormatter::format(HistorySnippets::authoringSaveLimit);
    // A draft of nothing but whitespace counts as empty, and the authored flag switches the
    // wording from clip to snippet. The last row is ten one-byte characters over the limit, so it
    // is refused for its size and not for its content type.
    const std::vector<Case> cases = {
        {"saved", {ClipboardContentType::text}, false, "edited text", true, "<no problem>"},
        {"blank clip", {ClipboardContentType::text}, false, " \n\t", false, "A clip needs some text."},
        {"blank snippet", {ClipboardContentType::text}, true, "  ", false, "A snippet needs some text."},
        {"picture", {ClipboardContentType::image}, false, "words", false, "Only text clips can be edited."},
        {"too large",
         {ClipboardContentType::text},
         false,
         std::string(HistorySnippets::authoringSaveLimit + 10, 'x'),
         false,
         ::testing::AllOf(StartsWith("That's "), EndsWith(". The limit is " + limit + "."))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old model goes before its clip is replaced, and makeModel() builds a new one below.
        // Without that, an open edit or a focus request from one case would carry over into the
        // next.
        model.reset();
        VelmoraItem item = storedText("A", 10, "original text");
        // The text stays in place when the type becomes image, so the picture row is refused for
        // its type and not for having no text.
        item.contentTypes = c.types;
        if (c.authored) item.kind = ClipboardItemKind::authored;
        adopt({item});
        makeModel();
        open(editOf("A", c.draft));
        EXPECT_EQ(save(), c.saved);
        if (c.saved) {
            EXPECT_FALSE(model->inlineEditor().openEdit.get().has_value());
            EXPECT_EQ(loaded("A")->content, c.draft);
            EXPECT_EQ(model->detailEdits().rename().get().searchFocusRequest, 1) << "the search field takes the keyboard back";
        } else {
            // Stops the test here if the edit is gone, because the checks below read through the
            // optional.
            ASSERT_TRUE(model->inlineEditor().openEdit.get().has_value());
            EXPECT_THAT(couldNotSaveMessage(), c.message);
            EXPECT_EQ(model->inlineEditor().openEdit.get()->draft, c.draft) << "the draft stays in the editor";
            // The flag has to be released after a failure. An edit still marked as saving refuses
            // further saves, so the user could not try again.
            EXPECT_FALSE(model->inlineEditor().openEdit.get()->isSaving);
            EXPECT_EQ(loaded("A")->content, "original text");
        }
        EXPECT_EQ(pasteRequests, 0) << "a save without paste asks for none";
        EXPECT_EQ(pasteboardText(), std::nullopt);
    }
}

// A mismatch between base and clip refuses the first save, but it also moves the base up to the
// clip's present text. Here the base becomes "first" while the draft stays "mine", so the second
// save finds base and clip equal and writes the draft.
TEST_F(InlineEditSaveTest, AChangeMadeElsewhereIsShownOnceThenReplacedByTheDraft) {
    adopt({storedText("A", 10, "first")});
    makeModel();
    PopupInlineEdit edit = editOf("A", "mine");
    // Stands in for a clip that changed after the edit began: the clip holds "first", and this
    // base differs from it.
    edit.base = "what the clip held when the edit began";
    open(edit);
    EXPECT_FALSE(save());
    ASSERT_TRUE(problem());
    EXPECT_TRUE(std::holds_alternative<PopupInlineEdit::ChangedElsewhere>(*problem()));
    EXPECT_EQ(model->inlineEditor().openEdit.get()->base, "first");
    EXPECT_EQ(model->inlineEditor().openEdit.get()->draft, "mine");
    EXPECT_EQ(loaded("A")->content, "first");

    // Nothing is changed between the two saves. Saving again is itself the user's consent to
    // overwrite the other text.
    EXPECT_TRUE(save());
    EXPECT_EQ(loaded("A")->content, "mine");
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
}

// Here the base is right when the edit opens and goes stale while the save is on its way. The
// refusal must end in the same state as a mismatch found at the start: the new text as base, the
// draft kept and the saving flag cleared.
TEST_F(InlineEditSaveTest, AChangeLandingWhileTheSaveWaitsIsRefusedByTheManager) {
    adopt({storedText("A", 10, "first")});
    makeModel();
    open(editOf("A", "mine"));
    // Another window's edit is queued on the clip ahead of ours.
    auto other = spawn(main, parts->snippets().updateItemContent("A", "theirs", std::nullopt,
                                                                 HistorySnippets::CategoryEdit::keepCurrent(), false,
                                                                 std::nullopt));
    // Started after the rival edit and before runAll(), so that both are pending together. With
    // the order reversed, the rival would no longer land ahead of this save.
    auto saving = spawn(main, model->inlineEditor().save(false));
    runAll();
    (void)other.result();
    EXPECT_FALSE(saving.result());
    ASSERT_TRUE(problem());
    EXPECT_TRUE(std::holds_alternative<PopupInlineEdit::ChangedElsewhere>(*problem()));
    // Without this new base the retry below would still compare with "first" and be refused again.
    EXPECT_EQ(model->inlineEditor().openEdit.get()->base, "theirs");
    EXPECT_FALSE(model->inlineEditor().openEdit.get()->isSaving);
    EXPECT_EQ(loaded("A")->content, "theirs");
    EXPECT_TRUE(save());
    EXPECT_EQ(loaded("A")->content, "mine");
}

TEST_F(InlineEditSaveTest, PastingAfterSaving) {
    adopt({storedText("A", 10, "text of A")});
    makeModel();

    // Nothing changed: the edit ends without a write and the clip is pasted.
    open(editOf("A", "text of A"));
    // The draft equals the base, so save() returns true with nothing to write, yet the paste that
    // was asked for still has to happen.
    EXPECT_TRUE(save(true));
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
    EXPECT_EQ(pasteboardText(), "text of A");
    EXPECT_EQ(pasteRequests, 1);

    // A note is saved but never pasted.
    pasteboard.clearContents();
    // Cleared together with the pasteboard so that the zero below speaks for the note alone and
    // not for the paste before it.
    pasteRequests = 0;
    open(editOf("A", "a new note", Target::note));
    EXPECT_TRUE(save(true));
    EXPECT_EQ(loaded("A")->note, std::optional<std::string>("a new note"));
    EXPECT_EQ(pasteboardText(), std::nullopt);
    EXPECT_EQ(pasteRequests, 0);

    // A hidden draft that may hold a secret is neither saved nor pasted.
    PopupInlineEdit hidden = editOf("A", "changed");
    // The edit is concealed because it is flagged and its id has not been revealed. Revealing "A"
    // further down lifts that without touching the edit.
    hidden.mayHoldSecret = true;
    open(hidden);
    EXPECT_TRUE(model->inlineEditor().isConcealed());
    EXPECT_FALSE(save(true));
    // Compares the whole edit, so a refused save may not leave a problem message or a saving flag
    // behind either.
    EXPECT_EQ(model->inlineEditor().openEdit.get(), hidden);
    EXPECT_EQ(loaded("A")->content, "text of A");
    // Once revealed, the same command saves and pastes the updated clip.
    ClipboardPopupViewModelArrangement::revealed(*model, {"A"});
    EXPECT_EQ(pasteRequests, 0) << "the refused save pastes nothing";
    EXPECT_TRUE(save(true));
    EXPECT_EQ(loaded("A")->content, "changed");
    EXPECT_EQ(pasteboardText(), "changed") << "the updated clip is what is pasted";
    EXPECT_EQ(pasteRequests, 1);
}

// A hidden draft is shown only when the reveal gate allows it, and hides
// again when its reveal times out.
TEST_F(InlineEditSaveTest, AHiddenDraftIsShownOnlyThroughTheRevealGate) {
    adopt({storedText("A", 10, "text of A")});
    makeModel();
    // The return value tells whether a reveal is still pending. It is true while the owner check
    // is outstanding, and false when there is no edit, when the draft was shown at once or when it
    // is already visible.
    EXPECT_FALSE(model->itemActions().revealInlineEdit()) << "no edit, nothing to show";
    PopupInlineEdit hidden = editOf("A", "changed");
    hidden.mayHoldSecret = true;
    open(hidden);

    // With the device owner's check asked for and none available, the draft stays hidden.
    defaults->set(PopupItemActions::requireDeviceOwnerForRevealKey, true);
    EXPECT_TRUE(model->itemActions().revealInlineEdit());
    runAll();
    // Letting time pass must not turn an unanswered owner check into a reveal.
    main.advance(std::chrono::seconds(121));
    runAll();
    EXPECT_TRUE(model->inlineEditor().isConcealed());

    // Without the check it shows at once, until the reveal times out.
    defaults->set(PopupItemActions::requireDeviceOwnerForRevealKey, false);
    // The interval is set before the reveal that uses it. The draft is still visible after 29
    // seconds and hidden after 29 + 1 = 30, so the deadline itself already counts as expired.
    model->itemActions().setRevealTimeoutInterval(30.0);
    EXPECT_FALSE(model->itemActions().revealInlineEdit()) << "nothing is left to wait for";
    EXPECT_FALSE(model->inlineEditor().isConcealed());
    EXPECT_FALSE(model->itemActions().revealInlineEdit()) << "nothing is hidden any more";
    main.advance(std::chrono::seconds(29));
    runAll();
    EXPECT_FALSE(model->inlineEditor().isConcealed());
    main.advance(std::chrono::seconds(1));
    runAll();
    EXPECT_TRUE(model->inlineEditor().isConcealed());
}

// Covers the two early exits: no open edit, and an edit whose save is under way. The second keeps
// a repeated command from writing or pasting twice.
TEST_F(InlineEditSaveTest, NothingToSaveOrAlreadySavingChangesNothing) {
    adopt({storedText("A", 10, "text")});
    makeModel();
    EXPECT_FALSE(save());
    PopupInlineEdit busy = editOf("A", "other");
    busy.isSaving = true;
    open(busy);
    EXPECT_FALSE(save(true));
    EXPECT_EQ(model->inlineEditor().openEdit.get(), busy);
    EXPECT_EQ(loaded("A")->content, "text");
    EXPECT_EQ(pasteRequests, 0);
    EXPECT_EQ(pasteboardText(), std::nullopt);
}

TEST_F(InlineEditSaveTest, AClipDeletedBeforeTheSaveEndsTheEditWithABanner) {
    VelmoraItem snippet = storedText("S", 10, "body");
    snippet.kind = ClipboardItemKind::authored;
    adopt({storedText("A", 11, "text"), snippet});
    makeModel();
    for (const auto& [id, preview] : std::vector<std::pair<std::string, std::string>>{
             {"A", "The clip you were editing was deleted"}, {"S", "The snippet you were editing was deleted"}}) {
        // Opened while the clip still exists, because editOf() takes the base and the snippet flag
        // from the loaded clip. The deletion follows.
        open(editOf(id, "changed"));
        (void)await(parts->removal().deleteClip(*loaded(id)));
        // Read after the deletion, so the step of one below belongs to the save. It also proves a
        // new banner in the second round, when the one from the first may still be set.
        const auto generation = model->itemActions().confirmationGeneration();
        EXPECT_FALSE(save());
        EXPECT_FALSE(model->inlineEditor().openEdit.get());
        ASSERT_TRUE(model->itemActions().actionConfirmationBanner.get());
        EXPECT_EQ(model->itemActions().actionConfirmationBanner.get(),
                  (PopupActionConfirmation{"Edit ended", preview, "exclamationmark.triangle", true}));
        EXPECT_EQ(model->itemActions().confirmationGeneration(), generation + 1);
        EXPECT_EQ(announcements.back(), "Edit ended: " + preview);
    }
}

// Differs from a clip that is already gone when the save begins. There the edit closes with a
// banner; here the loss shows up in mid-save, so the editor stays open with the message and the
// user's text is not lost.
TEST_F(InlineEditSaveTest, AClipDeletedWhileTheSaveWaitsIsReportedAsGone) {
    adopt({storedText("A", 10, "text")});
    makeModel();
    open(editOf("A", "changed"));
    // The clip is deleted right before the edit's new payload replaces the old one.
    std::optional<JoinHandle<HistoryClipDeletion::Result>> removal;
    // The hook runs inside the save. The check on removal makes it act once, so a further payload
    // replacement can't start a second deletion or look up a clip that is no longer there.
    storage.setBeforeReplaceHookForTesting([this, &removal] {
        if (removal) return;
        EXPECT_TRUE(model->inlineEditor().openEdit.get()->isSaving);
        removal = spawn(main, parts->removal().deleteClip(*loaded("A")));
        // Runs the deletion here, before control returns to the waiting replacement. Otherwise the
        // new payload could be written first and the race would not occur.
        main.runUntilIdle();
    });
    EXPECT_FALSE(save());
    // The hook holds a reference to a local variable, so it is removed before the assertions,
    // which may leave the test early.
    storage.setBeforeReplaceHookForTesting(nullptr);
    ASSERT_TRUE(removal);
    ASSERT_TRUE(model->inlineEditor().openEdit.get());
    EXPECT_EQ(couldNotSaveMessage(), "This clip is no longer in your history.");
    EXPECT_FALSE(model->inlineEditor().openEdit.get()->isSaving);
    EXPECT_EQ(model->inlineEditor().openEdit.get()->draft, "changed");
    EXPECT_EQ(loaded("A"), nullptr);
}

TEST_F(InlineEditSaveTest, AnEditClosedOrReplacedWhileSavingIsLeftAlone) {
    adopt({storedText("A", 10, "text"), storedText("B", 9, "other")});
    makeModel();
    open(editOf("A", "changed"));
    // While A's write waits, the user closes it and opens an edit of B.
    const PopupInlineEdit replacement = editOf("B", "b draft");
    bool replaced = false;
    storage.setBeforeReplaceHookForTesting([this, &replacement, &replaced] {
        if (replaced) return;
        replaced = true;
        EXPECT_TRUE(model->inlineEditor().openEdit.get()->isSaving);
        open(replacement);
    });
    // The result is false although the write succeeds. It reports on the edit that was open, and
    // that one is gone, so the paste that was asked for is dropped and B's draft is left as it is.
    EXPECT_FALSE(save(true));
    storage.setBeforeReplaceHookForTesting(nullptr);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(model->inlineEditor().openEdit.get(), replacement);
    EXPECT_EQ(loaded("A")->content, "changed") << "the write itself went through";
    EXPECT_EQ(pasteRequests, 0) << "nothing is pasted for an edit that is gone";
    EXPECT_EQ(pasteboardText(), std::nullopt);
}

TEST_F(InlineEditSaveTest, NewSnippetDrafts) {
    adopt({storedText("A", 10, "source")});
    makeModel();
    PopupInlineEdit draft;
    draft.itemID = "draft-1";
    draft.target = Target::newSnippet;
    draft.draft = "snippet body";
    draft.mayHoldSecret = true;
    // The title has spaces around it on purpose: "  Greeting " is saved as "Greeting".
    draft.snippetSource = PopupInlineEdit::SnippetSource{"  Greeting ", "Work", false};
    // The draft is flagged as possibly secret. Unless its id is revealed first, the save would be
    // refused as concealed.
    ClipboardPopupViewModelArrangement::revealed(*model, {"draft-1"});
    open(draft);
    EXPECT_TRUE(save(true));
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
    EXPECT_TRUE(model->itemActions().revealedSecretItemIDs.get().empty()) << "the draft's reveal ends with it";
    const auto& items = manager->clipboardItems();
    const auto created = std::find_if(items.begin(), items.end(), [](const VelmoraItem& i) { return i.isAuthored(); });
    ASSERT_NE(created, items.end());
    EXPECT_EQ(created->content, "snippet body");
    EXPECT_EQ(created->title, std::optional<std::string>("Greeting"));
    EXPECT_EQ(created->metadata->category, std::optional<std::string>("Work"));
    EXPECT_EQ(created->metadata->hasSensitiveData, std::optional<bool>(true))
        << "a draft that may hold a secret makes a sensitive snippet";
    EXPECT_EQ(pasteboardText(), "snippet body") << "the new snippet is pasted";
    EXPECT_EQ(pasteRequests, 1);

    // A blank draft stays open with the snippet wording.
    draft.draft = " \n";
    draft.mayHoldSecret = false;
    open(draft);
    EXPECT_FALSE(save());
    EXPECT_EQ(couldNotSaveMessage(), "A snippet needs some text.");
}

TEST_F(InlineEditSaveTest, FailureMessages) {
    using Error = ClipboardAuthoringError;
    struct Case {
        std::function<Error()> make;
        std::string clip;
        std::string snippet;
    };
    // Both wordings are listed even where they agree, as the size and type messages do not name
    // the kind of item. In the size error the first number is the content's size and the second is
    // the limit.
    const std::vector<Case> cases = {
        {[] { return Error::contentTooLarge(2'000'000, 1'048'576); },
         "That's " + ByteCountFormatter::format(2'000'000) + ". The limit is " + ByteCountFormatter::format(1'048'576) +
             ".",
         "That's " + ByteCountFormatter::format(2'000'000) + ". The limit is " + ByteCountFormatter::format(1'048'576) +
             "."},
        {[] { return Error::itemNotFound("x"); }, "This clip is no longer in your history.",
         "This snippet is no longer in your history."},
        {[] { return Error::emptyContent(); }, "A clip needs some text.", "A snippet needs some text."},
        {[] { return Error::notEditable(); }, "Only text clips can be edited.", "Only text clips can be edited."},
        {[] { return Error::changedSinceEditBegan(); },
         "This clip changed after you started editing. Save again to replace it with your text.",
         "This snippet changed after you started editing. Save again to replace it with your text."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PopupInlineEditor::failureMessage(c.make(), false), c.clip);
        EXPECT_EQ(PopupInlineEditor::failureMessage(c.make(), true), c.snippet);
    }
    // An error that is not an authoring error is shown with its own text, whatever the kind of
    // item.
    EXPECT_EQ(PopupInlineEditor::failureMessage(std::runtime_error("disk full"), true), "disk full");
}

TEST_F(InlineEditSaveTest, CopyingFromTheEditorConcealsWhatMayBeSecret) {
    adopt({storedText("A", 10, "plain words")});
    makeModel();
    // Nothing secret anywhere: a plain copy.
    open(editOf("A", "plain words and more"));
    model->inlineEditor().copyFrom("plain");
    EXPECT_EQ(pasteboardText(), std::optional<std::string>("plain"));
    EXPECT_FALSE(pasteboard.isConcealed());
    // The copied words are harmless, but the draft beside them holds a token.
    open(editOf("A", "plain words ghp_" + testing::checksummedBody(11)));
    // The check looks at the whole draft and not just at the copied words, so a harmless part of a
    // draft with a token is concealed as well.
    model->inlineEditor().copyFrom("words");
    EXPECT_EQ(pasteboardText(), std::optional<std::string>("words"));
    EXPECT_TRUE(pasteboard.isConcealed());
    // A draft flagged as possibly secret.
    PopupInlineEdit flagged = editOf("A", "plain words");
    // Here the text itself is harmless, and the flag alone is enough to conceal the copy.
    flagged.mayHoldSecret = true;
    open(flagged);
    model->inlineEditor().copyFrom("plain");
    EXPECT_TRUE(pasteboard.isConcealed());
    // Nothing to copy, or no edit: the pasteboard keeps what it has.
    model->inlineEditor().copyFrom("");
    // Opening an empty optional closes the edit, so the next copy has no editor to copy from.
    ClipboardPopupViewModelArrangement::openEdit(*model, std::nullopt);
    model->inlineEditor().copyFrom("other");
    EXPECT_EQ(pasteboardText(), std::optional<std::string>("plain"));
}

TEST_F(InlineEditSaveTest, TooLargeToEditBanner) {
    adopt({clip("A", 10)});
    makeModel();
    const std::string limit = ByteCountFormatter::format(HistorySnippets::authoringSaveLimit);
    // The argument picks the wording: true speaks of snippets, false of clips. The two calls each
    // raise a banner, which is why the generation of this new model ends at 2.
    model->detailEdits().confirmEditRefusedTooLarge(true);
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get(),
              (PopupActionConfirmation{"Too large to edit", "Snippets over " + limit + " can't be edited",
                                       "exclamationmark.triangle", true}));
    model->detailEdits().confirmEditRefusedTooLarge(false);
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get()->preview, "Clips over " + limit + " can't be edited");
    EXPECT_EQ(model->itemActions().confirmationGeneration(), 2);
    EXPECT_EQ(announcements.back(), "Too large to edit: Clips over " + limit + " can't be edited");
}

} // namespace
} // namespace velmora::testing
