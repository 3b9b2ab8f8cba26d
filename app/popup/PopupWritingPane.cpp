#include "app/popup/PopupWritingPane.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"

#include <utility>

namespace velmora {

void PopupWritingPane::switchAIWritingTone(OnDeviceAIPromptCatalog::Tone tone) { owner_.switchAIWritingTone(tone); }
void PopupWritingPane::retryAIWriting() { owner_.retryAIWriting(); }
bool PopupWritingPane::stopAIWritingIfStreaming() { return owner_.stopAIWritingIfStreaming(); }
bool PopupWritingPane::undoAIWritingDraft() { return owner_.undoAIWritingDraft(); }
void PopupWritingPane::useOriginalTextWithoutAI() { owner_.useOriginalTextWithoutAI(); }
void PopupWritingPane::pasteAIWritingResultWithoutSaving() { owner_.pasteAIWritingResultWithoutSaving(); }
bool PopupWritingPane::isAIWritingDraft() const { return owner_.isAIWritingDraft(); }
OnDeviceAIWritingService* PopupWritingPane::aiWritingService() const { return owner_.aiWritingService(); }
bool PopupWritingPane::hasAIWritingTask() const { return owner_.hasAIWritingTask(); }
void PopupWritingPane::beginMergeSelectionWithAI() { owner_.beginMergeSelectionWithAI(); }
void PopupWritingPane::beginMergeStackWithAI(PasteStackManager* stack) { owner_.beginMergeStackWithAI(stack); }
bool PopupWritingPane::canOfferMergePasteStackWithAI(PasteStackManager* stack) {
    return owner_.canOfferMergePasteStackWithAI(stack);
}
void PopupWritingPane::reconcileAIWritingSources() { owner_.reconcileAIWritingSources(); }
void PopupWritingPane::cancelAIWritingTask() { owner_.cancelAIWritingTask(); }
std::function<void(std::string_view event)>& PopupWritingPane::recordDraftUsage() const {
    return owner_.recordDraftUsage;
}
const PopupDraftWorkCounters& PopupWritingPane::workCounters() const { return owner_.workCounters(); }

} // namespace velmora
