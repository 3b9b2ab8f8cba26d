/*
 * Funnels the ways to paste a clip into one coroutine, startPasteTask, spawned on the main
 * executor. Pastes by index, by slot and of loaded stack entries arrive through
 * pasteClipboardItemAt with no payload, while pasteClipboardItem and stored stack rows may hand
 * over data already read. The callers return once the task is spawned, so a later refusal or
 * failed restore is told through notifications and feedback, not a return value. The slot and
 * stack callers check for secrets beforehand; startPasteTask itself does not. Tasks hold a weak
 * reference to alive_ and test it after an await before they touch members.
 */
#include "app/history/HistoryPaste.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/ClipSecretRules.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/ClipboardRateLimiter.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>

namespace velmora {

HistoryPaste::HistoryPaste(ClipHistory& clips, ClipboardCopyBack& copyBack, Services services)
    : clips_(clips), copyBack_(copyBack), services_(std::move(services)) {}

// Does nothing when no feedback service was given, so callers need no null check. The haptic is an
// extra: the failed confirmation is posted with or without it.
void HistoryPaste::playPasteFailureFeedback(bool haptic) {
    if (services_.pasteFeedback == nullptr) return;
    if (haptic) services_.pasteFeedback->playFailureHaptic();
    services_.pasteFeedback->postFailedConfirmation();
}

void HistoryPaste::startPasteTask(VelmoraItem item, std::optional<ClipboardData> data, PasteRoute route,
                                  std::function<bool()> shouldProceed) {
    std::weak_ptr<bool> alive = alive_;
    // The lambda captures nothing and takes its state as parameters: a coroutine keeps its
    // parameters in its own frame, while captures would stay in the lambda object, which is
    // destroyed when startPasteTask returns.
    auto paste = [](HistoryPaste* self, std::weak_ptr<bool> alive, VelmoraItem item, std::optional<ClipboardData> data,
                    PasteRoute route, std::function<bool()> shouldProceed) -> Task<void> {
        auto ask = self->services_.rateLimiter.allowOperation(ClipboardOperation::paste);
        const RateLimitResult answer = co_await std::move(ask);
        // The component may have been destroyed during the await, so self must not be used before
        // this check passes.
        if (!alive.lock()) co_return;
        if (!answer.allowed) {
            self->logger_.error("Paste operation blocked: {}, retry after {}s",
                                {pub(RateLimitResult::description(answer.reason)), pub(answer.retryAfter)});
            // Nothing is pasted; say so rather than leave the user waiting for it.
            self->services_.notificationCenter.post(clipboardOperationRefused,
                                                    {{"operation", "paste"}, {"retryAfter", answer.retryAfter}});
            self->playPasteFailureFeedback(false);
            co_return;
        }
        // Asked after the limiter has answered, so it judges the moment just before the clipboard
        // is overwritten. An empty function means go ahead; a false answer ends the paste without
        // any feedback.
        if (shouldProceed && !shouldProceed()) co_return;
        bool restored = false;
        if (data) {
            auto restore = self->copyBack_.restoreToClipboard(item, std::move(*data));
            restored = co_await std::move(restore);
        } else {
            auto restore = self->copyBack_.restoreToClipboard(item);
            restored = co_await std::move(restore);
        }
        if (!alive.lock()) co_return;
        if (restored) {
            // The request comes after the restore, since the application in front would otherwise
            // receive whatever the clipboard held before. With no requester the clip simply stays
            // on the clipboard.
            if (self->services_.pasteRequester != nullptr) self->services_.pasteRequester->requestPaste(route);
            co_return;
        }
        self->logger_.error("Aborting paste — failed to restore clipboard item {}", {priv(item.id)});
        // A recorded read failure lets the message name the cause: "its file is missing" becomes
        // "This clip can't be pasted: its file is missing." With no such record the general
        // failure feedback below is used.
        if (const auto& unread = self->copyBack_.lastPayloadReadFailure();
            unread && self->services_.pasteFeedback != nullptr) {
            self->services_.pasteFeedback->playFailureHaptic();
            self->services_.pasteFeedback->postFailedConfirmation(pasteFailedTitle,
                                                                  "This clip can't be pasted: " + *unread + ".");
            co_return;
        }
        self->playPasteFailureFeedback(true);
    };
    auto task = paste(this, alive, std::move(item), std::move(data), route, std::move(shouldProceed));
    spawn(services_.main, std::move(task));
}

void HistoryPaste::pasteClipboardItemAt(std::int64_t index, PasteRoute route) {
    logger_.debug("Pasting clipboard item at index: {}", {pub(index)});
    // The size is cast to a signed type so that a negative index is compared as negative. With 3
    // clips, 0 to 2 pass, while -1 and 3 are logged and nothing is pasted.
    if (index < 0 || index >= static_cast<std::int64_t>(clips_.size())) {
        logger_.error("Invalid clipboard item index: {}", {pub(index)});
        return;
    }
    startPasteTask(clips_.at(static_cast<std::size_t>(index)), std::nullopt, route, nullptr);
}

void HistoryPaste::pasteClipboardItem(VelmoraItem item, ClipboardData data, PasteRoute route,
                                      std::function<bool()> shouldProceed) {
    startPasteTask(std::move(item), std::move(data), route, std::move(shouldProceed));
}

void HistoryPaste::pasteItem(const VelmoraItem& item) {
    // The clip is looked up again by id, so the loaded clip at its present place is pasted, not
    // the copy passed in. An id that is not loaded does nothing, so callers that must report it
    // check first.
    if (auto index = clips_.indexOf(item.id)) pasteClipboardItemAt(*index, PasteRoute::globalHotkey);
}

std::optional<std::string> HistoryPaste::slotPasteRefusalReason(const VelmoraItem& item) {
    return ClipSecretRules::detectedSecretReason(item);
}

std::optional<VelmoraItem> HistoryPaste::itemOwningSlot(int slot) const {
    const std::vector<VelmoraItem> items(clips_.items().begin(), clips_.items().end());
    // The first assignment for the slot decides: if its clip is not loaded the slot counts as
    // empty, and later assignments are not tried. The policy is fetched on each call, so a changed
    // setting takes effect at once; the function must be set, as calling an empty one throws.
    for (const auto& assignment : services_.policy().slotAssignments(items)) {
        if (assignment.slot != slot) continue;
        if (auto index = clips_.indexOf(assignment.itemID)) return clips_.at(static_cast<std::size_t>(*index));
        return std::nullopt;
    }
    return std::nullopt;
}

SlotPasteOutcome HistoryPaste::pasteClipboardItemInSlot(int slot) {
    const auto owner = itemOwningSlot(slot);
    const auto index = owner ? clips_.indexOf(owner->id) : std::nullopt;
    if (!owner || !index) {
        logger_.info("No item owns paste slot {}", {pub(slot)});
        return SlotPasteOutcome::emptySlot;
    }
    if (auto reason = slotPasteRefusalReason(*owner)) {
        logger_.error("Refusing global slot-paste: {} — use the popup to paste it deliberately", {priv(*reason)});
        playPasteFailureFeedback(true);
        return SlotPasteOutcome::refusedSecret;
    }
    pasteClipboardItemAt(*index, PasteRoute::globalHotkey);
    // This means only that the task was spawned. The rate limit or the restore can still stop the
    // paste afterwards.
    return SlotPasteOutcome::started;
}

void HistoryPaste::pasteNextFromStack() {
    std::optional<PasteStackSource::Entry> entry;
    // The entry leaves the stack before it is checked, so one that turns out missing or secret is
    // used up and the next call moves on. With no stack service, entry stays empty and is treated
    // as an empty stack.
    if (services_.pasteStack != nullptr) entry = services_.pasteStack->popNext();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (!entry) {
        logger_.info("Paste stack empty — nothing to dispense");
        center.post(pasteStackDispenseFoundEmpty);
        playPasteFailureFeedback(true);
        return;
    }
    const auto index = clips_.indexOf(entry->id);
    if (!index && clips_.holdsUnloaded(entry->id)) {
        // Stored but not loaded (an older clip queued from the popup's pages): still in the history.
        if (const auto stored = clips_.unloadedIndexOf(entry->id)) {
            pasteStoredRowFromStack(clips_.unloadedRows()[*stored]);
            return;
        }
    }
    if (!index) {
        logger_.error("Paste stack entry {} missing from history — skipped", {priv(entry->id)});
        center.post(pasteStackDispenseFoundMissing, {{"entryID", entry->id}});
        playPasteFailureFeedback(false);
        return;
    }
    const VelmoraItem item = clips_.at(static_cast<std::size_t>(*index));
    if (auto reason = slotPasteRefusalReason(item)) {
        refuseStackedSecret(item.id, *reason);
        return;
    }
    pasteItem(item);
}

void HistoryPaste::refuseStackedSecret(const std::string& id, const std::string& reason) {
    logger_.error("Refusing paste-stack dispense: {} — use the popup to paste it deliberately", {priv(reason)});
    NotificationCenter::defaultCenter().post(pasteStackDispenseRefusedSecret, {{"entryID", id}});
    playPasteFailureFeedback(false);
}

void HistoryPaste::pasteStoredRowFromStack(const ClipboardHistoryMetadata& row) {
    // The item is built here, before anything suspends, so the task does not depend on the row
    // reference, which a change to the unloaded rows could invalidate. A secret visible in the row
    // alone is refused without reading the payload.
    VelmoraItem item = HistoryRowItems::deferredItem(row, services_.storedMetadata);
    if (auto reason = slotPasteRefusalReason(item)) {
        refuseStackedSecret(item.id, *reason);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    auto paste = [](HistoryPaste* self, std::weak_ptr<bool> alive, VelmoraItem item) -> Task<void> {
        std::optional<ClipboardData> data;
        try {
            auto read = self->copyBack_.retrieveClipboardData(item.id);
            data = co_await std::move(read);
        } catch (const std::exception&) {
            // Left to the paste, which reads it again and tells why it can't be pasted.
        }
        if (!alive.lock()) co_return;
        // The first check saw only what the row gives. With the full text in place the second one
        // also catches a secret that shows up only there. The text is copied, not moved, because
        // data still goes on to the paste.
        if (data && data->text) item.content = *data->text;
        if (auto reason = slotPasteRefusalReason(item)) {
            self->refuseStackedSecret(item.id, *reason);
            co_return;
        }
        self->startPasteTask(std::move(item), std::move(data), PasteRoute::globalHotkey, nullptr);
    };
    auto task = paste(this, std::move(alive), std::move(item));
    spawn(services_.main, std::move(task));
}

} // namespace velmora
