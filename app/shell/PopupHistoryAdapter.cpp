/*
 * Passes the popup's requests on to the history component that answers them, mostly in a single
 * call. Components used often are bound as references in the constructor; the rest are asked for
 * through history_ at each call. Published values come back by reference, so the popup observes
 * the history's own objects and no second state has to be kept in step. A few methods add work of
 * their own: a payload read also teaches the manager an image's size, and a deletion's result is
 * translated into the popup's type.
 */
#include "app/shell/PopupHistoryAdapter.hpp"

#include "app/history/HistoryComponents.hpp"

#include <string_view>

namespace velmora {

namespace {

// Compares characters, not pointers: equal strings declared in two classes may lie at different
// addresses. It is constexpr so that the static_asserts below can use it.
constexpr bool popupHistorySameName(const char* popup, const char* history) {
    return std::string_view(popup) == std::string_view(history);
}

// The payload a view asked for, which the history learns an image's size from.
Task<ClipboardData> readingForView(Task<ClipboardData> reading, ClipboardManager& manager, std::string id) {
    // The task and `id` are taken by value, so they live in the coroutine's frame across this
    // wait; `manager` is only a reference and must outlive the read. If the read throws, the
    // exception goes on to the view and no size is learned.
    ClipboardData data = co_await std::move(reading);
    // Done before the data is handed over, so the size has been reported by the time the view
    // resumes.
    manager.learnImageByteCount(id, data);
    co_return data;
}

} // namespace

// The popup and the history each declare these strings for themselves. Changing one side alone
// stops the build here; otherwise the two would differ unnoticed until run time.
static_assert(popupHistorySameName(PopupHistory::pasteStackDispenseFoundEmpty,
                                   HistoryPaste::pasteStackDispenseFoundEmpty));
static_assert(popupHistorySameName(PopupHistory::pasteStackDispenseFoundMissing,
                                   HistoryPaste::pasteStackDispenseFoundMissing));
static_assert(popupHistorySameName(PopupHistory::pasteStackDispenseRefusedSecret,
                                   HistoryPaste::pasteStackDispenseRefusedSecret));
static_assert(popupHistorySameName(PopupHistory::clipboardWriteRefusedTitle,
                                   ClipboardCopyBack::clipboardWriteRefusedTitle));

// The references are bound once and cannot be pointed elsewhere, so `history` must keep these same
// components for as long as the adapter lives.
PopupHistoryAdapter::PopupHistoryAdapter(HistoryComponents& history)
    : history_(history), manager_(history.manager()), clips_(history.clips()), snippets_(history.snippets()),
      copyBack_(history.copyBack()), paste_(history.paste()), pasteRequests_(history.pasteRequester()),
      pasteFeedback_(history.pasteFeedback()) {}

NotificationCenter& PopupHistoryAdapter::notificationCenter() const { return manager_.notificationCenter(); }

HistoryChangeRoad& PopupHistoryAdapter::historyChanges() { return manager_.historyChanges(); }

// --- the clip list ---

const ClipHistory::ClipList& PopupHistoryAdapter::clipboardItems() const { return clips_.items(); }

Published<std::uint64_t>& PopupHistoryAdapter::clipboardItemsRevision() { return manager_.clipboardItemsRevision; }

// A plain number read from the clip list, whereas clipboardItemsRevision() is the manager's
// published value. Nothing here ties the two together, so compare a number only with an earlier
// one from the same method.
std::uint64_t PopupHistoryAdapter::clipListRevision() const { return clips_.listRevision(); }
// The caller shares ownership: the vector it got stays alive while it holds the pointer, unlike
// the plain reference from clipboardItems().
std::shared_ptr<const std::vector<VelmoraItem>> PopupHistoryAdapter::sharedClipboardItems() const {
    return clips_.sharedItems();
}

const HistoryRowList& PopupHistoryAdapter::unloadedHistoryRows() const { return clips_.unloadedRows(); }

// Relies on idsWithoutContent() giving a non-null pointer, with an empty collection meaning that
// no clip lacks its content.
bool PopupHistoryAdapter::holdsClipsWithoutContent() const { return !clips_.idsWithoutContent()->empty(); }

bool PopupHistoryAdapter::lacksContent(const std::string& id) const { return clips_.lacksContent(id); }

const HistoryHeaderIndex& PopupHistoryAdapter::historyHeaderTable() const {
    return history_.storeWriter().headerTable();
}

bool PopupHistoryAdapter::knowsHistoryID(const std::string& id) const {
    return history_.storePaging().knowsHistoryID(id);
}

Published<std::int64_t>& PopupHistoryAdapter::snippetCount() { return manager_.snippetCount; }

const std::optional<std::string>& PopupHistoryAdapter::lastCopiedItemID() const { return manager_.lastCopiedItemID(); }

Task<ClipboardData> PopupHistoryAdapter::retrieveClipboardData(std::string id) {
    // A statement of its own, because `id` is moved from on the next line. Inside one call the
    // order in which arguments are evaluated is unspecified, so the read could be asked for with
    // an already emptied id.
    Task<ClipboardData> reading = copyBack_.retrieveClipboardData(id);
    return readingForView(std::move(reading), manager_, std::move(id));
}

ClipboardHistoryPolicy PopupHistoryAdapter::historyPolicy() const { return manager_.historyPolicy(); }

bool PopupHistoryAdapter::promoteRestoredItemsSetting() const { return manager_.promoteRestoredItemsSetting(); }

void PopupHistoryAdapter::markPeerEditSeen(const std::string& id) { history_.syncIngest().markPeerEditSeen(id); }

// --- the clipboard ---

bool PopupHistoryAdapter::copyToClipboard(const std::string& text, bool forceConceal) {
    return copyBack_.copyToClipboard(text, forceConceal);
}

bool PopupHistoryAdapter::copyScreenedTextToClipboard(const std::string& text, bool holdsSecret) {
    return copyBack_.copyScreenedTextToClipboard(text, holdsSecret);
}

Task<bool> PopupHistoryAdapter::copyTextToClipboard(std::string_view text, bool forceConceal) {
    return copyBack_.copyTextToClipboard(text, forceConceal);
}

Task<bool> PopupHistoryAdapter::copyToClipboard(VelmoraItem item) { return copyBack_.copyToClipboard(std::move(item)); }

Task<bool> PopupHistoryAdapter::restoreToClipboard(VelmoraItem item) {
    return copyBack_.restoreToClipboard(std::move(item));
}

const std::optional<std::string>& PopupHistoryAdapter::clipboardWriteRefusal() const {
    return copyBack_.clipboardWriteRefusal();
}

const std::optional<std::string>& PopupHistoryAdapter::lastPayloadReadFailure() const {
    return copyBack_.lastPayloadReadFailure();
}

void PopupHistoryAdapter::pasteNextFromStack() { paste_.pasteNextFromStack(); }

void PopupHistoryAdapter::updateAccessCount(const VelmoraItem& item) { copyBack_.updateAccessCount(item); }

void PopupHistoryAdapter::noteRestore(const VelmoraItem& item) { manager_.noteRestore(item); }

// The copy-back component seen through its settling interface: the popup settles offers on the
// same object that carries out its clipboard writes.
ClipboardOfferSettling& PopupHistoryAdapter::clipboardOffer() { return copyBack_; }

Published<std::optional<CopyOutcomeRecord>>& PopupHistoryAdapter::lastCopyOutcome() {
    return history_.copyOutcomes().lastCopyOutcome;
}

// --- the changes ---

bool PopupHistoryAdapter::togglePin(const VelmoraItem& item) { return manager_.togglePin(item); }

// Not a coroutine: the component's own task is returned, so awaiting it adds no step here. A title
// of none is passed on as none, not as an empty string.
Task<VelmoraItem> PopupHistoryAdapter::retitleItem(std::string id, std::optional<std::string> title) {
    return history_.annotations().retitleItem(std::move(id), std::move(title));
}

Task<VelmoraItem> PopupHistoryAdapter::annotateItem(std::string id, std::optional<std::string> note) {
    return history_.annotations().annotateItem(std::move(id), std::move(note));
}

Task<VelmoraItem> PopupHistoryAdapter::updateItemText(std::string id, std::string newText,
                                                      std::optional<std::string> expectedContent) {
    // Of the edits updateItemContent() can make, the popup asks only for the text, and
    // keepCurrent() leaves the category alone. For example, ("a", "new", "old") becomes ("a",
    // "new", nullopt, keepCurrent(), false, "old"): the expected content is third here but last
    // there.
    return snippets_.updateItemContent(std::move(id), std::move(newText), std::nullopt,
                                       HistorySnippets::CategoryEdit::keepCurrent(), false, std::move(expectedContent));
}

Task<VelmoraItem> PopupHistoryAdapter::createAuthoredItem(std::string text, std::optional<std::string> title,
                                                          std::optional<std::string> category, bool markSensitive) {
    return snippets_.createAuthoredItem(std::move(text), std::move(title), std::move(category), markSensitive);
}

namespace {

// Narrows the history's result to the two outcomes the popup knows.
Task<PopupClipChanges::DeleteResult> popupDeleteResult(Task<HistoryClipDeletion::Result> deletion) {
    const HistoryClipDeletion::Result result = co_await std::move(deletion);
    // Only the rate limit's refusal is told apart; any other result is reported as deleted. A new
    // value in HistoryClipDeletion::Result therefore needs its own case here if the popup is to
    // notice it.
    co_return result == HistoryClipDeletion::Result::refusedByRateLimit
        ? PopupClipChanges::DeleteResult::refusedByRateLimit
        : PopupClipChanges::DeleteResult::deleted;
}

} // namespace

Task<PopupClipChanges::DeleteResult> PopupHistoryAdapter::deleteItemAsync(VelmoraItem item,
                                                                          DeletionAdmission admission) {
    HistoryRemoval& removal = history_.removal();
    // The caller's word is taken for the admission: alreadyAdmitted goes to deleteAdmittedClip()
    // with no check here that admitDeletionBatch() was asked and agreed. Only the chosen branch is
    // evaluated, so `item` is moved from once.
    auto deletion = admission == DeletionAdmission::alreadyAdmitted ? removal.deleteAdmittedClip(std::move(item))
                                                                    : removal.deleteClip(std::move(item));
    return popupDeleteResult(std::move(deletion));
}

bool PopupHistoryAdapter::admitDeletionBatch() { return history_.removal().admitDeletionBatch(); }

// Returns nothing, so the caller cannot learn from this call when the save ends or whether it
// succeeded.
void PopupHistoryAdapter::saveClipboardHistoryAsync() { history_.storeWriter().saveClipboardHistoryAsync(); }

void PopupHistoryAdapter::sortClipboardItems() { manager_.sortClipboardItems(); }

// --- the notices ---

Published<std::optional<ClipboardHistoryPolicy::HistoryLimitNotice>>& PopupHistoryAdapter::historyLimitNotice() {
    return manager_.historyLimitNotice;
}

// The notices have different owners: this one belongs to the store's recovery, the limit notice to
// the manager and the copy failures to the copy outcomes.
Published<std::optional<HistoryStoreAttention>>& PopupHistoryAdapter::historyStoreAttention() {
    return history_.storeRecovery().historyStoreAttention;
}

void PopupHistoryAdapter::refreshHistoryLimitNotice() { manager_.refreshHistoryLimitNotice(); }

void PopupHistoryAdapter::acknowledgeHistoryLimitNotice() { manager_.acknowledgeHistoryLimitNotice(); }

Published<std::optional<CopyFailure>>& PopupHistoryAdapter::unseenCopyFailure() {
    return history_.copyOutcomes().unseenCopyFailure;
}

// Goes to the same object that publishes unseenCopyFailure(), so the notice and its
// acknowledgement cannot drift apart.
void PopupHistoryAdapter::acknowledgeCopyFailure() { history_.copyOutcomes().acknowledgeCopyFailure(); }

std::optional<CopyFailure> PopupHistoryAdapter::copyFailureInEffect() const {
    return history_.copyOutcomes().copyFailureInEffect();
}

// None and zero are different answers and both are passed on as they are, so test for a value
// before using the number.
std::optional<std::int64_t> PopupHistoryAdapter::earlierCopiesNotSaved() const {
    return history_.copyOutcomes().earlierCopiesNotSaved();
}

std::optional<ClipsPushedOutByAFlood> PopupHistoryAdapter::clipsPushedOutByAFlood() const {
    return history_.copyOutcomes().clipsPushedOutByAFlood();
}

// --- the stored history ---

bool PopupHistoryAdapter::isHistoryStoreCutOver() const { return history_.launchLoad().isHistoryStoreCutOver(); }

Task<std::vector<VelmoraItem>> PopupHistoryAdapter::pageFromHistoryStore(std::int64_t maxVisible, Matching matching,
                                                                         WindowOrdering ordering) {
    return history_.storePaging().pageFromHistoryStore(maxVisible, std::move(matching), std::move(ordering));
}

// The adapter never looks at `cancel` itself; it moves the token into the search, which alone can
// act on it.
Task<std::vector<VelmoraItem>> PopupHistoryAdapter::searchHistoryStore(std::string query, std::int64_t maxVisible,
                                                                       Matching matching, WindowOrdering ordering,
                                                                       CancellationToken cancel) {
    return history_.storeSearch().searchHistoryStore(std::move(query), maxVisible, std::move(matching),
                                                     std::move(ordering), std::move(cancel));
}

void PopupHistoryAdapter::prewarmStoreKeywordIndexInBackground() {
    history_.storeSearch().prewarmStoreKeywordIndexInBackground();
}

bool PopupHistoryAdapter::hasStoreEntriesOutsideLoadedItems() const {
    return history_.storePaging().hasStoreEntriesOutsideLoadedItems();
}

std::int64_t PopupHistoryAdapter::unindexedOlderClipCount() const {
    return history_.storePaging().unindexedOlderClipCount();
}

Published<std::int64_t>& PopupHistoryAdapter::olderClipsLoadable() { return history_.olderClips().olderClipsLoadable; }

// The optional lies inside the published value, so observers can tell none from a count of zero;
// olderClipsLoadable() always holds a number.
Published<std::optional<std::int64_t>>& PopupHistoryAdapter::olderClipsRemaining() {
    return history_.olderClips().olderClipsRemaining;
}

void PopupHistoryAdapter::refreshOlderClipsLoadable() { history_.olderClips().refreshOlderClipsLoadable(); }

// A limit of none is handed on unchanged; no default is filled in here.
void PopupHistoryAdapter::loadOlderClips(std::optional<std::int64_t> maxHistoryItems) {
    history_.olderClips().loadOlderClips(maxHistoryItems);
}

void PopupHistoryAdapter::stopLoadingOlderClips() { history_.olderClips().stopLoadingOlderClips(); }

} // namespace velmora
