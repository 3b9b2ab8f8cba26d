/*
 * Fills the row caches ahead of drawing. A request is posted once per turn, the clips still cold
 * are copied off the history, and the copies are cut into hops that are classified on the
 * background executor. Each hop's answers land in the caches before the next hop starts, so early
 * rows need not wait for the whole list. The scheduled, running and rerun flags keep requests from
 * piling up, and the cancellation source ends a pass that was replaced or whose caches are gone.
 */
#include "app/popup/PopupRowCaches.hpp"

#include "app/popup/ContentTypeDetector.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/RedactedPreviewRule.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <unordered_map>

namespace velmora {

// Warm means that all three caches answer for the clip as it is now. The registry generation is
// not compared here, since cachedSecretVerdict renews an outdated verdict itself without a full
// scan.
bool PopupRowCaches::isWarm(const VelmoraItem& item) const {
    if (!categoryCacheHit(item) || !rowShapeCacheHit(item)) return false;
    const auto found = secretScanCache_.find(item.id);
    return found != secretScanCache_.end() && sameUTF8(found->second.content, item.content);
}

// A request during a running pass only marks a rerun, because that pass works on copies taken at
// its start and would miss the change.
void PopupRowCaches::scheduleCacheWarmup() {
    if (!warmsCachesOffMain_) return;
    if (cacheWarmupRunning_) {
        cacheWarmupRerun_ = true;
        return;
    }
    if (cacheWarmupScheduled_) return;
    cacheWarmupScheduled_ = true;
    // Every change of this turn is covered by the one pass.
    std::weak_ptr<bool> alive = alive_;
    // The weak pointer expires with the caches, so a job that runs after them returns before it
    // touches a member.
    main_.post([this, alive] {
        if (!alive.lock()) return;
        cacheWarmupScheduled_ = false;
        startCacheWarmup();
    });
}

void PopupRowCaches::startCacheWarmup() {
    if (!warmsCachesOffMain_) return;
    std::vector<WarmupRow> rows;
    std::vector<std::size_t> sizes;
    for (const VelmoraItem& item : history_.clips().clipboardItems()) {
        if (isWarm(item)) continue;
        // The row is copied because the background executor must not read the history while main
        // may change it.
        rows.push_back(WarmupRow{item.id, item.isAuthored(), item.contentTypes, item.content});
        sizes.push_back(item.content.size());
    }
    // With nothing to classify no hop will land, so rows already drawn without a verdict are told
    // here to ask again.
    if (rows.empty()) {
        refreshRowsAwaitingScan();
        return;
    }
    std::vector<HopRange> hops = warmupHops(sizes);
    // Called directly during a pass, this replaces it: the old pass sees its own source cancelled
    // and leaves the flags to the new one.
    if (cacheWarmup_) cacheWarmup_->cancel();
    auto cancel = std::make_shared<CancellationSource>();
    cacheWarmup_ = cancel;
    cacheWarmupRunning_ = true;
    spawn(main_, runCacheWarmup(std::move(rows), std::move(hops), cancel));
}

Task<void> PopupRowCaches::runCacheWarmup(std::vector<WarmupRow> rows, std::vector<HopRange> hops,
                                            std::shared_ptr<CancellationSource> cancel) {
    for (const HopRange& hop : hops) {
        // The hops do not overlap, so each row is moved out of the list just once.
        std::vector<WarmupRow> slice(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(hop.first)),
                                     std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(hop.second)));
        auto classifying = classifyOffMain(*background_, std::move(slice), classifyRowContent_, cancel);
        std::vector<WarmedRow> warmed = co_await std::move(classifying);
        // Cancelled by a newer pass or by the model going away: touch nothing.
        if (cancel->isCancelled()) co_return;
        landWarmedRowsFromPass(warmed);
        ++workCounters_.cacheWarmupHops;
    }
    // Only a pass that ran to its end gets here, so the source dropped is its own and not that of
    // a newer pass.
    cacheWarmup_.reset();
    cacheWarmupRunning_ = false;
    ++workCounters_.cacheWarmupPasses;
    // The running flag must already be down, or scheduleCacheWarmup would merely mark another
    // rerun and no pass would start.
    if (cacheWarmupRerun_) {
        cacheWarmupRerun_ = false;
        scheduleCacheWarmup();
    }
}

// Static, with the rows, classifier and source taken by value, so the work on the background
// executor does not reach into the caches' members.
Task<std::vector<PopupRowCaches::WarmedRow>> PopupRowCaches::classifyOffMain(
    Executor& background, std::vector<WarmupRow> rows, RowClassifier classify,
    std::shared_ptr<CancellationSource> cancel) {
    co_await resumeOn(background);
    co_return classifyRows(rows, classify, cancel.get());
}

std::vector<PopupRowCaches::WarmedRow> PopupRowCaches::classifyRows(const std::vector<WarmupRow>& rows,
                                                                        const RowClassifier& classify,
                                                                        const CancellationSource* cancel) {
    std::vector<WarmedRow> warmed;
    warmed.reserve(rows.size());
    for (const WarmupRow& row : rows) {
        if (cancel != nullptr && cancel->isCancelled()) break;
        WarmedRow answer;
        answer.row = row;
        // Read before the scans: if the registry changes during them, the verdict carries the
        // older generation and a "no secret" is checked again on main.
        answer.registryGeneration = HeuristicSecretRegistry::shared().generation();
        answer.isSecret = SecretScanner::firstContentFinding(row.content).has_value() ||
                          SecretScanner::registryFinding(row.content).has_value();
        answer.category = primaryCategory(row.isAuthored, row.contentTypes, row.content);
        // Never the clear text: a redaction that replaces nothing masks the whole clip.
        if (answer.isSecret) answer.maskedPreview = RedactedPreviewRule::maskedSecretText(row.content);
        if (classify) answer.rowShape = classify(row.contentTypes, row.content);
        // Fills the rows' badge memory ahead of them; the level itself is read by the rows.
        ContentTypeDetector::sensitivityLevel(row.id, row.content);
        warmed.push_back(std::move(answer));
    }
    return warmed;
}

// Cuts the rows into consecutive hops, closing one before the row that would break its row limit
// or byte budget. 250 small rows give [0,20), [20,220) and [220,250). Sizes of 200,000, 100,000
// and 300,000 bytes give three hops of one row, as each next row would pass 262,144. No rows give
// no hops.
std::vector<PopupRowCaches::HopRange> PopupRowCaches::warmupHops(const std::vector<std::size_t>& contentSizes) {
    std::vector<HopRange> hops;
    std::size_t start = 0;
    std::size_t rowsInHop = 0;
    std::size_t bytesInHop = 0;
    for (std::size_t index = 0; index < contentSizes.size(); ++index) {
        const std::size_t size = contentSizes[index];
        // An empty hop takes its first row whatever its size, so a row larger than the budget gets
        // a hop of its own and no range is empty.
        if (rowsInHop > 0) {
            const std::size_t rowLimit = hops.empty() ? firstHopRowLimit : laterHopRowLimit;
            if (rowsInHop >= rowLimit || bytesInHop + size > hopByteBudget) {
                hops.emplace_back(start, index);
                start = index;
                rowsInHop = 0;
                bytesInHop = 0;
            }
        }
        ++rowsInHop;
        bytesInHop += size;
    }
    if (rowsInHop > 0) hops.emplace_back(start, contentSizes.size());
    return hops;
}

void PopupRowCaches::landWarmedRowsFromPass(const std::vector<WarmedRow>& rows) {
    // The keys and pointers borrow from the history's list, so the map is good only while that
    // list stays unchanged, here for this one call.
    std::unordered_map<std::string_view, const VelmoraItem*> live;
    for (const VelmoraItem& item : history_.clips().clipboardItems()) live.emplace(item.id, &item);
    bool filterTabsStale = false;
    for (const WarmedRow& warmed : rows) {
        const auto found = live.find(warmed.row.id);
        if (found == live.end()) continue;
        const VelmoraItem& item = *found->second;
        // A clip changed while its row was classified gets no stale answer.
        if (item.isAuthored() != warmed.row.isAuthored || item.contentTypes != warmed.row.contentTypes ||
            !sameUTF8(item.content, warmed.row.content)) {
            continue;
        }
        if (!categoryCacheHit(item)) {
            categoryCache_[item.id] =
                CategoryCacheEntry{item.isAuthored(), item.contentTypes, item.content, warmed.category};
            // Compared with the categories found when the tabs were last worked out; a category
            // already among them needs no new tabs.
            if (!offeredTypeFilters_.contains(warmed.category)) filterTabsStale = true;
        }
        // A verdict made on main meanwhile wins.
        const auto secret = secretScanCache_.find(item.id);
        if (secret == secretScanCache_.end() || !sameUTF8(secret->second.content, item.content)) {
            secretScanCache_[item.id] =
                SecretScanEntry{item.content, warmed.isSecret, warmed.registryGeneration, warmed.maskedPreview};
        }
        if (warmed.rowShape && !rowShapeCacheHit(item)) {
            rowShapeCache_[item.id] = RowShapeEntry{item.contentTypes, item.content, *warmed.rowShape};
        }
    }
    // One bump covers the whole hop. The flag is cleared first, so a row that is drawn again and
    // still lacks its verdict can set it for a later hop.
    if (filterTabsStale || rowsAwaitingScan_) {
        rowsAwaitingScan_ = false;
        warmupRenderGeneration.set(warmupRenderGeneration.get() + 1);
    }
}

void PopupRowCaches::refreshRowsAwaitingScan() {
    if (!rowsAwaitingScan_) return;
    rowsAwaitingScan_ = false;
    warmupRenderGeneration.set(warmupRenderGeneration.get() + 1);
}

} // namespace velmora
