/*
 * Pins and deletes clips from the popup and shows the banners that report on actions. The methods
 * working on the selection look up its rows in displayItems_ and copy them before acting. Each
 * delete is a task on main_ that rebuilds the list once the history has answered, if the view
 * model still exists. Banners share one generation counter, which keeps an old expiry from
 * clearing a newer banner.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/history/ClipboardManager.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

namespace {

// The rebuild after a delete runs whatever the history decided.
Task<void> popupDeletionOutcomeDropped(Task<ClipboardManager::DeleteResult> removal) {
    (void)co_await std::move(removal);
}

// The preview shown in a banner about a clip: its first 60 characters.
constexpr std::size_t bannerPreviewCharacters = 60;

} // namespace

void ClipboardPopupViewModel::showConfirmation(std::string message, std::string preview, std::string symbolName,
                                               bool persists) {
    // If this banner gets 5 and another follows with 6, the first timer finds 6 instead of 5 and
    // leaves the newer banner alone. Persistent banners raise the count too, so an earlier timer
    // can't remove them.
    const std::int64_t generation = ++confirmationGeneration_;
    // Built before the strings are moved into the banner. "Pinned" with preview "hello" is spoken
    // as "Pinned: hello"; an empty preview leaves just the message.
    const std::string spoken = preview.empty() ? message : message + ": " + preview;
    actionConfirmationBanner.set(ActionConfirmation{std::move(message), std::move(preview), std::move(symbolName), persists});
    announce(spoken);
    if (persists) return;
    std::weak_ptr<bool> alive = alive_;
    main_.postAfter(confirmationDisplayTime, [this, alive, generation] {
        const auto held = alive.lock();
        if (!held || !*held || confirmationGeneration_ != generation) return;
        actionConfirmationBanner.set(std::nullopt);
    });
}

void ClipboardPopupViewModel::dismissConfirmation() {
    // A banner expiry still pending finds its ticket stale and clears nothing later.
    ++confirmationGeneration_;
    if (actionConfirmationBanner.get()) actionConfirmationBanner.set(std::nullopt);
}

std::string ClipboardPopupViewModel::confirmationPreview(const VelmoraItem& item) {
    // The fixed text keeps a redacted clip's content out of both the banner and the spoken
    // announcement, which share this preview.
    if (shouldRedactPreview(item)) return "Clipboard item";
    return Text::prefix(item.preview.text, bannerPreviewCharacters);
}

void ClipboardPopupViewModel::togglePinForItem(const VelmoraItem& item) {
    // A toggle arriving while another is still running is dropped.
    if (isPinning.get()) return;
    isPinning.set(true);
    // Taken before the toggle, because item may refer to a clip that the manager is about to
    // change.
    const bool wasPinned = item.isPinned;
    manager_.togglePin(item);
    // The rising number makes two toggles in a row of the same clip distinct events.
    ++pinToggleGeneration_;
    lastPinToggle.set(PinToggleEvent{item.id, pinToggleGeneration_});
    showPinConfirmation(item, !wasPinned);
    isPinning.set(false);
}

void ClipboardPopupViewModel::showPinConfirmation(const VelmoraItem& item, bool isNowPinned) {
    std::string preview = confirmationPreview(item);
    if (isNowPinned) {
        showConfirmation("Pinned", std::move(preview), "pin.fill", false);
    } else {
        showConfirmation("Unpinned", std::move(preview), "pin.slash", false);
    }
}

bool ClipboardPopupViewModel::togglePinForSelectedItem() {
    if (!canSelectCurrent() || !selectedItemID_) return false;
    for (const VelmoraItem& item : displayItems_) {
        if (item.id != *selectedItemID_) continue;
        // Copied so the clip outlasts any change to displayItems_ that the toggle sets off.
        const VelmoraItem target = item;
        togglePinForItem(target);
        return true;
    }
    return false;
}

// The returned handle covers the list rebuild as well as the removal.
JoinHandle<void> ClipboardPopupViewModel::deleteItem(const VelmoraItem& item) {
    // The panel's transforms were worked out for this clip's text.
    transformCache.erase(item.id);
    Task<ClipboardManager::DeleteResult> asked = manager_.deleteItemAsync(item);
    Task<void> removal = popupDeletionOutcomeDropped(std::move(asked));
    Task<void> deletion = runDeletion(std::move(removal), alive_);
    return spawn(main_, std::move(deletion));
}

Task<void> ClipboardPopupViewModel::runDeletion(Task<void> removal, std::weak_ptr<bool> alive) {
    co_await std::move(removal);
    // The view model may have gone during the await, so its members are off limits until this
    // check passes.
    const auto held = alive.lock();
    if (!held || !*held) co_return;
    // A refused delete still rebuilds: the clip stays because the history kept it.
    updateFilteredItems();
}

std::optional<JoinHandle<void>> ClipboardPopupViewModel::deleteSelectedItem() {
    if (!canSelectCurrent() || !selectedItemID_) return std::nullopt;
    for (const VelmoraItem& item : displayItems_) {
        if (item.id != *selectedItemID_) continue;
        const VelmoraItem target = item;
        return deleteItem(target);
    }
    return std::nullopt;
}

std::vector<JoinHandle<void>> ClipboardPopupViewModel::deleteMultiSelection() {
    // A copy, since clearMultiSelection empties the selection further down.
    const std::set<std::string> chosen = multiSelectedItemIDs.get();
    std::vector<VelmoraItem> doomed;
    for (const VelmoraItem& item : displayItems_) {
        // Walking the rows gives the deletes list order and skips chosen IDs that are no longer
        // shown.
        if (chosen.contains(item.id)) doomed.push_back(item);
    }
    std::vector<JoinHandle<void>> tasks;
    // Returning before the clear leaves the selection as it was when none of its clips is shown.
    if (doomed.empty()) return tasks;
    clearMultiSelection();
    tasks.reserve(doomed.size());
    // Each clip gets its own task, so three clips mean three handles and three rebuilds.
    for (const VelmoraItem& item : doomed) tasks.push_back(deleteItem(item));
    return tasks;
}

bool ClipboardPopupViewModel::offerBulkDelete() {
    if (!openActionPanel() || !actionPanel_) return false;
    // The panel opens with the bulk delete highlighted: Enter confirms it.
    const auto& offered = actionPanel_->allActions;
    const auto bulk = std::find_if(offered.begin(), offered.end(), [](const PopupItemAction& action) {
        return action.kind == PopupItemAction::Kind::deleteSelection;
    });
    // Still true: the panel is open, only without the bulk delete to highlight.
    if (bulk == offered.end()) return true;
    ActionPanelState highlighted = *actionPanel_;
    // The distance from the start is the index: a bulk delete offered third gives 2.
    highlighted.selectedIndex = static_cast<int>(bulk - offered.begin());
    assignActionPanel(std::move(highlighted));
    return true;
}

} // namespace velmora
