/*
 * Answers what a row needs to know of its clip from three caches keyed by clip id, working out an
 * answer on main when it is missing. An entry counts only while the clip still has the content it
 * was made for, so a stale one is ignored at lookup and overwritten later; the prunes just free
 * memory. While a warm-up pass is pending, secret verdicts and type filters leave a cold clip open
 * instead of scanning it, and the pass bumps a generation to have them asked again.
 */
#include "app/popup/PopupRowCaches.hpp"

#include "app/popup/PopupFilterChoices.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/RowShapeClassification.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/Executor.hpp"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace velmora {

namespace {

// The clip ids of the list mapped to their content, for the prunes.
std::unordered_map<std::string_view, std::string_view> rowCacheContentByID(const std::deque<VelmoraItem>& items) {
    // Both the keys and the values are views into the items, so the map must not outlive the list
    // or a change to it.
    std::unordered_map<std::string_view, std::string_view> contents;
    contents.reserve(items.size());
    for (const VelmoraItem& item : items) contents.emplace(item.id, item.content);
    return contents;
}

// Drops entries whose clip is gone or has other content. A changed content type or authorship
// alone does not drop an entry; the lookups that depend on it reject the entry, and the next
// answer replaces it.
template <typename Entry>
void pruneRowCacheTo(std::unordered_map<std::string, Entry>& cache, const std::deque<VelmoraItem>& items) {
    if (cache.empty()) return;
    const auto contents = rowCacheContentByID(items);
    std::erase_if(cache, [&contents](const auto& entry) {
        const auto found = contents.find(entry.first);
        return found == contents.end() || !PopupRowCaches::sameUTF8(found->second, entry.second.content);
    });
}

} // namespace

// Warming needs both the switch and a background executor. With either one absent no pass ever
// starts, which is why runCacheWarmup may dereference the executor unchecked.
PopupRowCaches::PopupRowCaches(Dependencies d)
    : main_(d.main), history_(d.history), warmsCachesOffMain_(d.warmsCachesOffMain && d.background != nullptr),
      background_(d.background), classifyRowContent_(std::move(d.classifyRowContent)) {
    // The rows' own classification unless a test gives another.
    if (!classifyRowContent_) {
        classifyRowContent_ = [](const ClipboardContentTypeSet& contentTypes, const std::string& content) {
            return RowShapeClassification::classifyContent(contentTypes, content);
        };
    }
}

// Cancelling makes a suspended pass return at its next check, before it touches a member. The pass
// shares ownership of the source, so it can still read it once the caches are gone.
PopupRowCaches::~PopupRowCaches() {
    *alive_ = false;
    if (cacheWarmup_) cacheWarmup_->cancel();
}

// The size test comes first and settles most differences: a composed é takes two bytes, e with a
// combining accent three. Empty views skip memcmp, as their data pointer may be null.
bool PopupRowCaches::sameUTF8(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// The category depends on authorship, content types and content, so all three must match for a
// hit. A miss classifies at once on the calling thread and replaces the clip's old entry.
PopupFilterCategory PopupRowCaches::cachedPrimaryCategory(const VelmoraItem& item) {
    auto found = categoryCache_.find(item.id);
    if (found != categoryCache_.end() && found->second.isAuthored == item.isAuthored() &&
        found->second.contentTypes == item.contentTypes && found->second.content == item.content) {
        return found->second.category;
    }
    const PopupFilterCategory category = primaryCategory(item.isAuthored(), item.contentTypes, item.content);
    categoryCache_[item.id] = CategoryCacheEntry{item.isAuthored(), item.contentTypes, item.content, category};
    return category;
}

// Only looks and never classifies, so the warm-up and the filter tabs can ask about a cold clip
// without paying for it.
bool PopupRowCaches::categoryCacheHit(const VelmoraItem& item) const {
    const auto found = categoryCache_.find(item.id);
    return found != categoryCache_.end() && found->second.isAuthored == item.isAuthored() &&
           found->second.contentTypes == item.contentTypes && found->second.content == item.content;
}

// Neither step does its work here: each posts at most one job to main, so a burst of changes in
// one turn costs one prune and one pass.
void PopupRowCaches::clipsChanged() {
    scheduleContentCachePrune();
    scheduleCacheWarmup();
}

bool PopupRowCaches::isSecret(const VelmoraItem& item) {
    const std::uint64_t generation = HeuristicSecretRegistry::shared().generation();
    if (const auto cached = cachedSecretVerdict(item, generation)) return *cached;
    ++workCounters_.secretScans;
    // The registry is asked only when the content itself shows no secret.
    const bool secret = SecretScanner::firstContentFinding(item.content).has_value() ||
                        SecretScanner::registryFinding(item.content).has_value();
    // The entry is stored without a redacted preview, so maskedSecretPreview answers none for it.
    secretScanCache_[item.id] = SecretScanEntry{item.content, secret, generation, std::nullopt};
    return secret;
}

// A "secret" verdict holds as long as the content does, whatever the registry does later. A "no
// secret" holds for one generation: stored under 4 and asked under 5, it is checked against the
// registry once, then kept under 5.
std::optional<bool> PopupRowCaches::cachedSecretVerdict(const VelmoraItem& item, std::uint64_t generation) {
    const auto found = secretScanCache_.find(item.id);
    if (found == secretScanCache_.end() || !sameUTF8(found->second.content, item.content)) return std::nullopt;
    SecretScanEntry& entry = found->second;
    if (entry.isSecret) return true;
    if (entry.registryGeneration == generation) return false;
    // Only the registry can have changed since: the content scan is not repeated.
    const bool secret = SecretScanner::registryFinding(item.content).has_value();
    entry.isSecret = secret;
    entry.registryGeneration = generation;
    entry.maskedPreview.reset();
    return secret;
}

// With no pass pending the clip is scanned right here, so none is returned only when a pass is
// there to settle it. None means "not known yet" and must not be drawn as "no secret".
std::optional<bool> PopupRowCaches::rowSecretVerdict(const VelmoraItem& item) {
    const std::uint64_t generation = HeuristicSecretRegistry::shared().generation();
    if (const auto cached = cachedSecretVerdict(item, generation)) return cached;
    if (!cacheWarmupScheduled_ && !cacheWarmupRunning_) return isSecret(item);
    // A pass on its way brings the verdict; the row waits for it.
    rowsAwaitingScan_ = true;
    return std::nullopt;
}

// None covers a missing or outdated entry, a clip without a secret and a verdict stored without a
// preview, so it says nothing about whether the clip is secret.
std::optional<std::string> PopupRowCaches::maskedSecretPreview(const VelmoraItem& item) const {
    const auto found = secretScanCache_.find(item.id);
    if (found == secretScanCache_.end() || !sameUTF8(found->second.content, item.content)) return std::nullopt;
    return found->second.maskedPreview;
}

// Authorship is not compared, since the classifier is given only the content types and the
// content.
std::optional<PopupRowShape> PopupRowCaches::rowShapeCacheHit(const VelmoraItem& item) const {
    const auto found = rowShapeCache_.find(item.id);
    if (found == rowShapeCache_.end() || found->second.contentTypes != item.contentTypes ||
        !sameUTF8(found->second.content, item.content)) {
        return std::nullopt;
    }
    return found->second.rowShape;
}

PopupRowShape PopupRowCaches::classifiedRowContent(const VelmoraItem& item) {
    Signposts::milestone("popup.row_classify");
    // Counted before the lookup, so hits count too: three draws of an unchanged cold clip make
    // three requests but one classification.
    ++workCounters_.rowClassificationRequests;
    if (auto hit = rowShapeCacheHit(item)) return std::move(*hit);
    ++workCounters_.rowClassifications;
    PopupRowShape shape = classifyRowContent_(item.contentTypes, item.content);
    rowShapeCache_[item.id] = RowShapeEntry{item.contentTypes, item.content, shape};
    return shape;
}

// Goes by id alone; an entry whose content changed stays until the scheduled prune or a new
// answer. The category cache is left to that prune as well.
void PopupRowCaches::pruneToLoadedClips() {
    if (secretScanCache_.empty() && rowShapeCache_.empty()) return;
    // The ids are looked at where the history keeps them, not copied: the list is the whole
    // loaded history, and this runs with each new display list.
    const auto& clips = history_.clips().clipboardItems();
    std::unordered_set<std::string_view> loaded;
    loaded.reserve(clips.size());
    for (const VelmoraItem& item : clips) loaded.insert(item.id);
    std::erase_if(secretScanCache_, [&loaded](const auto& entry) { return !loaded.contains(entry.first); });
    std::erase_if(rowShapeCache_, [&loaded](const auto& entry) { return !loaded.contains(entry.first); });
}

// The pending flag folds repeated calls into one job. The job reads the clips when it runs, so it
// also covers changes made after it was posted.
void PopupRowCaches::scheduleContentCachePrune() {
    if (secretScanCache_.empty() && categoryCache_.empty() && rowShapeCache_.empty()) return;
    if (contentCachePrunePending_) return;
    contentCachePrunePending_ = true;
    std::weak_ptr<bool> alive = alive_;
    main_.post([this, alive] {
        if (!alive.lock()) return;
        contentCachePrunePending_ = false;
        ++workCounters_.scheduledContentCachePrunes;
        const auto& items = history_.clips().clipboardItems();
        pruneSecretScanCache(items);
        pruneCategoryCache(items);
        pruneRowShapeCache(items);
    });
}

void PopupRowCaches::pruneSecretScanCache(const std::deque<VelmoraItem>& items) {
    pruneRowCacheTo(secretScanCache_, items);
}

void PopupRowCaches::pruneCategoryCache(const std::deque<VelmoraItem>& items) {
    pruneRowCacheTo(categoryCache_, items);
}

void PopupRowCaches::pruneRowShapeCache(const std::deque<VelmoraItem>& items) {
    pruneRowCacheTo(rowShapeCache_, items);
}

std::vector<PopupFilterCategory> PopupRowCaches::availableTypeFilters() {
    // Read once, so that every clip of this round is judged by the same rule.
    const bool warmupPending = isCacheWarmupPending();
    const auto& items = history_.clips().clipboardItems();
    offeredTypeFilters_ = PopupFilterChoices::foundCategories(
        items, [this, warmupPending](const VelmoraItem& item) -> std::optional<PopupFilterCategory> {
            // Without a pending pass a cold clip is classified on the spot; otherwise it is passed
            // over, and landWarmedRowsFromPass asks for new tabs if its category turns out not to
            // be offered.
            if (warmupPending && !categoryCacheHit(item)) return std::nullopt;
            return cachedPrimaryCategory(item);
        });
    return PopupFilterChoices::typeFilters(offeredTypeFilters_);
}

} // namespace velmora
