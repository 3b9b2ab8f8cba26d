/*
 * Works out what the pane's editing section shows, as plain values computed from the edit and two
 * flags. The face function is the entry: it picks one kind of face, adds the notices that belong
 * to it and, except for the discard question, ends with the row of edit buttons. When the edit has
 * an AI draft and the editor is showing, aiWritingHeader adds the header with its phase, failure
 * hint and controls. Buttons carry an action value instead of a callback, so whoever draws them
 * has to map the action to a call.
 */
#include "app/popup/detail/PaneEditSectionModel.hpp"

#include <variant>

namespace velmora {

namespace {

using EditSectionAction = PaneEditButton::Action;
using EditSectionTarget = PopupInlineEdit::Target;
using EditSectionTone = OnDeviceAIPromptCatalog::Tone;

// The two flags at the end are easy to swap: first whether the button is enabled, then whether it
// is the default.
PaneEditButton editSectionButton(std::string title, std::string label, std::string identifier, EditSectionAction action,
                                 bool enabled, bool isDefault) {
    PaneEditButton button;
    button.title = std::move(title);
    button.accessibilityLabel = std::move(label);
    button.identifier = std::move(identifier);
    button.action = action;
    button.isEnabled = enabled;
    button.isDefault = isDefault;
    return button;
}

// True only when the draft is in the failed phase and the failure is secretDetected; face uses it
// to decide whether an editor is worth showing.
bool editSectionIsFailedOnSecret(const AIWritingDraftState& state) {
    const auto* failed = std::get_if<AIWritingDraftState::Failed>(&state.phase);
    return failed != nullptr && failed->failure.is(OnDeviceAIWritingFailure::Simple::secretDetected);
}

std::string editSectionStreamingText(const AIWritingDraftState::Mode& mode) {
    if (std::holds_alternative<AIWritingDraftState::Merge>(mode)) return "Merging clips…";
    if (std::holds_alternative<AIWritingDraftState::CleanUpFormatting>(mode)) return "Cleaning up formatting…";
    // The text for whatever mode is neither a merge nor a clean-up, which includes rewriting.
    return "Rewriting clip…";
}

// Builds the row in display order: Cancel, then either Stop alone or the paste and save buttons.
// With an ordinary snippet draft that can be saved, nothing hidden and no AI, the row is Cancel,
// Save & Paste, Save, with Save as the default.
std::vector<PaneEditButton> editSectionButtons(const PopupInlineEdit& edit, bool isConcealed, bool isScreenObscured) {
    std::vector<PaneEditButton> buttons;
    const bool saving = edit.isSaving;
    buttons.push_back(editSectionButton("Cancel", "Cancel editing", "detail-panel.edit-cancel", EditSectionAction::cancel,
                                        !saving, false));
    // While text is still arriving the row ends here, so a half-written draft has no save or paste
    // button. Stop takes over as the default.
    if (edit.aiWriting && edit.aiWriting->isStreaming()) {
        buttons.push_back(
            editSectionButton("Stop", "Stop AI writing", "detail-panel.ai-stop", EditSectionAction::stopAI, true, true));
        return buttons;
    }
    const bool canSave = edit.canSave();
    // Pasting without saving is offered for a clean-up or a merge, not for a rewrite, and it goes
    // away once the draft has become a manual one.
    if (edit.aiWriting && !edit.aiWriting->fellBackToManualDraft &&
        (std::holds_alternative<AIWritingDraftState::CleanUpFormatting>(edit.aiWriting->mode) ||
         std::holds_alternative<AIWritingDraftState::Merge>(edit.aiWriting->mode))) {
        buttons.push_back(editSectionButton("Paste", "Paste without saving", "detail-panel.ai-paste",
                                            EditSectionAction::pasteWithoutSavingAI,
                                            !saving && !isScreenObscured && !isConcealed && canSave, false));
    }
    // A note is not something to paste, so its row has Save but no Save & Paste.
    if (edit.target != EditSectionTarget::note) {
        buttons.push_back(editSectionButton("Save & Paste", "Save and paste", "detail-panel.edit-save-paste",
                                            EditSectionAction::saveAndPaste,
                                            !saving && !isConcealed && !isScreenObscured && canSave, false));
    }
    // A hidden draft can be saved; it cannot be pasted until it is revealed.
    buttons.push_back(editSectionButton("Save",
                                        edit.target == EditSectionTarget::newSnippet ? "Save the snippet" : "Save the edit",
                                        "detail-panel.edit-save", EditSectionAction::save,
                                        !saving && !isScreenObscured && canSave, true));
    return buttons;
}

} // namespace

// Gives the advice shown under a failure message. Failures not tested here, such as
// secretDetected, have no hint.
std::optional<std::string> PaneEditSectionModel::failureHint(const OnDeviceAIWritingFailure& failure) {
    if (const auto* unavailable = std::get_if<OnDeviceAIWritingFailure::ModelUnavailable>(&failure.value)) {
        return unavailable->actionHint;
    }
    if (std::holds_alternative<OnDeviceAIWritingFailure::UnsupportedLanguage>(failure.value)) {
        return std::string("Use Save as Snippet to keep this text without AI.");
    }
    if (failure.is(OnDeviceAIWritingFailure::Simple::tooLong)) {
        return std::string("Use Save as Snippet to keep this text without AI, or shorten the clip.");
    }
    if (failure.is(OnDeviceAIWritingFailure::Simple::guardrailOrRefusal)) {
        return std::string("Try Again, or use Save as Snippet to edit it by hand.");
    }
    return std::nullopt;
}

PaneAIWritingHeader PaneEditSectionModel::aiWritingHeader(const AIWritingDraftState& state) {
    PaneAIWritingHeader header;
    const bool manual = state.fellBackToManualDraft;
    const bool streaming = state.isStreaming();
    // A draft that has fallen back to manual text is no longer presented as written by AI.
    if (!manual) {
        header.disclosure = PaneEditNotice{"Written by AI on this computer. Check before using.", "sparkles",
                                           "detail-panel.ai-disclosure"};
    }
    // Streaming is tested before the phases, and at most one phase line is set. If no branch
    // matches, the header keeps its default phase line and has no phase notice.
    if (streaming) {
        header.phaseLine = PaneAIWritingHeader::PhaseLine::streaming;
        header.streamingText = editSectionStreamingText(state.mode);
    } else if (std::holds_alternative<AIWritingDraftState::Stopped>(state.phase)) {
        header.phaseLine = PaneAIWritingHeader::PhaseLine::stopped;
        header.phaseNotice = PaneEditNotice{"Stopped.", "stop.circle", "detail-panel.ai-stopped"};
    } else if (const auto* failed = std::get_if<AIWritingDraftState::Failed>(&state.phase)) {
        header.phaseLine = PaneAIWritingHeader::PhaseLine::failed;
        header.phaseNotice =
            PaneEditNotice{failed->failure.userMessage(), "exclamationmark.triangle", "detail-panel.ai-failure"};
        header.failureHint = failureHint(failed->failure);
        // Needs an original text to fall back to, and is left out once the fallback has been used.
        if (state.fallbackOriginalText && !manual) {
            header.fallbackButton = editSectionButton("Save as Snippet", "Save original text as snippet",
                                                      "detail-panel.ai-fallback-save",
                                                      EditSectionAction::useOriginalWithoutAI, true, false);
        }
    }
    // Independent of the phase, so this notice can stand beside a streaming, stopped or failed
    // line.
    if (state.sourceChangedReason) {
        header.sourceChanged =
            PaneEditNotice{*state.sourceChangedReason, "info.circle", "detail-panel.ai-source-changed"};
    }

    const bool hasSources = !state.sourceSnapshots.empty();
    const bool hasUndo = !state.draftUndoStack.empty();
    // Controls need a draft that is not manual, and either sources to generate from while idle or
    // a change to undo. Streaming with an empty undo stack returns here. Streaming with one undo
    // entry goes on, but canRegenerate is false: a rewrite then gets its four tone buttons
    // disabled, and neither Try Again nor Undo is added.
    if (manual || !((!streaming && hasSources) || hasUndo)) return header;
    const bool canRegenerate = hasSources && !streaming;
    if (const auto* rewrite = std::get_if<AIWritingDraftState::Rewrite>(&state.mode)) {
        struct ToneRow {
            EditSectionTone tone;
            const char* title;
            const char* key;
        };
        static constexpr ToneRow tones[] = {{EditSectionTone::rewrite, "Rewrite", "rewrite"},
                                            {EditSectionTone::professional, "Professional", "professional"},
                                            {EditSectionTone::friendly, "Friendly", "friendly"},
                                            {EditSectionTone::concise, "Concise", "concise"}};
        for (const auto& row : tones) {
            // Here the default flag marks the tone in use. For a friendly rewrite the third button
            // has it, with the identifier "detail-panel.ai-tone-friendly".
            auto button = editSectionButton(row.title, row.title, std::string("detail-panel.ai-tone-") + row.key,
                                            EditSectionAction::switchTone, canRegenerate, row.tone == rewrite->tone);
            // All four buttons share the switchTone action, so the tone has to travel with the
            // button.
            button.tone = row.tone;
            header.controls.push_back(std::move(button));
        }
    }
    if (canRegenerate) {
        header.controls.push_back(editSectionButton("Try Again", "Try rewriting again", "detail-panel.ai-try-again",
                                                    EditSectionAction::retryAI, true, false));
    }
    // Undo does not need sources: a stopped draft with an undo entry but no source snapshots still
    // gets this button, without Try Again.
    if (hasUndo && !streaming) {
        header.controls.push_back(
            editSectionButton("Undo", "Undo last AI change", "detail-panel.ai-undo", EditSectionAction::undoAI, true, false));
    }
    return header;
}

PaneEditSectionFace PaneEditSectionModel::face(const PopupInlineEdit& edit, bool isConcealed, bool isScreenObscured) {
    PaneEditSectionFace face;
    // The question outranks the other faces and returns early, so neither the editor, a problem
    // notice nor the edit buttons appear with it, even on an obscured screen.
    if (edit.isAskingToDiscard) {
        face.kind = PaneEditSectionFace::Kind::discardQuestion;
        face.headingNotice =
            PaneEditNotice{discardHeading, "exclamationmark.triangle", "detail-panel.edit-discard-question"};
        face.noticeButtons.push_back(editSectionButton("Discard", "Discard the snippet", "detail-panel.edit-discard",
                                                       EditSectionAction::discard, true, false));
        // Keep Editing is the default, so the default choice does not lose the draft.
        auto keep = editSectionButton("Keep Editing", "Keep editing", "detail-panel.edit-keep-editing",
                                      EditSectionAction::keepEditing, true, true);
        keep.helpText = "Keep Editing (Enter or Esc)";
        face.noticeButtons.push_back(std::move(keep));
        return face;
    }

    // Obscured is tested before concealed, so a concealed draft offers no Reveal button while the
    // screen is obscured.
    if (isScreenObscured) {
        face.kind = PaneEditSectionFace::Kind::screenObscured;
    } else if (isConcealed) {
        face.kind = PaneEditSectionFace::Kind::concealed;
        face.noticeButtons.push_back(editSectionButton("Reveal", "Reveal to keep editing", "detail-panel.edit-reveal",
                                                       EditSectionAction::reveal, true, false));
    } else {
        face.kind = PaneEditSectionFace::Kind::editor;
        // The note heading wins over the formatting notice, which warns about the clip's own text
        // and not about its note.
        if (edit.target == EditSectionTarget::note) {
            face.headingNotice = PaneEditNotice{"Note", "note.text", "detail-panel.edit-note-heading"};
        } else if (edit.sourceHasFormatting) {
            face.headingNotice = PaneEditNotice{"This clip has formatting. Saving keeps the text only.", "textformat",
                                                "detail-panel.edit-formatting-notice"};
        }
        if (edit.pasteNotice) {
            face.pasteNotice = PaneEditNotice{*edit.pasteNotice, "info.circle", "detail-panel.edit-paste-notice", true};
        }
        if (edit.aiWriting) face.aiHeader = aiWritingHeader(*edit.aiWriting);
        // The editor is hidden only when the AI failed on a secret and left nothing to edit. If
        // the draft already holds some text, the editor stays so that the text can be reached.
        face.showsEditor = !(edit.aiWriting && editSectionIsFailedOnSecret(*edit.aiWriting) && edit.draft.empty());
        // Read-only during streaming, so typing cannot mix with the text that is arriving.
        face.editor.isEditable = !(edit.aiWriting && edit.aiWriting->isStreaming());
        // A note has no Save & Paste button, so the key for it just saves.
        face.editor.saveAndPasteKeySaves = edit.target == EditSectionTarget::note;
        face.editor.accessibilityLabel =
            edit.isSnippet && edit.target != EditSectionTarget::note ? "Snippet text" : "Clip text";
    }
    // Outside the branches above, so a problem is shown even when the draft itself is obscured or
    // concealed.
    if (auto message = edit.problemMessage()) {
        face.problemNotice = PaneEditNotice{*message, "exclamationmark.triangle", "detail-panel.edit-problem"};
    }
    // The row is also added to obscured and concealed faces. On an obscured screen Cancel still
    // works unless a save is running, while Save is disabled.
    face.editButtons = editSectionButtons(edit, isConcealed, isScreenObscured);
    return face;
}

// An edit without AI, or one that fell back to manual text, is headed "New Snippet" whatever its
// AI mode was. After the two mode tests, a rewrite takes the last return.
NewSnippetDraftHeading NewSnippetDraftHeading::of(const PopupInlineEdit& edit) {
    if (!edit.aiWriting || edit.aiWriting->fellBackToManualDraft) return {"New Snippet", "square.and.pencil"};
    const auto& mode = edit.aiWriting->mode;
    if (std::holds_alternative<AIWritingDraftState::CleanUpFormatting>(mode)) return {"Clean Up Formatting", "sparkles"};
    if (std::holds_alternative<AIWritingDraftState::Merge>(mode)) return {"Merge with AI", "sparkles"};
    return {"Rewrite with AI", "sparkles"};
}

} // namespace velmora
