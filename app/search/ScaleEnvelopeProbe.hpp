#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/search/SeededHasher.hpp"
#include "app/search/UnlockScopedKeywordIndex.hpp"
#include "app/search/VaultLockCounter.hpp"
#include "core/history/HistoryStoreRowMetadata.hpp"
#include "platform/foundation/MixedBits.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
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
    //
    // `loadedDigest`: the clips loaded when it was built, as (hash of the id, loadedClipState),
    // sorted; a later build looks again only at the loaded clips whose pair it does not hold.
    //
    // `entriesFingerprint`: the storeFingerprint of the entries, from which the next list's follows (0 when none).
    using LoadedDigest = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    struct StoreIndexSource {
        std::shared_ptr<const void> entries;
        std::shared_ptr<const std::vector<bool>> fromStoreAlone;
        std::shared_ptr<const LoadedDigest> loadedDigest;
        std::uint64_t entriesFingerprint;
    };
    struct StoreIndexEntry {
        std::shared_ptr<UnlockScopedKeywordIndex> index;
        std::shared_ptr<VaultLockCounter> locksSeen;
        std::int64_t locksAtStart = 0;
        StoreIndexSource source;
        // Its key in the cache: storeIndexKey of what it was built from.
        std::uint64_t fingerprint = 0;
    };
    // What of a loaded clip the store index may read besides the stored overview: its image
    // labels and source application, and the texts it is indexed by when its row has no overview.
    static std::uint64_t loadedClipState(const VelmoraItem& item);
    // The key a store index is cached under: everything it holds comes from the entries (their
    // storeFingerprint) and from the loaded clips (their digest), so a change of either, a
    // loaded clip's labels or source alone among them, asks for another index.
    static std::uint64_t storeIndexKey(std::uint64_t entriesFingerprint, const LoadedDigest& loaded);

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
    // index is then cleared); true when installed. Replaces any older store index
    // in the cache; one replaced is left whole for whoever still holds it, and
    // cleared at the next vault lock if it is still held then.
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
    //
    // It sums a hash of each pair of neighbouring entries (the list's start and
    // end standing as entries of their own), so that the fingerprint of a list
    // changed in a few places follows from the older list's by the pairs that
    // are not in both: minus the older list's, plus the newer one's.
    template <typename Entries>
    static std::uint64_t storeFingerprint(const Entries& entries) {
        std::uint64_t sum = 0;
        std::uint64_t before = storeListEnd;
        for (const auto& entry : entries) {
            const std::uint64_t hash = storeEntryHash(entry);
            sum += storePairHash(before, hash);
            before = hash;
        }
        sum += storePairHash(before, storeListEnd);
        return storeFingerprintOfSum(std::size(entries), sum);
    }
    template <typename Entry>
    static std::uint64_t storeEntryHash(const Entry& entry) {
        SeededHasher hasher;
        hasher.combine(std::string_view(rowIDView(entry.row.id)));
        hasher.combine(static_cast<std::int64_t>(entry.rid));
        hasher.combine(static_cast<std::int64_t>(entry.overviewRevision));
        hasher.combineByte(entry.hasOverview ? 1 : 0);
        entry.row.checksum.read([&hasher](std::string_view checksum) { hasher.combine(checksum); });
        const auto& source = entry.row.sourceApplication();
        hasher.combineOptional(source ? std::optional<std::string_view>(*source) : std::nullopt);
        return hasher.finalize();
    }
    // Stands for the start and the end of a list.
    static constexpr std::uint64_t storeListEnd = 0x243F6A8885A308D3ull;
    // The pair (before, after) in that order.
    static std::uint64_t storePairHash(std::uint64_t before, std::uint64_t after) {
        return mixedBits(before ^ (after * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull));
    }
    // The fingerprint of `count` entries whose pairs' hashes sum to `pairSum`, and back.
    static std::uint64_t storeFingerprintOfSum(std::size_t count, std::uint64_t pairSum) {
        return pairSum + static_cast<std::uint64_t>(count) * storeCountWeight;
    }
    static std::uint64_t storePairSumOf(std::size_t count, std::uint64_t fingerprint) {
        return fingerprint - static_cast<std::uint64_t>(count) * storeCountWeight;
    }
    static constexpr std::uint64_t storeCountWeight = 0xD6E8FEB86659FD93ull;

    // The clips shown when nothing is searched: at most `maxVisible`, pinned
    // first, but with a window of 10 or more at least 9 slots kept for unpinned
    // clips. `policyOrder` is the history policy's display order.
    static std::vector<VelmoraItem> idleWindow(const std::vector<VelmoraItem>& items, const Ordering& policyOrder,
                                               int maxVisible, const Predicate& matching,
                                               const WindowOrdering& ordering);
};

} // namespace velmora
