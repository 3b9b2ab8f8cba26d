/*
 * Renames a clip in its row, from the permission check to the write into the history. The rename
 * state names the clip being renamed, and a timer ends the rename if no name field is in a window
 * in time. Saving runs as a separate task that keeps the history alive by itself and reaches the
 * model only if it still exists.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>
#include <chrono>

namespace velmora {

namespace {

// The rename runs on without the model, so its failures are logged here.
const Logger renameWriteLogger{"PopupRename"};

} // namespace

// Returns at once; a failed write shows up later as a persistent banner.
void ClipboardPopupViewModel::saveName(const std::string& name, const std::string& itemID) {
    spawn(main_, runRename(historyOwner_, this, alive_, itemID, name));
}

// Holds the history for the whole write; the model only while it still exists,
// so a model that went away meanwhile shows no banner.
Task<void> ClipboardPopupViewModel::runRename(std::shared_ptr<PopupHistory> history, ClipboardPopupViewModel* model,
                                              std::weak_ptr<bool> alive, std::string itemID, std::string name) {
    // Empty means success. An empty string is still a failure, one whose exception carried no text
    // to show.
    std::optional<std::string> failure;
    try {
        auto retitling = history->changes().retitleItem(std::move(itemID), std::move(name));
        co_await std::move(retitling);
    } catch (const std::exception& error) {
        renameWriteLogger.error("Renaming a clip failed ({}); it keeps its old name",
                                {pub(currentExceptionTypeName())});
        failure = error.what();
    } catch (...) {
        // The top of the spawned rename: nothing may leave it.
        renameWriteLogger.error("Renaming a clip failed ({}); it keeps its old name",
                                {pub(currentExceptionTypeName())});
        failure = std::string();
    }
    // The raw model pointer may be used only past this point, once the alive token has shown that
    // the model still exists.
    if (!failure || !alive.lock()) co_return;
    model->showPersistentBanner("Couldn\u2019t rename that clip", *failure);
}

// Ordinary clips can always be renamed. A secret one must be authored, and even then not while
// isBeingObserved is set.
bool ClipboardPopupViewModel::canRename(const VelmoraItem& item) {
    if (!isSecret(item)) return true;
    return item.isAuthored() && !isBeingObserved.get();
}

bool ClipboardPopupViewModel::renameSelectedItem() {
    if (!canSelectCurrent() || !selection_->selectedItemID()) return false;
    const auto found = std::find_if(displayList_->displayItems().begin(), displayList_->displayItems().end(),
                                    [this](const VelmoraItem& row) { return row.id == *selection_->selectedItemID(); });
    if (found == displayList_->displayItems().end()) return false;
    // Copied because performing the action can change the rows that found points into.
    const VelmoraItem item = *found;
    if (!canRename(item)) return false;
    itemActions_->perform(PopupItemAction::plain(PopupItemAction::Kind::rename), item);
    // True means the action was handed on, not that a new name has been saved.
    return true;
}

void ClipboardPopupViewModel::beginRename(const VelmoraItem& item) {
    if (!canRename(item)) return;
    // Asking again for the same clip leaves the running rename and its timer untouched.
    if (rename.get().itemID == item.id) return;
    const auto shown = std::find_if(displayList_->displayItems().begin(), displayList_->displayItems().end(),
                                    [&item](const VelmoraItem& row) { return row.id == item.id; });
    // A clip without a row still enters the rename state; the selection just doesn't move, and the
    // timer ends the rename if no field turns up.
    if (shown != displayList_->displayItems().end()) {
        selection_->announceSelectionChange();
        setSelectedIndex(static_cast<int>(shown - displayList_->displayItems().begin()));
    }
    // Changing a copy of the state keeps its other values, such as searchFocusRequest.
    PopupRenameState state = rename.get();
    state.itemID = item.id;
    rename.set(std::move(state));
    // Reset before the watch starts, or a flag left by an earlier field would count for this clip.
    renameWatch_.fieldIsInWindow = false;
    watchForTheRenameField(item.id);
}

void ClipboardPopupViewModel::renameFieldInWindowChanged(bool inWindow) {
    renameWatch_.fieldIsInWindow = inWindow;
    // A field that left its window has the grace period to come back.
    if (!inWindow && rename.get().itemID) watchForTheRenameField(*rename.get().itemID);
}

void ClipboardPopupViewModel::watchForTheRenameField(const std::string& itemID) {
    // Each new watch outdates the ones before: if armed goes from 3 to 4, the timer holding 3 does
    // nothing when it fires.
    const int watch = ++renameWatch_.armed;
    std::weak_ptr<bool> alive = alive_;
    // The grace is given in seconds and may be fractional: 0.5 becomes 500,000,000 nanoseconds.
    const auto grace = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(renameWatch_.grace));
    main_.postAfter(grace, [this, alive, itemID, watch] {
        if (const auto held = alive.lock(); !held || !*held) return;
        callOffRenameIfFieldless(itemID, watch);
    });
}

void ClipboardPopupViewModel::callOffRenameIfFieldless(const std::string& itemID, int watch) {
    // By the time the timer fires, the rename may have ended or moved to another clip.
    if (rename.get().itemID != itemID) return;
    if (watch != renameWatch_.armed || renameWatch_.fieldIsInWindow) return;
    // No name field appeared for the clip in time (its row was never built, or scrolled away).
    endRename();
}

void ClipboardPopupViewModel::endRenameRefusedWhileObserved() {
    const auto renaming = rename.get().itemID;
    if (!renaming) return;
    // Looks through the history's clips, not the shown rows, so a clip that is merely filtered out
    // keeps its rename. One missing from the history loses it.
    const auto& items = history_.clips().clipboardItems();
    const auto found =
        std::find_if(items.begin(), items.end(), [&renaming](const VelmoraItem& item) { return item.id == *renaming; });
    if (found != items.end() && canRename(*found)) return;
    if (rename.get().itemID) endRename();
}

} // namespace velmora
