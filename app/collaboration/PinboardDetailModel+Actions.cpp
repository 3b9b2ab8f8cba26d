/*
 * Runs the detail window's asynchronous work: loading, refreshing, copying, removing clips and
 * deleting the pinboard. The public methods check permissions where an action needs one, then hand
 * a shared pointer to a static coroutine, so the model outlives the window for as long as the task
 * runs. The coroutines move to the main executor before they touch the model and again after
 * awaiting outside work, because its state has no lock. Removals share one queue and one running
 * flag, which keeps two saves of the same pinboard from overlapping.
 */
#include "app/collaboration/CollaborationError.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/PinboardClipboardAccess.hpp"
#include "app/collaboration/PinboardContentOrdering.hpp"
#include "app/collaboration/PinboardDetailModel.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// The failing operation's own description.
std::string describe(const std::exception& error) {
    // A collaboration error may carry a description of its own; without one, and for other
    // exceptions, the text is what().
    if (const auto* collaboration = dynamic_cast<const CollaborationError*>(&error)) {
        return collaboration->errorDescription().value_or(collaboration->what());
    }
    return error.what();
}

} // namespace

// Gives the caller a task to start even when the action is refused, so it needs no separate case
// for a refusal.
Task<void> PinboardDetailModel::nothing() { co_return; }

// --- Content load and refresh --------------------------------------------------------------------

Task<void> PinboardDetailModel::loadPinboardContent() {
    // Set here and not in the coroutine, so the window can show the loading state before the task
    // has run its first step. The generation rises even when a load is already under way.
    if (!isLoading_) {
        changes_.announce();
        isLoading_ = true;
    }
    return contentLoad(shared_from_this(), ++loadGeneration_);
}

Task<void> PinboardDetailModel::contentLoad(std::shared_ptr<PinboardDetailModel> self, std::uint64_t generation) {
    co_await resumeOn(*self->sources_.main);
    self->setErrorMessage(std::nullopt);
    try {
        auto reload = self->sources_.clipboard->loadClipboardHistory();
        co_await std::move(reload);
    } catch (const CancelledError&) {
        // Cancellation is passed on, not logged as a failure, so the cancelled task really ends
        // here.
        throw;
    } catch (const std::exception& error) {
        // The history reports its own failures; the pinboard's part of the load goes on.
        self->logger_.error("Reloading the history for a pinboard failed: {}", {priv(std::string(error.what()))});
    }
    // The lines below read the binding and write main-only state, whichever way the reload ended.
    co_await resumeOn(*self->sources_.main);
    const SharedPinboard pinboard = self->binding_.get();
    self->changes_.announce();
    self->recentActivities_ = PinboardContentOrdering::newestFirst(pinboard.activityFeed);
    // With loads 1 and 2 started in turn, load 1 ends while loadGeneration_ is 2 and leaves the
    // flag set; load 2 finds its own number and clears it.
    self->activeMembers_ = PinboardContentOrdering::activeMembers(pinboard.members, self->now());
    // A load started later clears the flag when it ends.
    if (generation == self->loadGeneration_) self->isLoading_ = false;
}

Task<void> PinboardDetailModel::refresh() { return refreshing(shared_from_this()); }

// The sync comes first and is awaited before the history reload starts. Nothing is caught here, so
// a sync that throws ends the task before the reload, and the exception goes to whoever awaits it.
Task<void> PinboardDetailModel::refreshing(std::shared_ptr<PinboardDetailModel> self) {
    co_await resumeOn(*self->sources_.main);
    auto manager = self->sources_.collaborationManager;
    auto sync = manager->syncCollaborationData();
    co_await std::move(sync);
    auto reload = self->sources_.clipboard->loadClipboardHistory();
    co_await std::move(reload);
}

// --- Copy ---------------------------------------------------------------------------------------

Task<void> PinboardDetailModel::copyItem(VelmoraItem item) {
    if (!canPerformAction(Permission::read)) return nothing();
    return copying(shared_from_this(), {std::move(item)});
}

Task<void> PinboardDetailModel::copySelectedItems() {
    std::vector<VelmoraItem> chosen;
    if (canPerformAction(Permission::read)) {
        // filteredItems returns a fresh vector, so moving clips out of it leaves the history
        // itself untouched.
        for (VelmoraItem& item : filteredItems()) {
            if (selectedItems_.contains(item.id)) chosen.push_back(std::move(item));
        }
    }
    return copying(shared_from_this(), std::move(chosen));
}

// Awaits each copy before starting the next, which fixes the order in which clips reach the
// pasteboard. An empty list, which is also what a refused copySelectedItems passes, ends the task
// at once.
Task<void> PinboardDetailModel::copying(std::shared_ptr<PinboardDetailModel> self, std::vector<VelmoraItem> items) {
    if (items.empty()) co_return;
    co_await resumeOn(*self->sources_.main);
    auto clipboard = self->sources_.clipboard;
    for (VelmoraItem& item : items) {
        try {
            auto copy = clipboard->copyToClipboard(std::move(item));
            co_await std::move(copy);
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            // Shown nowhere, like a copy the history declines; the clips after it still go.
            self->logger_.error("Copying a pinboard clip failed: {}", {priv(std::string(error.what()))});
        }
    }
}

// --- Removal from the pinboard --------------------------------------------------------------------

Task<void> PinboardDetailModel::deleteItem(VelmoraItem item) {
    if (!canPerformAction(Permission::delete_)) return nothing();
    return removals(shared_from_this(), {item.id});
}

Task<void> PinboardDetailModel::deleteSelectedItems() {
    if (selectedItems_.empty() || !canPerformAction(Permission::delete_)) return nothing();
    // The selection is copied when the action is asked for, so selecting other clips before the
    // task runs does not change what is removed.
    return selectionRemoval(shared_from_this(), selectedItems_);
}

// Failed saves are handled inside removeOnce, so the selection is cleared after them as well; only
// an exception such as cancellation skips that. If another removal is running, removals merely
// queues the ids and returns, and the selection empties before they are saved.
Task<void> PinboardDetailModel::selectionRemoval(std::shared_ptr<PinboardDetailModel> self,
                                                 std::set<std::string> ids) {
    auto removal = removals(self, std::move(ids));
    co_await std::move(removal);
    self->clearSelection();
}

Task<void> PinboardDetailModel::removeFromPinboard(std::set<std::string> ids) {
    return removals(shared_from_this(), std::move(ids));
}

// Appends the ids to the queue and, unless another call is already draining it, drains it. If {a}
// is being saved when {b} is asked for, the second call queues {b} and ends, and the first call's
// loop picks {b} up next. No suspension lies between the push and the flag test, so on the main
// executor no other call can slip in between.
Task<void> PinboardDetailModel::removals(std::shared_ptr<PinboardDetailModel> self, std::set<std::string> ids) {
    co_await resumeOn(*self->sources_.main);
    self->pendingRemovals_.push_back(std::move(ids));
    // The removal under way takes this one when its own save has ended.
    if (self->removing_) co_return;
    self->removing_ = true;
    try {
        while (!self->pendingRemovals_.empty()) {
            std::set<std::string> next = std::move(self->pendingRemovals_.front());
            self->pendingRemovals_.pop_front();
            auto removal = removeOnce(self, std::move(next));
            co_await std::move(removal);
        }
    } catch (...) {
        // Without this reset every later removal would only queue its ids and none would run. Sets
        // still queued stay there, ahead of those a later call adds.
        self->removing_ = false;
        throw;
    }
    self->removing_ = false;
}

Task<void> PinboardDetailModel::removeOnce(std::shared_ptr<PinboardDetailModel> self, std::set<std::string> ids) {
    // Read only when this set's turn comes, so it already reflects the removal before it.
    const SharedPinboard start = self->binding_.get();
    std::set<std::string> remaining;
    for (const std::string& id : start.itemIds) {
        if (!ids.contains(id)) remaining.insert(id);
    }
    // Starts as the old ids, so a failed save writes them back unchanged. For a pinboard of {a, b,
    // c}, removing {b, x} leaves {a, c} and saves; removing {x} leaves all three, the sizes match
    // and no save is made.
    std::set<std::string> resulting = start.itemIds;
    std::optional<SharedPinboard> saved;
    if (remaining.size() != start.itemIds.size()) {
        SharedPinboard edited = start;
        edited.itemIds = remaining;
        auto manager = self->sources_.collaborationManager;
        try {
            auto update = manager->updatePinboard(edited);
            co_await std::move(update);
            resulting = std::move(remaining);
            // Fetched after the save; if the manager has no such pinboard, the binding's own value
            // is used below.
            saved = manager->getPinboard(start.id);
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            self->setErrorMessage("Could not remove " + std::string(ids.size() == 1 ? "that item" : "those items") +
                                  ": " + describe(error));
        }
        co_await resumeOn(*self->sources_.main);
    }
    // The browser may show another pinboard by now: its clip ids are not this one's to write.
    SharedPinboard current = self->binding_.get();
    if (current.id != start.id) co_return;
    // After a save, the manager's copy carries the new version and activity entry; writing the
    // older value back would undo them in its lists.
    if (saved) current = *saved;
    // Only the clip ids are replaced; the other fields come from the value chosen above.
    current.itemIds = std::move(resulting);
    self->changes_.announce();
    self->binding_.set(std::move(current));
}

// --- The whole pinboard ----------------------------------------------------------------------------

Task<void> PinboardDetailModel::deletePinboard() { return pinboardDeletion(shared_from_this()); }

Task<void> PinboardDetailModel::pinboardDeletion(std::shared_ptr<PinboardDetailModel> self) {
    co_await resumeOn(*self->sources_.main);
    auto manager = self->sources_.collaborationManager;
    // The message is kept until the coroutine is back on the main executor, where the model may be
    // changed; co_await is not allowed inside a catch handler, so the hop has to follow it.
    std::optional<std::string> failure;
    try {
        auto deletion = manager->deletePinboard(self->binding_.get());
        co_await std::move(deletion);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    co_await resumeOn(*self->sources_.main);
    if (failure) self->setErrorMessage("Could not delete this pinboard: " + *failure);
}

} // namespace velmora
