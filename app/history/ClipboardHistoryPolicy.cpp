/*
 * Decides how clips are ordered, which ones the item and storage limits remove, which new copies
 * are skipped, which stored rows load, and how the stored limits are read and migrated. One
 * comparison, policyPrecedes, serves full clips and metadata rows alike, and the sort and insert
 * templates of the class reach it through precedes, so both kinds of list agree on order. Durable
 * clips, pinned or authored, count toward neither limit and are not picked for removal. Results
 * are handed back as values; the only lasting state written is UserDefaults, by the three migrate
 * functions.
 */
#include "app/history/ClipboardHistoryPolicy.hpp"

#include "app/history/HistoryRowsByID.hpp"
#include "app/history/RecentlyDeletedRow.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

// The access time counts only while promotion is on and the clip has one; otherwise the clip keeps
// the place its timestamp gives it.
template <typename Clip>
Date effectiveDateOf(const Clip& clip, bool promoteRestoredItems) {
    if (promoteRestoredItems && clip.lastAccessed) return *clip.lastAccessed;
    return clip.timestamp;
}

// Pinned first (oldest pin on top, a missing pin time first), then the rest
// newest first by effective date; ties by id, lower first.
template <typename Clip>
bool policyPrecedes(const Clip& a, const Clip& b, bool promote) {
    if (a.isPinned != b.isPinned) return a.isPinned;
    if (a.isPinned) {
        const double lowest = -std::numeric_limits<double>::infinity();
        // Minus infinity stands in for a missing pin time. Two clips without one compare equal
        // here and fall through to the id, so the order stays strict, as the sorts and lower_bound
        // require.
        const double pa = a.pinnedAt ? a.pinnedAt->timeIntervalSinceReferenceDate() : lowest;
        const double pb = b.pinnedAt ? b.pinnedAt->timeIntervalSinceReferenceDate() : lowest;
        if (pa != pb) return pa < pb;
        return a.id < b.id;
    }
    const Date da = effectiveDateOf(a, promote);
    const Date db = effectiveDateOf(b, promote);
    if (da != db) return da > db;
    return a.id < b.id;
}

// The unpinned half of policyPrecedes without the pin check, for lists from which the pinned clips
// have already been taken out. The two must keep the same tie rule, or floor and slots would
// disagree with the list order.
template <typename Clip>
bool unpinnedPrecedes(const Clip& a, const Clip& b, bool promote) {
    const Date da = effectiveDateOf(a, promote);
    const Date db = effectiveDateOf(b, promote);
    if (da != db) return da > db;
    return a.id < b.id;
}

// Matters only for rows above 5242880 bytes: estimatedLoadCostMs charges those only if one of
// their types is listed here.
bool isTextual(ClipboardContentType type) {
    switch (type) {
    case ClipboardContentType::text:
    case ClipboardContentType::code:
    case ClipboardContentType::url:
    case ClipboardContentType::webLink:
    case ClipboardContentType::rtf:
    case ClipboardContentType::html:
    case ClipboardContentType::richText:
        return true;
    default:
        return false;
    }
}

// Straight line through two points, not clamped: s outside x0..x1 extrapolates. x0 and x1 must
// differ. Halfway from 1300 to 657000, at 329150, the cost is halfway from 0.08 to 2.51, so 1.295.
double interpolate(double s, double x0, double y0, double x1, double y1) {
    return y0 + (s - x0) * (y1 - y0) / (x1 - x0);
}

// An integer setting as the platform bridges it: whole numbers only.
std::optional<std::int64_t> storedInteger(const UserDefaults& defaults, const std::string& key) {
    auto value = defaults.objectForKey(key);
    if (!value) return std::nullopt;
    if (const auto* integer = value->getIf<std::int64_t>()) return *integer;
    if (const auto* real = value->getIf<double>()) {
        // 500.0 is accepted as 500, while 500.5, NaN and infinities count as not set. The 9.2e18
        // bound keeps the cast within the range of a 64-bit integer, beyond which it would be
        // undefined.
        if (std::isfinite(*real) && std::floor(*real) == *real && std::fabs(*real) < 9.2e18) {
            return static_cast<std::int64_t>(*real);
        }
    }
    return std::nullopt;
}

} // namespace

Date ClipboardHistoryPolicy::effectiveDate(const VelmoraItem& item) const {
    return effectiveDateOf(item, configuration.promoteRestoredItems);
}

bool ClipboardHistoryPolicy::precedes(const VelmoraItem& a, const VelmoraItem& b) const {
    return policyPrecedes(a, b, configuration.promoteRestoredItems);
}

bool ClipboardHistoryPolicy::precedes(const ClipboardHistoryMetadata& a, const ClipboardHistoryMetadata& b) const {
    return policyPrecedes(a, b, configuration.promoteRestoredItems);
}

std::vector<VelmoraItem> ClipboardHistoryPolicy::sortedItems(std::vector<VelmoraItem> items) const {
    sortInPlace(items);
    return items;
}

ClipboardHistoryPolicy::HistoryUpdate ClipboardHistoryPolicy::inserting(const VelmoraItem& item,
                                                                        std::vector<VelmoraItem> items) const {
    HistoryUpdate update;
    // Must run before the move below, since it edits the local copy in place. The new clip can
    // itself be among the evicted ones when it sorts past the cap.
    update.evicted = insertInPlace(item, items);
    update.items = std::move(items);
    return update;
}

// Walks a sorted copy and lets the first maxItems non-durable clips pass. With a cap of 2 and
// unpinned clips A, B, C in policy order, only C is returned. A cap of zero or less means no
// limit.
std::vector<VelmoraItem> ClipboardHistoryPolicy::itemsOverCountCap(const std::vector<VelmoraItem>& items,
                                                                   std::int64_t maxItems) const {
    std::vector<VelmoraItem> result;
    if (maxItems <= 0) return result;
    std::int64_t kept = 0;
    for (const VelmoraItem& clip : sortedItems(items)) {
        if (isDurable(clip)) continue;
        if (kept < maxItems) {
            ++kept;
        } else {
            result.push_back(clip);
        }
    }
    return result;
}

// Picks the oldest non-durable clips until the rest fits. With 10 additional bytes, clips of 40,
// 30 and 50 from oldest to newest and a budget of 100, the total is 130; taking the 40 leaves 90
// and the loop stops. A budget below 1 means no limit.
std::vector<VelmoraItem> ClipboardHistoryPolicy::itemsOverStorageBudget(const std::vector<VelmoraItem>& items,
                                                                        std::int64_t maxBytes,
                                                                        std::int64_t additionalBytes) const {
    std::vector<VelmoraItem> taken;
    if (maxBytes < 1) return taken;
    std::vector<VelmoraItem> candidates;
    std::int64_t total = std::max<std::int64_t>(additionalBytes, 0);
    for (const VelmoraItem& clip : items) {
        if (isDurable(clip)) continue;
        candidates.push_back(clip);
        total += clip.size;
    }
    if (total <= maxBytes) return taken;
    // Age here is the plain timestamp, not the effective date, so restoring a clip does not shield
    // it from the storage budget.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const VelmoraItem& a, const VelmoraItem& b) { return a.timestamp < b.timestamp; });
    for (const VelmoraItem& clip : candidates) {
        if (total <= maxBytes) break;
        taken.push_back(clip);
        total -= clip.size;
    }
    return taken;
}

// Finds the last non-durable clip that still fits the item cap, the one a newcomer has to beat;
// arrivalIsTrimmed takes the result. Empty when there is no cap or still room for another clip.
std::optional<VelmoraItem> ClipboardHistoryPolicy::arrivalFloor(const std::vector<VelmoraItem>& items) const {
    if (configuration.maxHistoryItems < 1) return std::nullopt;
    std::vector<VelmoraItem> candidates;
    for (const VelmoraItem& clip : items) {
        if (!isDurable(clip)) candidates.push_back(clip);
    }
    if (static_cast<std::int64_t>(candidates.size()) < configuration.maxHistoryItems) return std::nullopt;
    const bool promote = configuration.promoteRestoredItems;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [promote](const VelmoraItem& a, const VelmoraItem& b) { return unpinnedPrecedes(a, b, promote); });
    // The checks above guarantee the index exists: the cap is at least 1 and there are at least
    // that many candidates. With a cap of 3 this is index 2.
    return candidates[static_cast<std::size_t>(configuration.maxHistoryItems - 1)];
}

// Tells, without building or inserting a clip, whether an unpinned arrival with this id and date
// would sort behind the floor and so be cut.
bool ClipboardHistoryPolicy::arrivalIsTrimmed(const std::string& id, Date date,
                                              const std::optional<VelmoraItem>& floor) const {
    if (!floor) return false;
    const Date floorDate = effectiveDate(*floor);
    if (floorDate > date) return true;
    if (floorDate < date) return false;
    // Same tie rule as the sort: the lower id comes first, so a floor with the lower id pushes the
    // arrival out. At equal dates, an arrival with the floor's own id is not trimmed.
    return floor->id != id && floor->id < id;
}

// Numbers run on from the pinned group into the unpinned one. With two pinned clips, they take
// slots 1 and 2 and the seven newest others take 3 to 9; nine or more pinned clips leave none for
// the rest.
std::vector<ClipboardHistoryPolicy::SlotAssignment>
ClipboardHistoryPolicy::slotAssignments(const std::vector<VelmoraItem>& items) const {
    std::vector<VelmoraItem> pinned;
    std::vector<VelmoraItem> unpinned;
    for (const VelmoraItem& clip : items) {
        (clip.isPinned ? pinned : unpinned).push_back(clip);
    }
    const bool promote = configuration.promoteRestoredItems;
    std::stable_sort(pinned.begin(), pinned.end(),
                     [promote](const VelmoraItem& a, const VelmoraItem& b) { return policyPrecedes(a, b, promote); });
    std::stable_sort(unpinned.begin(), unpinned.end(),
                     [promote](const VelmoraItem& a, const VelmoraItem& b) { return unpinnedPrecedes(a, b, promote); });
    std::vector<SlotAssignment> slots;
    int slot = 1;
    for (const auto* group : {&pinned, &unpinned}) {
        for (const VelmoraItem& clip : *group) {
            if (slot > 9) return slots;
            slots.push_back({slot++, clip.id});
        }
    }
    return slots;
}

bool ClipboardHistoryPolicy::shouldIgnore(const ClipboardData& data, const std::optional<VelmoraItem>& newest,
                                          Date now) const {
    // Tested before the content, so it also drops copies that carry no text.
    if (configuration.ignoreRapidChanges && newest &&
        now.timeIntervalSince(newest->timestamp) < configuration.rapidChangeThreshold) {
        return true;
    }
    if (!data.text) return false;
    const std::string trimmed = Text::trimmingSpacesAndNewlines(*data.text);
    // Blank text is ignored even when ignoreShortSelections is off.
    if (trimmed.empty()) return true;
    if (!configuration.ignoreShortSelections) return false;
    // Short when the text ends within the first `minTextLength - 1` characters: a long text is
    // walked only that far, never counted whole.
    const std::int64_t least = configuration.minTextLength;
    if (least <= 0) return false;
    // With a minimum of 3 the prefix holds two characters: "ab" equals its prefix and is ignored,
    // "abc" is longer and is kept. Both sizes are of the trimmed text, so surrounding blanks do
    // not help a short copy through.
    return Text::prefix(trimmed, static_cast<std::size_t>(least - 1)).size() == trimmed.size();
}

// The loaded row wins when an id is in both lists. Unloaded rows are appended at the end, so the
// result is not in policy order until it is sorted.
std::vector<ClipboardHistoryMetadata>
ClipboardHistoryPolicy::mergedHistoryRows(const std::vector<ClipboardHistoryMetadata>& loaded,
                                          const std::vector<ClipboardHistoryMetadata>& unloaded) {
    if (unloaded.empty()) return loaded;
    std::unordered_set<std::string> loadedIDs;
    for (const auto& row : loaded) loadedIDs.insert(row.id);
    std::vector<ClipboardHistoryMetadata> merged = loaded;
    for (const auto& row : unloaded) {
        if (!loadedIDs.contains(row.id)) merged.push_back(row);
    }
    return merged;
}

// 500 gives 500; zero, negative values and anything from 10000 up give 10000, so even an unlimited
// history has a bounded load.
std::int64_t ClipboardHistoryPolicy::captureBudget(std::int64_t maxHistoryItems) {
    constexpr std::int64_t largestCaptureBudget = 10000;
    return maxHistoryItems >= 1 && maxHistoryItems < largestCaptureBudget ? maxHistoryItems : largestCaptureBudget;
}

// Piecewise linear in size, with segments that meet at their ends, so the cost does not jump from
// one segment to the next.
double ClipboardHistoryPolicy::estimatedLoadCostMs(const ClipboardHistoryMetadata& row) {
    const double s = static_cast<double>(row.size);
    if (row.size > 5242880) {
        // Above 5242880 bytes a row without a textual type costs nothing; a textual one stays on
        // the same line the last return of this function uses.
        if (std::none_of(row.contentTypes.begin(), row.contentTypes.end(), isTextual)) return 0;
        if (s <= 6400000) return interpolate(s, 657000, 2.51, 6400000, 24.87);
        if (s <= 64000000) return interpolate(s, 6400000, 24.87, 64000000, 254.21);
        // Carries on with the slope of the segment before it, (254.21 - 24.87) / 57600000. A size
        // of 100000000 costs about 397.55.
        return 254.21 + (s - 64000000) * 0.000003981597222222222;
    }
    if (row.size < 1301) return 0.08;
    if (row.size <= 657000) return interpolate(s, 1300, 0.08, 657000, 2.51);
    return interpolate(s, 657000, 2.51, 6400000, 24.87);
}

namespace {

using SharedRows = HistoryRowList;

// Tells each position of `rows`, in order, whether it falls in the load
// window (`toWindow`) or past it (`toRest`).
template <typename Rows, typename ToWindow, typename ToRest>
void partitionRows(const Rows& rows, std::int64_t captureLimit, double costBudgetMs, ToWindow toWindow,
                   ToRest toRest) {
    // The first rows, up to 500 or the capture limit if that is lower, load whatever their cost. A
    // negative limit admits durable rows only.
    std::int64_t freeRows = captureLimit < 0 ? 0 : std::min<std::int64_t>(captureLimit, ClipboardHistoryPolicy::freeLoadWindow);
    std::int64_t remaining = captureLimit < 0 ? 0 : captureLimit;
    // NaN and negative budgets become zero, which still admits rows whose cost is zero.
    double budget = (std::isnan(costBudgetMs) || costBudgetMs < 0) ? 0 : costBudgetMs;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ClipboardHistoryMetadata& row = rows[i];
        // Durable rows load without using up the limit, the free rows or the budget.
        if (ClipboardHistoryPolicy::isDurable(row)) {
            toWindow(i);
            continue;
        }
        // The walk goes on after the limit is used up, because durable rows further down must
        // still reach the window.
        if (remaining == 0) {
            toRest(i);
            continue;
        }
        const double cost = ClipboardHistoryPolicy::estimatedLoadCostMs(row);
        if (freeRows > 0) {
            --freeRows;
        } else if (budget >= cost) {
            budget -= cost;
        } else {
            // A row too dear for the budget is passed over without using the limit, and cheaper
            // rows after it can still get in, so the window may have gaps. With 1.0 left, a row
            // costing 2.51 goes to the rest and the next, costing 0.08, loads and leaves 0.92.
            toRest(i);
            continue;
        }
        toWindow(i);
        --remaining;
    }
}

} // namespace

std::pair<std::vector<ClipboardHistoryMetadata>, std::vector<ClipboardHistoryMetadata>>
ClipboardHistoryPolicy::partitionLoadWindow(const std::vector<ClipboardHistoryMetadata>& rows,
                                            std::int64_t captureLimit, double costBudgetMs) {
    std::pair<std::vector<ClipboardHistoryMetadata>, std::vector<ClipboardHistoryMetadata>> result;
    partitionRows(
        rows, captureLimit, costBudgetMs, [&](std::size_t i) { result.first.push_back(rows[i]); },
        [&](std::size_t i) { result.second.push_back(rows[i]); });
    return result;
}

std::pair<SharedRows, SharedRows> ClipboardHistoryPolicy::partitionLoadWindow(const SharedRows& rows,
                                                                               std::int64_t captureLimit,
                                                                               double costBudgetMs) {
    std::pair<SharedRows, SharedRows> result;
    // The rest is the list less the window's rows, so that it keeps sharing
    // every chunk of `rows` (at a launch, the header table's) that holds none
    // of them: the window is the few thousand rows at the top.
    std::vector<bool> inWindow(rows.size(), false);
    std::size_t restCount = 0;
    partitionRows(
        rows, captureLimit, costBudgetMs,
        [&](std::size_t i) {
            result.first.push_back(rows.shared(i));
            inWindow[i] = true;
        },
        [&restCount](std::size_t) { ++restCount; });
    if (restCount == 0) return result;
    result.second = rows;
    // When no row went to the window, the rest is the whole list and stays fully shared.
    if (restCount < rows.size()) {
        // eraseIf asks once for each row, in order.
        std::size_t position = 0;
        result.second.eraseIf([&inWindow, &position](const ClipboardHistoryMetadata&) { return inWindow[position++]; });
    }
    return result;
}

// Window rows come first, then the failed ones; the first row with a given id is kept and resident
// ids are dropped.
std::vector<ClipboardHistoryMetadata>
ClipboardHistoryPolicy::retainedUnloadedRows(const std::vector<ClipboardHistoryMetadata>& windowUnloaded,
                                             const std::vector<FailedRow>& failed,
                                             const std::unordered_set<std::string>& resident) {
    std::vector<ClipboardHistoryMetadata> combined = windowUnloaded;
    for (const FailedRow& entry : failed) {
        if (!entry.payloadFileNotFound) combined.push_back(entry.row);
    }
    std::vector<ClipboardHistoryMetadata> result;
    std::unordered_set<std::string> seen;
    for (auto& row : combined) {
        // The insert copies the id into the set before the row is moved from below; the other way
        // round it would record a moved-from id.
        if (resident.contains(row.id) || !seen.insert(row.id).second) continue;
        result.push_back(std::move(row));
    }
    return result;
}

SharedRows ClipboardHistoryPolicy::retainedUnloadedRows(const SharedRows& windowUnloaded,
                                                        const std::vector<FailedRow>& failed,
                                                        const std::unordered_set<std::string>& resident) {
    SharedRows result;
    result.reserve(windowUnloaded.size() + failed.size());
    // Each row is looked up once among the resident ids and once among the
    // rows kept so far, which it then joins. The views point into the
    // resident set, the index at the rows: both outlive it.
    std::unordered_set<std::string_view> residentIDs(resident.begin(), resident.end());
    HistoryRowsByID seen;
    seen.reserve(windowUnloaded.size() + failed.size());
    const auto keeps = [&residentIDs, &seen](const ClipboardHistoryMetadata& row) {
        // Resident rows are turned away before the insert, so the index holds only rows that are
        // kept.
        return !residentIDs.contains(row.id.unpacked()) && seen.insert(&row).second;
    };
    for (std::size_t i = 0; i < windowUnloaded.size(); ++i) {
        if (keeps(windowUnloaded[i])) result.push_back(windowUnloaded.shared(i));
    }
    for (const FailedRow& entry : failed) {
        // The missing-file test comes first so that such a row does not claim its id; a later
        // failed entry with the same id can still be kept.
        if (entry.payloadFileNotFound || !keeps(entry.row)) continue;
        result.push_back(entry.row);
    }
    return result;
}

// Unset or not a whole number gives 10240, below 1 gives 0, and larger values are capped at
// 100000. itemsOverStorageBudget treats a budget of zero as no limit.
std::int64_t ClipboardHistoryPolicy::maxStorageMB(const UserDefaults& defaults) {
    auto stored = storedInteger(defaults, maxStorageSizeKey);
    if (!stored) return defaultMaxStorageMB;
    if (*stored < 1) return 0;
    return std::min(*stored, largestMaxStorageMB);
}

std::int64_t ClipboardHistoryPolicy::maxHistoryItems(const UserDefaults& defaults) {
    return defaults.integerForKey(maxHistoryItemsKey);
}

bool ClipboardHistoryPolicy::promoteRestoredItems(const UserDefaults& defaults) {
    // The key is looked up first so that an unset setting reads as on, whatever boolForKey gives
    // for a missing key.
    return defaults.objectForKey(promoteRestoredItemsKey) ? defaults.boolForKey(promoteRestoredItemsKey) : true;
}

// Gives the limit as migrateStoredDefaultItemLimit would leave it, without writing. A stored 500
// reads as 0 at version 0 but as 500 at version 1 or 2. The conditions here and there must stay in
// step.
std::int64_t ClipboardHistoryPolicy::storedItemLimit(const UserDefaults& defaults) {
    auto stored = storedInteger(defaults, maxHistoryItemsKey);
    if (!stored) return 0;
    const std::int64_t version = defaults.integerForKey(policyDefaultsVersionKey);
    if (version <= 0 && *stored == 500) return 0;
    if (version == 1 && *stored == 10000) return 0;
    return *stored;
}

bool ClipboardHistoryPolicy::storedPromoteRestoredItems(const UserDefaults& defaults) {
    // Until the promote migration has run, a stored false is disregarded, which matches what that
    // migration turns it into.
    if (defaults.integerForKey(promoteDefaultsVersionKey) <= 0) return true;
    auto value = defaults.objectForKey(promoteRestoredItemsKey);
    if (value) {
        if (const auto* flag = value->getIf<bool>()) return *flag;
    }
    return true;
}

// Runs once, guarded by the version key, and returns true only if the limit itself was changed.
bool ClipboardHistoryPolicy::migrateStoredDefaultItemLimit(UserDefaults& defaults) {
    const std::int64_t version = defaults.integerForKey(policyDefaultsVersionKey);
    if (version > 1) return false;
    bool rewrote = false;
    auto stored = storedInteger(defaults, maxHistoryItemsKey);
    if (stored && ((version == 1 && *stored == 10000) || (version <= 0 && *stored == 500))) {
        defaults.set(maxHistoryItemsKey, 0);
        rewrote = true;
    }
    // Written even when the limit was left alone; otherwise a 500 stored afterwards would be
    // turned into 0 on the next call.
    defaults.set(policyDefaultsVersionKey, 2);
    return rewrote;
}

bool ClipboardHistoryPolicy::migratePromoteRestoredItemsDefaultOn(UserDefaults& defaults) {
    if (defaults.integerForKey(promoteDefaultsVersionKey) >= 1) return false;
    bool rewrote = false;
    auto value = defaults.objectForKey(promoteRestoredItemsKey);
    // Only a stored false is flipped. An unset key stays unset, since promoteRestoredItems already
    // reads that as on.
    if (value && value->getIf<bool>() && !*value->getIf<bool>()) {
        defaults.set(promoteRestoredItemsKey, true);
        rewrote = true;
    }
    defaults.set(promoteDefaultsVersionKey, 1);
    return rewrote;
}

bool ClipboardHistoryPolicy::migrateStoredDefaultStorageLimit(UserDefaults& defaults) {
    if (defaults.integerForKey(storageDefaultsVersionKey) >= 1) return false;
    bool rewrote = false;
    auto stored = storedInteger(defaults, maxStorageSizeKey);
    // Only exactly 1024 is raised, to the same figure as defaultMaxStorageMB; other values, and an
    // unset key, stay as they are. The version written below keeps a 1024 stored later from being
    // raised.
    if (stored && *stored == 1024) {
        defaults.set(maxStorageSizeKey, 10240);
        rewrote = true;
    }
    defaults.set(storageDefaultsVersionKey, 1);
    return rewrote;
}

} // namespace velmora
