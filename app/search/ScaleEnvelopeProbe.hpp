#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/search/SeededHasher.hpp"
#include "app/search/UnlockScopedKeywordIndex.hpp"
#include "app/search/VaultLockCounter.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

// The process-wide cache of keyword indexes: one index of the loaded clips,
// reused while those clips are unchanged (see warmIndex), and at most one index of the whole
// stored history, valid only while the vault has not locked since its build
// began. When the vault locks ("ai.velmora.vaultDidLock") the loaded index is
// cleared and every store index built before the lock is cleared and dropped.
//
// Index builds never run under the cache's lock; the lock is held only for
// lookups, swaps and purges.
class ScaleEnvelopeProbe {
public:
    ScaleEnvelopeProbe() = delete;

    static constexpr std::string_view vaultDidLockNotification = "ai.velmora.vaultDidLock";
    static constexpr std::size_t scannableContentLimit = 5000;

    using Ordering = std::function<bool(const VelmoraItem&, const VelmoraItem&)>;
    using Predicate = std::function<bool(const VelmoraItem&)>;

    // What a later build may take over from a store index: the entries it was
    // built from (the store's own type; this cache only keeps them) and, by
    // position, whether an entry's lists came from its stored overview alone
    // (and not from a loaded clip, whose labels can change without the entry).
    struct StoreIndexSource {
        std::shared_ptr<const void> entries;
        std::shared_ptr<const std::vector<bool>> fromStoreAlone;
    };
    struct StoreIndexEntry {
        std::shared_ptr<UnlockScopedKeywordIndex> index;
        std::shared_ptr<VaultLockCounter> locksSeen;
        std::int64_t locksAtStart = 0;
        StoreIndexSource source;
    };

    // The popup's chosen sort order for unpinned clips; none means the history
    // policy's own order.
    struct WindowOrdering {
        Ordering unpinnedPrecedes;
    };

    // The index of exactly these loaded clips, reused or rebuilt; a cold index is
    // built in full before it is returned. `revision` is the list's revision
    // (ClipListRevision), new on every change of the list. While it is the
    // revision the cached index was last found valid for, the index is reused
    // without looking at the clips. Otherwise the clips' fingerprint decides:
    // the index is reused when every field it holds is as it was, position by
    // position, and rebuilt when not.
    static std::shared_ptr<UnlockScopedKeywordIndex> warmIndex(const std::vector<VelmoraItem>& items,
                                                               std::uint64_t revision);
    // The same, ahead of time (after every change of the history).
    static void prewarmKeywordIndex(const std::vector<VelmoraItem>& items, std::uint64_t revision);
    // Drops the loaded index and purges stale store indexes. Called when the
    // vault locks.
    static void clearKeywordIndex();

    // After purging stale entries, the cached store index for the fingerprint.
    static std::shared_ptr<UnlockScopedKeywordIndex> cachedStoreKeywordIndex(std::uint64_t fingerprint);
    // Caches a freshly built store index unless the vault locked meanwhile (the
    // index is then cleared); true when installed. Replaces any older store index.
    static bool installStoreKeywordIndex(std::shared_ptr<UnlockScopedKeywordIndex> index,
                                         std::shared_ptr<VaultLockCounter> locksSeen, std::int64_t locksAtStart,
                                         StoreIndexSource source = {});
    // After purging stale entries, the store index cached now with what it was
    // built from, if one was installed with its source; none otherwise.
    static std::optional<StoreIndexEntry> latestStoreKeywordIndex();
    // Clears and forgets every store entry whose counter has moved. The caller
    // holds indexLock() (the history store's vault-lock handler raises the
    // counter, takes the lock, calls this and releases it).
    static void purgeLockedStoreKeywordIndicesLocked();
    static Mutex& indexLock();

    // Registers the vault-lock observer on the default notification center,
    // once per process; it is never removed.
    static void setupObserver();

    // A fingerprint of the history store's header entries: anything with `rid`,
    // `row` (a ClipboardHistoryMetadata), `overviewRevision` and `hasOverview`.
    // Positions in the list are the positions the store index uses.
    template <typename Entries>
    static std::uint64_t storeFingerprint(const Entries& entries) {
        SeededHasher hasher;
        hasher.combine(static_cast<std::uint64_t>(std::size(entries)));
        for (const auto& entry : entries) {
            hasher.combine(std::string_view(entry.row.id));
            hasher.combine(static_cast<std::int64_t>(entry.rid));
            hasher.combine(static_cast<std::int64_t>(entry.overviewRevision));
            hasher.combineByte(entry.hasOverview ? 1 : 0);
            entry.row.checksum.read([&hasher](std::string_view checksum) { hasher.combine(checksum); });
            const auto& source = entry.row.sourceApplication();
            hasher.combineOptional(source ? std::optional<std::string_view>(*source) : std::nullopt);
        }
        return hasher.finalize();
    }

    // The clips shown when nothing is searched: at most `maxVisible`, pinned
    // first, but with a window of 10 or more at least 9 slots kept for unpinned
    // clips. `policyOrder` is the history policy's display order.
    static std::vector<VelmoraItem> idleWindow(const std::vector<VelmoraItem>& items, const Ordering& policyOrder,
                                               int maxVisible, const Predicate& matching,
                                               const WindowOrdering& ordering);
};

} // namespace velmora
