/*
 * Passes writing-draft commands to the writing pane and reads the inline editor's open edit to
 * tell whether a draft is streaming.
 */
#include "app/popup/ViewModelAIWriting.hpp"

#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupWritingPane.hpp"

namespace velmora {

bool ViewModelAIWriting::draftIsStreaming() const {
    const auto edit = editor_.openEdit.get();
    return edit && edit->aiWriting && edit->aiWriting->isStreaming();
}

void ViewModelAIWriting::stopStreamingDraft() { writing_.stopAIWritingIfStreaming(); }

void ViewModelAIWriting::reconcileAIWritingSources() { writing_.reconcileAIWritingSources(); }

bool ViewModelAIWriting::switchTone(OnDeviceAIPromptCatalog::Tone tone) {
    // A running stream is left alone. Otherwise the state is read again after the pane's call.
    if (draftIsStreaming()) return false;
    writing_.switchAIWritingTone(tone);
    return draftIsStreaming();
}

bool ViewModelAIWriting::retry() {
    if (draftIsStreaming()) return false;
    writing_.retryAIWriting();
    return draftIsStreaming();
}

} // namespace velmora
