#pragma once

#include "app/history/HistoryErasureOutcome.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/model/ClipboardContentType.hpp"
#include "app/security/secrets/RedactedPreviewRule.hpp"
#include "app/settings/RecentlyDeletedPreviews.hpp"
#include "app/settings/RemovalSheetsHistory.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Subscription.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Executor;
class UserDefaults;
struct RecentlyDeletedRow;

// The Recently Deleted bin as the sheet's table shows it: the history's bin rows as table rows,
// latest removal first, and the ids that may be erased now. Built once per showing of the sheet;
// it reads the history once when it is built and then follows it: a change of the bin rebuilds
// the rows (from the bin as it is when the change is delivered) and the erasable ids, a change
// of the loaded clips or of the unloaded rows recomputes the erasable ids. Deliveries come on the
// main executor and do nothing once the list or the history is gone.
//
// It also reads the previews of the rows on screen (RecentlyDeletedPreviews): each row that
// comes on screen asks the history's removal for its preview, and each row that leaves forgets it.
//
// Main thread only.
class RecentlyDeletedList {
public:
    // One table row, identified by `id`.
    struct Row {
        std::string id;
        std::string kind;
        std::int64_t size = 0;
        Date captured;
        Date removed;
        bool operator==(const Row&) const = default;
    };

    RecentlyDeletedList(RemovalSheetsHistory history, Executor& main);
    ~RecentlyDeletedList();
    RecentlyDeletedList(const RecentlyDeletedList&) = delete;
    RecentlyDeletedList& operator=(const RecentlyDeletedList&) = delete;

    const std::vector<Row>& rows() const { return rows_; }
    const std::set<std::string>& erasable() const { return erasable_; }
    RecentlyDeletedPreviews& previews() { return previews_; }
    const RecentlyDeletedPreviews& previews() const { return previews_; }

    // The ids of the rows an erase of the whole bin would erase now: none while the bin has not
    // been read, never one whose clip is in the history (loaded or not).
    static std::set<std::string> erasableIDs(const HistoryRemoval& removal);

    // Told after `rows` or `erasable` may have changed, with whether `rows` did. One handler;
    // setting replaces it.
    void setChangeHandler(std::function<void(bool rowsChanged)> handler) { onChange_ = std::move(handler); }

    // The rows whose preview cells are on screen now: rows new on screen ask for their preview,
    // rows no longer on screen forget theirs. Rows that stay are not read again.
    void setVisiblePreviewRows(const std::set<std::string>& ids);
    const std::set<std::string>& visiblePreviewRows() const { return visible_; }

private:
    // Whether the rows differ from before.
    bool rebuildRows();
    void recomputeErasable();
    void appear(const std::string& id);
    static Task<void> loadPreview(std::weak_ptr<bool> historyAlive, HistoryRemoval& removal, RecentlyDeletedList* list,
                                  std::weak_ptr<bool> alive, std::string id);

    RemovalSheetsHistory history_;
    HistoryRemoval& removal_;
    Executor& main_;
    RecentlyDeletedPreviews previews_;
    std::vector<Row> rows_;
    std::set<std::string> erasable_;
    std::set<std::string> visible_;
    std::function<void(bool rowsChanged)> onChange_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<Subscription> subscriptions_;
};

// The rules and state of the Recently Deleted sheet: the selection in the table, the notice
// under it, the erase waiting for its confirmation, and the restore and erase actions, which
// run as tasks on the main executor. The sheet is a thin view over it. Main thread only.
class RecentlyDeletedSheetModel {
public:
    using Row = RecentlyDeletedList::Row;
    using RestoreOutcome = HistoryRemoval::RestoreOutcome;

    // An erase waiting for confirmation: the selection's ids when it was asked for ("Delete
    // Now…"), none for the whole bin ("Empty Recently Deleted…"); how many rows it covered then.
    struct PendingErase {
        std::optional<std::set<std::string>> ids;
        std::int64_t count = 0;
        bool operator==(const PendingErase&) const = default;
    };

    static constexpr std::string_view title = "Recently Deleted";
    static constexpr std::string_view explanation =
        "Clips removed from your history stay here for 30 days, then are erased.";
    static constexpr std::string_view emptyTitle = "No Recently Deleted Clips";
    static constexpr std::string_view emptySymbol = "trash";
    static constexpr std::string_view eraseMessage = "They are erased from this computer at once and cannot be restored.";

    // --- the sheet's pure rules ------------------------------------------------------------
    // The bin's rows as table rows, latest removal first; rows removed at the same instant keep
    // the bin's order.
    static std::vector<Row> rows(const std::vector<RecentlyDeletedRow>& binRows);
    // The words for a clip's content types: the display name of the first of text, image, file,
    // color, rtf, html, custom that the list holds, else of the list's first type, else of
    // unknown.
    static std::string typeLabel(const std::vector<ClipboardContentType>& types);
    static std::string eraseConfirmationTitle(const PendingErase& erase);
    // What a restore's outcome tells the user; none when every asked row came back.
    static std::optional<std::string> notice(const RestoreOutcome& outcome);
    // What an erase that left stored files behind tells the user; none when it left nothing.
    static std::optional<std::string> eraseNotice(const HistoryErasureOutcome& outcome);
    // What a cell draws, only its first line: a preview with a masked form goes through the
    // preview masking rule with that form (masked unless the policy only flags secrets); one
    // without is its clear text, never scanned here. Empty without a preview.
    static RedactedPreviewPresentation displayedPreview(const RecentlyDeletedPreviews::Preview* preview,
                                                        SecretRedactionPolicy policy);

    // --- one showing of the sheet ---------------------------------------------------------
    RecentlyDeletedSheetModel(RemovalSheetsHistory history, Executor& main, UserDefaults& defaults);
    ~RecentlyDeletedSheetModel();
    RecentlyDeletedSheetModel(const RecentlyDeletedSheetModel&) = delete;
    RecentlyDeletedSheetModel& operator=(const RecentlyDeletedSheetModel&) = delete;

    RecentlyDeletedList& list() { return list_; }
    const RecentlyDeletedList& list() const { return list_; }

    const std::set<std::string>& selection() const { return selection_; }
    // The table's selection, as the user left it (never pruned when rows change).
    void setSelection(std::set<std::string> selection) { selection_ = std::move(selection); }
    const std::optional<std::string>& currentNotice() const { return notice_; }
    const std::optional<PendingErase>& pendingErase() const { return pendingErase_; }

    bool canRestore() const { return !selection_.empty(); }
    bool canDeleteNow() const;
    bool canEmpty() const { return !list_.erasable().empty(); }

    // "Restore": empties the selection at once, then restores the ids it held; the notice
    // becomes what the outcome tells (cleared when it tells nothing).
    void restore();
    // "Delete Now…" and "Empty Recently Deleted…": ask for the confirmation when at least one
    // row would be erased now; otherwise nothing waits (and false is returned).
    bool requestDeleteNow();
    bool requestEmpty();
    // "Erase" in the confirmation: empties the selection and erases what the pending erase
    // names (the whole bin when it names no ids), as the bin is now.
    void confirmErase();
    // "Cancel" in the confirmation.
    void cancelErase() { pendingErase_.reset(); }

    // What the preview cell of `id` draws now, by the stored redaction policy.
    RedactedPreviewPresentation previewPresentation(const std::string& id) const;
    std::string previewText(const std::string& id) const { return previewPresentation(id).text; }
    // The size cell of `row`: a text's own bytes once its preview is read (the size the popup gives
    // the clip); until then, and for a clip of no text, the size its row was stored with.
    std::string sizeText(const RecentlyDeletedList::Row& row) const;

    // Told after anything the sheet shows changed (the list, the notice), with whether the
    // list's rows did.
    void setChangeHandler(std::function<void(bool rowsChanged)> handler);

private:
    static Task<void> runRestore(HistoryRemoval& removal, RecentlyDeletedSheetModel* model, std::weak_ptr<bool> alive,
                                 std::set<std::string> ids);
    static Task<void> runErase(HistoryRemoval& removal, RecentlyDeletedSheetModel* model, std::weak_ptr<bool> alive,
                               std::optional<std::set<std::string>> ids);
    void changed(bool rowsChanged) const;

    HistoryRemoval& removal_;
    Executor& main_;
    UserDefaults& defaults_;
    RecentlyDeletedList list_;
    std::set<std::string> selection_;
    std::optional<std::string> notice_;
    std::optional<PendingErase> pendingErase_;
    std::function<void(bool rowsChanged)> onChange_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
