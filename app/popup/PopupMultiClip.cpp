#include "app/popup/PopupMultiClip.hpp"

#include "app/history/HistoryChangeRoad.hpp"
#include "app/history/PopupClipRules.hpp"
#include "app/popup/MultiClipFeatureUse.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupListOverlays.hpp"
#include "app/popup/PopupEditSession.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSeams.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::size_t multiClipBannerPreviewCharacters = 60;
constexpr const char* multiClipStackSymbol = "square.stack.3d.up.fill";
constexpr const char* multiClipSecretPreview = "Paste it from this list, where you can see it";

std::string multiClipJoined(const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += texts[i];
    }
    return joined;
}

} // namespace

PopupMultiClip::PopupMultiClip(Dependencies d)
    : list_(d.list), itemActions_(d.itemActions), actionPanel_(d.actionPanel),
      editSession_(d.editSession), seams_(d.seams), alive_(std::move(d.alive)),
      main_(d.main), history_(d.history), center_(d.notificationCenter), background_(d.background),
      pasteStack_(d.pasteStack), multiClipTip_(d.multiClipTip) {
    using Kind = PopupItemAction::Kind;
    multiClipRoute_ = d.routes.route(
        {Kind::pasteSelection, Kind::copySelection, Kind::addSelectionToPasteStack, Kind::addToPasteStack},
        [this](const PopupItemAction& action, const VelmoraItem& item) {
            switch (action.kind) {
            case Kind::pasteSelection:
            case Kind::copySelection: (void)mergeSelection(action.kind == Kind::pasteSelection); return;
            case Kind::addSelectionToPasteStack: queueSelectionToPasteStack(); return;
            case Kind::addToPasteStack: addToPasteStack(item); return;
            default: return;
            }
        });
}

// --- multi-clip paste and copy ----------------------------------------------------------

bool PopupMultiClip::editHoldsKeys() const {
    return editSession_.isRenaming() || seams_.inlineEditing->isEditingInline();
}

std::optional<JoinHandle<void>> PopupMultiClip::submitShiftReturn() {
    if (seams_.inlineEditing->keepEditingNewSnippetDraft()) return std::nullopt;
    if (editHoldsKeys()) return std::nullopt;
    if (actionPanel_.isCustomCategoryPickerShown() && !list_.isBeingObserved().get()) return std::nullopt;
    if (const std::optional<PopupActionPanelState>& panel = actionPanel_.actionPanel()) {
        const auto& all = panel->allActions;
        const auto paste = std::find_if(all.begin(), all.end(), [](const PopupItemAction& action) {
            return action.kind == PopupItemAction::Kind::pasteSelection;
        });
        if (paste != all.end()) {
            const PopupItemAction action = *paste;
            actionPanel_.runPanelAction(action);
        } else {
            actionPanel_.runSelectedAction();
        }
        return latestTask_;
    }
    if (list_.selection().multiSelectedItemIDs.get().size() > 1) {
        return mergeSelection(true);
    }
    if (list_.canSelectCurrent()) {
        const VelmoraItem target =
            list_.displayList().displayItems()[static_cast<std::size_t>(list_.selection().selectedIndex())];
        itemActions_.pasteItem(target);
    }
    return std::nullopt;
}

std::optional<JoinHandle<void>> PopupMultiClip::mergeSelection(bool forPaste) {
    if (list_.selection().multiSelectedItemIDs.get().size() <= 1) return std::nullopt;
    std::vector<VelmoraItem> clips = list_.selection().selectedItemsInDisplayOrder();
    if (clips.size() < 2) return std::nullopt;
    for (const VelmoraItem& clip : clips) {
        if (list_.isSecret(clip) || PopupClipRules::detectedSecretReason(clip)) {
            showSecretMergeRefusal();
            return std::nullopt;
        }
    }
    for (const VelmoraItem& clip : clips) {
        if (!PopupItemActionCatalogue::bearsText(clip.contentTypes)) {
            showBinaryMergeRefusal();
            return std::nullopt;
        }
    }
    list_.selection().clearMultiSelection();
    if (pasteStack_ != nullptr) noteFeatureUsed(*pasteStack_);
    Task<void> merging = runMerge(std::move(clips), forPaste, alive_);
    latestTask_ = spawn(main_, std::move(merging));
    return latestTask_;
}

Task<void> PopupMultiClip::runMerge(std::vector<VelmoraItem> clips, bool forPaste, std::weak_ptr<bool> alive) {
    {
        const auto held = alive.lock();
        if (!held || !*held) co_return;
    }
    auto resolving = resolveMultiSelectionTexts(clips);
    const MultiSelectionTexts resolved = co_await std::move(resolving);
    const auto held = alive.lock();
    if (!held || !*held) co_return;
    if (const auto* failure = std::get_if<MergeFailure>(&resolved)) {
        if (*failure == MergeFailure::unreadable) {
            if (forPaste)
                history_.clipboard().pasteFeedback().postFailedConfirmation();
            itemActions_.showConfirmation("Could not read selected clips",
                             "Decrypting one or more selected items failed; clipboard left unchanged",
                             "exclamationmark.triangle", true);
            co_return;
        }
        if (*failure == MergeFailure::secret) {
            showSecretMergeRefusal();
        } else {
            showBinaryMergeRefusal();
        }
        if (forPaste) {
            history_.clipboard().pasteFeedback().postFailedConfirmation();
        }
        co_return;
    }
    auto joined = std::make_shared<const std::string>(multiClipJoined(std::get<std::vector<std::string>>(resolved)));
    auto screening = checkOffMain([joined] { return PopupClipRules::textHoldsSecret(*joined); });
    const bool holdsSecret = co_await std::move(screening);
    if (!*held) co_return;
    history_.clipboard().copyScreenedTextToClipboard(*joined, holdsSecret);
    if (!forPaste) {
        itemActions_.showConfirmation("Copied " + std::to_string(clips.size()) + " items", "Joined with newlines on the clipboard",
                         "checkmark.circle.fill", false);
        co_return;
    }
    for (const VelmoraItem& clip : clips) {
        history_.clipboard().updateAccessCount(clip);
        history_.clipboard().noteRestore(clip);
    }
    history_.changes().saveClipboardHistoryAsync();
    history_.historyChanges().historyDidChange({HistoryChangeReason::unstated});
    itemActions_.requestPopupPaste();
}

void PopupMultiClip::showSecretMergeRefusal() {
    itemActions_.showConfirmation("Cannot merge detected secrets",
                     "Paste secret clips one at a time so clipboard concealment stays active",
                     "lock.trianglebadge.exclamationmark", true);
}

void PopupMultiClip::showBinaryMergeRefusal() {
    itemActions_.showConfirmation("Only text clips can be merged",
                     "Use Add to Paste Stack (Ctrl+Shift+S) to paste images or files one by one",
                     "photo.badge.exclamationmark", true);
}

// --- queueing on the paste stack ---------------------------------------------------------

bool PopupMultiClip::handlePasteStackChord() {
    if (editHoldsKeys()) return false;
    if (actionPanel_.isCustomCategoryPickerShown() && !list_.isBeingObserved().get()) return false;
    if (actionPanel_.actionPanel()) {
        const auto action = actionPanel_.panelActionPrintingCommandShift(std::string("s"));
        if (!action) return false;
        const PopupItemAction chosen = *action;
        actionPanel_.runPanelAction(chosen);
        return true;
    }
    if (list_.selection().multiSelectedItemIDs.get().size() > 1) {
        queueSelectionToPasteStack();
        return true;
    }
    const std::optional<std::string>& selectedID = list_.selection().selectedItemID();
    if (!list_.canSelectCurrent() || !selectedID) return false;
    const auto& shown = list_.displayList().displayItems();
    const auto found = std::find_if(shown.begin(), shown.end(),
                                    [&selectedID](const VelmoraItem& item) { return item.id == *selectedID; });
    if (found == shown.end()) return false;
    const VelmoraItem item = *found;
    if (itemActions_.recordItemAction) itemActions_.recordItemAction(PopupItemAction::plain(PopupItemAction::Kind::addToPasteStack));
    addToPasteStack(item);
    return true;
}

void PopupMultiClip::queueSelectionToPasteStack() {
    const std::vector<VelmoraItem> clips = list_.selection().selectedItemsInDisplayOrder();
    if (clips.size() < 2) return;
    for (const VelmoraItem& clip : clips) {
        if (list_.isSecret(clip) || PopupClipRules::detectedSecretReason(clip)) {
            confirmPasteStackRefusedSecret(false);
            return;
        }
    }
    if (pasteStack_ == nullptr) {
        refuseWithoutPasteStack("queueing the selection");
        return;
    }
    PasteStackManager& stack = *pasteStack_;
    list_.selection().clearMultiSelection();
    noteFeatureUsed(stack);
    for (const VelmoraItem& clip : clips) stack.append(clip.id, PasteStackManager::safePreview(clip));
    const std::string shortcut = pasteFromStackShortcutDisplay();
    itemActions_.showConfirmation(
        "Queued " + std::to_string(clips.size()) + " items \u2014 press " + shortcut + " to paste in order",
        "Added \u2014 " + std::to_string(stack.entries.get().size()) + " in stack", multiClipStackSymbol, false);
}

void PopupMultiClip::addToPasteStack(const VelmoraItem& item) {
    if (PopupClipRules::detectedSecretReason(item)) {
        confirmPasteStackRefusedSecret(false);
        return;
    }
    if (pasteStack_ == nullptr) {
        refuseWithoutPasteStack("queueing a clip");
        return;
    }
    noteFeatureUsed(*pasteStack_);
    pasteStack_->append(item.id, PasteStackManager::safePreview(item));
}

void PopupMultiClip::confirmPasteStackAppend(long long depth, const std::string& preview) {
    std::string shown =
        list_.isBeingObserved().get() ? std::string("Clipboard item") : Text::prefix(preview, multiClipBannerPreviewCharacters);
    itemActions_.showConfirmation("Added \u2014 " + std::to_string(depth) + " in stack", std::move(shown), multiClipStackSymbol,
                     false);
}

void PopupMultiClip::confirmPasteStackRefusedSecret(bool atDispense) {
    itemActions_.showConfirmation(atDispense ? PasteStackManager::secretNotPastedTitle : "Secrets can't go in the paste stack",
                     multiClipSecretPreview, "lock.fill", true);
}

void PopupMultiClip::confirmPasteStackEmpty() {
    itemActions_.showConfirmation(PasteStackManager::emptyTitle, PasteStackManager::emptyMessage,
                     "square.stack.3d.up.slash", false);
}

void PopupMultiClip::confirmPasteStackEntryMissing() {
    itemActions_.showConfirmation(PasteStackManager::missingEntryTitle, PasteStackManager::missingEntryMessage,
                     "square.stack.3d.up.slash", false);
}

// --- pasting the whole stack, recording ------------------------------------------------

std::optional<JoinHandle<void>> PopupMultiClip::pasteAllFromStack(PasteStackManager* stack) {
    PasteStackManager* chosen = stack != nullptr ? stack : pasteStack_;
    if (chosen == nullptr) {
        refuseWithoutPasteStack("pasting the whole stack");
        return std::nullopt;
    }
    if (chosen->entries.get().empty()) {
        confirmPasteStackEmpty();
        return std::nullopt;
    }
    // The batch remembers which entries it took, so that only these are removed once pasted.
    PasteStackManager::Batch batch = chosen->batchForPasteAll();
    Task<void> pasting = runPasteAllFromStack(std::move(batch), chosen, alive_);
    latestTask_ = spawn(main_, std::move(pasting));
    return latestTask_;
}

Task<void> PopupMultiClip::runPasteAllFromStack(PasteStackManager::Batch batch, PasteStackManager* stack,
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
            confirmPasteStackRefusedSecret(true);
            history_.clipboard().pasteFeedback().postFailedConfirmation();
            break;
        case StackBatchFailure::nonText:
            itemActions_.showConfirmation("Stack contains images or files",
                             "Press " + shortcut + " to paste queued items one by one", "photo.badge.exclamationmark",
                             true);
            break;
        case StackBatchFailure::missing:
        case StackBatchFailure::unreadable:
            itemActions_.showConfirmation("Some queued clips are no longer available",
                             "Press " + shortcut + " to step through remaining items one by one",
                             "exclamationmark.triangle", true);
            break;
        }
        co_return;
    }
    const auto& texts = std::get<StackBatchTexts>(resolved);
    auto joined = std::make_shared<const std::string>(multiClipJoined(texts.texts));
    auto screening = checkOffMain([joined] { return PopupClipRules::textHoldsSecret(*joined); });
    const bool holdsSecret = co_await std::move(screening);
    if (!*held) co_return;
    // Entries queued while the texts were read were not pasted: they stay.
    stack->removeBatch(batch);
    noteFeatureUsed(*stack);
    history_.clipboard().copyScreenedTextToClipboard(*joined, holdsSecret);
    for (const VelmoraItem& clip : texts.loadedItems) {
        history_.clipboard().updateAccessCount(clip);
        history_.clipboard().noteRestore(clip);
    }
    if (!texts.loadedItems.empty()) {
        history_.changes().saveClipboardHistoryAsync();
        history_.historyChanges().historyDidChange({HistoryChangeReason::unstated});
    }
    itemActions_.requestPopupPaste();
}

void PopupMultiClip::togglePasteStackRecordingFromPopup(PasteStackManager* stack) {
    PasteStackManager* chosen = stack != nullptr ? stack : pasteStack_;
    if (chosen == nullptr) {
        refuseWithoutPasteStack("stack recording");
        return;
    }
    // The stack tells the multi-clip tip itself whenever recording is switched.
    chosen->setRecording(!chosen->isRecording());
    const std::string shortcut = pasteFromStackShortcutDisplay();
    if (chosen->isRecording()) {
        itemActions_.showConfirmation("Recording copies to stack",
                         "Copy items anywhere \u2014 press " + shortcut + " to paste one by one", "record.circle.fill",
                         false);
        return;
    }
    const std::size_t count = chosen->entries.get().size();
    itemActions_.showConfirmation("Stack recording stopped",
                     count > 0 ? std::to_string(count) + " queued \u2014 " + shortcut + " to paste"
                               : std::string("Queue is empty"),
                     "square.stack.3d.up", false);
}

// --- helpers ------------------------------------------------------------------------------

std::string PopupMultiClip::pasteFromStackShortcutDisplay() const {
    if (!list_.pasteFromStackShortcutText()) return "None";
    const std::optional<std::string> text = list_.pasteFromStackShortcutText()();
    if (!text || text->empty()) return "None";
    return *text;
}

void PopupMultiClip::noteFeatureUsed(const PasteStackManager& stack) {
    // Only the app's own stack counts for the tip.
    if (multiClipTip_ != nullptr && &stack == pasteStack_) multiClipTip_->recordFeatureUsed();
}

void PopupMultiClip::refuseWithoutPasteStack(const char* operation) {
    // Said once per operation.
    if (!pasteStackRefusalsLogged_.insert(operation).second) return;
    logger_.notice("The popup has no paste stack: {} refused", {pub(std::string(operation))});
}

} // namespace velmora
