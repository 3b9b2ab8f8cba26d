#pragma once

#include "app/history/HistoryLoadResult.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/history/LoadedClipsByID.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/search/VaultLockCounter.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

class Executor;
class HistoryStore;
class UnlockScopedKeywordIndex;

// Pages and searches the whole stored history, loaded or not, from a frozen
// snapshot of the header table: rows the clipboard manager holds loaded are
// taken as they are, the others become placeholder clips built from their
// header row and sealed overview. It reads the store and opens rows, nothing
// else: it never sees the manager's state, only the snapshot it is given.
//
// Every run gives up (returns none) as soon as the vault locks after the
// snapshot was taken, so nothing opened under the old key is handed on.
class HistoryStoreBrowser {
public:
    using Entry = ClipHeaderTable::Entry;
    using Entries = ClipHeaderTable::Entries;
    using Matching = std::function<bool(const VelmoraItem&)>;
    using Precedes = std::function<bool(const VelmoraItem&, const VelmoraItem&)>;

    // The popup's chosen order for unpinned clips; none: the table's own order.
    struct WindowOrdering {
        Precedes unpinnedPrecedes;
    };

    // What a run needs, taken on the manager's executor before the run starts.
    struct Snapshot {
        std::shared_ptr<const Entries> entries;
        std::shared_ptr<const LoadedClipsByID> loadedByID;
        std::shared_ptr<HistoryStore> store;
        std::int64_t locksAtStart = 0;
        HistoryStoreEnvelope::OpenFunction open;
        HistoryRowItems::StoredMetadata storedMetadata;
        HistoryRowItems::SecretRegistrar registerSecret;
        // The clips whose payload files are known gone: shown as unavailable. None: no such clip.
        std::shared_ptr<const std::unordered_set<std::string>> withoutContent;
        // Raised on every vault lock; a run whose count moved drops its work.
        std::shared_ptr<VaultLockCounter> locks;
        bool lockMoved() const { return locks->value() != locksAtStart; }
    };
    using Frozen = std::shared_ptr<const Snapshot>;

    HistoryStoreBrowser() = delete;

    // The clips of these entries, in their order: loaded clips as held,
    // the others from their overviews (a row whose overview does not open
    // shows without a preview). Empty when the vault locked meanwhile.
    static Task<std::vector<VelmoraItem>> materializeEntries(Entries entries, Frozen snapshot, Executor* concurrent);
    // Pinned entries first in table order, then the unpinned in `ordering`.
    static Entries orderedEntries(Entries entries, const WindowOrdering& ordering);
    // The entries of an unfiltered page of `maxVisible`: pinned first, keeping
    // room for `reserve` unpinned ones.
    static Entries selectUnfilteredStorePageEntries(const Entries& entries, std::size_t maxVisible,
                                                    std::size_t reserve);

    // One page of `maxVisible` clips that pass `matching` (all when none), with
    // at least 9 unpinned ones when the page holds 10 or more. `inTableOrder`:
    // `entries` is already the page (an unfiltered page in table order).
    static Task<std::optional<std::vector<VelmoraItem>>> page(Frozen snapshot, Entries entries, bool inTableOrder,
                                                              std::size_t maxVisible, Matching matching,
                                                              WindowOrdering ordering, Executor* concurrent);

    // The store's keyword index over these entries, reused while they are the
    // ones it was built for; none when the vault locked or it cannot be built.
    // A cancelled build stops at its next batch of rows and gives none.
    static Task<std::shared_ptr<UnlockScopedKeywordIndex>> warmStoreKeywordIndex(Frozen snapshot,
                                                                                 std::shared_ptr<const Entries> entries,
                                                                                 CancellationToken cancel = {});
    // The key the store's keyword index of these entries is cached under while these clips are
    // loaded, worked out from every entry (a build follows it from the last index's instead).
    static std::uint64_t storeKeywordIndexKey(const Entries& entries, const LoadedClipsByID& loaded);
    // Builds the index ahead of the first search: whether it is ready (failures are logged). While
    // the index of the same entries is being built ahead already, false at once, building nothing;
    // a build ahead for other entries stops every older one, which then gives false.
    static Task<bool> prewarmStoreKeywordIndex(Frozen snapshot, std::shared_ptr<const Entries> entries);

    // The faceted search over every stored clip: the index's candidates that
    // match the query and `matching`, pinned first in `policyPrecedes` order,
    // then the unpinned in `ordering` (table order when none); at most `maxVisible`.
    // A cancelled `cancel` stops it between batches, with no answer.
    static Task<std::optional<std::vector<VelmoraItem>>> search(Frozen snapshot, std::shared_ptr<const Entries> entries,
                                                                std::string query, std::size_t maxVisible,
                                                                Matching matching, WindowOrdering ordering,
                                                                Precedes policyPrecedes, Executor* concurrent,
                                                                CancellationToken cancel = {});
    // The plain search: every stored clip whose text, title, note, link title
    // or source application holds `query`, ignoring case, in table order.
    static Task<std::optional<std::vector<VelmoraItem>>> searchText(Frozen snapshot,
                                                                    std::shared_ptr<const Entries> entries,
                                                                    std::string query, Executor* concurrent);
};

} // namespace velmora
