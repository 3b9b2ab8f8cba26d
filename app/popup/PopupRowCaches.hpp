#pragma once

#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/model/classification/PopupFilterCategory.hpp"
#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupListSources.hpp"
#include "app/popup/PopupRowShape.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

class CancellationSource;
class Executor;
class PopupHistory;

// The per-clip caches the popup's rows are drawn from: each clip's category,
// its secret verdict with the redacted preview, and how its row previews it,
// each held only for the content it was made for; and the warm-up that fills
// them off main in hops, so that a row seldom waits for a scan. The list pane
// owns it. Main thread only, but for the pure classification of a pass.
class PopupRowCaches {
public:
    // Observed state: anyone reads and subscribes, only these caches change it.
    template <typename T>
    using Observed = OwnedPublished<T, PopupRowCaches>;
    // Works out how a row previews a clip's content; pure, safe on any thread.
    using RowClassifier = PopupRowClassifier;

    struct Dependencies {
        Dependencies(Executor& mainExecutor, PopupHistory& popupHistory) : main(mainExecutor), history(popupHistory) {}

        Executor& main;
        PopupHistory& history;
        // The warm-up runs on `background` (only when there is one).
        bool warmsCachesOffMain = false;
        Executor* background = nullptr;
        // How a row previews its clip; none: the rows' own classification.
        RowClassifier classifyRowContent;
    };

    explicit PopupRowCaches(Dependencies dependencies);
    ~PopupRowCaches();
    PopupRowCaches(const PopupRowCaches&) = delete;
    PopupRowCaches& operator=(const PopupRowCaches&) = delete;

    // --- the caches
    PopupFilterCategory cachedPrimaryCategory(const VelmoraItem& item);
    bool categoryCacheHit(const VelmoraItem& item) const;
    // Whether the clip's content holds a secret, from the verdict cache when current.
    bool isSecret(const VelmoraItem& item);
    // The cached verdict for the clip's present content under this registry
    // generation; none when there is none.
    std::optional<bool> cachedSecretVerdict(const VelmoraItem& item, std::uint64_t generation);
    // The verdict a row is drawn with; none while a warm-up pass will bring it.
    std::optional<bool> rowSecretVerdict(const VelmoraItem& item);
    // The redacted preview of a secret clip, when it is known for the present content.
    std::optional<std::string> maskedSecretPreview(const VelmoraItem& item) const;
    std::optional<PopupRowShape> rowShapeCacheHit(const VelmoraItem& item) const;
    PopupRowShape classifiedRowContent(const VelmoraItem& item);
    // Same UTF-8 bytes: a composed and a decomposed letter differ.
    static bool sameUTF8(std::string_view a, std::string_view b);
    // The history's clips changed: the caches drop what no longer fits, a warm-up pass runs.
    void clipsChanged();
    // Drops the verdicts and row shapes of clips the history no longer holds.
    void pruneToLoadedClips();
    void scheduleContentCachePrune();
    void pruneSecretScanCache(const std::deque<VelmoraItem>& items);
    void pruneCategoryCache(const std::deque<VelmoraItem>& items);
    void pruneRowShapeCache(const std::deque<VelmoraItem>& items);

    // The type filters the loaded clips offer, by the categories cached for them (a clip not yet
    // warm while a pass is on its way offers none); kept, so that a warmed row of a category not
    // offered has the tabs worked out again.
    std::vector<PopupFilterCategory> availableTypeFilters();

    // --- the warm-up
    // Bumped when warmed rows land, so the offered tabs are worked out again.
    Observed<std::int64_t> warmupRenderGeneration{0};
    bool cacheWarmupScheduled() const { return cacheWarmupScheduled_; }
    bool cacheWarmupRunning() const { return cacheWarmupRunning_; }
    // A pass is on its way or running: rows not yet warm get their answers from it.
    bool isCacheWarmupPending() const { return cacheWarmupScheduled_ || cacheWarmupRunning_; }
    // The history changed during the running pass: another runs when it ends.
    bool cacheWarmupRerun() const { return cacheWarmupRerun_; }
    // A row was drawn without a secret verdict.
    bool rowsAwaitingScan() const { return rowsAwaitingScan_; }
    // What a warm-up pass needs of one clip, copied off the clip.
    struct WarmupRow {
        std::string id;
        bool isAuthored = false;
        ClipboardContentTypeSet contentTypes;
        std::string content;
    };
    // The answers a pass worked out for one row.
    struct WarmedRow {
        WarmupRow row;
        PopupFilterCategory category = PopupFilterCategory::text;
        bool isSecret = false;
        std::uint64_t registryGeneration = 0;
        std::optional<std::string> maskedPreview;
        std::optional<PopupRowShape> rowShape;
    };
    // Half-open index ranges of the rows each hop of a pass takes.
    using HopRange = std::pair<std::size_t, std::size_t>;
    static constexpr std::size_t firstHopRowLimit = 20;
    static constexpr std::size_t laterHopRowLimit = 200;
    static constexpr std::size_t hopByteBudget = 262'144;
    static std::vector<HopRange> warmupHops(const std::vector<std::size_t>& contentSizes);
    // Scans and classifies the rows in order; stops early, with the rows done, once cancelled.
    static std::vector<WarmedRow> classifyRows(const std::vector<WarmupRow>& rows, const RowClassifier& classify,
                                               const CancellationSource* cancel);
    void scheduleCacheWarmup();
    void startCacheWarmup();
    void landWarmedRowsFromPass(const std::vector<WarmedRow>& rows);
    void refreshRowsAwaitingScan();

    // How much work the caches did, for the tests that check work is not repeated.
    struct WorkCounters {
        std::int64_t secretScans = 0;
        std::int64_t rowClassificationRequests = 0;
        std::int64_t rowClassifications = 0;
        std::int64_t cacheWarmupPasses = 0;
        std::int64_t cacheWarmupHops = 0;
        std::int64_t scheduledContentCachePrunes = 0;
    };
    const WorkCounters& workCounters() const { return workCounters_; }

private:
    Task<void> runCacheWarmup(std::vector<WarmupRow> rows, std::vector<HopRange> hops,
                              std::shared_ptr<CancellationSource> cancel);
    static Task<std::vector<WarmedRow>> classifyOffMain(Executor& background, std::vector<WarmupRow> rows,
                                                        RowClassifier classify,
                                                        std::shared_ptr<CancellationSource> cancel);
    bool isWarm(const VelmoraItem& item) const;

    Executor& main_;
    PopupHistory& history_;
    bool warmsCachesOffMain_;
    Executor* background_;
    RowClassifier classifyRowContent_;
    // The type filters the filter menu offered when last worked out.
    std::set<PopupFilterCategory> offeredTypeFilters_;
    // Lets queued work find out whether the caches still exist.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    struct CategoryCacheEntry {
        bool isAuthored = false;
        ClipboardContentTypeSet contentTypes;
        std::string content;
        PopupFilterCategory category = PopupFilterCategory::text;
    };
    std::unordered_map<std::string, CategoryCacheEntry> categoryCache_;
    // An entry holds only for the content it was made for, and the prunes drop the rest.
    struct SecretScanEntry {
        std::string content;
        bool isSecret = false;
        std::uint64_t registryGeneration = 0;
        std::optional<std::string> maskedPreview;
    };
    std::unordered_map<std::string, SecretScanEntry> secretScanCache_;
    struct RowShapeEntry {
        ClipboardContentTypeSet contentTypes;
        std::string content;
        PopupRowShape rowShape;
    };
    std::unordered_map<std::string, RowShapeEntry> rowShapeCache_;
    bool contentCachePrunePending_ = false;

    bool cacheWarmupScheduled_ = false;
    bool cacheWarmupRunning_ = false;
    bool cacheWarmupRerun_ = false;
    bool rowsAwaitingScan_ = false;
    std::shared_ptr<CancellationSource> cacheWarmup_;
    WorkCounters workCounters_;
};

} // namespace velmora
