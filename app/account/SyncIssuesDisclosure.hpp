#pragma once

#include "app/history/ClipHistory.hpp"
#include "app/model/VelmoraItem.hpp"
#include "core/sync/SyncItemIssue.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

class CloudKitManager;
class Executor;
class HistoryChangeListener;
class SyncStatusStore;

// The rules of the collapsible list of clips the last sync pass could not sync: how each issue's
// clip is found in this computer's history, what its row says, which actions its menu offers, and
// the list's own lines. The widget keeps whether the list is open and the clip waiting for the
// delete confirmation; everything else is worked out here afresh on every redraw. Main executor.
struct SyncIssuesDisclosure {
    SyncIssuesDisclosure() = delete;

    // How one issue's clip was found.
    struct ResolvedRow {
        // The clip is loaded and has a preview that is not blank.
        struct LoadedPreview {
            VelmoraItem item;
            std::string previewText;
            std::string icon;
            bool operator==(const LoadedPreview&) const = default;
        };
        // The clip is known but has no usable preview: a loaded clip with a blank preview, or a
        // header row whose payload is not loaded.
        struct MetadataSummary {
            VelmoraItem item;
            std::string summary;
            std::string icon;
            bool operator==(const MetadataSummary&) const = default;
        };
        // No clip with the id is on this computer.
        struct MissingFromHistory {
            bool operator==(const MissingFromHistory&) const = default;
        };

        std::variant<LoadedPreview, MetadataSummary, MissingFromHistory> value{MissingFromHistory{}};

        // The row's clip; none when it is missing from the history.
        std::optional<VelmoraItem> item() const;
        // The symbol the row starts with.
        std::string icon() const;
        bool operator==(const ResolvedRow&) const = default;
    };

    // The actions of a row's menu, in their order.
    enum class RowAction { showHistory, toggleExclusion, deleteItem };
    struct MenuEntry {
        RowAction action;
        std::string title;
        std::string identifier;
        bool destructive;
        // A divider stands before the entry.
        bool dividerBefore;
        bool operator==(const MenuEntry&) const = default;
    };

    static constexpr std::size_t defaultMaxVisibleRows = 25;
    static constexpr const char* identifier = "sync.issues-disclosure";
    static constexpr const char* rowIdentifier = "sync.issue-row";
    static constexpr const char* labelSymbol = "exclamationmark.triangle";
    static constexpr const char* missingSymbol = "questionmark.square.dashed";
    static constexpr const char* menuSymbol = "ellipsis.circle";
    static constexpr const char* missingText = "Item no longer in history";
    static constexpr const char* footnote =
        "Excluded items stay on this computer and stop being reported here after the next sync.";
    static constexpr const char* deleteDialogTitle = "Delete this item?";
    static constexpr const char* deleteDialogMessage =
        "Deleting removes it from this computer's history and resolves the sync issue.";
    static constexpr const char* deleteDialogConfirm = "Delete";
    static constexpr const char* deleteDialogCancel = "Cancel";

    // The first loaded clip with the id: its preview when that is not blank (white space and line
    // breaks at both ends ignored; the text itself is kept whole), else its kind-and-size label.
    // Otherwise the first header row with the id, always by its kind-and-size label (its payload is
    // not read). Otherwise missing.
    static ResolvedRow resolveRow(const std::string& id, const ClipHistory::ClipList& loaded,
                                  const HistoryRowList& unloaded);

    // The kind name ("Image" and "File" from the content types first, else the name of the kind the
    // preview text reads as), " — ", and the size in the file-size style.
    static std::string fallbackLabel(const VelmoraItem& item);
    // The symbol of the clip's kind: the kind its preview reads as, with plain text refined to an
    // image or a file by its content types.
    static std::string icon(const VelmoraItem& item);

    // "1 item needs attention", "<n> items need attention".
    static std::string label(std::size_t issueCount);
    // How many rows show: the first `maxVisibleRows` issues at most.
    static std::size_t visibleRowCount(std::size_t issueCount, std::size_t maxVisibleRows) {
        return issueCount < maxVisibleRows ? issueCount : maxVisibleRows;
    }
    // "and <n> more" for the issues past the limit; none when every issue shows.
    static std::optional<std::string> remainderLine(std::size_t issueCount, std::size_t maxVisibleRows);

    // The row's first line for a found clip, or the missing text; a loaded preview is drawn masked
    // by the widget (it may hold a secret), the other lines as plain text.
    static std::string firstLine(const ResolvedRow& row);
    // The row's second line: the caption of the issue's reason.
    static std::string caption(const SyncItemIssue::Reason& reason);

    // "Show History" and "Delete…" need a clip; the exclusion entry is always there, reading
    // "Include in Sync" for a clip already excluded and "Exclude from Sync" otherwise.
    static std::vector<MenuEntry> menu(const ResolvedRow& row, bool isExcluded);

    // Whether the clip is excluded from sync now.
    static bool isExcluded(const std::string& id, const CloudKitManager& cloud);

    // The exclusion entry: an excluded clip syncs again; any other clip is excluded and its issues
    // leave the status store at once. Either way the history's change road is told of it with the
    // reason syncExclusionToggle (so the next pass sees the change), and a pass of the earlier
    // iCloud sync starts on `main` when that sync is switched on. True when the clip is now excluded.
    static bool toggleExclusion(const std::string& id, CloudKitManager& cloud, SyncStatusStore& status,
                                HistoryChangeListener& historyChanges, Executor& main);
};

} // namespace velmora
