/*
 * Declares the single object through which the popup reaches the history. It is publicly a
 * PopupHistory and privately implements five narrower interfaces, one for each group of calls.
 * Outside code gets at a group only through the matching accessor, such as clips() or store(), and
 * each accessor returns this same object under another type. The adapter holds nothing but
 * references, so copies of history state never build up in it.
 */
#pragma once

#include "app/popup/PopupHistory.hpp"

#include <memory>

namespace velmora {

// Only references to these classes are held, so declarations are enough here; the .cpp includes
// the history's components to call them. Code added inline in this header cannot use their
// members.
class ClipboardManager;
class HistoryComponents;
class ClipboardCopyBack;
class HistoryPaste;
class HistorySnippets;

// The popup's ports over the history: each call goes straight to the manager or
// the component that answers it, which must outlive the adapter. It lives in the shell, the one
// layer that sees both the popup and the history.
class PopupHistoryAdapter final : public PopupHistory,
                                  private PopupClipList,
                                  private PopupClipboardWrites,
                                  private PopupClipChanges,
                                  private PopupHistoryNotices,
                                  private PopupStoredHistory {
public:
    // The popup's pastes travel the history's paste road (its PasteRequester and PasteFeedback).
    explicit PopupHistoryAdapter(HistoryComponents& history);
    // The shared pointer owns the adapter but not the history, which is passed by reference and
    // not copied. The result is typed as PopupHistory, so holders see the accessors and not the
    // adapter.
    static std::shared_ptr<PopupHistory> make(HistoryComponents& history) {
        return std::make_shared<PopupHistoryAdapter>(history);
    }

    // The conversion to a private base is allowed because it happens inside the class; outside,
    // the same conversion does not compile. The reference is valid only while the adapter lives,
    // so whoever keeps one must also keep the adapter alive.
    PopupClipList& clips() override { return *this; }
    PopupClipboardWrites& clipboard() override { return *this; }
    PopupClipChanges& changes() override { return *this; }
    PopupHistoryNotices& notices() override { return *this; }
    PopupStoredHistory& store() override { return *this; }
    NotificationCenter& notificationCenter() const override;
    HistoryChangeRoad& historyChanges() override;

private:
    // PopupClipList
    const ClipHistory::ClipList& clipboardItems() const override;
    // These overrides are private yet reachable: access is checked against the interface the
    // caller's reference names, and the virtual call then lands here. Calling them directly on a
    // PopupHistoryAdapter from outside does not compile.
    Published<std::uint64_t>& clipboardItemsRevision() override;
    std::uint64_t clipListRevision() const override;
    std::shared_ptr<const std::vector<VelmoraItem>> sharedClipboardItems() const override;
    const HistoryRowList& unloadedHistoryRows() const override;
    bool holdsClipsWithoutContent() const override;
    bool lacksContent(const std::string& id) const override;
    const HistoryHeaderIndex& historyHeaderTable() const override;
    bool knowsHistoryID(const std::string& id) const override;
    Published<std::int64_t>& snippetCount() override;
    // Refers to a value held elsewhere, not to a snapshot: copy it if it must survive a later
    // change.
    const std::optional<std::string>& lastCopiedItemID() const override;
    Task<ClipboardData> retrieveClipboardData(std::string id) override;
    ClipboardHistoryPolicy historyPolicy() const override;
    bool promoteRestoredItemsSetting() const override;
    void markPeerEditSeen(const std::string& id) override;

    // PopupClipboardWrites
    bool copyToClipboard(const std::string& text, bool forceConceal) override;
    bool copyScreenedTextToClipboard(const std::string& text, bool holdsSecret) override;
    Task<bool> copyTextToClipboard(std::string_view text, bool forceConceal) override;
    // Unlike the text overload, which answers at once, this one gives its answer through the task,
    // so the bool is known only after awaiting it.
    Task<bool> copyToClipboard(VelmoraItem item) override;
    Task<bool> restoreToClipboard(VelmoraItem item) override;
    const std::optional<std::string>& clipboardWriteRefusal() const override;
    const std::optional<std::string>& lastPayloadReadFailure() const override;
    void pasteNextFromStack() override;
    void updateAccessCount(const VelmoraItem& item) override;
    void noteRestore(const VelmoraItem& item) override;
    Published<std::optional<CopyOutcomeRecord>>& lastCopyOutcome() override;
    // Hands out the reference bound at construction, so each call gives the same requester.
    PasteRequester& pasteRequester() override { return pasteRequests_; }
    PasteFeedback& pasteFeedback() override { return pasteFeedback_; }
    ClipboardOfferSettling& clipboardOffer() override;

    // PopupClipChanges
    bool togglePin(const VelmoraItem& item) override;
    Task<VelmoraItem> retitleItem(std::string id, std::optional<std::string> title) override;
    Task<VelmoraItem> annotateItem(std::string id, std::optional<std::string> note) override;
    Task<VelmoraItem> updateItemText(std::string id, std::string newText,
                                     std::optional<std::string> expectedContent) override;
    Task<VelmoraItem> createAuthoredItem(std::string text, std::optional<std::string> title,
                                         std::optional<std::string> category, bool markSensitive) override;
    // DeleteResult is the popup's own type; the .cpp translates the history's result into it,
    // which keeps the history's type out of this interface.
    Task<DeleteResult> deleteItemAsync(VelmoraItem item, DeletionAdmission admission) override;
    bool admitDeletionBatch() override;
    void saveClipboardHistoryAsync() override;
    void sortClipboardItems() override;

    // PopupHistoryNotices
    Published<std::optional<ClipboardHistoryPolicy::HistoryLimitNotice>>& historyLimitNotice() override;
    Published<std::optional<HistoryStoreAttention>>& historyStoreAttention() override;
    void refreshHistoryLimitNotice() override;
    void acknowledgeHistoryLimitNotice() override;
    Published<std::optional<CopyFailure>>& unseenCopyFailure() override;
    void acknowledgeCopyFailure() override;
    std::optional<CopyFailure> copyFailureInEffect() const override;
    std::optional<std::int64_t> earlierCopiesNotSaved() const override;
    std::optional<ClipsPushedOutByAFlood> clipsPushedOutByAFlood() const override;

    // PopupStoredHistory
    bool isHistoryStoreCutOver() const override;
    Task<std::vector<VelmoraItem>> pageFromHistoryStore(std::int64_t maxVisible, Matching matching,
                                                        WindowOrdering ordering) override;
    // The parameters are taken by value so that they can be moved into the search, which may go on
    // after this call has returned.
    Task<std::vector<VelmoraItem>> searchHistoryStore(std::string query, std::int64_t maxVisible, Matching matching,
                                                      WindowOrdering ordering, CancellationToken cancel) override;
    void prewarmStoreKeywordIndexInBackground() override;
    bool hasStoreEntriesOutsideLoadedItems() const override;
    std::int64_t unindexedOlderClipCount() const override;
    Published<std::int64_t>& olderClipsLoadable() override;
    Published<std::optional<std::int64_t>>& olderClipsRemaining() override;
    void refreshOlderClipsLoadable() override;
    void loadOlderClips(std::optional<std::int64_t> maxHistoryItems) override;
    void stopLoadingOlderClips() override;

    // Kept besides the references below because the store, annotation, removal and copy outcome
    // components are looked up through it at each call.
    HistoryComponents& history_;
    // Const methods may still make non-const calls on this, since const does not pass through a
    // reference member.
    ClipboardManager& manager_;
    // The clip list and the unloaded rows, read directly.
    const ClipHistory& clips_;
    HistorySnippets& snippets_;
    ClipboardCopyBack& copyBack_;
    HistoryPaste& paste_;
    PasteRequester& pasteRequests_;
    PasteFeedback& pasteFeedback_;
};

} // namespace velmora
