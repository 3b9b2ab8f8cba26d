#include "app/popup/detail/PaneEditActions.hpp"

#include "app/popup/PopupInlineEditor.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <memory>
#include <utility>

namespace velmora {

namespace {

// The view model behind `alive`, or null once it is gone.
ClipboardPopupViewModel* paneEditTarget(const std::weak_ptr<bool>& alive, ClipboardPopupViewModel* model) {
    const auto held = alive.lock();
    return held && *held ? model : nullptr;
}

// A save runs later on the main executor; the model may be gone by then.
Task<void> runPaneEditSave(std::weak_ptr<bool> alive, ClipboardPopupViewModel* model, bool thenPaste) {
    ClipboardPopupViewModel* target = paneEditTarget(alive, model);
    if (target == nullptr) co_return;
    auto saving = target->inlineEditor().save(thenPaste);
    co_await std::move(saving);
}

// A callback that calls `call` on the view model while it exists.
template <typename... Args, typename Call>
std::function<void(Args...)> paneEditCallback(std::weak_ptr<bool> alive, ClipboardPopupViewModel* model,
                                              Call call) {
    return [alive = std::move(alive), model, call = std::move(call)](Args... args) {
        if (ClipboardPopupViewModel* target = paneEditTarget(alive, model)) call(*target, args...);
    };
}

std::function<void()> paneEditSaveCallback(std::weak_ptr<bool> alive, ClipboardPopupViewModel* model,
                                           bool thenPaste) {
    return [alive = std::move(alive), model, thenPaste] {
        ClipboardPopupViewModel* target = paneEditTarget(alive, model);
        if (target == nullptr) return;
        Task<void> saving = runPaneEditSave(alive, model, thenPaste);
        spawn(target->mainExecutor(), std::move(saving));
    };
}

} // namespace

PaneEditActions PaneEditActions::make(const PopupInlineEdit& edit, ClipboardPopupViewModel& viewModel) {
    ClipboardPopupViewModel* model = &viewModel;
    const std::weak_ptr<bool> alive = viewModel.lifetime();
    PaneEditActions actions;

    actions.onChange = paneEditCallback<const std::string&>(
        alive, model, [](ClipboardPopupViewModel& vm, const std::string& text) { vm.detailEdits().updateInlineDraft(text); });
    actions.onSave = paneEditSaveCallback(alive, model, false);
    actions.onSaveAndPaste = paneEditSaveCallback(alive, model, true);
    actions.onCancel = paneEditCallback<>(alive, model, [](ClipboardPopupViewModel& vm) { vm.detailEdits().cancelInlineEdit(); });
    actions.onCopy = paneEditCallback<const std::string&>(
        alive, model, [](ClipboardPopupViewModel& vm, const std::string& text) { vm.inlineEditor().copyFrom(text); });
    actions.isCurrent = [alive, model, itemID = edit.itemID] {
        ClipboardPopupViewModel* target = paneEditTarget(alive, model);
        if (target == nullptr) return false;
        const auto open = target->inlineEditor().openEdit.get();
        if (!open || open->itemID != itemID) return false;
        return !open->isAskingToDiscard;
    };
    actions.isConcealed = viewModel.inlineEditor().isConcealed();
    actions.onReveal = paneEditCallback<>(alive, model, [](ClipboardPopupViewModel& vm) { vm.itemActions().revealInlineEdit(); });
    actions.onKeepEditing =
        paneEditCallback<>(alive, model, [](ClipboardPopupViewModel& vm) { vm.detailEdits().keepEditingNewSnippetDraft(); });
    actions.onDiscard =
        paneEditCallback<>(alive, model, [](ClipboardPopupViewModel& vm) { vm.detailEdits().discardNewSnippetDraft(); });
    actions.onPasteOutcome = paneEditCallback<PasteOutcome>(
        alive, model, [](ClipboardPopupViewModel& vm, PasteOutcome outcome) { vm.detailEdits().handleInlinePasteOutcome(outcome); });
    actions.onSwitchAITone = paneEditCallback<OnDeviceAIPromptCatalog::Tone>(
        alive, model, [](ClipboardPopupViewModel& vm, OnDeviceAIPromptCatalog::Tone tone) { vm.writingPane().switchAIWritingTone(tone); });
    actions.onRetryAI = paneEditCallback<>(alive, model, [](ClipboardPopupViewModel& vm) { vm.writingPane().retryAIWriting(); });
    actions.onStopAI =
        paneEditCallback<>(alive, model, [](ClipboardPopupViewModel& vm) { vm.writingPane().stopAIWritingIfStreaming(); });
    actions.onUndoAI = [alive, model] {
        ClipboardPopupViewModel* target = paneEditTarget(alive, model);
        return target != nullptr && target->writingPane().undoAIWritingDraft();
    };
    actions.onUseOriginalWithoutAI =
        paneEditCallback<>(alive, model, [](ClipboardPopupViewModel& vm) { vm.writingPane().useOriginalTextWithoutAI(); });
    actions.onPasteWithoutSavingAI =
        paneEditCallback<>(alive, model, [](ClipboardPopupViewModel& vm) { vm.writingPane().pasteAIWritingResultWithoutSaving(); });
    return actions;
}

} // namespace velmora
