#pragma once

#include "app/popup/AIWritingDraftState.hpp"

#include <optional>
#include <string>
#include <variant>

namespace velmora {

// An edit open in the popup's detail pane: a clip's text or note, or a new
// snippet. The draft is what the editor holds; `base` is the clip's text when
// the edit began (or when a change made elsewhere was last taken in), so a
// save can tell whether the clip changed under the edit.
struct PopupInlineEdit {
    enum class Target { content, note, newSnippet };
    // What a paste into the editor did.
    enum class PasteOutcome { textOnly, insertedTextDroppedMedia, rejectedMediaOnly };

    // Where a new snippet's draft came from.
    struct SnippetSource {
        std::optional<std::string> title;
        std::optional<std::string> category;
        bool isDetectedSecret = false;
        bool operator==(const SnippetSource&) const = default;
    };

    // Why the last save did not go through.
    struct CouldNotSave {
        std::string message;
        bool operator==(const CouldNotSave&) const = default;
    };
    struct ChangedElsewhere {
        bool operator==(const ChangedElsewhere&) const = default;
    };
    using Problem = std::variant<CouldNotSave, ChangedElsewhere>;

    std::string itemID;
    std::string draft;
    std::string base;
    bool sourceHasFormatting = false;
    Target target = Target::content;
    // The edited clip is one of the user's snippets.
    bool isSnippet = false;
    std::optional<SnippetSource> snippetSource;
    std::optional<Problem> problem;
    bool isSaving = false;
    // The draft may hold a secret and is hidden until revealed.
    bool mayHoldSecret = false;
    bool isAskingToDiscard = false;
    bool openedDetailPane = false;
    std::optional<std::string> pasteNotice;
    // Present while the on-device model writes the draft.
    std::optional<AIWritingDraftState> aiWriting;

    // An on-device writing draft.
    bool isAIWritingDraft() const { return aiWriting.has_value(); }
    // What the pane says about the last failed save; none without a problem.
    std::optional<std::string> problemMessage() const;
    // Whether Save may be pressed now.
    bool canSave() const;
    // Cancelling a new snippet now would lose text the user wrote.
    bool discardWouldLoseText() const;

    bool operator==(const PopupInlineEdit&) const = default;
};

} // namespace velmora
