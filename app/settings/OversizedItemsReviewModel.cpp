/*
 * Runs the review of large stored items: what may be selected, what the texts say and how the
 * chosen items are deleted. The pure functions work on their arguments alone; the members feed
 * them the current storage review and the model's own state. A selection change goes through
 * changeSelection, which strips protected items, while deleteSelected gives a copy of the
 * selection to a coroutine that deletes, refreshes the review and reports back. That coroutine can
 * outlive the model and the history, so after an await the lifetime token of either must be
 * checked before it is used again.
 */
#include "app/settings/OversizedItemsReviewModel.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryClipDeletion.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/history/HistoryStorageReview.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/sync/AccountSyncSetting.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>

namespace velmora {

namespace {

// The deletion run goes on after the sheet is gone, so its failures are logged here.
const Logger oversizedReviewLogger{"OversizedItemsReview"};

std::set<std::string> protectedItemIDs(const std::vector<ClipboardHistoryPolicy::OversizedItem>& items) {
    std::set<std::string> ids;
    for (const auto& item : items) {
        if (item.isDurable) ids.insert(item.id);
    }
    return ids;
}

// set_difference needs both ranges sorted by the same order, which std::set guarantees. Ids in
// `removed` that are not in `ids` have no effect.
std::set<std::string> idsWithout(const std::set<std::string>& ids, const std::set<std::string>& removed) {
    std::set<std::string> kept;
    std::set_difference(ids.begin(), ids.end(), removed.begin(), removed.end(), std::inserter(kept, kept.end()));
    return kept;
}

bool idsIntersect(const std::set<std::string>& a, const std::set<std::string>& b) {
    return std::any_of(a.begin(), a.end(), [&b](const std::string& id) { return b.contains(id); });
}

} // namespace

// --- pure rules --------------------------------------------------------------------------------

OversizedItemsReviewModel::SelectionResolution
OversizedItemsReviewModel::resolveSelectionChange(const std::set<std::string>& from, const std::set<std::string>& to,
                                                  const std::vector<OversizedItem>& items, bool priorNoticeShown) {
    // Three cases, tried in order. With P protected, {a} to {a, P} gives {a} with the notice and
    // an announcement. {a, P} to {a} is the guard's own correction coming back, so the notice
    // stays as it was. Another change, such as {a} to {a, b}, takes the notice away.
    const std::set<std::string> durable = protectedItemIDs(items);
    if (idsIntersect(to, durable)) return {idsWithout(to, durable), true, true};
    if (idsIntersect(from, durable) && to == idsWithout(from, durable)) return {to, priorNoticeShown, false};
    return {to, false, false};
}

std::int64_t OversizedItemsReviewModel::totalBytes(const std::vector<OversizedItem>& items) {
    std::int64_t total = 0;
    for (const auto& item : items) total += item.size;
    return total;
}

// Adds up by walking the listed items, so a selected id that is no longer listed adds nothing.
std::int64_t OversizedItemsReviewModel::selectedBytes(const std::vector<OversizedItem>& items,
                                                      const std::set<std::string>& selection) {
    std::int64_t total = 0;
    for (const auto& item : items) {
        if (selection.contains(item.id)) total += item.size;
    }
    return total;
}

std::string OversizedItemsReviewModel::headerText(const std::vector<OversizedItem>& items, bool automaticRemovalActive) {
    std::string text = std::to_string(items.size());
    text += items.size() == 1 ? " item is" : " items are";
    text += " using " + ByteCountFormatter::formatFileSize(totalBytes(items)) +
            ". These were captured before your current image limit applied. ";
    text += automaticRemovalActive
                ? "Older clips are removed automatically to stay within your storage limits. Pinned and written "
                  "clips are kept."
                : "Nothing is removed unless you choose it.";
    return text;
}

std::string OversizedItemsReviewModel::selectionSummary(std::size_t selectedCount, std::int64_t selectedBytes) {
    if (selectedCount == 0) return std::string(emptySelectionText);
    return std::to_string(selectedCount) + " selected \u00B7 " + ByteCountFormatter::formatFileSize(selectedBytes);
}

std::string OversizedItemsReviewModel::deleteConfirmationTitle(std::size_t selectedCount) {
    if (selectedCount == 1) return "Delete this item?";
    return "Delete " + std::to_string(selectedCount) + " items?";
}

// The two choices are independent: the first sentence depends on whether removals are kept for a
// while, and the one about other computers is added in either case when deletions propagate.
std::string OversizedItemsReviewModel::deleteConfirmationMessage(bool keepsRemovalsInRecentlyDeleted,
                                                                 SyncDeletionReach reach) {
    std::string message =
        keepsRemovalsInRecentlyDeleted
            ? "The clipboard content is moved to Recently Deleted. You can restore it from Recently Deleted in "
              "Settings \u203A History & Storage for up to 30 days."
            : "The clipboard content is permanently removed from this computer. This cannot be undone.";
    if (reach == SyncDeletionReach::propagates) message += " It's also deleted on your other computers when they next sync.";
    return message;
}

// Zero or less gives no notice; 1 gives "1 item was not deleted" and 3 gives "3 items were not
// deleted", each followed by the reason.
std::optional<std::string> OversizedItemsReviewModel::refusalNotice(std::int64_t refused) {
    if (refused <= 0) return std::nullopt;
    return (refused == 1 ? std::string("1 item was") : std::to_string(refused) + " items were") +
           " not deleted: too many deletions in a short time. Try again in a moment.";
}

std::string OversizedItemsReviewModel::retentionAccessibleLabel(const OversizedItem& item) {
    // An item that is not user-kept gets an empty label whatever isDurable says; the durable flag
    // only chooses between the two kept labels.
    if (!item.isUserKept) return {};
    return item.isDurable ? "Kept, protected from bulk removal" : "Kept";
}

// --- one showing ---------------------------------------------------------------------------------

OversizedItemsReviewModel::OversizedItemsReviewModel(RemovalSheetsHistory history, Executor& main,
                                                     UserDefaults& defaults, Announce announce,
                                                     std::function<void()> dismiss)
    : history_(history), main_(main), defaults_(defaults), announce_(std::move(announce)),
      dismiss_(std::move(dismiss)) {
    // The callback holds both lifetimes weakly, so it prolongs neither. If the model or the
    // history is gone when it runs, it returns before touching `this`.
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<bool> historyAlive = history_.deletion.lifetime();
    auto redraw = [this, alive, historyAlive](const auto&) {
        if (!alive.lock() || !historyAlive.lock()) return;
        changed();
    };
    // The three sources publish different values, which the generic lambda ignores: it only
    // signals a change, and the sheet reads the current state through the getters.
    subscriptions_.push_back(history_.storageReview.review.subscribe(main_, redraw));
    subscriptions_.push_back(history_.revisions.clips.subscribe(main_, redraw));
    subscriptions_.push_back(history_.revisions.unloadedRows.subscribe(main_, redraw));
}

OversizedItemsReviewModel::~OversizedItemsReviewModel() {
    *alive_ = false;
    // Callbacks and the deletion run test whether their weak pointer can still be locked, not the
    // bool it points to, so dropping this owner is what tells them that the model is gone.
    alive_.reset();
}

std::vector<OversizedItemsReviewModel::OversizedItem> OversizedItemsReviewModel::items() const {
    return history_.storageReview.review.get().oversized;
}

bool OversizedItemsReviewModel::automaticRemovalActive() const {
    return history_.storageReview.review.get().automaticRemovalActive;
}

std::string OversizedItemsReviewModel::headerText() const {
    // The review is fetched once, so that the item list and the removal flag in the text come from
    // the same state.
    const auto review = history_.storageReview.review.get();
    return headerText(review.oversized, review.automaticRemovalActive);
}

const std::set<std::string>& OversizedItemsReviewModel::changeSelection(std::set<std::string> selection) {
    // The guard runs once more for its own correction when the table echoes it back; that run
    // ends in the echo case and changes nothing further.
    // Setting the selection it already has is no change (the table showing the model's own choice).
    if (selection == selection_) return selection_;
    std::set<std::string> asked = std::move(selection);
    // Takes one pass for an allowed selection and two for a corrected one. From {a}, asking for
    // {a, P} with P protected resolves to {a}; the second pass goes from {a, P} to {a}, matches
    // the echo case and ends the loop with the notice still showing.
    for (;;) {
        const SelectionResolution resolved =
            resolveSelectionChange(selection_, asked, items(), showsDurableSelectionNotice_);
        showsDurableSelectionNotice_ = resolved.showsNotice;
        if (resolved.announces) {
            if (announce_) {
                announce_(std::string(durableNotice), announcementPriority);
            } else if (!warnedNoAnnouncer_) {
                warnedNoAnnouncer_ = true;
                oversizedReviewLogger.error("No accessibility announcer is connected; the protection notice is only shown");
            }
        }
        const bool corrected = resolved.selection != asked;
        // The uncorrected request is stored on purpose, because the next pass needs the protected
        // id in its starting selection to recognise the echo. Storing the corrected set here would
        // make that pass clear the notice.
        selection_ = asked;
        if (!corrected) break;
        asked = resolved.selection;
    }
    // Reported once after the loop, so the change handler does not see the passing selection that
    // still holds protected items.
    changed();
    return selection_;
}

std::string OversizedItemsReviewModel::selectionSummary() const {
    return selectionSummary(selection_.size(), selectedBytes(items(), selection_));
}

std::string OversizedItemsReviewModel::deleteConfirmationMessage() const {
    return deleteConfirmationMessage(history_.removal.keepsRemovalsInRecentlyDeleted(),
                                     AccountSyncSetting::deletionReach(defaults_));
}

void OversizedItemsReviewModel::deleteSelected() {
    if (isDeleting_) return;
    // Set before the run is spawned, so that a second call returns at the check above, and the
    // handler called below already finds deleting and finishing disabled.
    isDeleting_ = true;
    refusal_.reset();
    changed();
    spawn(main_, deletion(history_, this, alive_, selection_));
}

// A static coroutine with its arguments taken by value, so the history handle, the token and the
// ids live in its own frame and do not depend on the model. The raw model pointer may be used only
// after `alive` has been locked.
Task<void> OversizedItemsReviewModel::deletion(RemovalSheetsHistory history, OversizedItemsReviewModel* model,
                                               std::weak_ptr<bool> alive, std::set<std::string> ids) {
    std::weak_ptr<bool> historyAlive = history.deletion.lifetime();
    std::int64_t refused = 0;
    // The person asked once for all of them: the deletion limit is asked once too.
    const bool admitted = history.deletion.admitDeletionBatch();
    // A refused batch counts every id as refused and makes the loop below run over an empty set.
    // The rest still happens: the selection is cleared, the review refreshed and the notice set.
    if (!admitted) refused = static_cast<std::int64_t>(ids.size());
    for (const std::string& id : admitted ? ids : std::set<std::string>{}) {
        // Checked for each id, since the history may have gone away while the previous deletion
        // was awaited.
        if (!historyAlive.lock()) co_return;
        std::optional<VelmoraItem> item;
        // Looked up afresh for each id and copied out, because the lists may change during an
        // await and a reference into them could dangle. Loaded clips are tried first; a row that
        // is not loaded gets an item built from its metadata.
        const auto& loaded = history.clips.items();
        const auto found = std::find_if(loaded.begin(), loaded.end(), [&id](const VelmoraItem& clip) { return clip.id == id; });
        if (found != loaded.end()) {
            item = *found;
        } else {
            const auto& unloaded = history.clips.unloadedRows();
            const auto row = std::find_if(unloaded.begin(), unloaded.end(),
                                          [&id](const ClipboardHistoryMetadata& stored) { return stored.id == id; });
            if (row != unloaded.end()) item = HistoryRowItems::deferredItem(*row);
        }
        // Removed meanwhile elsewhere: nothing to delete.
        if (!item) continue;
        try {
            auto deleting = history.deletion.deleteAdmittedClip(std::move(*item));
            // Only a rate-limit refusal is counted for the notice. An exception is logged and the
            // loop goes on, so one failed item does not stop the others.
            if (co_await std::move(deleting) == HistoryClipDeletion::Result::refusedByRateLimit) ++refused;
        } catch (...) {
            // The top of one deletion: the item stays and is listed again after the refresh.
            oversizedReviewLogger.error("Deleting a large item failed ({}); it stays in the history",
                                        {pub(currentExceptionTypeName())});
        }
    }
    // A closed sheet only skips this step: the remaining work on the history, including the
    // refresh below, goes on without the model.
    if (alive.lock()) {
        // The whole selection is dropped, including ids that were refused or failed, so these have
        // to be selected again for another try.
        model->selection_.clear();
        model->changed();
    }
    if (!historyAlive.lock()) co_return;
    try {
        auto refreshing = history.storageReview.refresh(nullptr);
        co_await std::move(refreshing);
    } catch (...) {
        oversizedReviewLogger.error("The storage review could not be refreshed after a deletion ({}); the list "
                                    "stays as it was",
                                    {pub(currentExceptionTypeName())});
    }
    // Both are checked again because the refresh was awaited. isDeleting_ has stayed true until
    // here, so the sheet cannot start another run against the old list.
    if (!alive.lock() || !historyAlive.lock()) co_return;
    // The refusal text and the end of the run are both set before the handler is told, so the
    // sheet sees them together.
    model->refusal_ = refusalNotice(refused);
    model->isDeleting_ = false;
    if (history.storageReview.review.get().oversized.empty() && model->dismiss_) {
        model->changed();
        // Closing may end the sheet and this model with it: nothing of the model is used after.
        const std::function<void()> dismiss = model->dismiss_;
        // Called through a local copy, since dismiss_ would be destroyed in the middle of its own
        // call if closing the sheet ends the model.
        dismiss();
        co_return;
    }
    model->changed();
}

void OversizedItemsReviewModel::changed() const {
    if (onChange_) onChange_();
}

} // namespace velmora
