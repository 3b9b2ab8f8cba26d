#include "app/search/ScaleEnvelopeProbe.hpp"

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Mutex.hpp"

#include <algorithm>
#include <functional>
#include <map>

namespace velmora {

namespace {

struct CacheState {
    Mutex indexLock;
    std::shared_ptr<UnlockScopedKeywordIndex> cachedIndex GUARDED_BY(indexLock);
    // The revision of the loaded clips cachedIndex was last found valid for; 0 for none.
    std::uint64_t cachedRevision GUARDED_BY(indexLock) = 0;
    std::map<std::uint64_t, ScaleEnvelopeProbe::StoreIndexEntry> cachedStoreIndices GUARDED_BY(indexLock);
    // Store indexes a newer one replaced, while a build or a search still holds them: cleared at
    // the vault lock like the cached ones.
    struct Retired {
        std::weak_ptr<UnlockScopedKeywordIndex> index;
        std::shared_ptr<VaultLockCounter> locksSeen;
        std::int64_t locksAtStart = 0;
    };
    std::vector<Retired> retiredStoreIndices GUARDED_BY(indexLock);
    // Set once, through the flag.
    std::once_flag observerSetup;
    ObservationToken lockObserver;
};

CacheState& state() {
    static CacheState* shared = new CacheState(); // lives for the whole process
    return *shared;
}

bool isStale(const ScaleEnvelopeProbe::StoreIndexEntry& entry) {
    return !entry.locksSeen || entry.locksSeen->value() != entry.locksAtStart;
}

std::shared_ptr<UnlockScopedKeywordIndex> buildIndex(const std::vector<VelmoraItem>& items, std::uint64_t fingerprint) {
    auto index = std::make_shared<UnlockScopedKeywordIndex>();
    index->rebuild(items, ScaleEnvelopeProbe::scannableContentLimit, fingerprint);
    return index;
}

} // namespace

Mutex& ScaleEnvelopeProbe::indexLock() { return state().indexLock; }

void ScaleEnvelopeProbe::setupObserver() {
    CacheState& cache = state();
    std::call_once(cache.observerSetup, [&cache] {
        cache.lockObserver = NotificationCenter::defaultCenter().addObserver(
            std::string(vaultDidLockNotification), [](const Notification&) { clearKeywordIndex(); });
    });
}

std::shared_ptr<UnlockScopedKeywordIndex> ScaleEnvelopeProbe::warmIndex(const std::vector<VelmoraItem>& items,
                                                                        std::uint64_t revision) {
    CacheState& cache = state();
    std::shared_ptr<UnlockScopedKeywordIndex> cached;
    {
        MutexLock lock(cache.indexLock);
        if (cache.cachedIndex && revision != 0 && cache.cachedRevision == revision) return cache.cachedIndex;
        cached = cache.cachedIndex;
    }
    // A new revision: the clips changed, though perhaps not in any field the index holds.
    const std::uint64_t fingerprint = UnlockScopedKeywordIndex::fingerprint(items);
    if (cached && cached->fingerprint() == fingerprint) {
        MutexLock lock(cache.indexLock);
        if (cache.cachedIndex == cached) { // not cleared meanwhile
            cache.cachedRevision = revision;
            return cached;
        }
    }
    auto index = buildIndex(items, fingerprint);
    MutexLock lock(cache.indexLock);
    cache.cachedIndex = index;
    cache.cachedRevision = revision;
    return index;
}

void ScaleEnvelopeProbe::prewarmKeywordIndex(const std::vector<VelmoraItem>& items, std::uint64_t revision) {
    setupObserver();
    warmIndex(items, revision);
}

void ScaleEnvelopeProbe::clearKeywordIndex() {
    CacheState& cache = state();
    MutexLock lock(cache.indexLock);
    if (cache.cachedIndex) {
        cache.cachedIndex->clear();
        cache.cachedIndex.reset();
    }
    cache.cachedRevision = 0;
    purgeLockedStoreKeywordIndicesLocked();
}

void ScaleEnvelopeProbe::purgeLockedStoreKeywordIndicesLocked() {
    state().indexLock.assertHeld(); // the caller holds indexLock()
    auto& entries = state().cachedStoreIndices;
    for (auto it = entries.begin(); it != entries.end();) {
        if (isStale(it->second)) {
            if (it->second.index) it->second.index->clear();
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(state().retiredStoreIndices, [](const CacheState::Retired& retired) {
        auto index = retired.index.lock();
        if (!index) return true;
        if (retired.locksSeen && retired.locksSeen->value() == retired.locksAtStart) return false;
        index->clear();
        return true;
    });
}

std::uint64_t ScaleEnvelopeProbe::loadedClipState(const VelmoraItem& item) {
    SeededHasher hasher;
    hasher.combine(static_cast<std::uint64_t>(item.imageLabels.size()));
    for (const std::string& label : item.imageLabels) hasher.combine(std::string_view(label));
    std::optional<std::string_view> source;
    if (item.metadata && item.metadata->sourceApplication) source = *item.metadata->sourceApplication;
    hasher.combineOptional(source);
    // The content stands as its checksum and length, as in the loaded clips' fingerprint.
    const auto optional = [](const std::optional<std::string>& text) {
        return text ? std::optional<std::string_view>(*text) : std::nullopt;
    };
    hasher.combine(std::string_view(item.preview.text));
    hasher.combineOptional(optional(item.title));
    hasher.combineOptional(optional(item.note));
    hasher.combineOptional(optional(item.linkTitle));
    hasher.combine(std::string_view(item.checksum));
    hasher.combine(static_cast<std::uint64_t>(item.content.size()));
    return hasher.finalize();
}

std::uint64_t ScaleEnvelopeProbe::storeIndexKey(std::uint64_t entriesFingerprint, const LoadedDigest& loaded) {
    SeededHasher hasher;
    hasher.combine(entriesFingerprint);
    hasher.combine(static_cast<std::uint64_t>(loaded.size()));
    for (const auto& [id, state] : loaded) {
        hasher.combine(id);
        hasher.combine(state);
    }
    return hasher.finalize();
}

std::shared_ptr<UnlockScopedKeywordIndex> ScaleEnvelopeProbe::cachedStoreKeywordIndex(std::uint64_t fingerprint) {
    setupObserver();
    CacheState& cache = state();
    MutexLock lock(cache.indexLock);
    purgeLockedStoreKeywordIndicesLocked();
    auto found = cache.cachedStoreIndices.find(fingerprint);
    return found == cache.cachedStoreIndices.end() ? nullptr : found->second.index;
}

std::optional<ScaleEnvelopeProbe::StoreIndexEntry> ScaleEnvelopeProbe::latestStoreKeywordIndex() {
    setupObserver();
    CacheState& cache = state();
    MutexLock lock(cache.indexLock);
    purgeLockedStoreKeywordIndicesLocked();
    for (const auto& [fingerprint, entry] : cache.cachedStoreIndices) {
        if (entry.index && entry.source.entries && entry.source.fromStoreAlone) {
            StoreIndexEntry found = entry;
            found.fingerprint = fingerprint;
            return found;
        }
    }
    return std::nullopt;
}

bool ScaleEnvelopeProbe::installStoreKeywordIndex(std::shared_ptr<UnlockScopedKeywordIndex> index,
                                                  std::shared_ptr<VaultLockCounter> locksSeen,
                                                  std::int64_t locksAtStart, StoreIndexSource source) {
    setupObserver();
    if (!index) return false;
    CacheState& cache = state();
    MutexLock lock(cache.indexLock);
    purgeLockedStoreKeywordIndicesLocked();
    if (!locksSeen || locksSeen->value() != locksAtStart) {
        index->clear();
        return false;
    }
    // The indexes it replaces leave the cache but are not cleared: a build under way may be taking
    // their lists over, and a search under way reads them for the entries it was given. Each goes
    // with the last of them, or is cleared at the next vault lock.
    const std::uint64_t fingerprint = index->fingerprint();
    for (auto it = cache.cachedStoreIndices.begin(); it != cache.cachedStoreIndices.end();) {
        if (it->first != fingerprint) {
            cache.retiredStoreIndices.push_back({it->second.index, it->second.locksSeen, it->second.locksAtStart});
            it = cache.cachedStoreIndices.erase(it);
        } else {
            ++it;
        }
    }
    cache.cachedStoreIndices[fingerprint] =
        StoreIndexEntry{std::move(index), std::move(locksSeen), locksAtStart, std::move(source)};
    return true;
}

namespace {

// Visits [first, last) in the order `precedes` gives, ties in the pointers' order (their order in the
// caller's items), as a stable sort would, until `visit` returns false. Only what is visited is put in
// order: a heap gives the next item, so a window of the newest few costs a pass over the items rather
// than a sort of all of them; once an eighth of the items has been visited, the rest are sorted at once.
template <typename Precedes, typename Visit>
void visitInOrder(std::vector<const VelmoraItem*>::iterator first, std::vector<const VelmoraItem*>::iterator last,
                  const Precedes& precedes, const Visit& visit) {
    const auto before = [&precedes](const VelmoraItem* a, const VelmoraItem* b) {
        if (precedes(*a, *b)) return true;
        if (precedes(*b, *a)) return false;
        return std::less<const VelmoraItem*>{}(a, b);
    };
    const auto after = [&before](const VelmoraItem* a, const VelmoraItem* b) { return before(b, a); };
    const auto count = static_cast<std::size_t>(last - first);
    std::make_heap(first, last, after);
    for (std::size_t visited = 0; first != last; ++visited) {
        if (visited * 8 >= count && visited > 0) {
            std::sort(first, last, before);
            for (auto it = first; it != last; ++it) {
                if (!visit(*it)) return;
            }
            return;
        }
        std::pop_heap(first, last, after);
        --last;
        if (!visit(*last)) return;
    }
}

} // namespace

std::vector<VelmoraItem> ScaleEnvelopeProbe::idleWindow(const std::vector<VelmoraItem>& items,
                                                        const Ordering& policyOrder, int maxVisible,
                                                        const Predicate& matching, const WindowOrdering& ordering) {
    if (maxVisible < 1) return {};
    const auto limit = static_cast<std::size_t>(maxVisible);

    std::vector<const VelmoraItem*> ordered;
    ordered.reserve(items.size());
    for (const VelmoraItem& item : items) ordered.push_back(&item);

    const std::size_t reserve = limit >= 10 ? 9 : 0;
    std::vector<const VelmoraItem*> pinned;
    std::vector<const VelmoraItem*> unpinned;
    // The items in window order, pinned first, until the window is full.
    const auto take = [&](const VelmoraItem* item) {
        if (matching && !matching(*item)) return true;
        if (item->isPinned) {
            if (pinned.size() < limit) pinned.push_back(item);
        } else if (unpinned.size() < limit) {
            unpinned.push_back(item);
        }
        if (unpinned.size() >= limit) return false;
        return !(unpinned.size() >= reserve && pinned.size() + unpinned.size() >= limit);
    };
    if (ordering.unpinnedPrecedes) {
        auto firstUnpinned = std::stable_partition(ordered.begin(), ordered.end(),
                                                   [](const VelmoraItem* item) { return item->isPinned; });
        bool more = true;
        visitInOrder(ordered.begin(), firstUnpinned, policyOrder, [&](const VelmoraItem* item) {
            more = take(item);
            return more;
        });
        if (more) visitInOrder(firstUnpinned, ordered.end(), ordering.unpinnedPrecedes, take);
    } else {
        visitInOrder(ordered.begin(), ordered.end(), policyOrder, take);
    }

    std::vector<VelmoraItem> window;
    const std::size_t keptForUnpinned = std::min(reserve, unpinned.size());
    const std::size_t pinnedCount = limit > keptForUnpinned ? std::min(pinned.size(), limit - keptForUnpinned) : 0;
    // The popup keeps this window: it is made at its size, not at the next power of two.
    window.reserve(std::min(limit, pinnedCount + unpinned.size()));
    for (std::size_t i = 0; i < pinnedCount; ++i) window.push_back(*pinned[i]);
    for (std::size_t i = 0; i < unpinned.size() && window.size() < limit; ++i) window.push_back(*unpinned[i]);
    return window;
}

} // namespace velmora
