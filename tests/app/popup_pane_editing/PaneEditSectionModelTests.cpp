/*
 * Checks how an open inline edit is turned into what the pane draws: the kind of face, its buttons
 * and notices, the AI writing header and the new snippet heading. The helpers build an edit or
 * draft state, the tests adjust a few fields and pass it to PaneEditSectionModel or
 * NewSnippetDraftHeading, and the returned values are compared directly. No popup model, clock or
 * queue takes part, so the tests do not depend on order. Button rows are mostly flattened to one
 * string, which checks titles, order, enabled state and default button together.
 */
#include "app/popup/detail/PaneEditSectionModel.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::testing {
namespace {

using Action = PaneEditButton::Action;
using Kind = PaneEditSectionFace::Kind;
using Target = PopupInlineEdit::Target;
using Tone = OnDeviceAIPromptCatalog::Tone;
using Failure = OnDeviceAIWritingFailure;

// Keeps isSnippet in step with the target: it is true for newSnippet alone. A test that wants the
// two to disagree has to set the flag afterwards, as the note case does.
PopupInlineEdit editSectionEdit(Target target, std::string draft = "Hello") {
    PopupInlineEdit edit;
    edit.itemID = "clip-1";
    edit.target = target;
    edit.draft = std::move(draft);
    edit.isSnippet = target == Target::newSnippet;
    return edit;
}

// Builds a draft with one source snapshot unless told otherwise, because the header's controls
// depend on having a source. The snapshot carries the same id as the edit made by editSectionEdit.
AIWritingDraftState aiDraft(AIWritingDraftState::Mode mode, AIWritingDraftState::Phase phase, bool withSources = true) {
    AIWritingDraftState state;
    state.mode = mode;
    state.phase = phase;
    if (withSources) state.sourceSnapshots.push_back({"clip-1", "source text", "sum"});
    return state;
}

// Returns a pointer into the caller's vector, or null when no button has the identifier. The
// vector has to outlive the pointer, which is why the tests keep the face or header in a local
// before looking a button up.
const PaneEditButton* buttonWithID(const std::vector<PaneEditButton>& buttons, const std::string& identifier) {
    auto found = std::find_if(buttons.begin(), buttons.end(),
                              [&](const PaneEditButton& button) { return button.identifier == identifier; });
    return found == buttons.end() ? nullptr : &*found;
}

// Writes each title in order, adds (off) to a disabled button and then * to the default one.
// Cancel enabled followed by a disabled default Save gives "Cancel Save(off)*". An empty row gives
// an empty string, so "" in a table means no buttons at all.
std::string buttonSummary(const std::vector<PaneEditButton>& buttons) {
    std::string summary;
    for (const auto& button : buttons) {
        if (!summary.empty()) summary += " ";
        summary += button.title + (button.isEnabled ? "" : "(off)") + (button.isDefault ? "*" : "");
    }
    return summary;
}

// --- which face, and the edit buttons under it ----------------------------------------------------

struct FaceCase {
    const char* name;
    PopupInlineEdit edit;
    // The two flags are passed to face in this order. Both may be true, and the table fixes which
    // one wins.
    bool concealed;
    bool obscured;
    Kind kind;
    std::string buttons;
};

TEST(PaneEditSectionFaceTest, FaceAndEditButtonsFollowTheEditAndTheTwoFlags) {
    auto saving = editSectionEdit(Target::content);
    saving.isSaving = true;
    // Spaces, a newline and a tab only: a draft that is not empty but must still count as blank
    // for saving.
    auto blankSnippet = editSectionEdit(Target::newSnippet, "  \n\t ");
    auto streaming = editSectionEdit(Target::newSnippet);
    streaming.aiWriting = aiDraft(AIWritingDraftState::Rewrite{}, AIWritingDraftState::Streaming{});
    auto merge = editSectionEdit(Target::newSnippet);
    merge.aiWriting = aiDraft(AIWritingDraftState::Merge{}, AIWritingDraftState::Ready{});
    // Same mode and Ready phase as the merge above, with just the fallback flag added, so the
    // missing Paste button can be traced to that flag.
    auto mergeManual = merge;
    mergeManual.aiWriting->fellBackToManualDraft = true;
    auto failedRewrite = editSectionEdit(Target::newSnippet);
    failedRewrite.aiWriting =
        aiDraft(AIWritingDraftState::Rewrite{}, AIWritingDraftState::Failed{Failure::simple(Failure::Simple::tooLong)});
    auto discard = editSectionEdit(Target::newSnippet);
    discard.isAskingToDiscard = true;

    // The rows also fix precedence. The discard question beats both flags, as its case sets them
    // both, and a shared screen beats concealment. A concealed text can still be saved, but not
    // while the screen is shared; pasting is off in both. Save stays the default button even when
    // it is off. While streaming, Save and Save & Paste are not disabled but replaced by Stop.
    const std::vector<FaceCase> cases = {
        {"content edit", editSectionEdit(Target::content), false, false, Kind::editor, "Cancel Save & Paste Save*"},
        {"note edit has no save-and-paste", editSectionEdit(Target::note), false, false, Kind::editor, "Cancel Save*"},
        {"saving disables everything", saving, false, false, Kind::editor,
         "Cancel(off) Save & Paste(off) Save(off)*"},
        {"blank snippet cannot be saved", blankSnippet, false, false, Kind::editor,
         "Cancel Save & Paste(off) Save(off)*"},
        {"screen shared: notice, only Cancel stays", editSectionEdit(Target::content), false, true,
         Kind::screenObscured, "Cancel Save & Paste(off) Save(off)*"},
        {"screen shared wins over concealment", editSectionEdit(Target::content), true, true, Kind::screenObscured,
         "Cancel Save & Paste(off) Save(off)*"},
        {"concealed: saved but not pasted", editSectionEdit(Target::content), true, false, Kind::concealed,
         "Cancel Save & Paste(off) Save*"},
        {"streaming: Cancel and Stop only", streaming, false, false, Kind::editor, "Cancel Stop*"},
        {"merge draft offers Paste", merge, false, false, Kind::editor, "Cancel Paste Save & Paste Save*"},
        {"concealed merge draft cannot paste", merge, true, false, Kind::concealed,
         "Cancel Paste(off) Save & Paste(off) Save*"},
        {"merge fallen back to manual has no Paste", mergeManual, false, false, Kind::editor,
         "Cancel Save & Paste Save*"},
        {"failed rewrite cannot be saved", failedRewrite, false, false, Kind::editor,
         "Cancel Save & Paste(off) Save(off)*"},
        {"discard question has no edit row", discard, true, true, Kind::discardQuestion, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto face = PaneEditSectionModel::face(c.edit, c.concealed, c.obscured);
        EXPECT_EQ(face.kind, c.kind);
        EXPECT_EQ(buttonSummary(face.editButtons), c.buttons);
        // Holds for these rows because none combines an empty draft with a secret refusal, the
        // case tested further down where the editor is left out although nothing is hidden and no
        // discard is being asked about.
        EXPECT_EQ(face.showsEditor, c.kind == Kind::editor);
    }
}

TEST(PaneEditSectionFaceTest, ButtonsCarryTheirLabelsIdentifiersAndActions) {
    const auto snippet = PaneEditSectionModel::face(editSectionEdit(Target::newSnippet), false, false);
    const auto* save = buttonWithID(snippet.editButtons, "detail-panel.edit-save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->accessibilityLabel, "Save the snippet");
    EXPECT_EQ(save->action, Action::save);
    // The save identifier is the same for both targets; the accessibility label is what tells a
    // snippet's save from a clip's.
    const auto content = PaneEditSectionModel::face(editSectionEdit(Target::content), false, false);
    EXPECT_EQ(buttonWithID(content.editButtons, "detail-panel.edit-save")->accessibilityLabel, "Save the edit");
    const auto* cancel = buttonWithID(content.editButtons, "detail-panel.edit-cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->accessibilityLabel, "Cancel editing");
    EXPECT_EQ(buttonWithID(content.editButtons, "detail-panel.edit-save-paste")->action, Action::saveAndPaste);

    auto discardEdit = editSectionEdit(Target::newSnippet);
    discardEdit.isAskingToDiscard = true;
    const auto discard = PaneEditSectionModel::face(discardEdit, false, false);
    ASSERT_EQ(discard.noticeButtons.size(), 2u);
    EXPECT_EQ(discard.noticeButtons[0].identifier, "detail-panel.edit-discard");
    EXPECT_EQ(discard.noticeButtons[0].action, Action::discard);
    // Discard comes first but is not the default. Keep Editing is, so pressing Enter on the
    // question does not throw the draft away.
    EXPECT_FALSE(discard.noticeButtons[0].isDefault);
    EXPECT_EQ(discard.noticeButtons[1].identifier, "detail-panel.edit-keep-editing");
    EXPECT_EQ(discard.noticeButtons[1].helpText, "Keep Editing (Enter or Esc)");
    EXPECT_TRUE(discard.noticeButtons[1].isDefault);
    EXPECT_EQ(discard.headingNotice->text, "You have an unsaved snippet");

    const auto concealed = PaneEditSectionModel::face(editSectionEdit(Target::content), true, false);
    ASSERT_EQ(concealed.noticeButtons.size(), 1u);
    EXPECT_EQ(concealed.noticeButtons[0].identifier, "detail-panel.edit-reveal");
    EXPECT_EQ(concealed.noticeButtons[0].accessibilityLabel, "Reveal to keep editing");
}

// --- the notices and the editor's set-up ----------------------------------------------------------

TEST(PaneEditSectionFaceTest, HeadingNoticePasteNoticeProblemAndEditorSetUp) {
    // One edit carries formatting, a paste notice and a problem at once, which shows that the
    // three land in separate slots and none displaces another.
    auto formatted = editSectionEdit(Target::content);
    formatted.sourceHasFormatting = true;
    formatted.pasteNotice = "Pictures were left out.";
    formatted.problem = PopupInlineEdit::ChangedElsewhere{};
    auto face = PaneEditSectionModel::face(formatted, false, false);
    ASSERT_TRUE(face.headingNotice);
    EXPECT_EQ(face.headingNotice->identifier, "detail-panel.edit-formatting-notice");
    EXPECT_EQ(face.headingNotice->text, "This clip has formatting. Saving keeps the text only.");
    ASSERT_TRUE(face.pasteNotice);
    EXPECT_TRUE(face.pasteNotice->singleLine);
    EXPECT_EQ(face.pasteNotice->symbol, "info.circle");
    ASSERT_TRUE(face.problemNotice);
    EXPECT_EQ(face.problemNotice->identifier, "detail-panel.edit-problem");
    EXPECT_EQ(face.problemNotice->text,
              "This clip changed after you started editing. Save again to replace it with your text.");
    EXPECT_EQ(face.editor.accessibilityLabel, "Clip text");
    EXPECT_FALSE(face.editor.saveAndPasteKeySaves);

    // The note of the same clip says "Note" instead, and its save-and-paste key only saves.
    auto note = formatted;
    // Copied from the formatted edit, so sourceHasFormatting is still set: the Note heading takes
    // the slot the formatting notice held.
    note.target = Target::note;
    note.isSnippet = true;
    face = PaneEditSectionModel::face(note, false, false);
    EXPECT_EQ(face.headingNotice->text, "Note");
    EXPECT_EQ(face.headingNotice->symbol, "note.text");
    EXPECT_TRUE(face.editor.saveAndPasteKeySaves);
    // isSnippet is true here and the label still says clip, so the label follows the target and
    // not the flag.
    EXPECT_EQ(face.editor.accessibilityLabel, "Clip text");

    face = PaneEditSectionModel::face(editSectionEdit(Target::newSnippet), false, false);
    EXPECT_EQ(face.editor.accessibilityLabel, "Snippet text");
    EXPECT_FALSE(face.headingNotice);

    // A problem stays visible while the text is hidden.
    face = PaneEditSectionModel::face(formatted, true, false);
    // The edit is the formatted one from the start, so it still has formatting and a paste notice
    // to report; concealment holds those two back and lets the problem through.
    EXPECT_TRUE(face.problemNotice);
    EXPECT_FALSE(face.headingNotice);
    EXPECT_FALSE(face.pasteNotice);
}

TEST(PaneEditSectionFaceTest, EditorIsLeftOutOnlyForAnEmptyDraftRefusedAsSecret) {
    struct Case {
        const char* name;
        Failure failure;
        std::string draft;
        bool showsEditor;
    };
    // Both conditions are needed, so each of the last two rows breaks one of them: a secret
    // refusal with text typed, and an empty draft with a different failure.
    const std::vector<Case> cases = {
        {"secret, empty draft", Failure::simple(Failure::Simple::secretDetected), "", false},
        {"secret, draft kept", Failure::simple(Failure::Simple::secretDetected), "typed", true},
        {"other failure, empty draft", Failure::simple(Failure::Simple::tooLong), "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto edit = editSectionEdit(Target::newSnippet, c.draft);
        edit.aiWriting = aiDraft(AIWritingDraftState::Rewrite{}, AIWritingDraftState::Failed{c.failure});
        const auto face = PaneEditSectionModel::face(edit, false, false);
        EXPECT_EQ(face.showsEditor, c.showsEditor);
        EXPECT_TRUE(face.aiHeader);
    }
    auto streaming = editSectionEdit(Target::newSnippet);
    streaming.aiWriting = aiDraft(AIWritingDraftState::Merge{}, AIWritingDraftState::Streaming{});
    // A streaming draft still gets an editor face, so the lock on typing is carried by isEditable
    // and not by hiding the editor.
    EXPECT_FALSE(PaneEditSectionModel::face(streaming, false, false).editor.isEditable);
}

// --- the AI writing header --------------------------------------------------------------------------

TEST(PaneAIWritingHeaderTest, PhaseLinesAndFailureHints) {
    struct Case {
        const char* name;
        AIWritingDraftState::Mode mode;
        AIWritingDraftState::Phase phase;
        PaneAIWritingHeader::PhaseLine line;
        std::string text;  // streaming text or the phase notice
        std::optional<std::string> hint;
    };
    using S = Failure::Simple;
    // The streaming line follows the mode and names no tone, even for a concise rewrite. For a
    // failure, text and hint are separate: a language failure has the language's name put into its
    // text, modelUnavailable passes on the hint it was given, if there was one, and a plain
    // failure has none.
    const std::vector<Case> cases = {
        {"merging", AIWritingDraftState::Merge{}, AIWritingDraftState::Streaming{},
         PaneAIWritingHeader::PhaseLine::streaming, "Merging clips…", std::nullopt},
        {"cleaning", AIWritingDraftState::CleanUpFormatting{}, AIWritingDraftState::Streaming{},
         PaneAIWritingHeader::PhaseLine::streaming, "Cleaning up formatting…", std::nullopt},
        {"rewriting", AIWritingDraftState::Rewrite{Tone::concise}, AIWritingDraftState::Streaming{},
         PaneAIWritingHeader::PhaseLine::streaming, "Rewriting clip…", std::nullopt},
        {"stopped", AIWritingDraftState::Rewrite{}, AIWritingDraftState::Stopped{},
         PaneAIWritingHeader::PhaseLine::stopped, "Stopped.", std::nullopt},
        {"ready", AIWritingDraftState::Rewrite{}, AIWritingDraftState::Ready{}, PaneAIWritingHeader::PhaseLine::none,
         "", std::nullopt},
        {"unavailable with hint", AIWritingDraftState::Rewrite{},
         AIWritingDraftState::Failed{Failure::modelUnavailable("The model is still downloading.", "Try again later.")},
         PaneAIWritingHeader::PhaseLine::failed, "The model is still downloading.", "Try again later."},
        {"unavailable without hint", AIWritingDraftState::Rewrite{},
         AIWritingDraftState::Failed{Failure::modelUnavailable("Turned off.")}, PaneAIWritingHeader::PhaseLine::failed,
         "Turned off.", std::nullopt},
        {"language", AIWritingDraftState::Rewrite{}, AIWritingDraftState::Failed{Failure::unsupportedLanguage("Welsh")},
         PaneAIWritingHeader::PhaseLine::failed, "The writing model doesn't support Welsh yet.",
         "Use Save as Snippet to keep this text without AI."},
        {"too long", AIWritingDraftState::Rewrite{}, AIWritingDraftState::Failed{Failure::simple(S::tooLong)},
         PaneAIWritingHeader::PhaseLine::failed, "This text is too long to do in one go.",
         "Use Save as Snippet to keep this text without AI, or shorten the clip."},
        {"refusal", AIWritingDraftState::Rewrite{}, AIWritingDraftState::Failed{Failure::simple(S::guardrailOrRefusal)},
         PaneAIWritingHeader::PhaseLine::failed, "This text couldn't be written with AI.",
         "Try Again, or use Save as Snippet to edit it by hand."},
        {"other failure has no hint", AIWritingDraftState::Rewrite{},
         AIWritingDraftState::Failed{Failure::failed("The model stopped.")}, PaneAIWritingHeader::PhaseLine::failed,
         "The model stopped.", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = PaneEditSectionModel::aiWritingHeader(aiDraft(c.mode, c.phase));
        EXPECT_EQ(header.phaseLine, c.line);
        // The words live in a different field by phase: streamingText while streaming, phaseNotice
        // when stopped or failed. Ready has no notice, so the comparison falls to an empty string.
        const std::string text = c.line == PaneAIWritingHeader::PhaseLine::streaming ? header.streamingText
                                 : header.phaseNotice                                 ? header.phaseNotice->text
                                                                                      : "";
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(header.failureHint, c.hint);
        // The disclosure is expected in every row, failed and stopped ones included, because none
        // of these drafts has fallen back to a manual one.
        ASSERT_TRUE(header.disclosure);
        EXPECT_EQ(header.disclosure->text, "Written by AI on this computer. Check before using.");
    }
}

TEST(PaneAIWritingHeaderTest, FallbackButtonNeedsAnOriginalAndGoesAfterFallingBack) {
    // One state is changed step by step. A refusal alone offers no fallback, as there is no
    // original text to save; setting that text brings the button.
    auto state = aiDraft(AIWritingDraftState::Rewrite{},
                         AIWritingDraftState::Failed{Failure::simple(Failure::Simple::guardrailOrRefusal)});
    EXPECT_FALSE(PaneEditSectionModel::aiWritingHeader(state).fallbackButton);
    state.fallbackOriginalText = "original";
    const auto header = PaneEditSectionModel::aiWritingHeader(state);
    ASSERT_TRUE(header.fallbackButton);
    EXPECT_EQ(header.fallbackButton->title, "Save as Snippet");
    EXPECT_EQ(header.fallbackButton->accessibilityLabel, "Save original text as snippet");
    EXPECT_EQ(header.fallbackButton->identifier, "detail-panel.ai-fallback-save");
    EXPECT_EQ(header.fallbackButton->action, Action::useOriginalWithoutAI);

    // The original text stays set, so it is the flag that removes the button. The disclosure and
    // the controls go with it, although the draft still has its source, while the source-changed
    // notice is shown all the same.
    state.fellBackToManualDraft = true;
    state.sourceChangedReason = "A source clip changed.";
    const auto manual = PaneEditSectionModel::aiWritingHeader(state);
    EXPECT_FALSE(manual.fallbackButton);
    EXPECT_FALSE(manual.disclosure);
    EXPECT_TRUE(manual.controls.empty());
    ASSERT_TRUE(manual.sourceChanged);
    EXPECT_EQ(manual.sourceChanged->identifier, "detail-panel.ai-source-changed");
}

TEST(PaneAIWritingHeaderTest, ControlsRowFollowsModeSourcesUndoAndStreaming) {
    struct Case {
        const char* name;
        AIWritingDraftState state;
        std::string controls;
    };
    // Takes the state by value and returns the copy, so each row of the table gets its own undo
    // stack.
    auto withUndo = [](AIWritingDraftState state) {
        state.draftUndoStack.push_back("earlier");
        return state;
    };
    // Streaming drops Try Again and Undo and turns the tones off, and tones appear then only if
    // there is an earlier draft on the undo stack. Without sources the tones are off and Try Again
    // is gone, but Undo stays, as it needs no source. A default Rewrite has the plain rewrite
    // tone, hence the star on that button. An empty string covers both a missing row and one with
    // no buttons.
    const std::vector<Case> cases = {
        {"ready rewrite", aiDraft(AIWritingDraftState::Rewrite{Tone::friendly}, AIWritingDraftState::Ready{}),
         "Rewrite Professional Friendly* Concise Try Again"},
        {"stopped rewrite keeps its tones", aiDraft(AIWritingDraftState::Rewrite{}, AIWritingDraftState::Stopped{}),
         "Rewrite* Professional Friendly Concise Try Again"},
        {"merge has no tones", aiDraft(AIWritingDraftState::Merge{}, AIWritingDraftState::Ready{}), "Try Again"},
        {"merge after a regeneration", withUndo(aiDraft(AIWritingDraftState::Merge{}, AIWritingDraftState::Ready{})),
         "Try Again Undo"},
        {"streaming without undo: no row",
         aiDraft(AIWritingDraftState::Rewrite{}, AIWritingDraftState::Streaming{}), ""},
        {"streaming with undo: tones off",
         withUndo(aiDraft(AIWritingDraftState::Rewrite{}, AIWritingDraftState::Streaming{})),
         "Rewrite(off)* Professional(off) Friendly(off) Concise(off)"},
        {"streaming merge with undo: empty row",
         withUndo(aiDraft(AIWritingDraftState::Merge{}, AIWritingDraftState::Streaming{})), ""},
        {"no sources: no row", aiDraft(AIWritingDraftState::Rewrite{}, AIWritingDraftState::Ready{}, false), ""},
        {"no sources with undo",
         withUndo(aiDraft(AIWritingDraftState::Rewrite{}, AIWritingDraftState::Ready{}, false)),
         "Rewrite(off)* Professional(off) Friendly(off) Concise(off) Undo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(buttonSummary(PaneEditSectionModel::aiWritingHeader(c.state).controls), c.controls);
    }

    const auto header =
        PaneEditSectionModel::aiWritingHeader(aiDraft(AIWritingDraftState::Rewrite{}, AIWritingDraftState::Ready{}));
    // The four buttons share the switchTone action, so the tone they carry is what tells them
    // apart; a wrong pairing would not show in the titles checked above.
    const std::vector<std::pair<std::string, Tone>> tones = {{"detail-panel.ai-tone-rewrite", Tone::rewrite},
                                                             {"detail-panel.ai-tone-professional", Tone::professional},
                                                             {"detail-panel.ai-tone-friendly", Tone::friendly},
                                                             {"detail-panel.ai-tone-concise", Tone::concise}};
    for (const auto& [identifier, tone] : tones) {
        const auto* button = buttonWithID(header.controls, identifier);
        ASSERT_NE(button, nullptr) << identifier;
        EXPECT_EQ(button->action, Action::switchTone);
        EXPECT_EQ(button->tone, tone);
    }
    EXPECT_EQ(buttonWithID(header.controls, "detail-panel.ai-try-again")->accessibilityLabel, "Try rewriting again");
}

// --- the new snippet pane's heading ------------------------------------------------------------------

TEST(NewSnippetDraftHeadingTest, TitleAndSymbolFollowTheDraft) {
    struct Case {
        const char* name;
        std::optional<AIWritingDraftState> ai;
        NewSnippetDraftHeading heading;
    };
    // Failed and then fallen back: the flag outweighs the mode, so the heading is the same as for
    // an edit with no AI state.
    auto manual = aiDraft(AIWritingDraftState::Rewrite{}, AIWritingDraftState::Failed{Failure::failed("x")});
    manual.fellBackToManualDraft = true;
    // The heading follows the mode and not the phase: the merge row is still streaming and gets
    // its title all the same.
    const std::vector<Case> cases = {
        {"manual", std::nullopt, {"New Snippet", "square.and.pencil"}},
        {"clean-up", aiDraft(AIWritingDraftState::CleanUpFormatting{}, AIWritingDraftState::Ready{}),
         {"Clean Up Formatting", "sparkles"}},
        {"merge", aiDraft(AIWritingDraftState::Merge{}, AIWritingDraftState::Streaming{}), {"Merge with AI", "sparkles"}},
        {"rewrite in any tone", aiDraft(AIWritingDraftState::Rewrite{Tone::professional}, AIWritingDraftState::Ready{}),
         {"Rewrite with AI", "sparkles"}},
        {"fallen back to the original", manual, {"New Snippet", "square.and.pencil"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto edit = editSectionEdit(Target::newSnippet);
        edit.aiWriting = c.ai;
        EXPECT_EQ(NewSnippetDraftHeading::of(edit), c.heading);
    }
}

} // namespace
} // namespace velmora::testing
