/*
 * Turns the id of a sync issue into what its row shows and offers. resolveRow searches the loaded
 * clips and then the header rows, and the variant it returns decides the row's icon, first line
 * and menu entries. No row or exclusion is kept between calls; the excluded ids are read from
 * CloudKitManager each time. toggleExclusion is the one function here that changes anything, and
 * it stores the new set before it tells others about it.
 */
#include "app/account/SyncIssuesDisclosure.hpp"

#include "app/cloudkit/CloudKitManager.hpp"
#include "app/history/HistoryChangeRoad.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/model/TextEquality.hpp"
#include "app/popup/SmartContentTypeDetector.hpp"
#include "app/sync/SyncIssueSummary.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <set>

namespace velmora {

namespace {

// The detector's reading of the preview text wins, and the content types are consulted only when
// it says plain text. A clip that then holds both an image and a file counts as an image, because
// that test comes first.
SmartContentType refinedKind(const VelmoraItem& item) {
    const SmartContentType detected = SmartContentTypeDetector::detectContentType(item.preview.text);
    if (detected != SmartContentType::text) return detected;
    if (item.contentTypes.contains(ClipboardContentType::image)) return SmartContentType::image;
    if (item.contentTypes.contains(ClipboardContentType::file)) return SmartContentType::file;
    return SmartContentType::text;
}

// Both ways of lacking a preview, a blank loaded clip and a header row, are built here, so their
// label and icon follow the same rules.
SyncIssuesDisclosure::ResolvedRow summaryOf(const VelmoraItem& item) {
    return {SyncIssuesDisclosure::ResolvedRow::MetadataSummary{item, SyncIssuesDisclosure::fallbackLabel(item),
                                                               SyncIssuesDisclosure::icon(item)}};
}

const Logger& logger() {
    static const Logger instance{"SyncIssuesDisclosure"};
    return instance;
}

} // namespace

// Returns a copy of the clip, so the result stays valid after the row is gone.
std::optional<VelmoraItem> SyncIssuesDisclosure::ResolvedRow::item() const {
    if (const auto* loaded = std::get_if<LoadedPreview>(&value)) return loaded->item;
    if (const auto* summary = std::get_if<MetadataSummary>(&value)) return summary->item;
    return std::nullopt;
}

std::string SyncIssuesDisclosure::ResolvedRow::icon() const {
    if (const auto* loaded = std::get_if<LoadedPreview>(&value)) return loaded->icon;
    if (const auto* summary = std::get_if<MetadataSummary>(&value)) return summary->icon;
    return missingSymbol;
}

SyncIssuesDisclosure::ResolvedRow SyncIssuesDisclosure::resolveRow(const std::string& id,
                                                                   const ClipHistory::ClipList& loaded,
                                                                   const HistoryRowList& unloaded) {
    for (const VelmoraItem& clip : loaded) {
        if (!TextEquality::equal(clip.id, id)) continue;
        // Returning here means a loaded clip with a blank preview is never looked up again among
        // the header rows.
        if (Text::trimmingSpacesAndNewlines(clip.preview.text).empty()) return summaryOf(clip);
        return {ResolvedRow::LoadedPreview{clip, clip.preview.text, icon(clip)}};
    }
    for (const ClipboardHistoryMetadata& row : unloaded) {
        // Only the matching row is turned into an item; the others cost one id comparison each.
        if (TextEquality::equal(row.id.unpacked(), id)) return summaryOf(HistoryRowItems::deferredItem(row));
    }
    return {ResolvedRow::MissingFromHistory{}};
}

std::string SyncIssuesDisclosure::fallbackLabel(const VelmoraItem& item) {
    std::string kind;
    // Here the content types come before the text, the reverse of refinedKind. An image clip whose
    // text reads as another kind is therefore labelled "Image" while its icon follows the text.
    if (item.contentTypes.contains(ClipboardContentType::image))
        kind = "Image";
    else if (item.contentTypes.contains(ClipboardContentType::file))
        kind = "File";
    else
        kind = std::string(SmartContentTypes::displayName(refinedKind(item)));
    return kind + " \u2014 " + ByteCountFormatter::format(item.size);
}

std::string SyncIssuesDisclosure::icon(const VelmoraItem& item) {
    return std::string(SmartContentTypes::icon(refinedKind(item)));
}

std::string SyncIssuesDisclosure::label(std::size_t issueCount) {
    if (issueCount == 1) return "1 item needs attention";
    return std::to_string(issueCount) + " items need attention";
}

std::optional<std::string> SyncIssuesDisclosure::remainderLine(std::size_t issueCount, std::size_t maxVisibleRows) {
    // Besides hiding the line when nothing is left over, this keeps the unsigned subtraction below
    // from wrapping. With a limit of 25, 25 issues give no line and 28 give "and 3 more".
    if (issueCount <= maxVisibleRows) return std::nullopt;
    return "and " + std::to_string(issueCount - maxVisibleRows) + " more";
}

std::string SyncIssuesDisclosure::firstLine(const ResolvedRow& row) {
    if (const auto* loaded = std::get_if<ResolvedRow::LoadedPreview>(&row.value)) return loaded->previewText;
    if (const auto* summary = std::get_if<ResolvedRow::MetadataSummary>(&row.value)) return summary->summary;
    return missingText;
}

std::string SyncIssuesDisclosure::caption(const SyncItemIssue::Reason& reason) {
    return SyncIssueSummary::rowCaption(reason);
}

std::vector<SyncIssuesDisclosure::MenuEntry> SyncIssuesDisclosure::menu(const ResolvedRow& row, bool isExcluded) {
    const bool hasClip = row.item().has_value();
    std::vector<MenuEntry> entries;
    // Showing and deleting act on a clip, while the exclusion needs only the id. A row missing
    // from the history is therefore left with that single entry.
    if (hasClip) entries.push_back({RowAction::showHistory, "Show History", "sync.issue-action.reveal", false, false});
    entries.push_back({RowAction::toggleExclusion, isExcluded ? "Include in Sync" : "Exclude from Sync",
                       "sync.issue-action.exclude", false, false});
    if (hasClip) entries.push_back({RowAction::deleteItem, "Delete\u2026", "sync.issue-action.delete", true, true});
    return entries;
}

bool SyncIssuesDisclosure::isExcluded(const std::string& id, const CloudKitManager& cloud) {
    return cloud.excludeFromSync().contains(id);
}

bool SyncIssuesDisclosure::toggleExclusion(const std::string& id, CloudKitManager& cloud, SyncStatusStore& status,
                                           HistoryChangeListener& historyChanges, Executor& main) {
    // The set is edited as a copy and written back whole through setExcludeFromSync.
    std::set<std::string> excluded = cloud.excludeFromSync();
    // Decided before the copy is changed and moved away, since it picks the branch and is also the
    // return value.
    const bool nowExcluded = !excluded.contains(id);
    if (nowExcluded) {
        excluded.insert(id);
        cloud.setExcludeFromSync(std::move(excluded));
        // Only excluding touches the status store; including an item again leaves the recorded
        // issues as they are.
        status.removeIssue(id);
        logger().info("Item {} excluded from cloud sync", {priv(id)});
    } else {
        excluded.erase(id);
        cloud.setExcludeFromSync(std::move(excluded));
        logger().info("Item {} included in cloud sync", {priv(id)});
    }
    // Comes after the set is stored, so a listener that reads the exclusions sees the new ones.
    // The sync pass below is started last for the same reason, and its outcome is not used here.
    historyChanges.historyDidChange({HistoryChangeReason::syncExclusionToggle});
    if (cloud.iCloudSyncEnabled()) spawn(main, cloud.performSync());
    return nowExcluded;
}

} // namespace velmora
