#pragma once

#include "app/intelligence/writing/OnDeviceAIPromptCatalog.hpp"
#include "app/popup/PopupInlineEdit.hpp"

#include <functional>
#include <string>

namespace velmora {

struct PopupPanes;

// The callbacks through which the pane's editing views act on the popup's
// panes without holding them. Built afresh at every render; each callback
// checks that the panes are still alive and does nothing once they are gone.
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

    // The record for the open edit (only its itemID is kept) over the popup's panes.
    static PaneEditActions make(const PopupInlineEdit& edit, const PopupPanes& panes);
};

} // namespace velmora
