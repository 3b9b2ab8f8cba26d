#pragma once

#include "app/model/ClipboardData.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/history/HistoryRowList.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Dates.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {

class UserDefaults;
struct RecentlyDeletedRow;

// The rule book of the history: its order, what the item cap and the storage
// budget remove, the quick-paste slots, which copies are ignored, what counts
// against the storage limit, which stored rows load at launch, and the limit
// notices. Pure: it keeps nothing between calls and never throws. The manager
// builds one from its current settings whenever it needs one.
class ClipboardHistoryPolicy {
public:
    struct Configuration {
        std::int64_t maxHistoryItems = 0;
        bool ignoreShortSelections = true;
        std::int64_t minTextLength = 3;
        bool ignoreRapidChanges = false;
        double rapidChangeThreshold = 3.0;
        bool promoteRestoredItems = true;
    };

    struct HistoryUpdate {
        std::vector<VelmoraItem> items;
        std::vector<VelmoraItem> evicted;
    };

    struct SlotAssignment {
        int slot = 0;
        std::string itemID;
        bool operator==(const SlotAssignment&) const = default;
    };

    struct FailedRow {
        ClipboardHistoryMetadata row;
        // The payload file is gone for good; such rows are not kept.
        bool payloadFileNotFound = false;
    };

    // --- limit notices -----------------------------------------------------------
    struct HistoryLimitNotice {
        enum class Case { itemLimitReached, storageLimitReached, nearingStorageLimit };
        struct Kind {
            Case kind = Case::itemLimitReached;
            std::int64_t maxItems = 0;      // itemLimitReached
            bool keptInRecentlyDeleted = false; // itemLimitReached
            std::int64_t maxStorageMB = 0;  // storageLimitReached, nearingStorageLimit
            std::int64_t usedBytes = 0;     // nearingStorageLimit
            bool operator==(const Kind&) const = default;
        };
        Kind kind;

        static HistoryLimitNotice itemLimitReached(std::int64_t maxItems, bool keptInRecentlyDeleted);
        static HistoryLimitNotice storageLimitReached(std::int64_t maxStorageMB);
        static HistoryLimitNotice nearingStorageLimit(std::int64_t usedBytes, std::int64_t maxStorageMB);

        std::string title() const;
        std::string accessibilitySummary() const;
        static std::string formattedMegabytes(std::int64_t megabytes);
        bool operator==(const HistoryLimitNotice&) const = default;
    };

    struct StorageCapacityGauge {
        enum class Severity { normal, attention, critical };
        std::int64_t usedBytes = 0;
        std::int64_t limitBytes = 0;
        double fraction = 0;
        Severity severity = Severity::normal;
        std::string usedText;
        std::string limitText;
        std::string summaryText;
        std::string percentText;
        bool operator==(const StorageCapacityGauge&) const = default;

        static std::optional<StorageCapacityGauge> resolve(std::int64_t countableUsedBytes, std::int64_t maxStorageMB);
    };

    struct OversizedItem {
        std::string id;
        std::int64_t size = 0;
        Date timestamp;
        bool isUserKept = false;
        bool isDurable = false;
        std::string kindLabel;
        bool operator==(const OversizedItem&) const = default;
    };

    static constexpr std::int64_t bytesPerMegabyte = 1048576;
    static constexpr std::int64_t freeLoadWindow = 500;
    static constexpr std::int64_t defaultMaxStorageMB = 10240;
    static constexpr std::int64_t largestMaxStorageMB = 100000;
    // The item-limit choices of the storage settings, in their order (0 = unlimited).
    static constexpr std::array<std::int64_t, 8> historySizePresets{50, 100, 200, 500, 1000, 5000, 10000, 0};

    ClipboardHistoryPolicy() = default;
    explicit ClipboardHistoryPolicy(Configuration configuration) : configuration(configuration) {}

    Configuration configuration;

    // --- order and trimming --------------------------------------------------------
    std::vector<VelmoraItem> sortedItems(std::vector<VelmoraItem> items) const;
    // Sorts a list (vector or deque) in place; cheap when it is already in order.
    template <typename Items>
    void sortInPlace(Items& items) const {
        auto before = [this](const VelmoraItem& a, const VelmoraItem& b) { return precedes(a, b); };
        if (std::is_sorted(items.begin(), items.end(), before)) return;
        std::stable_sort(items.begin(), items.end(), before);
    }
    HistoryUpdate inserting(const VelmoraItem& item, std::vector<VelmoraItem> items) const;
    // The same insert done in place on a list (vector or deque), returning what
    // the item cap trimmed. A list already in policy order takes one ordered
    // insertion instead of a sort.
    template <typename Items>
    std::vector<VelmoraItem> insertInPlace(const VelmoraItem& item, Items& items) const {
        auto before = [this](const VelmoraItem& a, const VelmoraItem& b) { return precedes(a, b); };
        if (std::is_sorted(items.begin(), items.end(), before)) return insertIntoOrdered(item, items);
        items.insert(items.begin(), item);
        std::stable_sort(items.begin(), items.end(), before);
        return trimToCap(items);
    }
    // The same for a list known to be in policy order (no check): the new clip
    // goes where a stable sort of it in front of the list would put it, ahead of
    // every clip it does not sort after.
    template <typename Items>
    std::vector<VelmoraItem> insertIntoOrdered(const VelmoraItem& item, Items& items) const {
        auto before = [this](const VelmoraItem& a, const VelmoraItem& b) { return precedes(a, b); };
        items.insert(std::lower_bound(items.begin(), items.end(), item, before), item);
        return trimToCap(items);
    }
    std::vector<VelmoraItem> itemsOverCountCap(const std::vector<VelmoraItem>& items, std::int64_t maxItems) const;
    std::vector<VelmoraItem> itemsOverStorageBudget(const std::vector<VelmoraItem>& items, std::int64_t maxBytes,
                                                    std::int64_t additionalBytes) const;
    std::optional<VelmoraItem> arrivalFloor(const std::vector<VelmoraItem>& items) const;
    bool arrivalIsTrimmed(const std::string& id, Date date, const std::optional<VelmoraItem>& floor) const;
    std::vector<SlotAssignment> slotAssignments(const std::vector<VelmoraItem>& items) const;
    bool shouldIgnore(const ClipboardData& data, const std::optional<VelmoraItem>& newest, Date now) const;

    // True when a comes before b in policy order.
    bool precedes(const VelmoraItem& a, const VelmoraItem& b) const;
    bool precedes(const ClipboardHistoryMetadata& a, const ClipboardHistoryMetadata& b) const;
    Date effectiveDate(const VelmoraItem& item) const;

    static bool isDurable(const VelmoraItem& item) { return item.isPinned || item.isAuthored(); }
    static bool isDurable(const ClipboardHistoryMetadata& row) { return row.isPinned || row.isAuthoredRow(); }

    // Removes the clips past the item cap from a list in policy order; returns
    // them in list order. The trimmed clips are the last non-durable ones, so they
    // are found and taken from the back.
    template <typename Items>
    std::vector<VelmoraItem> trimToCap(Items& items) const {
        std::vector<VelmoraItem> evicted;
        if (configuration.maxHistoryItems <= 0) return evicted;
        std::int64_t nonDurable = 0;
        for (const VelmoraItem& clip : items) {
            if (!isDurable(clip)) ++nonDurable;
        }
        std::int64_t excess = nonDurable - configuration.maxHistoryItems;
        if (excess <= 0) return evicted;
        std::vector<std::size_t> positions;
        for (std::size_t i = items.size(); i-- > 0 && excess > 0;) {
            if (isDurable(items[i])) continue;
            positions.push_back(i);
            --excess;
        }
        for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
            evicted.push_back(items[*position]);
        }
        // Highest position first, so earlier positions stay valid.
        for (std::size_t position : positions) items.erase(items.begin() + static_cast<std::ptrdiff_t>(position));
        return evicted;
    }

    // --- storage and launch window -------------------------------------------------
    // Each id counts once, the loaded clip first. Loaded ids are unique, so only
    // the (usually few) unloaded ids need a set; the loaded list is walked once.
    template <typename Items, typename Bin>
    static std::int64_t countableStorageBytes(const Items& items, const std::vector<ClipboardHistoryMetadata>& unloaded,
                                              const Bin& recentlyDeleted, std::int64_t historyStoreBytes) {
        std::unordered_set<std::string> unloadedIDs;
        unloadedIDs.reserve(unloaded.size());
        for (const ClipboardHistoryMetadata& row : unloaded) unloadedIDs.insert(row.id);
        std::unordered_set<std::string> counted;
        std::int64_t total = 0;
        for (const VelmoraItem& clip : items) {
            if (isDurable(clip)) continue;
            if (!unloadedIDs.empty() && unloadedIDs.contains(clip.id) && !counted.insert(clip.id).second) continue;
            if (clip.size > 0) total += clip.size;
        }
        for (const ClipboardHistoryMetadata& row : unloaded) {
            if (isDurable(row) || !counted.insert(row.id).second) continue;
            if (row.size > 0) total += row.size;
        }
        for (const auto& row : recentlyDeleted) total += std::max<std::int64_t>(row.metadata.size, 0);
        return total + std::max<std::int64_t>(historyStoreBytes, 0);
    }
    static std::vector<ClipboardHistoryMetadata> mergedHistoryRows(const std::vector<ClipboardHistoryMetadata>& loaded,
                                                                   const std::vector<ClipboardHistoryMetadata>& unloaded);
    static std::pair<std::vector<ClipboardHistoryMetadata>, std::vector<ClipboardHistoryMetadata>>
    partitionLoadWindow(const std::vector<ClipboardHistoryMetadata>& rows, std::int64_t captureLimit,
                        double costBudgetMs);
    // The same over shared rows: the records are handed on, not copied.
    static std::pair<HistoryRowList, HistoryRowList>
    partitionLoadWindow(const HistoryRowList& rows, std::int64_t captureLimit,
                        double costBudgetMs);
    static double estimatedLoadCostMs(const ClipboardHistoryMetadata& row);
    // How many clips a load brings in at most under the Maximum items setting (10,000 when unlimited).
    static std::int64_t captureBudget(std::int64_t maxHistoryItems);
    static std::vector<ClipboardHistoryMetadata> retainedUnloadedRows(
        const std::vector<ClipboardHistoryMetadata>& windowUnloaded, const std::vector<FailedRow>& failed,
        const std::unordered_set<std::string>& resident);
    static HistoryRowList retainedUnloadedRows(
        const HistoryRowList& windowUnloaded, const std::vector<FailedRow>& failed,
        const std::unordered_set<std::string>& resident);

    // --- stored settings -------------------------------------------------------------
    static std::int64_t maxStorageMB(const UserDefaults& defaults);
    // The Maximum items setting as the history reads it live (0 when never set: no limit).
    static std::int64_t maxHistoryItems(const UserDefaults& defaults);
    // Whether a restored or repeated clip moves to the top; on when never set.
    static bool promoteRestoredItems(const UserDefaults& defaults);
    static std::int64_t storedItemLimit(const UserDefaults& defaults);
    static bool storedPromoteRestoredItems(const UserDefaults& defaults);
    static bool migrateStoredDefaultItemLimit(UserDefaults& defaults);
    static bool migratePromoteRestoredItemsDefaultOn(UserDefaults& defaults);
    static bool migrateStoredDefaultStorageLimit(UserDefaults& defaults);

    // --- notices, gauge, review ---------------------------------------------------------
    static std::optional<HistoryLimitNotice> activeHistoryLimitNotice(UserDefaults& defaults,
                                                                      std::int64_t maxHistoryItems,
                                                                      std::int64_t maxStorageMB,
                                                                      std::int64_t usedStorageBytes);
    static std::optional<HistoryLimitNotice> recordItemLimitReachedIfNeeded(std::int64_t maxItems,
                                                                            bool keptInRecentlyDeleted,
                                                                            UserDefaults& defaults);
    static std::optional<HistoryLimitNotice> recordStorageLimitReachedIfNeeded(std::int64_t maxStorageMB,
                                                                               UserDefaults& defaults);
    static void acknowledgeHistoryLimitNotice(const std::optional<HistoryLimitNotice>& notice, UserDefaults& defaults);
    static std::vector<OversizedItem> oversizedItems(const std::vector<VelmoraItem>& items,
                                                     const HistoryRowList& unloaded,
                                                     std::int64_t maxBytes, std::int64_t maxStorageBytes,
                                                     std::int64_t additionalBytes);
    static std::optional<std::string> popupReachabilityNote(std::int64_t rendered, std::int64_t matchTotal,
                                                            bool totalIsExact, std::int64_t unloadedCount);
    static std::string launchWindowDisclosure();
    static std::string historyFooterSummary(std::int64_t total, std::int64_t loaded, std::int64_t pinned);

    // Settings keys.
    static constexpr const char* maxHistoryItemsKey = "maxHistoryItems";
    static constexpr const char* maxStorageSizeKey = "MaxStorageSizeMB";
    static constexpr const char* promoteRestoredItemsKey = "PromoteRestoredItems";
    static constexpr const char* policyDefaultsVersionKey = "ClipboardHistoryPolicyDefaultsVersion";
    static constexpr const char* promoteDefaultsVersionKey = "PromoteRestoredItemsDefaultsVersion";
    static constexpr const char* storageDefaultsVersionKey = "ClipboardHistoryStorageDefaultsVersion";
    static constexpr const char* pendingNoticeKey = "historyLimitPendingNotice";
    static constexpr const char* seenItemCapKey = "historyLimitSeenItemCap";
    static constexpr const char* seenStorageCapKey = "historyLimitSeenStorageCap";
    static constexpr const char* dismissedNearingKey = "historyLimitDismissedNearingStorageCap";
};

} // namespace velmora
