#pragma once

#include "app/intelligence/writing/OnDeviceAIPromptCatalog.hpp"
#include "app/popup/PopupPaneTypes.hpp"

#include <cstdint>
#include <functional>
#include <string_view>

namespace velmora {

class ClipboardPopupViewModel;
class OnDeviceAIWritingService;
class PasteStackManager;

// The on-device writing drafts: starting one from a clip, the selection or the
// paste stack, their controls, and the task that writes them.
// The popup's model owns it (ClipboardPopupViewModel::writingPane()); a view that shows this part
// of the popup is handed it and includes nothing of the rest.
class PopupWritingPane {
public:
    explicit PopupWritingPane(ClipboardPopupViewModel& owner) : owner_(owner) {}
    PopupWritingPane(const PopupWritingPane&) = delete;
    PopupWritingPane& operator=(const PopupWritingPane&) = delete;

    // The writing draft's controls; they refuse while the writing model is unavailable.
    void switchAIWritingTone(OnDeviceAIPromptCatalog::Tone tone);
    void retryAIWriting();
    bool stopAIWritingIfStreaming();
    bool undoAIWritingDraft();
    void useOriginalTextWithoutAI();
    void pasteAIWritingResultWithoutSaving();
    // The open edit is a draft the writing model writes.
    bool isAIWritingDraft() const;
    OnDeviceAIWritingService* aiWritingService() const;
    // A writing task is running (it ends by itself once its outcome landed or was dropped).
    bool hasAIWritingTask() const;
    // Merges the multi-selected clips, in display order, into a writing draft.
    void beginMergeSelectionWithAI();
    // Merges the paste stack's clips (none: the popup's own stack) into a writing draft.
    void beginMergeStackWithAI(PasteStackManager* stack = nullptr);
    bool canOfferMergePasteStackWithAI(PasteStackManager* stack = nullptr);
    // Re-checks the open draft's sources against the history.
    void reconcileAIWritingSources();
    // Ends the running writing task, if any, leaving the draft as it is.
    void cancelAIWritingTask();
    // Usage events of the drafts, by their wire names ("ai_writing_started", "snippet_composer_opened", ...);
    // none records nothing.
    std::function<void(std::string_view event)>& recordDraftUsage() const;
    const PopupDraftWorkCounters& workCounters() const;

private:
    ClipboardPopupViewModel& owner_;
};

} // namespace velmora
