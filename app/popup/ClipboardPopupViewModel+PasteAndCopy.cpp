/*
 * Writes a clip to the clipboard and requests a paste, by one of two routes. Loaded plain text is
 * written at once, while rich clips and ones not loaded wait for a restore that runs as a task on
 * main_. Both end in requestPopupPaste, except that a failed restore posts a negative confirmation
 * instead.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/history/ClipboardManager.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

const ClipboardContentTypeSet& ClipboardPopupViewModel::richContentTypes() {
    static const ClipboardContentTypeSet types{ClipboardContentType::rtf,   ClipboardContentType::html,
                                               ClipboardContentType::richText, ClipboardContentType::image,
                                               ClipboardContentType::file,  ClipboardContentType::custom,
                                               ClipboardContentType::color, ClipboardContentType::mixed};
    return types;
}

void ClipboardPopupViewModel::pasteItem(const VelmoraItem& item) {
    const auto& loaded = manager_.clipboardItems();
    // Only a clip that the header table knows but the loaded list lacks counts as not loaded; an
    // ID unknown to both takes the direct route.
    const bool isLoaded = std::any_of(loaded.begin(), loaded.end(),
                                      [&item](const VelmoraItem& clip) { return clip.id == item.id; }) ||
                          !manager_.historyHeaderTable().contains(item.id);
    bool isRich = false;
    for (ClipboardContentType type : item.contentTypes.members()) {
        // One rich type is enough: a clip holding both plain text and HTML is restored whole
        // instead of written as text.
        if (richContentTypes().contains(type)) isRich = true;
    }
    if (!isLoaded || isRich) {
        pasteRichItem(item);
        return;
    }

    // The text that is written is what gets scanned, so an empty clip's preview is judged too.
    const std::string& text = item.content.empty() ? item.preview.text : item.content;
    const bool concealed = isSecret(item) || ClipboardManager::textHoldsSecret(text);
    // Marks the write as our own and schedules the clear of a concealed one.
    manager_.copyToClipboard(text, concealed);
    // The count and the optional re-sort come before the save and the change notice, so both go
    // out with the new state.
    manager_.updateAccessCount(item);
    if (manager_.promoteRestoredItemsSetting()) manager_.sortClipboardItems();
    manager_.saveClipboardHistoryAsync();
    manager_.notificationCenter().post(ClipboardManager::clipboardDidChange);
    requestPopupPaste();
}

void ClipboardPopupViewModel::pasteRichItem(const VelmoraItem& item) {
    Task<bool> restore = manager_.restoreToClipboard(item);
    Task<void> pasting = runRichPaste(std::move(restore), item, alive_);
    spawn(main_, std::move(pasting));
}

// The item is held by value because the coroutine outlives the caller's reference. After the
// await, no member may be touched until the alive check has passed.
Task<void> ClipboardPopupViewModel::runRichPaste(Task<bool> restore, VelmoraItem item, std::weak_ptr<bool> alive) {
    const bool restored = co_await std::move(restore);
    const auto held = alive.lock();
    if (!held || !*held) co_return;
    if (restored) {
        requestPopupPaste();
        co_return;
    }
    logger_.error("Aborting paste — failed to decrypt/restore clipboard item {}", {priv(item.id)});
    center_.post(AppNotifications::pasteConfirmationRequested, nlohmann::json{{AppNotifications::successKey, false}});
}

void ClipboardPopupViewModel::requestPopupPaste() {
    // With auto paste off this is only announced; the request is posted all the same.
    if (!canAutoPaste()) announce(autoPasteOffAnnouncement);
    center_.post(AppNotifications::pasteRequested, nlohmann::json{{AppNotifications::pasteRouteKey, "popupAction"}});
}

bool ClipboardPopupViewModel::pasteUnpinnedItem(int position) {
    // Positions count from 1: with three unpinned clips, 1 to 3 are accepted, 0 and 4 refused.
    if (position < 1 || position > static_cast<int>(unpinnedOrder_.size())) return false;
    const std::string& id = unpinnedOrder_[static_cast<std::size_t>(position - 1)].id;
    // The row is found by ID because a place in unpinnedOrder_ need not be the same index in
    // displayItems_.
    for (std::size_t index = 0; index < displayItems_.size(); ++index) {
        if (displayItems_[index].id != id) continue;
        setSelectedIndex(static_cast<int>(index));
        // A copy, since pasting can re-sort the history and post a change while the clip is still
        // in use.
        const VelmoraItem target = displayItems_[index];
        pasteItem(target);
        return true;
    }
    return false;
}

void ClipboardPopupViewModel::confirmCopiedToClipboard(const VelmoraItem& item, bool succeeded) {
    if (!succeeded) return;
    showConfirmation("Copied", confirmationPreview(item), "checkmark.circle.fill", false);
}

} // namespace velmora
