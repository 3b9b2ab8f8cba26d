#include "app/history/ClipboardManager.hpp"

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>

namespace velmora {

std::optional<std::int64_t> ClipboardManager::indexOfItem(const std::string& id) const {
    return history_.indexOf(id);
}

void ClipboardManager::playPasteFailureFeedback(bool haptic) {
    if (operations_.pasteFeedback == nullptr) return;
    if (haptic) operations_.pasteFeedback->playFailureHaptic();
    operations_.pasteFeedback->postFailedConfirmation();
}

void ClipboardManager::startPasteTask(VelmoraItem item, std::optional<ClipboardData> data, PasteRoute route,
                                      std::function<bool()> shouldProceed) {
    std::weak_ptr<bool> alive = alive_;
    auto paste = [](ClipboardManager* self, std::weak_ptr<bool> alive, VelmoraItem item,
                    std::optional<ClipboardData> data, PasteRoute route,
                    std::function<bool()> shouldProceed) -> Task<void> {
        auto ask = self->rateLimiter_.allowOperation(ClipboardOperation::paste);
        const RateLimitResult answer = co_await std::move(ask);
        if (!alive.lock()) co_return;
        if (!answer.allowed) {
            self->logger_.error("Paste operation blocked: {}, retry after {}s",
                                {pub(RateLimitResult::description(answer.reason)), pub(answer.retryAfter)});
            // Nothing is pasted; say so rather than leave the user waiting for it.
            self->notificationCenter_.post(clipboardOperationRefused,
                                           {{"operation", "paste"}, {"retryAfter", answer.retryAfter}});
            self->playPasteFailureFeedback(false);
            co_return;
        }
        if (shouldProceed && !shouldProceed()) co_return;
        bool restored = false;
        if (data) {
            auto restore = self->restoreToClipboard(item, std::move(*data));
            restored = co_await std::move(restore);
        } else {
            auto restore = self->restoreToClipboard(item);
            restored = co_await std::move(restore);
        }
        if (!alive.lock()) co_return;
        if (restored) {
            if (self->operations_.pasteRequester != nullptr) self->operations_.pasteRequester->requestPaste(route);
            co_return;
        }
        self->logger_.error("Aborting paste — failed to restore clipboard item {}", {priv(item.id)});
        self->playPasteFailureFeedback(true);
    };
    auto task = paste(this, alive, std::move(item), std::move(data), route, std::move(shouldProceed));
    spawn(main_, std::move(task));
}

void ClipboardManager::pasteClipboardItemAt(std::int64_t index, PasteRoute route) {
    logger_.debug("Pasting clipboard item at index: {}", {pub(index)});
    if (index < 0 || index >= static_cast<std::int64_t>(history_.size())) {
        logger_.error("Invalid clipboard item index: {}", {pub(index)});
        return;
    }
    startPasteTask(history_.at(static_cast<std::size_t>(index)), std::nullopt, route, nullptr);
}

void ClipboardManager::pasteClipboardItem(VelmoraItem item, ClipboardData data, PasteRoute route,
                                          std::function<bool()> shouldProceed) {
    startPasteTask(std::move(item), std::move(data), route, std::move(shouldProceed));
}

void ClipboardManager::pasteItem(const VelmoraItem& item) {
    if (auto index = indexOfItem(item.id)) pasteClipboardItemAt(*index, PasteRoute::globalHotkey);
}

std::optional<std::string> ClipboardManager::slotPasteRefusalReason(const VelmoraItem& item) {
    return detectedSecretReason(item);
}

std::optional<VelmoraItem> ClipboardManager::itemOwningSlot(int slot) const {
    const std::vector<VelmoraItem> items(history_.items().begin(), history_.items().end());
    for (const auto& assignment : historyPolicy().slotAssignments(items)) {
        if (assignment.slot != slot) continue;
        if (auto index = indexOfItem(assignment.itemID)) return history_.at(static_cast<std::size_t>(*index));
        return std::nullopt;
    }
    return std::nullopt;
}

SlotPasteOutcome ClipboardManager::pasteClipboardItemInSlot(int slot) {
    const auto owner = itemOwningSlot(slot);
    const auto index = owner ? indexOfItem(owner->id) : std::nullopt;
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
    return SlotPasteOutcome::started;
}

void ClipboardManager::pasteNextFromStack() {
    std::optional<PasteStackSource::Entry> entry;
    if (operations_.pasteStack != nullptr) entry = operations_.pasteStack->popNext();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (!entry) {
        logger_.info("Paste stack empty — nothing to dispense");
        center.post(pasteStackDispenseFoundEmpty);
        playPasteFailureFeedback(true);
        return;
    }
    const auto index = indexOfItem(entry->id);
    if (!index) {
        logger_.error("Paste stack entry {} missing from history — skipped", {priv(entry->id)});
        center.post(pasteStackDispenseFoundMissing, {{"entryID", entry->id}});
        playPasteFailureFeedback(false);
        return;
    }
    const VelmoraItem item = history_.at(static_cast<std::size_t>(*index));
    if (auto reason = slotPasteRefusalReason(item)) {
        logger_.error("Refusing paste-stack dispense: {} — use the popup to paste it deliberately", {priv(*reason)});
        center.post(pasteStackDispenseRefusedSecret, {{"entryID", entry->id}});
        playPasteFailureFeedback(false);
        return;
    }
    pasteItem(item);
}

void ClipboardManager::showClipboardHistoryPopup() {
    logger_.debug("Showing clipboard history popup");
    main_.post([] { NotificationCenter::defaultCenter().post(clipboardHistoryPopupRequested); });
}

} // namespace velmora
