/*
 * Starts, watches and ends the rename of a clip's row, and writes the new name to the history.
 * beginRename publishes the clip's id in rename_ and arms a timer; if no name field is in a window
 * when it fires, the rename is called off. The write is a separate spawned task that works on the
 * history and returns to this object only to report a failure.
 */
#include "app/popup/PopupDetailEdits.hpp"

#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSelection.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

namespace {

// The rename runs on without the model, so its failures are logged here.
const Logger renameWriteLogger{"PopupRename"};

} // namespace

void PopupDetailEdits::saveName(const std::string& name, const std::string& itemID) {
    spawn(ports_.main, runRename(ports_.history, this, ports_.alive, itemID, name));
}

// Holds the history for the whole write; the model only while it still exists,
// so a model that went away meanwhile shows no banner.
Task<void> PopupDetailEdits::runRename(std::shared_ptr<PopupHistory> history, PopupDetailEdits* edits,
                                              std::weak_ptr<bool> alive, std::string itemID, std::string name) {
    // Unset means the write succeeded. An empty string still counts as a failure, one that has no
    // message to show.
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
    // `edits` is a plain pointer that may outlive its object during the write, so it is used only
    // after the lock has succeeded.
    if (!failure || !alive.lock()) co_return;
    edits->showPersistentBanner("Couldn\u2019t rename that clip", *failure);
}

// Asked before a rename is requested, again when it begins and again while it is open, since the
// screen may come under observation at any point between.
bool PopupDetailEdits::canRename(const VelmoraItem& item) {
    if (!ports_.list.isSecret(item)) return true;
    return item.isAuthored() && !ports_.list.isBeingObserved().get();
}

bool PopupDetailEdits::renameSelectedItem() {
    const VelmoraItem* shown = ports_.list.selection().selectedShownItem();
    if (shown == nullptr) return false;
    const VelmoraItem item = *shown;
    if (!canRename(item)) return false;
    ports_.itemActions.perform(PopupItemAction::plain(PopupItemAction::Kind::rename), item);
    return true;
}

void PopupDetailEdits::beginRename(const VelmoraItem& item) {
    if (!canRename(item)) return;
    // A second request for the same clip leaves the running rename and its timer alone. A request
    // for another clip takes over by replacing the id.
    if (rename_.get().itemID == item.id) return;
    if (refusedAsStoredOnly(item)) return;
    const auto shown = std::find_if(ports_.list.displayList().displayItems().begin(), ports_.list.displayList().displayItems().end(),
                                    [&item](const VelmoraItem& row) { return row.id == item.id; });
    // A clip without a row in the list still enters the rename; the field watch then ends it if no
    // name field turns up.
    if (shown != ports_.list.displayList().displayItems().end()) {
        ports_.list.selection().announceSelectionChange();
        ports_.list.selection().setSelectedIndex(static_cast<int>(shown - ports_.list.displayList().displayItems().begin()));
    }
    // Changes a copy of the state, so the search focus counter keeps its value.
    PopupRenameState state = rename_.get();
    state.itemID = item.id;
    rename_.set(std::move(state));
    // Cleared before the watch is armed: a true left from an earlier rename would make the timer
    // believe this clip's field had appeared.
    renameWatch_.fieldIsInWindow = false;
    watchForTheRenameField(item.id);
}

void PopupDetailEdits::renameFieldInWindowChanged(bool inWindow) {
    renameWatch_.fieldIsInWindow = inWindow;
    // A field that left its window has the grace period to come back.
    if (!inWindow && rename_.get().itemID) watchForTheRenameField(*rename_.get().itemID);
}

void PopupDetailEdits::watchForTheRenameField(const std::string& itemID) {
    // Timers are not cancelled, only outdated by number. If beginRename arms watch 1 and the field
    // then leaves its window, watch 2 is armed; when timer 1 fires, 1 no longer equals 2 and it
    // does nothing, so the field gets the full grace period from the moment it left.
    const int watch = ++renameWatch_.armed;
    std::weak_ptr<bool> alive = ports_.alive;
    // The grace period is kept in seconds as a floating-point number: 0.5 becomes 500,000,000
    // nanoseconds.
    const auto grace = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(renameWatch_.grace));
    ports_.main.postAfter(grace, [this, alive, itemID, watch] {
        if (const auto held = alive.lock(); !held || !*held) return;
        callOffRenameIfFieldless(itemID, watch);
    });
}

void PopupDetailEdits::callOffRenameIfFieldless(const std::string& itemID, int watch) {
    // Also stops here when no rename is open, because an empty optional never equals a string.
    if (rename_.get().itemID != itemID) return;
    if (watch != renameWatch_.armed || renameWatch_.fieldIsInWindow) return;
    // No name field appeared for the clip in time (its row was never built, or scrolled away).
    endRename();
}

void PopupDetailEdits::endRenameRefusedWhileObserved() {
    const auto renaming = rename_.get().itemID;
    if (!renaming) return;
    // Searches the history's loaded clips rather than the shown rows, so a filter that hides the
    // row does not end the rename. A clip that is not among them does end it.
    const auto& items = ports_.history->clips().clipboardItems();
    const auto found =
        std::find_if(items.begin(), items.end(), [&renaming](const VelmoraItem& item) { return item.id == *renaming; });
    if (found != items.end() && canRename(*found)) return;
    if (rename_.get().itemID) endRename();
}

} // namespace velmora
