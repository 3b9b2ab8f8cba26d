/*
 * Decides which history-limit notice to show and produces the wording and figures that describe
 * storage use. The record methods store a pending notice as a short text in the user defaults,
 * activeHistoryLimitNotice reads it back and checks it against the current limits, and
 * acknowledgeHistoryLimitNotice marks it seen so the same limit is not announced again. Apart from
 * those default keys the functions keep no state. The rest computes the storage gauge, picks the
 * clips worth offering for cleanup and builds the lines about clips that are not loaded.
 */
#include "app/history/ClipboardHistoryPolicy.hpp"

#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

using Notice = ClipboardHistoryPolicy::HistoryLimitNotice;

// An integer in the user's locale, with grouping ("10,240" in English).
std::string formattedInteger(std::int64_t value) {
    // ICU calls do nothing once the status holds a failure, so one check after both calls covers
    // them. On failure the number is shown as plain digits without grouping.
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault());
    icu::number::FormattedNumber formatted = formatter.formatInt(value, status);
    icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status)) return std::to_string(value);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

// Empty pieces are dropped, so the callers' checks on the number of pieces also reject a stored
// text with a blank field: "item:500:1" gives three pieces, "item::1" only two.
std::vector<std::string> splitPieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::string current;
    for (char c : text) {
        if (c == ':') {
            if (!current.empty()) pieces.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) pieces.push_back(current);
    return pieces;
}

std::optional<std::int64_t> decimal(const std::string& text) {
    // At most 18 characters are accepted, which always fits in 64 bits, so stoll below cannot
    // throw for range. The digit check rules out its other exception and trailing text.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    return std::stoll(text);
}

// The byte count at which the nearing notice starts: nine tenths of the limit, rounded up to a
// whole byte.
std::int64_t byteThreshold(std::int64_t maxStorageMB) {
    return static_cast<std::int64_t>(
        std::ceil(static_cast<double>(maxStorageMB) * ClipboardHistoryPolicy::bytesPerMegabyte * 0.9));
}

} // namespace

Notice Notice::itemLimitReached(std::int64_t maxItems, bool keptInRecentlyDeleted) {
    Notice notice;
    // The values follow the order kind, item cap, kept flag, storage cap, used bytes. Each factory
    // leaves zero or false in the fields its case does not use.
    notice.kind = {Case::itemLimitReached, maxItems, keptInRecentlyDeleted, 0, 0};
    return notice;
}

Notice Notice::storageLimitReached(std::int64_t maxStorageMB) {
    Notice notice;
    notice.kind = {Case::storageLimitReached, 0, false, maxStorageMB, 0};
    return notice;
}

Notice Notice::nearingStorageLimit(std::int64_t usedBytes, std::int64_t maxStorageMB) {
    Notice notice;
    notice.kind = {Case::nearingStorageLimit, 0, false, maxStorageMB, usedBytes};
    return notice;
}

std::string Notice::formattedMegabytes(std::int64_t megabytes) {
    // Only whole multiples of 1024 become gigabytes, so nothing is rounded away: 2048 gives "2
    // GB", while 1536 stays in megabytes, "1,536 MB" in an English locale.
    if (megabytes >= 1024 && megabytes % 1024 == 0) return std::to_string(megabytes / 1024) + " GB";
    return formattedInteger(megabytes) + " MB";
}

std::string Notice::title() const {
    switch (kind.kind) {
    case Case::itemLimitReached:
        return "History limit reached (" + formattedInteger(kind.maxItems) + " clips)";
    case Case::storageLimitReached:
        return "Storage limit reached (" + formattedMegabytes(kind.maxStorageMB) + ")";
    case Case::nearingStorageLimit:
        return "Clipboard storage is at 90% of your " + formattedMegabytes(kind.maxStorageMB) + " limit (" +
               ByteCountFormatter::format(std::max<std::int64_t>(kind.usedBytes, 0)) + " used)";
    }
    return {};
}

// Joins the title to a sentence on what happens to clips at the limit. Only the item limit has two
// wordings, chosen by whether removed clips go to Recently Deleted.
std::string Notice::accessibilitySummary() const {
    std::string rule;
    switch (kind.kind) {
    case Case::itemLimitReached:
        rule = kind.keptInRecentlyDeleted
                   ? "Older unpinned clips move to Recently Deleted. Pinned clips and snippets are kept."
                   : "Older unpinned clips are permanently deleted and can't be restored. Pinned clips and "
                     "snippets are kept.";
        break;
    case Case::storageLimitReached:
        rule = "Recently Deleted is cleared first; after that, the oldest unpinned clips are permanently deleted "
               "and can't be restored. Pinned clips and snippets are kept.";
        break;
    case Case::nearingStorageLimit:
        rule = "When the limit is reached, Recently Deleted is cleared first and the oldest unpinned clips are "
               "permanently deleted.";
        break;
    }
    return title() + ". " + rule;
}

std::optional<Notice> ClipboardHistoryPolicy::recordItemLimitReachedIfNeeded(std::int64_t maxItems,
                                                                            bool keptInRecentlyDeleted,
                                                                            UserDefaults& defaults) {
    // A cap already acknowledged is not recorded again, but a different cap is, because the seen
    // key holds the cap's value and not a plain yes or no.
    if (maxItems <= 0 || maxItems == defaults.integerForKey(seenItemCapKey)) return std::nullopt;
    // There is one pending slot, so a later notice of either kind replaces this one. A cap of 500
    // with clips kept is stored as "item:500:1"; activeHistoryLimitNotice and
    // acknowledgeHistoryLimitNotice both parse this form, so all three must change together.
    defaults.set(pendingNoticeKey,
                 "item:" + std::to_string(maxItems) + ":" + (keptInRecentlyDeleted ? "1" : "0"));
    return Notice::itemLimitReached(maxItems, keptInRecentlyDeleted);
}

std::optional<Notice> ClipboardHistoryPolicy::recordStorageLimitReachedIfNeeded(std::int64_t maxStorageMB,
                                                                               UserDefaults& defaults) {
    if (maxStorageMB < 1 || maxStorageMB == defaults.integerForKey(seenStorageCapKey)) return std::nullopt;
    defaults.set(pendingNoticeKey, "storage:" + std::to_string(maxStorageMB));
    return Notice::storageLimitReached(maxStorageMB);
}

// Asking for the notice can also change the defaults: it clears an outdated dismissal and a
// pending text that no longer applies. A pending limit notice comes before the nearing one.
std::optional<Notice> ClipboardHistoryPolicy::activeHistoryLimitNotice(UserDefaults& defaults,
                                                                      std::int64_t maxHistoryItems,
                                                                      std::int64_t maxStorageMB,
                                                                      std::int64_t usedStorageBytes) {
    const std::int64_t threshold = maxStorageMB > 0 ? byteThreshold(maxStorageMB) : 0;
    // Falling below the threshold forgets the dismissal, so the warning can return on the next
    // rise: dismissed at 95%, down to 80%, then shown again at 92%.
    if (maxStorageMB > 0 && usedStorageBytes < threshold) defaults.removeObject(dismissedNearingKey);

    if (auto pending = defaults.stringForKey(pendingNoticeKey)) {
        const auto pieces = splitPieces(*pending);
        if (pieces.size() == 2 && pieces[0] == "storage") {
            auto value = decimal(pieces[1]);
            // The pending notice counts only while its limit is still the current one and
            // unacknowledged. It stays stored when returned, so it is given again on later calls
            // until it is acknowledged.
            if (value && *value == maxStorageMB && maxStorageMB > 0 &&
                maxStorageMB != defaults.integerForKey(seenStorageCapKey)) {
                return Notice::storageLimitReached(maxStorageMB);
            }
        } else if (pieces.size() == 3 && pieces[0] == "item") {
            auto value = decimal(pieces[1]);
            auto kept = decimal(pieces[2]);
            if (value && kept && *value > 0 && *value == maxHistoryItems &&
                maxHistoryItems != defaults.integerForKey(seenItemCapKey)) {
                return Notice::itemLimitReached(maxHistoryItems, *kept == 1);
            }
        }
        // Reached when the pending text is malformed, already seen or about another limit, such as
        // "storage:500" after the limit became 1000. Dropping it lets the nearing check below run.
        defaults.removeObject(pendingNoticeKey);
    }

    if (maxStorageMB >= 1 && usedStorageBytes >= threshold &&
        maxStorageMB != defaults.integerForKey(dismissedNearingKey)) {
        return Notice::nearingStorageLimit(usedStorageBytes, maxStorageMB);
    }
    return std::nullopt;
}

void ClipboardHistoryPolicy::acknowledgeHistoryLimitNotice(const std::optional<Notice>& notice,
                                                           UserDefaults& defaults) {
    if (notice) {
        switch (notice->kind.kind) {
        case Notice::Case::itemLimitReached:
            defaults.set(seenItemCapKey, notice->kind.maxItems);
            defaults.removeObject(pendingNoticeKey);
            break;
        case Notice::Case::storageLimitReached:
            defaults.set(seenStorageCapKey, notice->kind.maxStorageMB);
            // Reaching the limit also counts as dismissing the nearing warning for it; otherwise
            // that warning would follow at once, as usage is usually still above the threshold.
            defaults.set(dismissedNearingKey, notice->kind.maxStorageMB);
            defaults.removeObject(pendingNoticeKey);
            break;
        case Notice::Case::nearingStorageLimit:
            // The pending key is left alone here, so a limit notice recorded in the meantime is
            // still shown.
            defaults.set(dismissedNearingKey, notice->kind.maxStorageMB);
            break;
        }
        return;
    }
    // With no notice given, whatever is pending is acknowledged from its stored text, using the
    // cap written there and not the current setting. An unreadable text marks nothing as seen but
    // is still removed.
    auto pending = defaults.stringForKey(pendingNoticeKey);
    if (!pending) return;
    const auto pieces = splitPieces(*pending);
    if (pieces.size() == 2 && pieces[0] == "storage") {
        if (auto value = decimal(pieces[1])) {
            defaults.set(seenStorageCapKey, *value);
            defaults.set(dismissedNearingKey, *value);
        }
    } else if (pieces.size() == 3 && pieces[0] == "item") {
        if (auto value = decimal(pieces[1])) defaults.set(seenItemCapKey, *value);
    }
    defaults.removeObject(pendingNoticeKey);
}

std::optional<ClipboardHistoryPolicy::StorageCapacityGauge>
ClipboardHistoryPolicy::StorageCapacityGauge::resolve(std::int64_t countableUsedBytes, std::int64_t maxStorageMB) {
    // Without a limit of at least one megabyte there is no gauge, which also keeps zero out of the
    // division below.
    if (maxStorageMB < 1) return std::nullopt;
    StorageCapacityGauge gauge;
    const std::int64_t used = std::max<std::int64_t>(countableUsedBytes, 0);
    gauge.limitBytes = maxStorageMB * bytesPerMegabyte;
    const double ratio = static_cast<double>(used) / static_cast<double>(gauge.limitBytes);
    gauge.usedBytes = used;
    gauge.usedText = ByteCountFormatter::format(used);
    gauge.limitText = Notice::formattedMegabytes(maxStorageMB);
    // The text stops at 999%, while the fraction for drawing stops at 1. At one and a half times
    // the limit the text says 150% and the fraction is 1.
    const long percent = ratio <= 0 ? 0 : std::lround(std::min(ratio, 9.99) * 100);
    gauge.percentText = std::to_string(percent) + "%";
    gauge.fraction = std::clamp(ratio, 0.0, 1.0);
    // Severity uses the unrounded ratio, so at 0.996 the text already reads 100% but the severity
    // is still attention, not critical.
    gauge.severity = ratio >= 1 ? Severity::critical : (ratio >= 0.9 ? Severity::attention : Severity::normal);
    gauge.summaryText = gauge.usedText + " of " + gauge.limitText + " limit (" + gauge.percentText + ")";
    return gauge;
}

std::vector<ClipboardHistoryPolicy::OversizedItem>
ClipboardHistoryPolicy::oversizedItems(const std::vector<VelmoraItem>& items,
                                       const HistoryRowList& unloaded, std::int64_t maxBytes,
                                       std::int64_t maxStorageBytes, std::int64_t additionalBytes) {
    std::vector<OversizedItem> entries;
    if (maxBytes <= 0) return entries;
    std::unordered_set<std::string> seen;
    auto label = [](bool image, bool file) { return image ? "Image" : (file ? "File" : "Item"); };
    for (const VelmoraItem& clip : items) {
        // A clip listed twice counts once, and the loaded clip wins over an unloaded row with the
        // same id because the loaded ones are visited first.
        if (!seen.insert(clip.id).second) continue;
        const bool durable = isDurable(clip);
        entries.push_back({clip.id, clip.size, clip.timestamp, durable, durable,
                           label(clip.contentTypes.contains(ClipboardContentType::image),
                                 clip.contentTypes.contains(ClipboardContentType::file))});
    }
    for (const ClipboardHistoryMetadata& row : unloaded) {
        if (!seen.insert(row.id).second) continue;
        const bool durable = isDurable(row);
        auto has = [&row](ClipboardContentType type) {
            return std::find(row.contentTypes.begin(), row.contentTypes.end(), type) != row.contentTypes.end();
        };
        entries.push_back({row.id, row.size, row.timestamp, durable, durable,
                           label(has(ClipboardContentType::image), has(ClipboardContentType::file))});
    }
    // Largest first, which the cut at 25 below relies on. Being stable, the sort keeps clips of
    // equal size in the order they were gathered.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const OversizedItem& a, const OversizedItem& b) { return a.size > b.size; });
    std::vector<OversizedItem> over;
    for (const auto& entry : entries) {
        if (entry.size > maxBytes) over.push_back(entry);
    }
    // Clips over the size limit are returned in full, without the cap of 25, and storage use is
    // then not looked at.
    if (!over.empty()) return over;
    if (maxStorageBytes <= 0) return {};
    std::int64_t used = std::max<std::int64_t>(additionalBytes, 0);
    for (const auto& entry : entries) {
        // Durable clips do not add to the use measured here, though they can still appear in the
        // list returned. Negative sizes count as zero so they cannot lower the sum.
        if (!entry.isDurable) used += std::max<std::int64_t>(entry.size, 0);
    }
    // Below nine tenths of the storage limit nothing is suggested: with a limit of 1000 bytes, 899
    // used gives an empty list and 900 goes on to the largest clips.
    if (used < static_cast<std::int64_t>(std::ceil(static_cast<double>(maxStorageBytes) * 0.9))) return {};
    std::vector<OversizedItem> largest;
    for (const auto& entry : entries) {
        if (largest.size() == 25) break;
        if (entry.size > 0) largest.push_back(entry);
    }
    return largest;
}

std::optional<std::string> ClipboardHistoryPolicy::popupReachabilityNote(std::int64_t rendered,
                                                                        std::int64_t matchTotal, bool totalIsExact,
                                                                        std::int64_t unloadedCount) {
    std::vector<std::string> parts;
    // The first part is left out only when nothing is rendered or an exact total is fully shown.
    // With 50 rendered of exactly 120 and 300 unloaded, the note reads "Showing 50 of 120 · 300
    // older clips not loaded for search"; without an exact total it begins "Showing the first 50".
    if (rendered >= 1 && !(totalIsExact && rendered >= matchTotal)) {
        parts.push_back(totalIsExact ? "Showing " + std::to_string(rendered) + " of " + std::to_string(matchTotal)
                                     : "Showing the first " + std::to_string(rendered));
    }
    if (unloadedCount >= 1) parts.push_back(std::to_string(unloadedCount) + " older clips not loaded for search");
    if (parts.empty()) return std::nullopt;
    std::string joined = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) joined += " \u00B7 " + parts[i];
    return joined;
}

// The number comes from freeLoadWindow, so the sentence follows that constant.
std::string ClipboardHistoryPolicy::launchWindowDisclosure() {
    return "At least the most recent " + std::to_string(freeLoadWindow) +
           " clips and every pinned one are loaded for viewing and search at each launch, and the rest stay "
           "stored and are never deleted to make room.";
}

std::string ClipboardHistoryPolicy::historyFooterSummary(std::int64_t total, std::int64_t loaded,
                                                         std::int64_t pinned) {
    std::string text = "Currently " + std::to_string(total) + " item" + (total == 1 ? "" : "s");
    // Each extra part appears only when it says something: 1200 clips with 500 loaded and none
    // pinned gives "Currently 1200 items · 500 loaded for viewing and search".
    if (loaded < total) text += " \u00B7 " + std::to_string(loaded) + " loaded for viewing and search";
    if (pinned > 0) text += " \u00B7 " + std::to_string(pinned) + " pinned";
    return text;
}

} // namespace velmora
