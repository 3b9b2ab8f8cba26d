/*
 * Runs whole editing sessions as the popup does: an item action or key press opens an edit on a
 * displayed clip, and the pane's record of callbacks then types, saves, cancels or reveals. The
 * record is a snapshot built from the open edit, but its callbacks act on the live model, and
 * several tests rely on that difference. Saves run later on the main executor, so a test must call
 * runAll() before it looks at the history. The last part places drafts in the states a text
 * generation can leave behind and checks undo, stop, fallback and paste without a model.
 */
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/PopupWritingPane.hpp"
#include "app/popup/detail/PaneEditActions.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"
#include "tests/app/popup_editing/EditingFixture.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"

#include <gmock/gmock.h>

namespace velmora::testing {
namespace {

using Kind = PopupItemAction::Kind;
using Target = PopupInlineEdit::Target;

// The view model with its own inline editing (no recording stand-in), over a
// manager that writes clips; the pane's record is built as the pane builds it.
class InlineEditSessionTest : public EditingFixture {
protected:
    // The editing member is cleared after install() and before start() builds the model, since the
    // model takes it as a dependency when it is made.
    void SetUp() override {
        install();
        editing = nullptr;
    }

    // The observers are attached once the model exists, so the counts cover requests made from
    // then on. Their tokens are kept in members to last beyond this call. A test that calls
    // start() again gets a new model, but the counts carry on.
    void start(std::vector<VelmoraItem> items) {
        adopt(std::move(items));
        makeModel();
        showRequests = model->detailPane().showInfoRequests().observe([this] { ++shown; });
        hideRequests = model->detailPane().hideInfoRequests().observe([this] { ++hidden; });
    }

    // Looks in the display list and not in the manager, so an action receives the clip as the
    // popup shows it, for instance with its secret redacted. A missing clip throws, which ends the
    // test at once instead of handing back a bad reference.
    const VelmoraItem& shownClip(const std::string& id) const {
        for (const VelmoraItem& item : model->displayList().displayItems()) {
            if (item.id == id) return item;
        }
        throw std::runtime_error("no clip " + id);
    }

    void act(Kind kind, const std::string& id) { model->itemActions().perform(PopupItemAction::plain(kind), shownClip(id)); }

    // Needs an open edit. Each call builds a new record from the present state, so tests call it
    // again to see a new snapshot and hold on to one to test an old snapshot.
    PaneEditActions actions() { return PaneEditActions::make(*model->inlineEditor().openEdit.get(), popupPanesOf(*model)); }

    // Gives no value when no edit is open, so one call answers both whether there is an edit and
    // whose it is.
    std::optional<std::string> editedID() const {
        const auto edit = model->inlineEditor().openEdit.get();
        return edit ? std::optional<std::string>(edit->itemID) : std::nullopt;
    }

    // Moving the clock makes timers due, and running the executor afterwards lets their work take
    // effect.
    void advance(std::chrono::seconds by) {
        main.advance(by);
        runAll();
    }

    // A running total for the present model. Tests compare it with an earlier reading or with the
    // count expected since start().
    int focusRequests() const { return model->detailEdits().rename().get().searchFocusRequest; }

    // A new-snippet draft as the snippet pane opens it.
    void openNewSnippet(std::string draft, std::string base = "") {
        // The base is what the draft started from. With the default empty base, a draft with words
        // in it counts as unsaved writing and cancelling asks first.
        PopupInlineEdit edit;
        edit.itemID = "new-snippet.1";
        edit.target = Target::newSnippet;
        edit.isSnippet = true;
        edit.draft = std::move(draft);
        edit.base = std::move(base);
        ClipboardPopupViewModelArrangement::openEdit(*model, edit);
    }

    // Different seeds are used so that separate cases work with their own token text.
    static std::string token(std::uint32_t seed) { return "ghp_" + testing::checksummedBody(seed); }

    int shown = 0;
    int hidden = 0;
    ObservationToken showRequests;
    ObservationToken hideRequests;
};

// A revision goes through when its item id matches the open edit. This keeps a late copy from a
// pane that showed another clip from overwriting what the user is typing now.
TEST_F(InlineEditSessionTest, TheEditorRevisesOnlyTheEditThatIsOpen) {
    start({clip("a", 100)});
    PopupInlineEditor& editor = model->inlineEditor();
    PopupInlineEdit edit;
    edit.itemID = "a";
    edit.base = "first";
    edit.draft = "first";
    EXPECT_FALSE(editor.revise(edit)) << "nothing is open to revise";
    EXPECT_FALSE(editor.openEdit.get());

    editor.open(edit);
    PopupInlineEdit other = edit;
    other.itemID = "b";
    other.draft = "late";
    EXPECT_FALSE(editor.revise(other)) << "a copy of another edit is not written over the open one";
    EXPECT_EQ(editor.openEdit.get()->itemID, "a");
    EXPECT_EQ(editor.openEdit.get()->draft, "first");

    edit.draft = "second";
    EXPECT_TRUE(editor.revise(edit));
    EXPECT_EQ(editor.openEdit.get()->draft, "second");
    editor.close();
    EXPECT_FALSE(editor.openEdit.get());
}

TEST_F(InlineEditSessionTest, AContentEditTypedInThePaneIsSavedIntoTheHistory) {
    start({storedText("A", 20, "original text"), storedText("B", 10, "other")});
    // Selection starts on B, the older clip, so that finding A selected afterwards shows that the
    // edit moved it.
    model->selection().setSelectedIndex(1);
    act(Kind::edit, "A");

    const auto edit = model->inlineEditor().openEdit.get();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->itemID, "A");
    EXPECT_EQ(edit->target, Target::content);
    EXPECT_EQ(edit->draft, "original text");
    EXPECT_EQ(edit->base, "original text");
    // The edit remembers that it opened the pane. Closing the edit later uses this to decide
    // whether the pane should close too.
    EXPECT_TRUE(edit->openedDetailPane) << "the pane was closed when the edit began";
    EXPECT_EQ(model->selection().selectedItemID(), "A") << "the edited clip is selected";
    EXPECT_TRUE(model->detailPane().isDetailPaneOpen());
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(model->detailEdits().isEditingInline());
    EXPECT_TRUE(model->detailEdits().inlineEditorHoldsKeys());

    const PaneEditActions pane = actions();
    EXPECT_FALSE(pane.isConcealed);
    EXPECT_TRUE(pane.isCurrent());
    pane.onChange("new words");
    EXPECT_EQ(model->inlineEditor().openEdit.get()->draft, "new words");
    // Queues the save and returns. The next check sees the old text, and the write happens in
    // runAll().
    pane.onSave();
    EXPECT_EQ(loaded("A")->content, "original text") << "the save starts later, on the main executor";
    runAll();

    EXPECT_EQ(loaded("A")->content, "new words");
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
    EXPECT_FALSE(model->detailPane().isDetailPaneOpen()) << "the pane the edit opened closes with it";
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(focusRequests(), 1) << "the search field takes the keyboard back";
    EXPECT_EQ(pasteRequests, 0);
    // The same record was current before the save. It asks the model again each time, so it
    // notices that its edit has ended.
    EXPECT_FALSE(pane.isCurrent());
}

TEST_F(InlineEditSessionTest, SaveAndPastePastesTheSavedTextAndANoteEditSavesTheNote) {
    VelmoraItem noted = storedText("N", 10, "clip with no note");
    // The fixture gives its text clips a note, so it is removed here to start the note edit from
    // nothing.
    noted.note.reset();
    start({storedText("A", 20, "before"), noted});
    // The pane is reported open before the edit begins, the opposite of the test above, so the
    // edit must not claim it or close it.
    model->detailPane().detailPaneVisibilityChanged(true);

    act(Kind::edit, "A");
    EXPECT_FALSE(model->inlineEditor().openEdit.get()->openedDetailPane);
    actions().onChange("after");
    actions().onSaveAndPaste();
    runAll();
    EXPECT_EQ(loaded("A")->content, "after");
    EXPECT_EQ(pasteboardText(), "after");
    EXPECT_EQ(pasteRequests, 1);
    EXPECT_TRUE(model->detailPane().isDetailPaneOpen()) << "a pane that was open before stays open";
    EXPECT_EQ(hidden, 0);

    pasteboard.clearContents();
    act(Kind::addNote, "N");
    ASSERT_TRUE(model->inlineEditor().openEdit.get());
    EXPECT_EQ(model->inlineEditor().openEdit.get()->target, Target::note);
    EXPECT_EQ(model->inlineEditor().openEdit.get()->draft, "");
    EXPECT_EQ(model->inlineEditor().openEdit.get()->base, "");
    actions().onChange("remember this");
    actions().onSave();
    runAll();
    EXPECT_EQ(loaded("N")->note, std::optional<std::string>("remember this"));
    EXPECT_EQ(loaded("N")->content, "clip with no note");
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
    EXPECT_EQ(pasteboardText(), std::nullopt) << "a note is never pasted";
    // Still 1 from the first save, so the note edit added no request.
    EXPECT_EQ(pasteRequests, 1);
}

TEST_F(InlineEditSessionTest, WhichClipsOpenAnEdit) {
    struct Case {
        const char* name;
        ClipboardContentTypeSet types;
        std::string content;
        bool contentEdit;
        bool noteEdit;
        bool ctrlE;
    };
    // A picture or file type rules out a content edit even when text is present, but a note can
    // still be added. A clip shown redacted refuses both. Ctrl+E gives the same answer as the
    // content edit in each row.
    const std::vector<Case> cases = {
        {"text", {ClipboardContentType::text}, "plain words", true, true, true},
        {"link", {ClipboardContentType::url}, "https://example.com", true, true, true},
        {"rich text", {ClipboardContentType::rtf, ClipboardContentType::text}, "styled", true, true, true},
        {"image", {ClipboardContentType::image}, "", false, true, false},
        {"text with a picture", {ClipboardContentType::text, ClipboardContentType::image}, "caption", false, true,
         false},
        {"file", {ClipboardContentType::file}, "/tmp/report.pdf", false, true, false},
        {"secret shown redacted", {ClipboardContentType::text}, token(31), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        VelmoraItem item = storedText("C", 10, c.content);
        item.contentTypes = c.types;
        start({item});
        model->selection().setSelectedIndex(0);

        act(Kind::edit, "C");
        EXPECT_EQ(editedID().has_value(), c.contentEdit);
        if (c.contentEdit) {
            EXPECT_EQ(model->inlineEditor().openEdit.get()->sourceHasFormatting, c.types.contains(ClipboardContentType::rtf));
            // The edit has to end before the next action. With one still open, the note action
            // would bring this edit back instead of starting its own.
            model->detailEdits().cancelInlineEdit();
        }
        act(Kind::addNote, "C");
        EXPECT_EQ(editedID().has_value(), c.noteEdit);
        if (c.noteEdit) model->detailEdits().cancelInlineEdit();

        // A false result means the list did not handle the key. The rows that refuse a content
        // edit expect that, together with no open edit.
        EXPECT_EQ(model->listPane().handleKeyPress(PopupKeyEvent::typing("e", {.ctrl = true})), c.ctrlE);
        EXPECT_EQ(editedID().has_value(), c.ctrlE);
        if (c.ctrlE) model->detailEdits().cancelInlineEdit();
    }
}

TEST_F(InlineEditSessionTest, ASecondBeginBringsTheOpenEditBack) {
    start({storedText("A", 30, "first"), storedText("B", 20, "second")});
    std::vector<Kind> recorded;
    model->itemActions().recordItemAction = [&recorded](const PopupItemAction& action) { recorded.push_back(action.kind); };
    model->selection().setSelectedIndex(0);
    EXPECT_TRUE(model->listPane().handleKeyPress(PopupKeyEvent::typing("e", {.ctrl = true})));
    EXPECT_EQ(recorded, std::vector<Kind>{Kind::edit}) << "Ctrl+E is the Edit action";
    actions().onChange("first, changed");

    // Selection and pane are both moved away from the edit, so the checks below can tell that a
    // second begin restores them.
    model->selection().setSelectedIndex(1);
    model->detailPane().detailPaneVisibilityChanged(false);
    const int focusBefore = focusRequests();
    act(Kind::edit, "B");
    act(Kind::addNote, "B");
    // The two actions before this have already put the selection back on A. The call still reports
    // success, because the open edit was brought back.
    EXPECT_TRUE(model->detailEdits().editSelectedItem());
    const auto edit = model->inlineEditor().openEdit.get();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->itemID, "A");
    EXPECT_EQ(edit->draft, "first, changed") << "the open draft is kept";
    EXPECT_EQ(model->selection().selectedItemID(), "A");
    EXPECT_TRUE(model->detailPane().isDetailPaneOpen());
    // Three attempts to begin, two actions and one direct call, ask for focus once each.
    EXPECT_EQ(focusRequests(), focusBefore + 3);
}

// The changed draft of an existing clip is dropped without a question. The discard question
// belongs to new snippets, whose text exists nowhere else.
TEST_F(InlineEditSessionTest, CancelEndsTheEditAndThePaneItOpened) {
    start({storedText("A", 20, "text")});
    act(Kind::edit, "A");
    actions().onChange("changed, then abandoned");
    actions().onCancel();
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
    EXPECT_FALSE(model->detailPane().isDetailPaneOpen());
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(focusRequests(), 1);
    EXPECT_EQ(loaded("A")->content, "text") << "cancelling writes nothing";
}

TEST_F(InlineEditSessionTest, ATooLargeClipIsRefusedBeforeAnEditOpens) {
    // The size check comes before the edit opens, so there is neither a draft to close nor a pane
    // to hide again.
    start({storedText("BIG", 20, std::string(2'000'000, 'x'))});
    act(Kind::edit, "BIG");
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
    EXPECT_FALSE(model->detailPane().isDetailPaneOpen());
    ASSERT_TRUE(model->itemActions().actionConfirmationBanner.get());
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get()->message, "Too large to edit");
}

TEST_F(InlineEditSessionTest, AConcealedEditIgnoresTypingUntilRevealed) {
    const std::string secret = "key " + token(41);
    start({storedText("S", 20, secret)});
    model->itemActions().setRevealTimeoutInterval(30);
    model->selection().setSelectedIndex(0);
    // The reveal has to come first. A clip still shown redacted refuses the Edit action, and the
    // test would have no edit to conceal.
    ClipboardPopupViewModelArrangement::revealed(*model, {"S"});
    act(Kind::edit, "S");
    ASSERT_TRUE(model->inlineEditor().openEdit.get());
    EXPECT_TRUE(model->inlineEditor().openEdit.get()->mayHoldSecret);
    EXPECT_FALSE(model->inlineEditor().isConcealed()) << "the user revealed the clip before editing";

    model->listPane().clearRevealedSecrets();
    // Taken while the draft is hidden and used to the end of the test, to show that the callbacks
    // follow the live state while the isConcealed field does not.
    const PaneEditActions hiddenPane = actions();
    EXPECT_TRUE(hiddenPane.isConcealed);
    EXPECT_FALSE(model->detailEdits().inlineEditorHoldsKeys());
    // Ignored because the draft is hidden at this moment. The same call on the same record works
    // once the draft is revealed.
    hiddenPane.onChange("typed while hidden");
    EXPECT_EQ(model->inlineEditor().openEdit.get()->draft, secret);

    hiddenPane.onReveal();
    runAll();
    EXPECT_FALSE(model->inlineEditor().isConcealed());
    EXPECT_TRUE(hiddenPane.isConcealed) << "the record keeps its snapshot until the pane renders again";
    EXPECT_FALSE(actions().isConcealed);

    // Typing keeps the reveal alive past its first deadline.
    advance(std::chrono::seconds(20));
    // Typing starts the 30 seconds anew. The reveal at 0 would end at 30, but this change at 20
    // moves the end to 50. The draft is therefore still visible at 40 and hidden at 55.
    hiddenPane.onChange("typed once shown");
    advance(std::chrono::seconds(20));
    EXPECT_FALSE(model->inlineEditor().isConcealed());
    EXPECT_EQ(model->inlineEditor().openEdit.get()->draft, "typed once shown");
    advance(std::chrono::seconds(15));
    EXPECT_TRUE(model->inlineEditor().isConcealed());
}

TEST_F(InlineEditSessionTest, TheUnsavedSnippetQuestion) {
    start({storedText("A", 20, "text")});
    openNewSnippet("draft words");
    const PaneEditActions pane = actions();

    // With unsaved words in a new snippet, the first cancel asks instead of closing, and the draft
    // stays untouched behind the question.
    pane.onCancel();
    EXPECT_TRUE(model->inlineEditor().openEdit.get()->isAskingToDiscard);
    EXPECT_EQ(announcements.back(), "You have an unsaved snippet");
    EXPECT_FALSE(pane.isCurrent()) << "the editor gives up the keyboard to the question";
    EXPECT_FALSE(model->detailEdits().inlineEditorHoldsKeys());

    pane.onKeepEditing();
    EXPECT_FALSE(model->inlineEditor().openEdit.get()->isAskingToDiscard);
    EXPECT_TRUE(pane.isCurrent());

    // Cancel works as a toggle here: the first call raises the question and the second takes it
    // down again. Pressing Escape repeatedly can't throw the draft away.
    pane.onCancel();
    pane.onCancel();
    EXPECT_FALSE(model->inlineEditor().openEdit.get()->isAskingToDiscard) << "Escape on the question goes back to editing";
    pane.onCancel();
    // While the question is showing the editor doesn't hold the keys, so Return arrives through
    // the list pane. It must choose to keep editing and not paste the selected clip.
    EXPECT_TRUE(model->listPane().handleKeyPress(PopupKeyEvent::named(PopupKey::returnKey, {})));
    EXPECT_FALSE(model->inlineEditor().openEdit.get()->isAskingToDiscard) << "Return on the question goes back to editing";
    EXPECT_EQ(model->inlineEditor().openEdit.get()->draft, "draft words");

    // No question is open at this point, so a stray discard must leave the draft alone. The pair
    // of calls below is the sequence that does end it.
    pane.onDiscard();
    EXPECT_TRUE(model->inlineEditor().openEdit.get()) << "discard answers only a question that is showing";
    pane.onCancel();
    pane.onDiscard();
    EXPECT_FALSE(model->inlineEditor().openEdit.get());

    // Nothing written: the draft ends at once.
    openNewSnippet(" from a clip\n", "from a clip");
    actions().onCancel();
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
}

TEST_F(InlineEditSessionTest, ShowingThePopupAgain) {
    start({storedText("A", 10, "text"), storedText("B", 20, "other")});
    // A is the older clip, so a popup that chose the newest on showing would land on B.
    act(Kind::edit, "A");
    center.post(ClipboardPopupViewModel::hideClipboardPopup);
    runAll();
    // Reports the pane as closed, so finding it open below means that showing the popup reopened
    // it for the edit.
    model->detailPane().detailPaneVisibilityChanged(false);
    popupVisibility.popupWillShow(PopupShowing{});
    runAll();
    EXPECT_EQ(editedID(), "A") << "the edit survives hiding";
    EXPECT_EQ(model->selection().selectedItemID(), "A") << "the edited clip, not the newest, is selected";
    EXPECT_TRUE(model->detailPane().isDetailPaneOpen());

    // The clip goes while the popup is away: the edit ends with a word about it.
    (void)await(parts->removal().deleteClip(*loaded("A")));
    // Showing the popup checks again that the edited clip still exists. That is how the deletion
    // above comes to light without a save.
    popupVisibility.popupWillShow(PopupShowing{});
    runAll();
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
    ASSERT_TRUE(model->itemActions().actionConfirmationBanner.get());
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get()->message, "Edit ended");

    // A snippet draft has no clip to lose; its question does not survive a closing.
    openNewSnippet("half a thought");
    // The draft has words in it, so this raises the question and leaves the edit open.
    model->detailEdits().cancelInlineEdit();
    ASSERT_TRUE(model->inlineEditor().openEdit.get()->isAskingToDiscard);
    model->detailPane().detailPaneVisibilityChanged(false);
    popupVisibility.popupWillShow(PopupShowing{});
    runAll();
    ASSERT_TRUE(model->inlineEditor().openEdit.get());
    // The question is dropped and the draft kept, so the user comes back to the text and not to a
    // prompt from an earlier showing.
    EXPECT_FALSE(model->inlineEditor().openEdit.get()->isAskingToDiscard);
    EXPECT_EQ(model->inlineEditor().openEdit.get()->draft, "half a thought");
    EXPECT_TRUE(model->detailPane().isDetailPaneOpen());
}

TEST_F(InlineEditSessionTest, PasteNoticesComeAndGo) {
    start({storedText("A", 20, "text")});
    act(Kind::edit, "A");
    const PaneEditActions pane = actions();
    // The notice depends on what the paste left behind: text inserted without its picture, or a
    // picture alone that was refused. The first is also announced.
    pane.onPasteOutcome(PopupInlineEdit::PasteOutcome::insertedTextDroppedMedia);
    EXPECT_EQ(model->inlineEditor().openEdit.get()->pasteNotice, "A snippet holds text only \u2014 picture left out.");
    EXPECT_EQ(announcements.back(), "A snippet holds text only \u2014 picture left out.");
    pane.onChange("text and more");
    EXPECT_EQ(model->inlineEditor().openEdit.get()->pasteNotice, std::nullopt) << "typing clears the notice";
    pane.onPasteOutcome(PopupInlineEdit::PasteOutcome::rejectedMediaOnly);
    EXPECT_EQ(model->inlineEditor().openEdit.get()->pasteNotice, "A snippet holds text only \u2014 picture not added.");
    // A paste of plain text leaves nothing to report, so it takes down the notice of the refused
    // paste before it.
    pane.onPasteOutcome(PopupInlineEdit::PasteOutcome::textOnly);
    EXPECT_EQ(model->inlineEditor().openEdit.get()->pasteNotice, std::nullopt);
}

TEST_F(InlineEditSessionTest, ARecordOutlivingItsViewModelDoesNothing) {
    start({storedText("A", 20, "text")});
    act(Kind::edit, "A");
    const PaneEditActions pane = actions();
    // The record outlives the model here, as it can when a pane is still holding its callbacks.
    // Each of them has to notice that the model is gone and do nothing.
    model.reset();
    pane.onChange("x");
    pane.onSave();
    pane.onSaveAndPaste();
    pane.onCancel();
    pane.onCopy("x");
    pane.onReveal();
    pane.onKeepEditing();
    pane.onDiscard();
    pane.onPasteOutcome(PopupInlineEdit::PasteOutcome::rejectedMediaOnly);
    pane.onSwitchAITone(OnDeviceAIPromptCatalog::Tone::friendly);
    pane.onRetryAI();
    pane.onStopAI();
    pane.onUseOriginalWithoutAI();
    pane.onPasteWithoutSavingAI();
    // The two callbacks that return a value answer false once there is no model to ask.
    EXPECT_FALSE(pane.isCurrent());
    EXPECT_FALSE(pane.onUndoAI());
    // Gives work that a callback might have queued the chance to run, so the checks below would
    // catch a late write or paste.
    runAll();
    EXPECT_EQ(loaded("A")->content, "text");
    EXPECT_EQ(pasteboardText(), std::nullopt);
    EXPECT_EQ(pasteRequests, 0);
}

TEST_F(InlineEditSessionTest, ARecordForOneClipIsNotCurrentForAnother) {
    start({storedText("A", 20, "text"), storedText("B", 10, "other")});
    act(Kind::edit, "A");
    // Kept from the first edit. An edit is open again when it is asked, so it must tell A's edit
    // from B's and not merely see that some edit exists.
    const PaneEditActions forA = actions();
    model->detailEdits().cancelInlineEdit();
    act(Kind::edit, "B");
    EXPECT_FALSE(forA.isCurrent());
    EXPECT_TRUE(actions().isCurrent());
}

// The writing model is not here: drafts are set up as a finished generation leaves them.
class WritingDraftControlsTest : public InlineEditSessionTest {
protected:
    // Opens an ordinary new snippet first, then puts a copy with the writing state in its place.
    // The draft thus keeps the id and target that openNewSnippet() sets.
    void openDraft(AIWritingDraftState ai, std::string draft) {
        openNewSnippet(std::move(draft));
        auto edit = *model->inlineEditor().openEdit.get();
        edit.aiWriting = std::move(ai);
        ClipboardPopupViewModelArrangement::openEdit(*model, edit);
    }
    // Needs an open edit that has a writing state, as it reads through both optionals. It returns
    // a copy, so a test reads it again after each step.
    AIWritingDraftState ai() const { return *model->inlineEditor().openEdit.get()->aiWriting; }

    // A finished rewrite with one earlier version to undo to and an original text to fall back on.
    // Tests change the phase, the mode or the fallback to reach the other states.
    static AIWritingDraftState readyRewrite() {
        AIWritingDraftState ai;
        ai.phase = AIWritingDraftState::Ready{};
        ai.sourceSnapshots = {{"A", "text", "sum"}};
        ai.fallbackOriginalText = "the original";
        ai.draftUndoStack = {"first rewrite"};
        return ai;
    }
};

TEST_F(WritingDraftControlsTest, UndoStopAndContinueWithoutTheModel) {
    start({storedText("A", 20, "text")});
    openDraft(readyRewrite(), "second rewrite");
    const PaneEditActions pane = actions();

    pane.onSwitchAITone(OnDeviceAIPromptCatalog::Tone::friendly);
    pane.onRetryAI();
    EXPECT_EQ(model->inlineEditor().openEdit.get()->draft, "second rewrite") << "no model: nothing is written again";
    EXPECT_TRUE(std::holds_alternative<AIWritingDraftState::Ready>(ai().phase));

    // The stack holds one entry, "first rewrite". This undo moves it into the draft and leaves the
    // stack empty, so the next undo has nothing to restore and returns false.
    EXPECT_TRUE(pane.onUndoAI());
    EXPECT_EQ(model->inlineEditor().openEdit.get()->draft, "first rewrite");
    EXPECT_TRUE(ai().draftUndoStack.empty());
    EXPECT_FALSE(pane.onUndoAI());

    pane.onUseOriginalWithoutAI();
    EXPECT_EQ(model->inlineEditor().openEdit.get()->draft, "the original");
    EXPECT_TRUE(ai().fellBackToManualDraft);

    AIWritingDraftState streaming = readyRewrite();
    streaming.phase = AIWritingDraftState::Streaming{};
    openDraft(streaming, "half writ");
    // The stack is not empty here, so it is the streaming phase that refuses the undo.
    EXPECT_FALSE(model->writingPane().undoAIWritingDraft()) << "no undo while the model writes";
    // While text is streaming, cancel stops the writing before anything else, so what has arrived
    // so far is kept and the edit stays open.
    model->detailEdits().cancelInlineEdit();
    EXPECT_TRUE(std::holds_alternative<AIWritingDraftState::Stopped>(ai().phase))
        << "the first Escape stops the model and keeps the draft";
    EXPECT_EQ(model->inlineEditor().openEdit.get()->draft, "half writ");
    // Reports whether it stopped something. The cancel above already ended the streaming, so
    // nothing is left to stop.
    EXPECT_FALSE(model->writingPane().stopAIWritingIfStreaming());

    AIWritingDraftState blank = readyRewrite();
    // A fallback of nothing but whitespace is no text to return to. The draft stays, and the state
    // is not marked as having fallen back.
    blank.fallbackOriginalText = " \n ";
    openDraft(blank, "kept");
    model->writingPane().useOriginalTextWithoutAI();
    EXPECT_EQ(model->inlineEditor().openEdit.get()->draft, "kept");
    EXPECT_FALSE(ai().fellBackToManualDraft);
}

TEST_F(WritingDraftControlsTest, PastingAMergeWithoutSavingIt) {
    start({storedText("A", 20, "text")});
    AIWritingDraftState merge = readyRewrite();
    merge.mode = AIWritingDraftState::Merge{};
    // The mode is already right for an unsaved paste, so the refusal below comes from the failed
    // phase alone.
    merge.phase = AIWritingDraftState::Failed{};
    openDraft(merge, "merged text");
    actions().onPasteWithoutSavingAI();
    EXPECT_TRUE(model->inlineEditor().openEdit.get()) << "a failed merge is not pasted";

    merge.phase = AIWritingDraftState::Ready{};
    openDraft(merge, "merged text");
    actions().onPasteWithoutSavingAI();
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
    EXPECT_EQ(pasteboardText(), "merged text");
    EXPECT_EQ(pasteRequests, 1);
    // The one item is clip A from the start, so the merged text went to the pasteboard without
    // entering the history.
    EXPECT_EQ(manager->clipboardItems().size(), 1u) << "nothing was saved as a snippet";

    // The phase is ready this time and the mode is not a merge, so the mode alone keeps the edit
    // open.
    openDraft(readyRewrite(), "a rewrite");
    actions().onPasteWithoutSavingAI();
    EXPECT_TRUE(model->inlineEditor().openEdit.get()) << "a rewrite is saved, never pasted unsaved";
}

} // namespace
} // namespace velmora::testing
