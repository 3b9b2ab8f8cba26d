#pragma once

#include "app/design/VLColors.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/settings/RemovalSheetsHistory.hpp"
#include "platform/runtime/Subscription.hpp"
#include "platform/runtime/Task.hpp"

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
enum class SyncDeletionReach;

// The rules and state of the review of large stored items: the items the history's storage
// review lists, the selection (from which pinned items and snippets are kept out, with a
// notice), the texts of the header, the footer and the confirmation, and the deletion run, which
// deletes the selected items one at a time, refreshes the review and closes the sheet when
// nothing is left to list. The sheet is a thin view over it. Main thread only.
class OversizedItemsReviewModel {
public:
    using OversizedItem = ClipboardHistoryPolicy::OversizedItem;
    // Posts an accessibility announcement: the text and its priority (medium is 50).
    using Announce = std::function<void(const std::string& text, int priority)>;

    // What one change of the selection comes to.
    struct SelectionResolution {
        std::set<std::string> selection;
        bool showsNotice = false;
        bool announces = false;
        bool operator==(const SelectionResolution&) const = default;
    };

    static constexpr std::string_view title = "Large stored items";
    static constexpr std::string_view durableNotice =
        "Pinned items and snippets are protected here — unpin or delete them from your history first.";
    static constexpr std::string_view emptySelectionText = "Select items to remove.";
    static constexpr std::string_view keptText = "Kept";
    static constexpr std::string_view keptToolTip = "Pinned or written in Velmora — never deleted automatically.";
    static constexpr int announcementPriority = 50;
    // The destructive red of the delete button.
    static constexpr DynamicColor destructiveTint = SettingsTheme::destructive;

    // --- pure rules -------------------------------------------------------------------------
    // The selection guard: protected (durable) items never stay selected; the guard's own
    // correction coming back as a change keeps the notice as it was and is not announced again.
    static SelectionResolution resolveSelectionChange(const std::set<std::string>& from,
                                                      const std::set<std::string>& to,
                                                      const std::vector<OversizedItem>& items, bool priorNoticeShown);
    static std::string headerText(const std::vector<OversizedItem>& items, bool automaticRemovalActive);
    // The sizes of the listed items whose id is selected.
    static std::int64_t selectedBytes(const std::vector<OversizedItem>& items, const std::set<std::string>& selection);
    static std::int64_t totalBytes(const std::vector<OversizedItem>& items);
    // The footer's summary: the empty-selection text, or the count and the bytes selected.
    static std::string selectionSummary(std::size_t selectedCount, std::int64_t selectedBytes);
    static std::string deleteConfirmationTitle(std::size_t selectedCount);
    static std::string deleteConfirmationMessage(bool keepsRemovalsInRecentlyDeleted, SyncDeletionReach reach);
    // What a run in which the history refused some deletions tells the user; none when it refused none.
    static std::optional<std::string> refusalNotice(std::int64_t refused);
    // The Retention cell: its text ("Kept" or nothing) and accessible label.
    static std::string retentionAccessibleLabel(const OversizedItem& item);

    // --- one showing of the sheet ------------------------------------------------------------
    // `announce` posts the guard's announcement (a missing one is logged, once per showing);
    // `dismiss` closes the sheet when a deletion run leaves nothing listed.
    OversizedItemsReviewModel(RemovalSheetsHistory history, Executor& main, UserDefaults& defaults, Announce announce,
                              std::function<void()> dismiss);
    ~OversizedItemsReviewModel();
    OversizedItemsReviewModel(const OversizedItemsReviewModel&) = delete;
    OversizedItemsReviewModel& operator=(const OversizedItemsReviewModel&) = delete;

    // The listed items as the storage review publishes them now, largest first.
    std::vector<OversizedItem> items() const;
    bool automaticRemovalActive() const;
    std::string headerText() const;

    const std::set<std::string>& selection() const { return selection_; }
    // A change of the table's selection, through the guard. Returns the selection kept, which the
    // table must show when it differs from what was asked.
    const std::set<std::string>& changeSelection(std::set<std::string> selection);
    bool showsDurableSelectionNotice() const { return showsDurableSelectionNotice_; }
    std::string selectionSummary() const;
    const std::optional<std::string>& refusal() const { return refusal_; }

    bool isDeleting() const { return isDeleting_; }
    bool canDelete() const { return !selection_.empty() && !isDeleting_; }
    bool canFinish() const { return !isDeleting_; }
    std::string deleteConfirmationTitle() const { return deleteConfirmationTitle(selection_.size()); }
    // Read now: whether removals go to Recently Deleted and how far deletions reach.
    std::string deleteConfirmationMessage() const;

    // "Delete" in the confirmation: starts the deletion run on the main executor (none while one runs).
    void deleteSelected();

    // Told after anything the sheet shows changed. One handler; setting replaces it.
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

private:
    static Task<void> deletion(RemovalSheetsHistory history, OversizedItemsReviewModel* model,
                               std::weak_ptr<bool> alive, std::set<std::string> ids);
    void changed() const;

    RemovalSheetsHistory history_;
    Executor& main_;
    UserDefaults& defaults_;
    Announce announce_;
    std::function<void()> dismiss_;
    std::set<std::string> selection_;
    bool showsDurableSelectionNotice_ = false;
    bool isDeleting_ = false;
    bool warnedNoAnnouncer_ = false;
    std::optional<std::string> refusal_;
    std::function<void()> onChange_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<Subscription> subscriptions_;
};

} // namespace velmora
