/*
 * Merges several selected clips into one text to copy or paste, queues clips on the paste stack,
 * and pastes or records that stack. Key handlers first give way to renames, edits, pickers and
 * panels, then act on the selection. Merging and pasting the whole stack follow one path: resolve
 * the texts, join them, screen the result off the main thread, put it on the clipboard, and ask
 * for the paste. These coroutines may outlive the model, so they carry a weak alive flag and test
 * it after each wait before touching members.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/history/ClipboardManager.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/window/MultiClipPasteTip.hpp"
#include "app/shell/AppNotifications.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

namespace {

// Upper limit handed to Text::prefix, so a long clip does not fill the banner.
constexpr std::size_t multiClipBannerPreviewCharacters = 60;
constexpr const char* multiClipStackSymbol = "square.stack.3d.up.fill";
constexpr const char* multiClipSecretPreview = "Paste it from this list, where you can see it";

// Newlines go between texts and not after the last: "a" and "b" give "a", newline, "b". One text
// comes back unchanged, and an empty list gives an empty string.
std::string multiClipJoined(const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += texts[i];
    }
    return joined;
}

} // namespace

// --- multi-clip paste and copy ----------------------------------------------------------

std::optional<JoinHandle<void>> ClipboardPopupViewModel::submitShiftReturn() {
    // If a discard question was showing, the key only withdraws it and nothing is pasted.
    if (inlineEditing_->keepEditingNewSnippetDraft()) return std::nullopt;
    if (rename.get().itemID || inlineEditing_->isEditingInline()) return std::nullopt;
    // An open picker blocks the key, except while the popup is being observed.
    if (customCategoryPicker.get() && !isBeingObserved.get()) return std::nullopt;
    if (actionPanel_) {
        const auto& all = actionPanel_->allActions;
        // Searches all of the panel's actions rather than the filtered ones, so the paste action
        // is found even when the filter text hides it. Without one, the highlighted action runs.
        const auto paste = std::find_if(all.begin(), all.end(), [](const PopupItemAction& action) {
            return action.kind == PopupItemAction::Kind::pasteSelection;
        });
        if (paste != all.end()) {
            // Copied because the original lives in the panel's own list, which running the action
            // may replace.
            const PopupItemAction action = *paste;
            run(action);
        } else {
            runSelectedAction();
        }
        return latestMultiClipTask_;
    }
    if (multiSelectedItemIDs.get().size() > 1) {
        auto started = executeMultiClipMerge(true);
        // An earlier handle is replaced only when a merge really started.
        if (started) latestMultiClipTask_ = started;
        return started;
    }
    // With at most one clip selected this is an ordinary paste of the current row, which returns
    // no handle.
    if (canSelectCurrent()) {
        const VelmoraItem target = displayItems_[static_cast<std::size_t>(selectedIndex_)];
        pasteItem(target);
    }
    return std::nullopt;
}

// Returns a handle only if a merge was started; a refusal shows its banner and returns nothing.
// The forPaste flag decides whether the joined text is also pasted or just left on the clipboard.
std::optional<JoinHandle<void>> ClipboardPopupViewModel::executeMultiClipMerge(bool forPaste) {
    if (multiSelectedItemIDs.get().size() <= 1) return std::nullopt;
    std::vector<VelmoraItem> clips = selectedItemsInDisplayOrder();
    // The number of ids and the number of clips found can differ: if two ids yield a single clip,
    // there is nothing to merge.
    if (clips.size() < 2) return std::nullopt;
    // The whole selection is searched for secrets before the text check, so a selection with both
    // a secret and an image gets the secret refusal.
    for (const VelmoraItem& clip : clips) {
        if (isSecret(clip) || ClipboardManager::detectedSecretReason(clip)) {
            showMultiClipSecretMergeRefusal();
            return std::nullopt;
        }
    }
    for (const VelmoraItem& clip : clips) {
        if (!PopupItemActionCatalogue::bearsText(clip.contentTypes)) {
            showMultiClipBinaryMergeRefusal();
            return std::nullopt;
        }
    }
    // Cleared only after both checks pass, so a refused merge leaves the selection in place. The
    // clips were copied out above and are unaffected.
    clearMultiSelection();
    if (pasteStack_ != nullptr) noteMultiClipFeatureUsed(*pasteStack_);
    // The flag is passed on weakly, so the waiting task does not keep it alive by itself.
    Task<void> merging = runMultiClipMerge(std::move(clips), forPaste, alive_);
    return spawn(main_, std::move(merging));
}

// Nothing reaches the clipboard until the texts are resolved, joined and screened, so a failure on
// the way leaves its contents unchanged.
Task<void> ClipboardPopupViewModel::runMultiClipMerge(std::vector<VelmoraItem> clips, bool forPaste,
                                                      std::weak_ptr<bool> alive) {
    {
        // The inner scope releases this hold on the flag before the first wait; it only covers a
        // model that went away before the task began.
        const auto held = alive.lock();
        if (!held || !*held) co_return;
    }
    auto resolving = resolveMultiSelectionTexts(clips);
    const MultiSelectionTexts resolved = co_await std::move(resolving);
    // This hold lasts to the end of the coroutine, so after the next wait testing the flag's value
    // is enough and no second lock is needed.
    const auto held = alive.lock();
    if (!held || !*held) co_return;
    if (const auto* failure = std::get_if<MultiClipMergeFailure>(&resolved)) {
        if (*failure == MultiClipMergeFailure::unreadable) {
            // Only a paste posts the failed confirmation; a copy just shows its banner.
            if (forPaste)
                center_.post(AppNotifications::pasteConfirmationRequested,
                             nlohmann::json{{AppNotifications::successKey, false}});
            showConfirmation("Could not read selected clips",
                             "Decrypting one or more selected items failed; clipboard left unchanged",
                             "exclamationmark.triangle", true);
            co_return;
        }
        if (*failure == MultiClipMergeFailure::secret) {
            showMultiClipSecretMergeRefusal();
        } else {
            showMultiClipBinaryMergeRefusal();
        }
        if (forPaste) {
            center_.post(AppNotifications::pasteConfirmationRequested,
                         nlohmann::json{{AppNotifications::successKey, false}});
        }
        co_return;
    }
    // Shared ownership lets the screening job read the text off the main thread while this
    // coroutine keeps it for the clipboard.
    auto joined = std::make_shared<const std::string>(multiClipJoined(std::get<std::vector<std::string>>(resolved)));
    // The joined text is screened as a whole, since that is what the clipboard receives; checks on
    // single clips do not cover what they form together.
    auto screening = checkOffMain([joined] { return ClipboardManager::textHoldsSecret(*joined); });
    const bool holdsSecret = co_await std::move(screening);
    if (!*held) co_return;
    manager_.copyScreenedTextToClipboard(*joined, holdsSecret);
    // A copy ends here: the access counts and restore notes below are kept for pastes.
    if (!forPaste) {
        showConfirmation("Copied " + std::to_string(clips.size()) + " items", "Joined with newlines on the clipboard",
                         "checkmark.circle.fill", false);
        co_return;
    }
    for (const VelmoraItem& clip : clips) {
        manager_.updateAccessCount(clip);
        manager_.noteRestore(clip);
    }
    // Saved once after the loop, so one save covers the counts of all merged clips.
    manager_.saveClipboardHistoryAsync();
    center_.post(ClipboardManager::clipboardDidChange);
    requestPopupPaste();
}

// Used both by the check before the merge and by the one made after the texts are resolved.
void ClipboardPopupViewModel::showMultiClipSecretMergeRefusal() {
    showConfirmation("Cannot merge detected secrets",
                     "Paste secret clips one at a time so clipboard concealment stays active",
                     "lock.trianglebadge.exclamationmark", true);
}

void ClipboardPopupViewModel::showMultiClipBinaryMergeRefusal() {
    showConfirmation("Only text clips can be merged",
                     "Use Add to Paste Stack (Ctrl+Shift+S) to paste images or files one by one",
                     "photo.badge.exclamationmark", true);
}

// --- queueing on the paste stack ---------------------------------------------------------

bool ClipboardPopupViewModel::handlePasteStackChord() {
    // False means the chord was not used here, which is the answer while a rename or inline edit
    // has the keys.
    if (rename.get().itemID || inlineEditing_->isEditingInline()) return false;
    if (customCategoryPicker.get() && !isBeingObserved.get()) return false;
    if (actionPanel_) {
        // An open panel decides alone: if it has no action for this chord, the result is false and
        // the selection behind it is not queued.
        const auto action = panelActionPrintingCommandShift(std::string("s"));
        if (!action) return false;
        const PopupItemAction chosen = *action;
        run(chosen);
        return true;
    }
    // True even if queueing is then refused, because the chord has been dealt with.
    if (multiSelectedItemIDs.get().size() > 1) {
        queueSelectionToPasteStack();
        return true;
    }
    if (!canSelectCurrent() || !selectedItemID_) return false;
    // The selected id may no longer be among the displayed rows; then nothing is queued.
    const auto found = std::find_if(displayItems_.begin(), displayItems_.end(),
                                    [this](const VelmoraItem& item) { return item.id == *selectedItemID_; });
    if (found == displayItems_.end()) return false;
    const VelmoraItem item = *found;
    // The hook is optional, and it runs before the clip is added, so a refused addition is
    // recorded too.
    if (recordItemAction) recordItemAction(PopupItemAction::plain(PopupItemAction::Kind::addToPasteStack));
    addToPasteStack(item);
    return true;
}

void ClipboardPopupViewModel::queueSelectionToPasteStack() {
    const std::vector<VelmoraItem> clips = selectedItemsInDisplayOrder();
    if (clips.size() < 2) return;
    // All or nothing: a single secret among the clips refuses the whole selection before anything
    // is appended.
    for (const VelmoraItem& clip : clips) {
        if (isSecret(clip) || ClipboardManager::detectedSecretReason(clip)) {
            confirmPasteStackRefusedSecret(false);
            return;
        }
    }
    // Tested before the selection is cleared, so without a stack the selection remains.
    if (pasteStack_ == nullptr) {
        refuseWithoutPasteStack("queueing the selection");
        return;
    }
    PasteStackManager& stack = *pasteStack_;
    clearMultiSelection();
    noteMultiClipFeatureUsed(stack);
    // Appended in display order, which is the order the banner promises for pasting. The stack
    // gets the id and a preview, not the item itself.
    for (const VelmoraItem& clip : clips) stack.append(clip.id, PasteStackManager::safePreview(clip));
    const std::string shortcut = pasteFromStackShortcutDisplay();
    // The title counts this selection and the second line the whole stack: queueing 3 clips onto 2
    // entries reads "Queued 3 items" and, with each adding one entry, "Added — 5 in stack".
    showConfirmation(
        "Queued " + std::to_string(clips.size()) + " items \u2014 press " + shortcut + " to paste in order",
        "Added \u2014 " + std::to_string(stack.entries.get().size()) + " in stack", multiClipStackSymbol, false);
}

// The secret check comes before the stack check, so a secret gets its banner even when there is no
// stack. A missing stack is only logged.
void ClipboardPopupViewModel::addToPasteStack(const VelmoraItem& item) {
    if (ClipboardManager::detectedSecretReason(item)) {
        confirmPasteStackRefusedSecret(false);
        return;
    }
    if (pasteStack_ == nullptr) {
        refuseWithoutPasteStack("queueing a clip");
        return;
    }
    noteMultiClipFeatureUsed(*pasteStack_);
    pasteStack_->append(item.id, PasteStackManager::safePreview(item));
}

// While the popup is observed, a general label replaces the clip's text; otherwise the preview is
// cut to its first 60 characters.
void ClipboardPopupViewModel::confirmPasteStackAppend(long long depth, const std::string& preview) {
    std::string shown =
        isBeingObserved.get() ? std::string("Clipboard item") : Text::prefix(preview, multiClipBannerPreviewCharacters);
    showConfirmation("Added \u2014 " + std::to_string(depth) + " in stack", std::move(shown), multiClipStackSymbol,
                     false);
}

// The flag picks the title: true for a secret met while pasting from the stack, false for one
// refused on the way in.
void ClipboardPopupViewModel::confirmPasteStackRefusedSecret(bool atDispense) {
    showConfirmation(atDispense ? PasteStackManager::secretNotPastedTitle : "Secrets can't go in the paste stack",
                     multiClipSecretPreview, "lock.fill", true);
}

void ClipboardPopupViewModel::confirmPasteStackEmpty() {
    showConfirmation(PasteStackManager::emptyTitle, PasteStackManager::emptyMessage,
                     "square.stack.3d.up.slash", false);
}

void ClipboardPopupViewModel::confirmPasteStackEntryMissing() {
    showConfirmation(PasteStackManager::missingEntryTitle, PasteStackManager::missingEntryMessage,
                     "square.stack.3d.up.slash", false);
}

// --- pasting the whole stack, recording ------------------------------------------------

std::optional<JoinHandle<void>> ClipboardPopupViewModel::pasteAllFromStack(PasteStackManager* stack) {
    // A stack given by the caller takes precedence; null means the popup's own.
    PasteStackManager* chosen = stack != nullptr ? stack : pasteStack_;
    if (chosen == nullptr) {
        refuseWithoutPasteStack("pasting the whole stack");
        return std::nullopt;
    }
    // An empty stack gets its banner at once, without starting a task.
    if (chosen->entries.get().empty()) {
        confirmPasteStackEmpty();
        return std::nullopt;
    }
    // The batch remembers which entries it took, so that only these are removed once pasted.
    PasteStackManager::Batch batch = chosen->batchForPasteAll();
    // The task keeps the plain stack pointer, so the chosen stack has to live until the task is
    // done.
    Task<void> pasting = runPasteAllFromStack(std::move(batch), chosen, alive_);
    latestMultiClipTask_ = spawn(main_, std::move(pasting));
    return latestMultiClipTask_;
}

// Entries leave the stack only after all texts have been read and screened. A failure before that
// keeps them queued, so they can still be pasted one by one as the banners suggest.
Task<void> ClipboardPopupViewModel::runPasteAllFromStack(PasteStackManager::Batch batch, PasteStackManager* stack,
                                                         std::weak_ptr<bool> alive) {
    {
        const auto held = alive.lock();
        if (!held || !*held) co_return;
    }
    auto resolving = resolveStackBatchTexts(batch.entries);
    const StackBatchResolution resolved = co_await std::move(resolving);
    const auto held = alive.lock();
    if (!held || !*held) co_return;
    if (const auto* failure = std::get_if<StackBatchFailure>(&resolved)) {
        const std::string shortcut = pasteFromStackShortcutDisplay();
        switch (*failure) {
        case StackBatchFailure::secret:
            // True selects the title for a secret found at paste time.
            confirmPasteStackRefusedSecret(true);
            center_.post(AppNotifications::pasteConfirmationRequested,
                         nlohmann::json{{AppNotifications::successKey, false}});
            break;
        case StackBatchFailure::nonText:
            showConfirmation("Stack contains images or files",
                             "Press " + shortcut + " to paste queued items one by one", "photo.badge.exclamationmark",
                             true);
            break;
        // A missing clip and an unreadable one share a banner, as stepping through the remaining
        // entries is the advice for both.
        case StackBatchFailure::missing:
        case StackBatchFailure::unreadable:
            showConfirmation("Some queued clips are no longer available",
                             "Press " + shortcut + " to step through remaining items one by one",
                             "exclamationmark.triangle", true);
            break;
        }
        co_return;
    }
    const auto& texts = std::get<StackBatchTexts>(resolved);
    // The join and the screening work as in runMultiClipMerge, with shared ownership across the
    // threads.
    auto joined = std::make_shared<const std::string>(multiClipJoined(texts.texts));
    auto screening = checkOffMain([joined] { return ClipboardManager::textHoldsSecret(*joined); });
    const bool holdsSecret = co_await std::move(screening);
    if (!*held) co_return;
    // Entries queued while the texts were read were not pasted: they stay.
    stack->removeBatch(batch);
    // Counted here, once the batch has really been taken, rather than when the paste was
    // requested.
    noteMultiClipFeatureUsed(*stack);
    manager_.copyScreenedTextToClipboard(*joined, holdsSecret);
    for (const VelmoraItem& clip : texts.loadedItems) {
        manager_.updateAccessCount(clip);
        manager_.noteRestore(clip);
    }
    // With no loaded items no counts have changed, so there is nothing to save or announce; the
    // paste is still requested.
    if (!texts.loadedItems.empty()) {
        manager_.saveClipboardHistoryAsync();
        center_.post(ClipboardManager::clipboardDidChange);
    }
    requestPopupPaste();
}

// Switches recording on the given stack, or on the popup's own if null, and confirms the new
// state.
void ClipboardPopupViewModel::togglePasteStackRecordingFromPopup(PasteStackManager* stack) {
    PasteStackManager* chosen = stack != nullptr ? stack : pasteStack_;
    if (chosen == nullptr) {
        refuseWithoutPasteStack("stack recording");
        return;
    }
    // The stack tells the multi-clip tip itself whenever recording is switched.
    chosen->setRecording(!chosen->isRecording());
    const std::string shortcut = pasteFromStackShortcutDisplay();
    // The state is read back instead of assumed, so the banner tells what the stack now reports.
    if (chosen->isRecording()) {
        showConfirmation("Recording copies to stack",
                         "Copy items anywhere \u2014 press " + shortcut + " to paste one by one", "record.circle.fill",
                         false);
        return;
    }
    // Stopping does not empty the queue here: with 2 entries left, the banner says "2 queued" and
    // names the shortcut.
    const std::size_t count = chosen->entries.get().size();
    showConfirmation("Stack recording stopped",
                     count > 0 ? std::to_string(count) + " queued \u2014 " + shortcut + " to paste"
                               : std::string("Queue is empty"),
                     "square.stack.3d.up", false);
}

// --- helpers ------------------------------------------------------------------------------

std::string ClipboardPopupViewModel::pasteFromStackShortcutDisplay() const {
    // A missing hook, no text and an empty text all read as "None", so the banners that embed the
    // shortcut do not end up with a gap.
    if (!pasteFromStackShortcutText) return "None";
    const std::optional<std::string> text = pasteFromStackShortcutText();
    if (!text || text->empty()) return "None";
    return *text;
}

// Stacks are compared by address, so one passed in by a caller counts only if it is the very same
// object.
void ClipboardPopupViewModel::noteMultiClipFeatureUsed(const PasteStackManager& stack) {
    // Only the app's own stack counts for the tip.
    if (multiClipTip_ != nullptr && &stack == pasteStack_) multiClipTip_->recordFeatureUsed();
}

// Logs without a banner. Refusing "stack recording" twice gives one line, while "queueing a clip"
// still gets its own.
void ClipboardPopupViewModel::refuseWithoutPasteStack(const char* operation) {
    // Said once per operation.
    if (!pasteStackRefusalsLogged_.insert(operation).second) return;
    logger_.notice("The popup has no paste stack: {} refused", {pub(std::string(operation))});
}

} // namespace velmora
