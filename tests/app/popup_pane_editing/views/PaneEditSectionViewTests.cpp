/*
 * Puts the edit section and the new-snippet pane on screen as real widgets and checks what they
 * show and which callbacks their buttons and keys reach. A test builds an edit state, presents it
 * together with callbacks from a RecordingEditActions, then finds widgets by object name and reads
 * the recorder. The recorder changes no edit state, so a face stays as it is after a click until
 * the test presents another one. Counts add up over a whole test, because its presents share one
 * recorder. The last test saves pictures of the faces in the light and dark schemes.
 */
#include "tests/app/popup_pane_editing/views/PaneEditingViewsSupport.hpp"

#include "app/popup/views/NewSnippetDraftPaneView.hpp"
#include "app/popup/views/PaneEditParts.hpp"
#include "app/popup/views/PaneEditSectionView.hpp"
#include "app/popup/views/PaneEditorText.hpp"
#include "app/popup/views/PaneScreenObscuredNotice.hpp"

#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace velmora::testing {
namespace {

using Target = PopupInlineEdit::Target;
using Tone = OnDeviceAIPromptCatalog::Tone;
using Failure = OnDeviceAIWritingFailure;

PopupInlineEdit sectionViewEdit(Target target, std::string draft) {
    PopupInlineEdit edit;
    edit.itemID = "clip-7";
    edit.target = target;
    edit.draft = std::move(draft);
    // Copied from edit.draft because the parameter has just been moved from. With base equal to
    // draft, the edit starts out with no changes.
    edit.base = edit.draft;
    edit.isSnippet = target == Target::newSnippet;
    return edit;
}

AIWritingDraftState sectionViewDraft(AIWritingDraftState::Mode mode, AIWritingDraftState::Phase phase) {
    AIWritingDraftState state;
    state.mode = mode;
    state.phase = phase;
    // Uses the same id as the edit built above, so the draft's source and the edited item agree.
    state.sourceSnapshots.push_back({"clip-7", "Thanks for the update, see you tomorrow.", "sum"});
    return state;
}

// The section in a window of the pane's width, on the window colour, as the pane shows it.
class PaneEditSectionViewTest : public DesignViewTest {
protected:
    void SetUp() override {
        DesignViewTest::SetUp();
        // The host owns the layout and the section through Qt's parent links, which is why the
        // section is held as a plain pointer: it goes when the host goes.
        host = std::make_unique<QWidget>();
        host->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(host.get());
        // Without margins the section gets the host's full width of 365, so wrapping and clipping
        // are tested at that width.
        layout->setContentsMargins(0, 0, 0, 0);
        section = new PaneEditSectionView(host.get());
        layout->addWidget(section);
        host->resize(365, 380);
        host->show();
    }

    void present(const PopupInlineEdit& edit, bool concealed = false, bool obscured = false) {
        section->present(edit, actions.record(concealed), obscured);
        // Lets pending layout and paint work run, so that visibility and positions are settled
        // before a test reads them.
        QApplication::processEvents();
    }

    // The visible buttons, in order, with "(off)" for the disabled ones.
    QStringList visibleButtons() const {
        QStringList titles;
        auto buttons = section->findChildren<PaneEditButtonView*>();
        // findChildren follows the object tree, not the screen, so the buttons are sorted top to
        // bottom and then left to right. Positions are mapped to the section because buttons may
        // sit in different containers. The tops are compared exactly: buttons at (200, 40) and
        // (10, 40) count as one row and the second comes first.
        std::sort(buttons.begin(), buttons.end(), [&](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(section, QPoint(0, 0));
            const QPoint pb = b->mapTo(section, QPoint(0, 0));
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        for (auto* button : buttons) {
            // isVisibleTo asks whether the button would show if the section did, so a button
            // inside a hidden container is left out too.
            if (!button->isVisibleTo(section)) continue;
            titles << button->text() + (button->isEnabled() ? QString() : QStringLiteral("(off)"));
        }
        return titles;
    }

    // Looks up by object name and skips hidden matches, so a button kept hidden for another face
    // is not returned. The result is null when no match is visible.
    PaneEditButtonView* button(const char* identifier) const {
        for (auto* candidate : section->findChildren<PaneEditButtonView*>(QString::fromUtf8(identifier))) {
            if (candidate->isVisibleTo(section)) return candidate;
        }
        return nullptr;
    }

    // Accepts a widget of any class. False covers both a hidden widget and one that does not
    // exist, so a test need not know whether the view hides a part or removes it.
    bool shows(const char* identifier) const {
        for (auto* widget : section->findChildren<QWidget*>(QString::fromUtf8(identifier))) {
            if (widget->isVisibleTo(section)) return true;
        }
        return false;
    }

    // Declared before the host so that it is destroyed after it. The callbacks held by the section
    // point into this recorder, which therefore has to outlive the widgets.
    RecordingEditActions actions;
    std::unique_ptr<QWidget> host;
    PaneEditSectionView* section = nullptr;
};

TEST_F(PaneEditSectionViewTest, FacesShowTheirNoticesEditorAndButtons) {
    struct Case {
        const char* name;
        PopupInlineEdit edit;
        bool concealed;
        bool obscured;
        QStringList buttons;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    };
    auto formatted = sectionViewEdit(Target::content, "Some text");
    formatted.sourceHasFormatting = true;
    auto discard = sectionViewEdit(Target::newSnippet, "Unsaved words");
    discard.isAskingToDiscard = true;
    auto streaming = sectionViewEdit(Target::newSnippet, "Partial");
    streaming.aiWriting = sectionViewDraft(AIWritingDraftState::Rewrite{}, AIWritingDraftState::Streaming{});
    // A shared screen turns off both saves, while concealment turns off just Save & Paste and adds
    // Reveal. A note has no Save & Paste at all. Cancel stays enabled wherever it is listed; the
    // discard question replaces it with its own two buttons.
    const std::vector<Case> cases = {
        {"content edit with formatting", formatted, false, false, {"Cancel", "Save & Paste", "Save"},
         {"detail-panel.editor", "detail-panel.edit-formatting-notice"}, {"detail-panel.screen-obscured"}},
        {"note edit", sectionViewEdit(Target::note, "A note"), false, false, {"Cancel", "Save"},
         {"detail-panel.editor", "detail-panel.edit-note-heading"}, {"detail-panel.edit-formatting-notice"}},
        {"screen shared", formatted, false, true, {"Cancel", "Save & Paste(off)", "Save(off)"},
         {"detail-panel.screen-obscured"}, {"detail-panel.editor", "detail-panel.edit-concealed"}},
        {"concealed", formatted, true, false, {"Reveal", "Cancel", "Save & Paste(off)", "Save"},
         {"detail-panel.edit-concealed"}, {"detail-panel.editor"}},
        {"discard question", discard, false, false, {"Discard", "Keep Editing"},
         {"detail-panel.edit-discard-question"}, {"detail-panel.editor", "detail-panel.edit-cancel"}},
        {"streaming", streaming, false, false, {"Cancel", "Stop"},
         {"detail-panel.editor", "detail-panel.ai-streaming", "detail-panel.ai-disclosure"},
         {"detail-panel.ai-controls"}},
    };
    // The rows go through one section in turn, so a row also proves that parts of the face before
    // it are gone. The streaming row has to stay last, since the read-only check after the loop
    // looks at the face it leaves behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        present(c.edit, c.concealed, c.obscured);
        EXPECT_EQ(visibleButtons(), c.buttons);
        for (const char* identifier : c.shown) EXPECT_TRUE(shows(identifier)) << identifier;
        for (const char* identifier : c.hidden) EXPECT_FALSE(shows(identifier)) << identifier;
    }
    // While streaming the editor only shows the draft.
    EXPECT_TRUE(section->editor()->isReadOnly());
}

TEST_F(PaneEditSectionViewTest, ButtonsCallTheirEditActions) {
    auto merge = sectionViewEdit(Target::newSnippet, "Merged text");
    merge.aiWriting = sectionViewDraft(AIWritingDraftState::Merge{}, AIWritingDraftState::Ready{});
    // Gives the draft an earlier version to go back to, for the undo button pressed below.
    merge.aiWriting->draftUndoStack.push_back("earlier");
    present(merge);
    // Pairs a button's object name with the recorder's name for the callback. The second string
    // must match the one used in RecordingEditActions::record, because an unknown name simply
    // counts as 0.
    const std::vector<std::pair<const char*, const char*>> presses = {
        {"detail-panel.edit-cancel", "cancel"},      {"detail-panel.ai-paste", "pasteWithoutSaving"},
        {"detail-panel.edit-save-paste", "saveAndPaste"}, {"detail-panel.edit-save", "save"},
        {"detail-panel.ai-try-again", "retryAI"},    {"detail-panel.ai-undo", "undoAI"},
    };
    for (const auto& [identifier, call] : presses) {
        auto* pressed = button(identifier);
        // ASSERT ends the test here, before a missing button would be dereferenced.
        ASSERT_NE(pressed, nullptr) << identifier;
        pressed->click();
        EXPECT_EQ(actions.count(call), 1) << identifier;
    }

    auto rewrite = sectionViewEdit(Target::newSnippet, "Rewritten");
    rewrite.aiWriting = sectionViewDraft(AIWritingDraftState::Rewrite{Tone::rewrite}, AIWritingDraftState::Ready{});
    present(rewrite);
    ASSERT_NE(button("detail-panel.ai-tone-concise"), nullptr);
    // The tone in use is marked by the default style. The click on another tone is reported with
    // its value, so it is checked in the tones list and not by a count.
    EXPECT_TRUE(button("detail-panel.ai-tone-rewrite")->isDefaultStyle());
    button("detail-panel.ai-tone-concise")->click();
    EXPECT_EQ(actions.tones, std::vector<Tone>{Tone::concise});

    // Starts from the finished rewrite, so the question is also shown to take over from an AI
    // draft.
    auto discard = rewrite;
    discard.isAskingToDiscard = true;
    present(discard);
    button("detail-panel.edit-keep-editing")->click();
    button("detail-panel.edit-discard")->click();
    EXPECT_EQ(actions.count("keepEditing"), 1);
    EXPECT_EQ(actions.count("discard"), 1);
    EXPECT_EQ(button("detail-panel.edit-keep-editing")->toolTip(), QStringLiteral("Keep Editing (Enter or Esc)"));

    present(sectionViewEdit(Target::content, "x"), true);
    button("detail-panel.edit-reveal")->click();
    EXPECT_EQ(actions.count("reveal"), 1);
}

TEST_F(PaneEditSectionViewTest, TheEditorIsKeptAcrossRendersAndANoteSavesOnCtrlEnter) {
    auto note = sectionViewEdit(Target::note, "Call back");
    present(note);
    PaneEditorText* editor = section->editor();
    // Puts the caret at the end so the typed letter is appended: "Call back" becomes "Call backS"
    // and the caret stands at 10.
    editor->moveCursor(QTextCursor::End);
    paneEditingPressKey(*editor, Qt::Key_S, Qt::ShiftModifier, QStringLiteral("S"));
    ASSERT_EQ(actions.changes.back(), "Call backS");
    const int caret = editor->textCursor().position();

    // Feeds the reported text back in, as an owner of the edit state would after onChange. The
    // same editor must survive with its caret at 10; a rebuilt editor or a reset text would throw
    // the caret back while the user types.
    note.draft = "Call backS";
    present(note);
    EXPECT_EQ(section->editor(), editor);
    EXPECT_EQ(editor->textCursor().position(), caret);

    // The key rules map Ctrl+Return to save and paste, but a note offers no pasting, so the
    // section must turn it into a plain save.
    paneEditingPressKey(*editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(actions.count("save"), 1);
    EXPECT_EQ(actions.count("saveAndPaste"), 0);
    paneEditingPressKey(*editor, Qt::Key_Escape);
    EXPECT_EQ(actions.count("cancel"), 1);

    // An empty undo history hands Ctrl+Z to the AI draft's undo.
    paneEditingPressKey(*editor, Qt::Key_Z, Qt::ControlModifier);
    // The first Ctrl+Z takes back the typed S inside the editor. This second one finds nothing
    // left to undo there, so two presses give one undoAI call.
    paneEditingPressKey(*editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(actions.count("undoAI"), 1);
}

TEST_F(PaneEditSectionViewTest, AFailedSecretDraftWithNothingWrittenHasNoEditor) {
    auto failed = sectionViewEdit(Target::newSnippet, "");
    failed.aiWriting = sectionViewDraft(AIWritingDraftState::Rewrite{},
                                        AIWritingDraftState::Failed{Failure::simple(Failure::Simple::secretDetected)});
    present(failed);
    EXPECT_TRUE(shows("detail-panel.ai-failure"));
    EXPECT_FALSE(shows("detail-panel.editor"));
    // The failure stays the same and just the draft changes, which shows that the editor is left
    // out because there is no text to keep, not because of the failure alone.
    failed.draft = "kept";
    present(failed);
    EXPECT_TRUE(shows("detail-panel.editor"));
}

TEST_F(PaneEditSectionViewTest, NewSnippetPaneNamesTheDraftAndEscapeCancels) {
    NewSnippetDraftPaneView pane;
    pane.resize(365, 420);
    auto draft = sectionViewEdit(Target::newSnippet, "");
    pane.present(draft, actions.record(), false);
    EXPECT_EQ(pane.heading().title, "New Snippet");
    // Looked up once and read again after the second present, so the pane must update this heading
    // in place and not replace it.
    auto* heading = pane.findChild<QWidget*>(QStringLiteral("detail-panel.new-snippet-heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->accessibleName(), QStringLiteral("New Snippet"));

    // The heading follows the AI mode: the same new snippet is called "Merge with AI" once it
    // carries a merge draft.
    draft.aiWriting = sectionViewDraft(AIWritingDraftState::Merge{}, AIWritingDraftState::Ready{});
    pane.present(draft, actions.record(), false);
    EXPECT_EQ(heading->accessibleName(), QStringLiteral("Merge with AI"));
    pane.performEscapeAction();
    EXPECT_EQ(actions.count("cancel"), 1);
}

// --- pictures for a person to look at ----------------------------------------------------------------

TEST_F(PaneEditSectionViewTest, KeepsPicturesOfEveryFaceInBothSchemes) {
    auto content = sectionViewEdit(Target::content,
                                   "Meeting moved to Thursday 3 pm.\nRoom 4B, bring the quarterly numbers.");
    content.sourceHasFormatting = true;
    content.pasteNotice = "Pictures and files were left out of the paste.";
    auto note = sectionViewEdit(Target::note, "Ask Dana about the invoice.");
    auto discard = sectionViewEdit(Target::newSnippet, "Unsaved words");
    discard.isAskingToDiscard = true;
    // Combines hidden text with a ChangedElsewhere problem, so the layout is checked with both at
    // once.
    auto concealed = sectionViewEdit(Target::content, "sk-live-51Habc");
    concealed.problem = PopupInlineEdit::ChangedElsewhere{};
    auto rewrite = sectionViewEdit(Target::newSnippet,
                                   "Thank you for the update. I look forward to seeing you tomorrow.");
    rewrite.aiWriting =
        sectionViewDraft(AIWritingDraftState::Rewrite{Tone::professional}, AIWritingDraftState::Ready{});
    rewrite.aiWriting->draftUndoStack.push_back("Thanks for the update!");
    auto failed = sectionViewEdit(Target::newSnippet, "");
    failed.aiWriting = sectionViewDraft(AIWritingDraftState::Rewrite{},
                                        AIWritingDraftState::Failed{Failure::simple(Failure::Simple::tooLong)});
    // Supplies the original text next to a failed draft that is itself empty.
    failed.aiWriting->fallbackOriginalText = "Thanks for the update, see you tomorrow.";

    struct Shot {
        const char* name;
        PopupInlineEdit edit;
        bool concealed;
        // Defaults to false so that rows can leave it out; the screen-shared row reuses the
        // content edit and sets it.
        bool obscured = false;
    };
    const std::vector<Shot> shots = {{"content-edit", content, false},       {"note-edit", note, false},
                                     {"discard-question", discard, false},   {"concealed-edit", concealed, true},
                                     {"ai-rewrite-ready", rewrite, false},   {"ai-failed", failed, false},
                                     {"screen-shared", content, false, true}};
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // Set before anything is presented, so that the section and the new pane below are
        // presented under the scheme being pictured.
        useScheme(scheme);
        const QString suffix = scheme == ColorScheme::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        for (const auto& shot : shots) {
            SCOPED_TRACE(shot.name);
            present(shot.edit, shot.concealed, shot.obscured);
            // The host was made in SetUp, before the scheme changed. It is given the application's
            // present palette for its filled background, and events run again so the change is
            // handled before the picture is taken.
            host->setPalette(QApplication::palette());
            QApplication::processEvents();
            expectNothingClipped(*host);
            // The scheme suffix keeps the two rounds apart, as in "edit-section-note-edit-dark"
            // and "edit-section-note-edit-light".
            keepPicture(*host, QStringLiteral("edit-section-") + shot.name + suffix);
        }
        NewSnippetDraftPaneView pane;
        pane.resize(365, 420);
        pane.present(rewrite, actions.record(), false);
        pane.show();
        QApplication::processEvents();
        expectNothingClipped(pane);
        keepPicture(pane, QStringLiteral("new-snippet-pane") + suffix);
        // The same pane goes from a finished rewrite to an empty draft without AI, so its second
        // picture also shows whether the AI parts went away.
        auto manual = sectionViewEdit(Target::newSnippet, "");
        pane.present(manual, actions.record(), false);
        QApplication::processEvents();
        keepPicture(pane, QStringLiteral("new-snippet-pane-empty") + suffix);
    }
}

} // namespace
} // namespace velmora::testing
