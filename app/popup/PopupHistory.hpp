#pragma once

#include "app/history/ClipHistory.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/CopyFailure.hpp"
#include "app/history/CopyOutcome.hpp"
#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "app/history/HistoryStoreAttention.hpp"
#include "app/history/HistoryStoreBrowser.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velmora {

class ClipboardOfferSettling;
class HistoryChangeRoad;
class NotificationCenter;

// The history as the popup sees it: five small ports, each for one kind of
// use, reached through one PopupHistory. All of them run on the main executor,
// as the history does; the clips and revisions they hand out stay owned by the
// history and live as long as it.

// The loaded clips, the rows not loaded yet, and the revisions that tell when
// either changed.
class PopupClipList {
public:
    virtual ~PopupClipList() = default;
    // The loaded clips in the history's policy order.
    virtual const ClipHistory::ClipList& clipboardItems() const = 0;
    // Raised on every change of clipboardItems.
    virtual Published<std::uint64_t>& clipboardItemsRevision() = 0;
    // The revision of clipboardItems the search's caches key on.
    virtual std::uint64_t clipListRevision() const = 0;
    // clipboardItems as one list shared with the history's other readers while it is
    // unchanged (ClipHistory::sharedItems); nobody changes a list that is held.
    virtual std::shared_ptr<const std::vector<VelmoraItem>> sharedClipboardItems() const = 0;
    virtual const HistoryRowList& unloadedHistoryRows() const = 0;
    // Whether the history holds clips whose payload files are gone. They are never loaded: their
    // rows, shown as unavailable, may be newer than every loaded clip.
    virtual bool holdsClipsWithoutContent() const = 0;
    // Whether this clip is one of them.
    virtual bool lacksContent(const std::string& id) const = 0;
    // The stored rows' header table, loaded or not.
    virtual const HistoryHeaderIndex& historyHeaderTable() const = 0;
    // Whether the history knows a clip of this id, loaded or stored (no set of every id is made).
    virtual bool knowsHistoryID(const std::string& id) const = 0;
    virtual Published<std::int64_t>& snippetCount() = 0;
    virtual const std::optional<std::string>& lastCopiedItemID() const = 0;
    // The clip's payload, read and opened; throws when it cannot be.
    virtual Task<ClipboardData> retrieveClipboardData(std::string id) = 0;
    // The ordering and limits the history keeps to, read live from the settings.
    virtual ClipboardHistoryPolicy historyPolicy() const = 0;
    virtual bool promoteRestoredItemsSetting() const = 0;
    // The user has seen the edit another computer made to the clip.
    virtual void markPeerEditSeen(const std::string& id) = 0;
};

// Putting clips back on the clipboard and pasting them, with what became of it.
class PopupClipboardWrites {
public:
    virtual ~PopupClipboardWrites() = default;
    // Whether the clipboard took the text; `forceConceal` marks it concealed
    // whatever its content (it is scanned for secrets otherwise).
    virtual bool copyToClipboard(const std::string& text, bool forceConceal) = 0;
    // The same for a text whose secret check the caller has made already.
    virtual bool copyScreenedTextToClipboard(const std::string& text, bool holdsSecret) = 0;
    // As copyToClipboard, with the secret check and the copy the clipboard serves made off the
    // main thread; whether the clipboard took it.
    virtual Task<bool> copyTextToClipboard(std::string_view text, bool forceConceal) = 0;
    // Puts the clip's text back on the clipboard; whether it went.
    virtual Task<bool> copyToClipboard(VelmoraItem item) = 0;
    // Puts the clip with its whole payload back on the clipboard; whether it went.
    virtual Task<bool> restoreToClipboard(VelmoraItem item) = 0;
    // Why the last copy-back was refused; none once a write has gone through.
    virtual const std::optional<std::string>& clipboardWriteRefusal() const = 0;
    // Why the last restore or copy of a whole clip had no content to write (its payload file
    // missing or not opening), in plain words; none when its content was read.
    virtual const std::optional<std::string>& lastPayloadReadFailure() const = 0;
    virtual void pasteNextFromStack() = 0;
    // A clip used again: counted, and moved up when the settings say so.
    virtual void updateAccessCount(const VelmoraItem& item) = 0;
    virtual void noteRestore(const VelmoraItem& item) = 0;
    virtual Published<std::optional<CopyOutcomeRecord>>& lastCopyOutcome() = 0;
    // Where the popup's pastes go once the clip is on the clipboard: the shell presses the
    // paste keys later, on the main executor, and is told of a paste that did not happen.
    virtual PasteRequester& pasteRequester() = 0;
    virtual PasteFeedback& pasteFeedback() = 0;
    // When what was put on the clipboard can be given (a picture offered before its payload was
    // read): the popup says a clip was copied once it can be.
    virtual ClipboardOfferSettling& clipboardOffer() = 0;
};

// What the popup changes of the clips: pins, titles, notes, texts, new
// snippets and deletions, and the save that follows.
class PopupClipChanges {
public:
    enum class DeleteResult { deleted, refusedByRateLimit };
    // Whether a deletion still has to ask the deletion limit, or is one of a batch that asked once.
    enum class DeletionAdmission { ask, alreadyAdmitted };

    virtual ~PopupClipChanges() = default;
    // Whether a clip was pinned or unpinned: only a loaded clip is, never a stored row alone.
    virtual bool togglePin(const VelmoraItem& item) = 0;
    virtual Task<VelmoraItem> retitleItem(std::string id, std::optional<std::string> title) = 0;
    virtual Task<VelmoraItem> annotateItem(std::string id, std::optional<std::string> note) = 0;
    // Replaces the clip's text, keeping its title, category and sensitivity;
    // refused when the clip's text is no longer `expectedContent`.
    virtual Task<VelmoraItem> updateItemText(std::string id, std::string newText,
                                             std::optional<std::string> expectedContent) = 0;
    virtual Task<VelmoraItem> createAuthoredItem(std::string text, std::optional<std::string> title,
                                                 std::optional<std::string> category, bool markSensitive) = 0;
    virtual Task<DeleteResult> deleteItemAsync(VelmoraItem item, DeletionAdmission admission) = 0;
    // A person's one request to delete several clips asks the deletion limit
    // once: true when it is allowed (the clips are then deleted as admitted).
    virtual bool admitDeletionBatch() = 0;
    virtual void saveClipboardHistoryAsync() = 0;
    virtual void sortClipboardItems() = 0;
};

// What the history needs the user to know while the popup shows: the history
// limit's notice, copies that failed and what is wrong with history.sqlite.
class PopupHistoryNotices {
public:
    virtual ~PopupHistoryNotices() = default;
    virtual Published<std::optional<ClipboardHistoryPolicy::HistoryLimitNotice>>& historyLimitNotice() = 0;
    virtual void refreshHistoryLimitNotice() = 0;
    virtual void acknowledgeHistoryLimitNotice() = 0;
    virtual Published<std::optional<CopyFailure>>& unseenCopyFailure() = 0;
    virtual void acknowledgeCopyFailure() = 0;
    // The failure of the last copy while it still holds for the next one.
    virtual std::optional<CopyFailure> copyFailureInEffect() const = 0;
    // How many copies were not saved before the newest one, which was; none when the newest failed.
    virtual std::optional<std::int64_t> earlierCopiesNotSaved() const = 0;
    // The clips kept before the last flood of copies that its copies pushed out; none when it pushed out only its own.
    virtual std::optional<ClipsPushedOutByAFlood> clipsPushedOutByAFlood() const = 0;
    // history.sqlite damaged, unavailable, or holding clips that do not open; none when all is well.
    virtual Published<std::optional<HistoryStoreAttention>>& historyStoreAttention() = 0;
};

// The stored history beyond the loaded clips: searching and paging it, and
// loading older clips on request.
class PopupStoredHistory {
public:
    using WindowOrdering = HistoryStoreBrowser::WindowOrdering;
    using Matching = std::function<bool(const VelmoraItem&)>;

    virtual ~PopupStoredHistory() = default;
    virtual bool isHistoryStoreCutOver() const = 0;
    virtual Task<std::vector<VelmoraItem>> pageFromHistoryStore(std::int64_t maxVisible, Matching matching,
                                                                WindowOrdering ordering) = 0;
    // A cancelled `cancel` stops the search early; the answer is then empty.
    virtual Task<std::vector<VelmoraItem>> searchHistoryStore(std::string query, std::int64_t maxVisible,
                                                              Matching matching, WindowOrdering ordering,
                                                              CancellationToken cancel) = 0;
    virtual void prewarmStoreKeywordIndexInBackground() = 0;
    virtual bool hasStoreEntriesOutsideLoadedItems() const = 0;
    virtual std::int64_t unindexedOlderClipCount() const = 0;
    virtual Published<std::int64_t>& olderClipsLoadable() = 0;
    virtual Published<std::optional<std::int64_t>>& olderClipsRemaining() = 0;
    virtual void refreshOlderClipsLoadable() = 0;
    virtual void loadOlderClips(std::optional<std::int64_t> maxHistoryItems) = 0;
    virtual void stopLoadingOlderClips() = 0;
};

// The popup's whole reach into the history, one port per kind of use.
class PopupHistory {
public:
    // The names of the history's notifications the popup listens for.
    static constexpr const char* pasteStackDispenseFoundEmpty = "pasteStackDispenseFoundEmpty";
    static constexpr const char* pasteStackDispenseFoundMissing = "pasteStackDispenseFoundMissing";
    static constexpr const char* pasteStackDispenseRefusedSecret = "pasteStackDispenseRefusedSecret";
    // What the user is told when a copy-back found no clipboard, above the reason.
    static constexpr const char* clipboardWriteRefusedTitle = "Couldn't put the clip on the clipboard";

    virtual ~PopupHistory() = default;
    virtual PopupClipList& clips() = 0;
    virtual PopupClipboardWrites& clipboard() = 0;
    virtual PopupClipChanges& changes() = 0;
    virtual PopupHistoryNotices& notices() = 0;
    virtual PopupStoredHistory& store() = 0;
    // The centre on which the history posts its notifications.
    virtual NotificationCenter& notificationCenter() const = 0;
    // The road each change of the clip list is told on: the popup tells it of the changes it makes
    // (a paste's use count and order) and hears the history's own.
    virtual HistoryChangeRoad& historyChanges() = 0;
};

} // namespace velmora
