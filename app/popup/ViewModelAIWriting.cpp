#include "app/popup/ViewModelAIWriting.hpp"

#include "app/popup/PopupInlineEditor.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"

namespace velmora {

namespace {

bool writingDraftIsStreaming(const ClipboardPopupViewModel& viewModel) {
    const auto edit = viewModel.inlineEditor().openEdit.get();
    return edit && edit->aiWriting && edit->aiWriting->isStreaming();
}

} // namespace

void ViewModelAIWriting::stopStreamingDraft() { viewModel_.writingPane().stopAIWritingIfStreaming(); }

void ViewModelAIWriting::reconcileAIWritingSources() { viewModel_.writingPane().reconcileAIWritingSources(); }

bool ViewModelAIWriting::switchTone(OnDeviceAIPromptCatalog::Tone tone) {
    if (writingDraftIsStreaming(viewModel_)) return false;
    viewModel_.writingPane().switchAIWritingTone(tone);
    return writingDraftIsStreaming(viewModel_);
}

bool ViewModelAIWriting::retry() {
    if (writingDraftIsStreaming(viewModel_)) return false;
    viewModel_.writingPane().retryAIWriting();
    return writingDraftIsStreaming(viewModel_);
}

} // namespace velmora
