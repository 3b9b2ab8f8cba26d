/*
 * Builds the callbacks through which the editing views reach the popup's panes. Each make call
 * gathers raw pointers to the parts into one small record and pairs it with a weak lifetime token.
 * Most callbacks come from paneEditCallback, which tests the token and then forwards its arguments
 * to a short lambda. Saving takes a longer path: the callback starts a task on the main executor,
 * and that task tests the token again before it calls the editor.
 */
#include "app/popup/detail/PaneEditActions.hpp"

#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupWritingPane.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Task.hpp"

#include <memory>
#include <utility>

namespace velmora {

namespace {

// The parts an edit's callbacks act on; they live as long as the popup's lifetime token says.
struct PaneEditTargets {
    PopupDetailEdits* edits;
    PopupInlineEditor* editor;
    PopupItemActions* itemActions;
    PopupWritingPane* writing;
    // The executor that saves are spawned on; the other pointers receive the direct calls.
    Executor* main;
};

// The parts behind `alive`, or null once the popup is gone.
const PaneEditTargets* paneEditTarget(const std::weak_ptr<bool>& alive, const PaneEditTargets& targets) {
    // The result points at the caller's own `targets`, so it must not outlive that object. The
    // lock ends on return and does not keep the popup alive, so the answer holds for the moment of
    // the call and code that runs later has to ask again.
    const auto held = alive.lock();
    return held && *held ? &targets : nullptr;
}

// A save runs later on the main executor; the popup may be gone by then.
Task<void> runPaneEditSave(std::weak_ptr<bool> alive, PaneEditTargets targets, bool thenPaste) {
    // `target` points into this coroutine's own copy of `targets`, which is why that parameter is
    // passed by value and not by reference.
    const PaneEditTargets* target = paneEditTarget(alive, targets);
    if (target == nullptr) co_return;
    auto saving = target->editor->save(thenPaste);
    co_await std::move(saving);
}

// A callback that calls `call` on the parts while the popup exists.
template <typename... Args, typename Call>
std::function<void(Args...)> paneEditCallback(std::weak_ptr<bool> alive, PaneEditTargets targets, Call call) {
    // The closure owns copies of the token, the pointers and the call, so it can outlive the make
    // call that built it. Callers spell out the argument types, and the type of `call` is deduced.
    return [alive = std::move(alive), targets, call = std::move(call)](Args... args) {
        if (const PaneEditTargets* target = paneEditTarget(alive, targets)) call(*target, args...);
    };
}

std::function<void()> paneEditSaveCallback(std::weak_ptr<bool> alive, PaneEditTargets targets, bool thenPaste) {
    return [alive = std::move(alive), targets, thenPaste] {
        // Tested here because the executor is itself reached through the pointers. The task gets
        // copies of the token and targets, so it does not depend on this closure still existing
        // when it runs.
        const PaneEditTargets* target = paneEditTarget(alive, targets);
        if (target == nullptr) return;
        Task<void> saving = runPaneEditSave(alive, targets, thenPaste);
        spawn(*target->main, std::move(saving));
    };
}

} // namespace

PaneEditActions PaneEditActions::make(const PopupInlineEdit& edit, const PopupPanes& panes) {
    // The order must match the fields of PaneEditTargets, as this is positional initialisation.
    const PaneEditTargets targets{&panes.edits, &panes.edits.inlineEditor(), &panes.itemActions, &panes.writing,
                                  &panes.main};
    const std::weak_ptr<bool> alive = panes.lifetime;
    using Targets = const PaneEditTargets&;
    PaneEditActions actions;

    actions.onChange = paneEditCallback<const std::string&>(
        alive, targets, [](Targets t, const std::string& text) { t.edits->updateInlineDraft(text); });
    actions.onSave = paneEditSaveCallback(alive, targets, false);
    actions.onSaveAndPaste = paneEditSaveCallback(alive, targets, true);
    actions.onCancel = paneEditCallback<>(alive, targets, [](Targets t) { t.edits->cancelInlineEdit(); });
    actions.onCopy = paneEditCallback<const std::string&>(
        alive, targets, [](Targets t, const std::string& text) { t.editor->copyFrom(text); });
    // Answers whether the edit this record was built for is still the open one. It compares item
    // ids at the time of the call: a record made for clip A gives false once clip B is being
    // edited. It also gives false when the popup is gone, when no edit is open, and while the
    // discard question is up.
    actions.isCurrent = [alive, targets, itemID = edit.itemID] {
        const PaneEditTargets* target = paneEditTarget(alive, targets);
        if (target == nullptr) return false;
        const auto open = target->editor->openEdit.get();
        if (!open || open->itemID != itemID) return false;
        return !open->isAskingToDiscard;
    };
    // A plain value, not a callback: a reveal shows up here only in the next record that is built.
    actions.isConcealed = panes.edits.inlineEditor().isConcealed();
    actions.onReveal = paneEditCallback<>(alive, targets, [](Targets t) { t.itemActions->revealInlineEdit(); });
    actions.onKeepEditing =
        paneEditCallback<>(alive, targets, [](Targets t) { t.edits->keepEditingNewSnippetDraft(); });
    actions.onDiscard = paneEditCallback<>(alive, targets, [](Targets t) { t.edits->discardNewSnippetDraft(); });
    actions.onPasteOutcome = paneEditCallback<PasteOutcome>(
        alive, targets, [](Targets t, PasteOutcome outcome) { t.edits->handleInlinePasteOutcome(outcome); });
    actions.onSwitchAITone = paneEditCallback<OnDeviceAIPromptCatalog::Tone>(
        alive, targets, [](Targets t, OnDeviceAIPromptCatalog::Tone tone) { t.writing->switchAIWritingTone(tone); });
    actions.onRetryAI = paneEditCallback<>(alive, targets, [](Targets t) { t.writing->retryAIWriting(); });
    actions.onStopAI = paneEditCallback<>(alive, targets, [](Targets t) { t.writing->stopAIWritingIfStreaming(); });
    // Written out by hand because paneEditCallback makes callbacks without a result. False means
    // that the popup is gone or that undoAIWritingDraft itself returned false.
    actions.onUndoAI = [alive, targets] {
        const PaneEditTargets* target = paneEditTarget(alive, targets);
        return target != nullptr && target->writing->undoAIWritingDraft();
    };
    actions.onUseOriginalWithoutAI =
        paneEditCallback<>(alive, targets, [](Targets t) { t.writing->useOriginalTextWithoutAI(); });
    actions.onPasteWithoutSavingAI =
        paneEditCallback<>(alive, targets, [](Targets t) { t.writing->pasteAIWritingResultWithoutSaving(); });
    return actions;
}

} // namespace velmora
