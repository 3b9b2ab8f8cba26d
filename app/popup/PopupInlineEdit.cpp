/*
 * Derives from an edit's fields what the pane may say and allow: the problem text, whether Save is
 * enabled and whether cancelling loses text.
 */
#include "app/popup/PopupInlineEdit.hpp"

#include "platform/foundation/Text.hpp"

namespace velmora {

std::optional<std::string> PopupInlineEdit::problemMessage() const {
    if (!problem) return std::nullopt;
    if (const auto* couldNotSave = std::get_if<CouldNotSave>(&*problem)) return couldNotSave->message;
    return std::string("This ") + (isSnippet ? "snippet" : "clip") + " changed after you started editing. " +
           "Save again to replace it with your text.";
}

bool PopupInlineEdit::canSave() const {
    // While the model writes, saving waits for the phase Ready or Stopped; after a fallback to a
    // manual draft the phase no longer counts.
    if (aiWriting && !aiWriting->fellBackToManualDraft) {
        const bool settled = std::holds_alternative<AIWritingDraftState::Ready>(aiWriting->phase) ||
                             std::holds_alternative<AIWritingDraftState::Stopped>(aiWriting->phase);
        if (!settled) return false;
    }
    if (target != Target::newSnippet) return true;
    return !Text::trimmingSpacesAndNewlines(draft).empty();
}

bool PopupInlineEdit::discardWouldLoseText() const {
    if (target != Target::newSnippet) return false;
    return Text::trimmingSpacesAndNewlines(draft) != Text::trimmingSpacesAndNewlines(base);
}

} // namespace velmora
