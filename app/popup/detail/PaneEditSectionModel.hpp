#pragma once

#include "app/intelligence/writing/OnDeviceAIPromptCatalog.hpp"
#include "app/popup/PopupInlineEdit.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What the pane's edit section shows for an open edit: which face (the discard question, a
// notice that hides the text, or the editor with its notices), the AI writing header and the
// rows of buttons. Plain values, worked out from the edit and two flags on every render; the
// widgets only lay them out.

// A one-symbol notice above or instead of the editor.
struct PaneEditNotice {
    std::string text;
    std::string symbol;
    std::string identifier;
    // Limited to one line (the paste notice); the others wrap.
    bool singleLine = false;
    bool operator==(const PaneEditNotice&) const = default;
};

// A button of the section. `action` says which edit callback it calls.
struct PaneEditButton {
    enum class Action {
        cancel,
        stopAI,
        pasteWithoutSavingAI,
        saveAndPaste,
        save,
        reveal,
        discard,
        keepEditing,
        useOriginalWithoutAI,
        switchTone,
        retryAI,
        undoAI,
    };

    std::string title;
    std::string accessibilityLabel;
    std::string identifier;
    Action action = Action::cancel;
    bool isEnabled = true;
    // The prominent style; the others are bordered.
    bool isDefault = false;
    // Empty: no tooltip beyond the accessibility label.
    std::string helpText;
    // The tone a tone button switches to.
    OnDeviceAIPromptCatalog::Tone tone = OnDeviceAIPromptCatalog::Tone::rewrite;
    bool operator==(const PaneEditButton&) const = default;
};

// The AI writing header above the editor of an AI draft.
struct PaneAIWritingHeader {
    enum class PhaseLine { none, streaming, stopped, failed };

    // "Written by AI …", absent once the user fell back to the original text.
    std::optional<PaneEditNotice> disclosure;
    PhaseLine phaseLine = PhaseLine::none;
    // The progress text beside the spinner while streaming.
    std::string streamingText;
    // "Stopped." or the failure's message.
    std::optional<PaneEditNotice> phaseNotice;
    // What to do next after a failure.
    std::optional<std::string> failureHint;
    // "Save as Snippet" under a failure that has an original text to fall back to.
    std::optional<PaneEditButton> fallbackButton;
    std::optional<PaneEditNotice> sourceChanged;
    // The controls row (tones, Try Again, Undo); empty: no row.
    std::vector<PaneEditButton> controls;
    bool operator==(const PaneAIWritingHeader&) const = default;
};

// How the editor itself is set up.
struct PaneEditorSetup {
    bool isEditable = true;
    // A note's save-and-paste key only saves.
    bool saveAndPasteKeySaves = false;
    std::string accessibilityLabel;
    std::string accessibilityIdentifier = "detail-panel.editor";
    bool operator==(const PaneEditorSetup&) const = default;
};

struct PaneEditSectionFace {
    enum class Kind { discardQuestion, screenObscured, concealed, editor };

    Kind kind = Kind::editor;
    // Kind::editor only: the notices and the header, each when its condition holds.
    std::optional<PaneEditNotice> headingNotice;
    std::optional<PaneEditNotice> pasteNotice;
    std::optional<PaneAIWritingHeader> aiHeader;
    bool showsEditor = false;
    PaneEditorSetup editor;
    // Every kind but the discard question.
    std::optional<PaneEditNotice> problemNotice;
    // The trailing row of edit buttons (absent with the discard question).
    std::vector<PaneEditButton> editButtons;
    // Kind::concealed: the Reveal button. Kind::discardQuestion: Discard and Keep Editing.
    std::vector<PaneEditButton> noticeButtons;
    bool operator==(const PaneEditSectionFace&) const = default;
};

namespace PaneEditSectionModel {

// The texts the section shows beside its computed parts.
inline constexpr const char* bullets = "••••••••••••••••••••••••";
inline constexpr const char* concealedLabel = "Hidden. Your changes are kept.";
inline constexpr const char* concealedText = "Hidden, because it may hold a secret. Your changes are kept.";
inline constexpr const char* discardHeading = "You have an unsaved snippet";
inline constexpr const char* discardText = "Discarding it loses what you have written. This cannot be undone.";
inline constexpr const char* obscuredLabel = "Content hidden because screen sharing is active";

PaneEditSectionFace face(const PopupInlineEdit& edit, bool isConcealed, bool isScreenObscured);
PaneAIWritingHeader aiWritingHeader(const AIWritingDraftState& state);
// The hint under a failure, if it has one.
std::optional<std::string> failureHint(const OnDeviceAIWritingFailure& failure);

} // namespace PaneEditSectionModel

// The heading of the new snippet pane.
struct NewSnippetDraftHeading {
    std::string title;
    std::string symbol;
    bool operator==(const NewSnippetDraftHeading&) const = default;

    static NewSnippetDraftHeading of(const PopupInlineEdit& edit);
};

} // namespace velmora
