#pragma once

#include "app/intelligence/writing/OnDeviceAIPromptCatalog.hpp"
#include "app/popup/PopupInlineEdit.hpp"

#include <functional>
#include <string>

namespace velmora {

class ClipboardPopupViewModel;

// The callbacks through which the pane's editing views act on the popup's
// view model without holding it. Built afresh at every render; each callback
// checks that the view model is still alive and does nothing once it is gone.
struct PaneEditActions {
    using PasteOutcome = PopupInlineEdit::PasteOutcome;

    std::function<void(const std::string&)> onChange;
    std::function<void()> onSave;
    std::function<void()> onSaveAndPaste;
    std::function<void()> onCancel;
    std::function<void(const std::string&)> onCopy;
    std::function<bool()> isCurrent;
    // A snapshot taken when the record was built.
    bool isConcealed = false;
    std::function<void()> onReveal;
    std::function<void()> onKeepEditing;
    std::function<void()> onDiscard;
    std::function<void(PasteOutcome)> onPasteOutcome;
    std::function<void(OnDeviceAIPromptCatalog::Tone)> onSwitchAITone;
    std::function<void()> onRetryAI;
    std::function<void()> onStopAI;
    std::function<bool()> onUndoAI;
    std::function<void()> onUseOriginalWithoutAI;
    std::function<void()> onPasteWithoutSavingAI;

    // The record for the open edit (only its itemID is kept) over the view model.
    static PaneEditActions make(const PopupInlineEdit& edit, ClipboardPopupViewModel& viewModel);
};

} // namespace velmora
