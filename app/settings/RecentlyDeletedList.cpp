/*
 * Keeps the table of deleted clips in step with the history and carries out the restores and
 * erases asked for in its sheet. The list takes change notices on the main executor, refreshes its
 * rows and the set of erasable ids, and starts a preview read for each row that comes into view.
 * The sheet model holds the selection, the pending erase and the notice, and passes the list's
 * changes on to its own handler. Reads, restores and erases are spawned coroutines that can
 * outlast their owner, so they test a weak token before touching it. Erasing takes two steps: a
 * request records what would go, and confirmErase() starts the work.
 */
#include "app/settings/RecentlyDeletedList.hpp"

#include "app/history/HistoryClipDeletion.hpp"
#include "app/history/RecentlyDeletedRow.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// The restore, the erase and the preview reads run on after the sheet is gone, so their
// failures are logged here.
const Logger recentlyDeletedSheetLogger{"RecentlyDeletedSheet"};

// Shared by the confirmation title and the erase notice so both count alike: 1 gives "1 clip", 0
// gives "0 clips".
std::string erasedClipCountText(std::int64_t count) {
    return count == 1 ? std::string("1 clip") : std::to_string(count) + " clips";
}

} // namespace

// --- RecentlyDeletedList --------------------------------------------------------------------

RecentlyDeletedList::RecentlyDeletedList(RemovalSheetsHistory history, Executor& main)
    : history_(history), removal_(history.removal), main_(main) {
    rows_ = RecentlyDeletedSheetModel::rows(history_.deletion.recentlyDeletedRows().get());
    erasable_ = erasableIDs(removal_);
    // Published delivers only later changes, so the values read above stand for the current ones.
    std::weak_ptr<bool> alive = alive_;
    // The callbacks use the history as well as this list, and either may go first, so each has its
    // own token.
    std::weak_ptr<bool> historyAlive = history_.deletion.lifetime();
    // Turns work without parameters into a subscriber. The inner lambda ignores the published
    // value and takes any type, which lets one wrapper serve all three subscriptions. The tokens
    // are tested but not held while the work runs, so the list must not be destroyed in parallel
    // with a callback.
    auto whileBothLive = [alive, historyAlive](auto work) {
        return [alive, historyAlive, work](const auto&) {
            if (!alive.lock() || !historyAlive.lock()) return;
            work();
        };
    };
    subscriptions_.push_back(history_.deletion.recentlyDeletedRows().subscribe(main_, whileBothLive([this] {
        // Rows and erasable ids are both refreshed before the handler runs, so it never sees one
        // new and the other old. The handler is called even when the rows are equal, because the
        // erasable set may still differ.
        const bool rowsChanged = rebuildRows();
        recomputeErasable();
        if (onChange_) onChange_(rowsChanged);
    })));
    // These revisions can change which rows may be erased without changing the rows themselves,
    // hence the false.
    auto historyChanged = [this] {
        recomputeErasable();
        if (onChange_) onChange_(false);
    };
    subscriptions_.push_back(history_.revisions.clips.subscribe(main_, whileBothLive(historyChanged)));
    subscriptions_.push_back(history_.revisions.unloadedRows.subscribe(main_, whileBothLive(historyChanged)));
}

RecentlyDeletedList::~RecentlyDeletedList() {
    *alive_ = false;
    // The callbacks and preview reads test only whether their weak pointer still locks, not the
    // flag's value, so dropping this reference is what stops them.
    alive_.reset();
}

std::set<std::string> RecentlyDeletedList::erasableIDs(const HistoryRemoval& removal) {
    std::set<std::string> ids;
    // Passing no ids asks about the whole bin, not about an empty selection.
    for (const RecentlyDeletedRow& row : removal.recentlyDeletedRowsToErase(std::nullopt)) ids.insert(row.metadata.id);
    return ids;
}

// Reads the current rows rather than a delivered value. If two notices are queued, the first may
// already pick up the newest state, and the second then finds equal rows and returns false.
bool RecentlyDeletedList::rebuildRows() {
    std::vector<Row> rows = RecentlyDeletedSheetModel::rows(history_.deletion.recentlyDeletedRows().get());
    if (rows == rows_) return false;
    rows_ = std::move(rows);
    return true;
}

void RecentlyDeletedList::recomputeErasable() { erasable_ = erasableIDs(removal_); }

// Only the differences are acted on. With a and b visible and b and c passed in, a is dropped, c
// starts a read and b is left alone.
void RecentlyDeletedList::setVisiblePreviewRows(const std::set<std::string>& ids) {
    std::vector<std::string> gone;
    // set_difference needs both ranges sorted the same way, which std::set provides.
    std::set_difference(visible_.begin(), visible_.end(), ids.begin(), ids.end(), std::back_inserter(gone));
    std::vector<std::string> arrived;
    std::set_difference(ids.begin(), ids.end(), visible_.begin(), visible_.end(), std::back_inserter(arrived));
    visible_ = ids;
    for (const std::string& id : gone) previews_.disappear(id);
    for (const std::string& id : arrived) appear(id);
}

void RecentlyDeletedList::appear(const std::string& id) {
    // Registered before the read is spawned, so the request is already on record whenever finish()
    // is called for it.
    previews_.want(id);
    spawn(main_, loadPreview(history_.deletion.lifetime(), removal_, this, alive_, id));
}

// The id and both tokens are taken by value, so they live in the coroutine and survive the
// caller's return. The list is a plain pointer and may be used only after the check that follows
// the read.
Task<void> RecentlyDeletedList::loadPreview(std::weak_ptr<bool> historyAlive, HistoryRemoval& removal,
                                            RecentlyDeletedList* list, std::weak_ptr<bool> alive, std::string id) {
    std::optional<RecentlyDeletedPreviews::Preview> preview;
    try {
        auto reading = removal.recentlyDeletedPreview(id);
        preview = co_await std::move(reading);
    } catch (...) {
        // The top of the spawned read: the cell stays empty.
        recentlyDeletedSheetLogger.error("A Recently Deleted preview could not be read ({}); its cell stays empty",
                                         {pub(currentExceptionTypeName())});
    }
    // Tested after the wait, since the list or the history may have gone while the read was
    // running.
    if (!alive.lock() || !historyAlive.lock()) co_return;
    // Reached after a failed read as well, with an empty preview, so the request does not stay
    // open.
    list->previews_.finish(id, std::move(preview));
}

// --- RecentlyDeletedSheetModel: the pure rules ------------------------------------------------

std::vector<RecentlyDeletedSheetModel::Row>
RecentlyDeletedSheetModel::rows(const std::vector<RecentlyDeletedRow>& binRows) {
    // Sorts pointers to avoid copying whole rows. They point into binRows, which stays unchanged
    // until the function returns.
    std::vector<const RecentlyDeletedRow*> ordered;
    ordered.reserve(binRows.size());
    for (const RecentlyDeletedRow& row : binRows) ordered.push_back(&row);
    // Puts the latest removal first: times 10, 30, 20 come out as 30, 20, 10. Clips removed at the
    // same moment keep their order from the bin.
    std::stable_sort(ordered.begin(), ordered.end(), [](const RecentlyDeletedRow* a, const RecentlyDeletedRow* b) {
        return a->removedAt > b->removedAt;
    });
    std::vector<Row> rows;
    rows.reserve(ordered.size());
    for (const RecentlyDeletedRow* row : ordered) {
        rows.push_back(Row{row->metadata.id, typeLabel(row->metadata.contentTypes), row->metadata.size,
                           row->metadata.timestamp, row->removedAt});
    }
    return rows;
}

std::string RecentlyDeletedSheetModel::typeLabel(const std::vector<ClipboardContentType>& types) {
    // Must come first, because the last line takes front(), which an empty vector does not have.
    if (types.empty()) return std::string(displayName(ClipboardContentType::unknown));
    static constexpr std::array preferred{ClipboardContentType::text,  ClipboardContentType::image,
                                          ClipboardContentType::file,  ClipboardContentType::color,
                                          ClipboardContentType::rtf,   ClipboardContentType::html,
                                          ClipboardContentType::custom};
    // The outer loop runs over the ranking, so the order of the clip's own types does not matter:
    // html and text give the text label, rtf and image the image label.
    for (const ClipboardContentType type : preferred) {
        if (std::find(types.begin(), types.end(), type) != types.end()) return std::string(displayName(type));
    }
    return std::string(displayName(types.front()));
}

std::string RecentlyDeletedSheetModel::eraseConfirmationTitle(const PendingErase& erase) {
    const std::string count = erasedClipCountText(erase.count);
    // What counts is whether ids are present at all, since their absence stands for the whole bin.
    if (erase.ids) return "Erase " + count + " from Recently Deleted?";
    return "Empty Recently Deleted and erase " + count + "?";
}

// Each counter above zero adds one sentence. With trimmed 2, unreadable 0 and unsaved 1, two
// sentences are joined by a space; with none above zero there is no notice.
std::optional<std::string> RecentlyDeletedSheetModel::notice(const RestoreOutcome& outcome) {
    std::vector<std::string> sentences;
    if (outcome.trimmed > 0) {
        sentences.push_back(std::to_string(outcome.trimmed) +
                            " not restored: older than every clip Maximum items keeps. "
                            "Raise Maximum items in History Limits to restore them.");
    }
    if (outcome.unreadable > 0) {
        sentences.push_back(std::to_string(outcome.unreadable) + " not restored: the stored copy could not be read.");
    }
    if (outcome.unsaved > 0) {
        sentences.push_back(std::to_string(outcome.unsaved) +
                            " could not be saved to disk, so they also stay here. Choose Restore again to retry.");
    }
    if (sentences.empty()) return std::nullopt;
    std::string text = sentences.front();
    for (std::size_t i = 1; i < sentences.size(); ++i) text += " " + sentences[i];
    return text;
}

// Reports only clips whose data was left behind, so an outcome without any yields no notice.
std::optional<std::string> RecentlyDeletedSheetModel::eraseNotice(const HistoryErasureOutcome& outcome) {
    if (outcome.dataLeftFor.empty()) return std::nullopt;
    const auto count = static_cast<std::int64_t>(outcome.dataLeftFor.size());
    return erasedClipCountText(count) +
           (count == 1 ? " was removed from Recently Deleted, but its stored copy"
                       : " were removed from Recently Deleted, but their stored copies") +
           " could not be erased from this computer.";
}

RedactedPreviewPresentation RecentlyDeletedSheetModel::displayedPreview(const RecentlyDeletedPreviews::Preview* preview,
                                                                        SecretRedactionPolicy policy) {
    // A preview that is not there yields an empty presentation, so callers can pass a failed
    // lookup straight in.
    if (preview == nullptr) return {};
    RedactedPreviewPresentation shown{preview->text, false};
    // Whether the clip holds a secret was decided when it was read: a preview without a masked
    // form is not scanned again.
    if (preview->masked) shown = RedactedPreviewRule::presentation(preview->text, false, policy, preview->masked);
    // Cut after masking, so the rule works on the full text and its result is shortened as well.
    // "abc\r\ndef" shows "abc", and text that begins with a line break shows nothing.
    const auto lineEnd = shown.text.find_first_of("\r\n");
    if (lineEnd != std::string::npos) shown.text.resize(lineEnd);
    return shown;
}

// --- RecentlyDeletedSheetModel: one showing ---------------------------------------------------

RecentlyDeletedSheetModel::RecentlyDeletedSheetModel(RemovalSheetsHistory history, Executor& main,
                                                     UserDefaults& defaults)
    : removal_(history.removal), main_(main), defaults_(defaults), list_(history, main) {}

RecentlyDeletedSheetModel::~RecentlyDeletedSheetModel() {
    *alive_ = false;
    // A restore or erase already under way is not cancelled here; it finds the token expired and
    // leaves the model alone.
    alive_.reset();
}

void RecentlyDeletedSheetModel::setChangeHandler(std::function<void(bool rowsChanged)> handler) {
    onChange_ = std::move(handler);
    // Capturing this is sound because list_ is a member of the model and its callbacks stop when
    // it is destroyed.
    list_.setChangeHandler([this](bool rowsChanged) { changed(rowsChanged); });
}

void RecentlyDeletedSheetModel::changed(bool rowsChanged) const {
    if (onChange_) onChange_(rowsChanged);
}

// One erasable id is enough, so a mixed selection still enables the command. It uses the list's
// cached set and does not query the history again.
bool RecentlyDeletedSheetModel::canDeleteNow() const {
    const auto& erasable = list_.erasable();
    return std::any_of(selection_.begin(), selection_.end(), [&erasable](const std::string& id) {
        return erasable.contains(id);
    });
}

void RecentlyDeletedSheetModel::restore() {
    std::set<std::string> ids = std::move(selection_);
    // A moved-from set is valid but its contents are unspecified, so clearing it is what
    // guarantees an empty selection.
    selection_.clear();
    spawn(main_, runRestore(removal_, this, alive_, std::move(ids)));
}

Task<void> RecentlyDeletedSheetModel::runRestore(HistoryRemoval& removal, RecentlyDeletedSheetModel* model,
                                                 std::weak_ptr<bool> alive, std::set<std::string> ids) {
    RestoreOutcome outcome;
    try {
        auto restoring = removal.restoreFromRecentlyDeleted(std::move(ids));
        outcome = co_await std::move(restoring);
    } catch (...) {
        // The top of the spawned restore: the rows stay in the bin, which the table shows.
        recentlyDeletedSheetLogger.error("Restoring from Recently Deleted failed ({}); the rows stay in the bin",
                                         {pub(currentExceptionTypeName())});
    }
    // Only the model's own token is needed, because nothing of the history is read after this
    // point.
    if (!alive.lock()) co_return;
    // Assigned even when there is nothing to report, so a restore without problems clears an
    // earlier notice.
    model->notice_ = notice(outcome);
    // Passes false because this step changes only the notice; row changes reach the handler
    // through the list's subscription.
    model->changed(false);
}

// The count comes from the rows that can be erased, not from the selection: with five selected and
// three erasable it is 3, while all five ids are kept. A false return leaves an earlier pending
// erase as it was.
bool RecentlyDeletedSheetModel::requestDeleteNow() {
    const auto rows = removal_.recentlyDeletedRowsToErase(selection_);
    if (rows.empty()) return false;
    pendingErase_ = PendingErase{selection_, static_cast<std::int64_t>(rows.size())};
    return true;
}

bool RecentlyDeletedSheetModel::requestEmpty() {
    const auto rows = removal_.recentlyDeletedRowsToErase(std::nullopt);
    if (rows.empty()) return false;
    // The absent ids mark the whole bin. The count belongs to the moment of the request and serves
    // the question shown, not the erase itself.
    pendingErase_ = PendingErase{std::nullopt, static_cast<std::int64_t>(rows.size())};
    return true;
}

void RecentlyDeletedSheetModel::confirmErase() {
    // The pending erase is used up by the first confirmation, so a second one does nothing.
    if (!pendingErase_) return;
    // Taken out before the reset, which destroys the stored set.
    std::optional<std::set<std::string>> ids = std::move(pendingErase_->ids);
    pendingErase_.reset();
    selection_.clear();
    spawn(main_, runErase(removal_, this, alive_, std::move(ids)));
}

// The optional is handed on unchanged, so an absent set still means the whole bin when the erase
// runs.
Task<void> RecentlyDeletedSheetModel::runErase(HistoryRemoval& removal, RecentlyDeletedSheetModel* model,
                                               std::weak_ptr<bool> alive, std::optional<std::set<std::string>> ids) {
    HistoryErasureOutcome outcome;
    try {
        auto erasing = removal.eraseFromRecentlyDeleted(std::move(ids));
        outcome = co_await std::move(erasing);
    } catch (...) {
        // The top of the spawned erase: what was not erased stays listed.
        recentlyDeletedSheetLogger.error("Erasing from Recently Deleted failed ({}); what was not erased stays listed",
                                         {pub(currentExceptionTypeName())});
    }
    if (!alive.lock()) co_return;
    // An erase that did its work leaves the notice as it was.
    if (auto text = eraseNotice(outcome)) {
        model->notice_ = std::move(text);
        model->changed(false);
    }
}

std::string RecentlyDeletedSheetModel::sizeText(const RecentlyDeletedList::Row& row) const {
    const RecentlyDeletedPreviews::Preview* preview = list_.previews().preview(row.id);
    // The text size found by the preview read takes precedence over the row's size: 120 bytes of
    // text in a row of 4096 shows as 120. The displayed size can therefore change once the preview
    // arrives.
    const std::int64_t bytes = preview && preview->textBytes ? *preview->textBytes : row.size;
    // A negative size is shown as zero.
    return ByteCountFormatter::formatFileSize(std::max<std::int64_t>(bytes, 0));
}

RedactedPreviewPresentation RecentlyDeletedSheetModel::previewPresentation(const std::string& id) const {
    // The policy is read on each call, so a changed setting applies the next time the cell is
    // asked for, without reading the clip again.
    return displayedPreview(list_.previews().preview(id), currentSecretRedactionPolicy(defaults_));
}

} // namespace velmora
