#include "app/history/HistoryStoreBrowser.hpp"

#include "app/search/FacetedQuery.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "app/search/UnlockScopedKeywordIndex.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/FreedMemory.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>

namespace velmora {

namespace {

// The words of a search are looked for in what the clips held: the clips are made without the
// mark of those whose payload files are gone, which `markedWithoutContent` then puts on those
// found. Such a clip is found by its words and shows as unavailable.
HistoryStoreBrowser::Frozen unmarkedForMatching(const HistoryStoreBrowser::Frozen& frozen) {
    if (!frozen->withoutContent || frozen->withoutContent->empty()) return frozen;
    auto unmarked = std::make_shared<HistoryStoreBrowser::Snapshot>(*frozen);
    unmarked->withoutContent = nullptr;
    return unmarked;
}

VelmoraItem markedWithoutContent(const HistoryStoreBrowser::Snapshot& snapshot, VelmoraItem item) {
    if (snapshot.withoutContent && snapshot.withoutContent->contains(item.id)) HistoryRowItems::markContentMissing(item);
    return item;
}

constexpr std::size_t overviewReadBatch = 1024;
constexpr std::size_t overviewOpeners = 8;
// A build frees the batches' sealed and opened overviews and the lists' outgrown buffers as it goes,
// but the allocator keeps what is freed until it is asked to hand it back: over 100,000 rows that
// held some 10 MiB more than the build needed, until its end. It is asked every this many rows
// (a millisecond or two each time, on the build's thread), which keeps the high-water mark of the
// settling after a launch about 5 MiB lower (with the hand-back before the lists are copied).
constexpr std::size_t rowsBetweenMemoryHandBacks = 16 * overviewReadBatch;
// A build reads its batches as runs of row ids when it asks for at least this many rows for
// each row of the table it leaves out (taken over from the last index, or without an overview).
constexpr std::size_t rowsAskedForEachLeftOut = 16;
constexpr std::size_t scannableLimit = 5000;

struct OpenedOverview {
    std::size_t position;
    HistoryStoreOverview overview;
};

// A row asked for in one batch of overviews: where its entry stands, the
// entry's id and overview revision. A batch's slots are sorted by row id.
struct BatchSlot {
    std::int64_t rid = 0;
    std::size_t position = 0;
    const PackedClipID* id = nullptr;
    std::int64_t revision = 0;
};
using BatchSlots = std::vector<BatchSlot>;

// The overviews of a slice of a batch that opened, and the rows whose overview did not open
// under the revision their entry names (by their place in the batch's rows).
struct OpenedSlice {
    std::vector<OpenedOverview> opened;
    std::vector<std::size_t> missed;
};

Task<OpenedSlice> openSlice(std::shared_ptr<const std::vector<HistoryStore::OverviewRow>> rows, std::size_t begin,
                            std::size_t end, std::shared_ptr<const BatchSlots> slots,
                            HistoryStoreBrowser::Frozen snapshot) {
    OpenedSlice slice;
    for (std::size_t i = begin; i < end; ++i) {
        if (snapshot->lockMoved()) break;
        const auto& row = (*rows)[i];
        const auto found = std::lower_bound(slots->begin(), slots->end(), row.rid,
                                            [](const BatchSlot& slot, std::int64_t rid) { return slot.rid < rid; });
        // A row that is not the entry's (another id under its row id) is not indexed.
        if (found == slots->end() || found->rid != row.rid || *found->id != row.id) continue;
        try {
            slice.opened.push_back({found->position, HistoryStoreEnvelope::openOverview(row.overview, row.id,
                                                                                        found->revision, snapshot->open)});
        } catch (...) {
            // Looked at again once the slices are done: the row may have moved on since the entries were taken.
            Logger("HistoryStoreBrowser")
                .debug("The overview of {} did not open ({})", {pub(row.id), pub(currentExceptionTypeName())});
            slice.missed.push_back(i);
        }
    }
    co_return slice;
}

// Whether a row's overview that did not open under its entry's revision is one the store holds
// unopenable. A write that landed after the entries were taken (a clip's category filed or its
// state merged as it arrives) seals the overview under a newer revision, which the row's header
// now names: the overview opens under that one, and is indexed from it. A row removed since is
// left out. The rest do not open and are counted.
struct ReopenedOverview {
    std::optional<OpenedOverview> opened;
    bool unopenable = false;
};

Task<ReopenedOverview> reopenMovedOn(HistoryStoreBrowser::Frozen snapshot, std::string id, BatchSlot slot) {
    const ReopenedOverview unopenable{std::nullopt, true};
    std::optional<HistoryStore::StoredRow> stored;
    try {
        Task<std::optional<HistoryStore::StoredRow>> reading = snapshot->store->row(id);
        stored = co_await std::move(reading);
    } catch (...) {
        Logger("HistoryStoreBrowser")
            .debug("The row of {} could not be read again ({})", {pub(id), pub(currentExceptionTypeName())});
        co_return unopenable;
    }
    if (!stored || stored->rid != slot.rid) co_return ReopenedOverview{};
    std::int64_t revision = 0;
    try {
        revision = HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(stored->meta, id,
                                                                            HistoryStoreEnvelope::metaLabel,
                                                                            snapshot->open)
                       .overviewRevision;
    } catch (...) {
        Logger("HistoryStoreBrowser")
            .debug("The header of {} did not open ({})", {pub(id), pub(currentExceptionTypeName())});
        co_return unopenable;
    }
    if (revision == slot.revision) co_return unopenable;
    if (!stored->overview) co_return ReopenedOverview{};
    try {
        co_return ReopenedOverview{
            OpenedOverview{slot.position,
                           HistoryStoreEnvelope::openOverview(*stored->overview, id, revision, snapshot->open)},
            false};
    } catch (...) {
        // Counted below with the others.
        Logger("HistoryStoreBrowser")
            .debug("The overview of {} did not open under its row's revision ({})",
                   {pub(id), pub(currentExceptionTypeName())});
    }
    co_return unopenable;
}

// One batch of overviews read and opened, in position order, and how many rows the store gave.
struct OpenedBatch {
    std::vector<OpenedOverview> opened;
    std::size_t rowsRead = 0;
};

// Waits for the store's rows of a batch, then opens them: on `here`, in slices that run at once
// on its threads; in line without an executor.
Task<OpenedBatch> openBatch(Task<std::vector<HistoryStore::OverviewRow>> reading,
                            std::shared_ptr<const BatchSlots> slots, HistoryStoreBrowser::Frozen snapshot,
                            Executor* here) {
    std::vector<HistoryStore::OverviewRow> read = co_await std::move(reading);
    if (here != nullptr) co_await resumeOn(*here);
    OpenedBatch batch;
    batch.rowsRead = read.size();
    auto rows = std::make_shared<const std::vector<HistoryStore::OverviewRow>>(std::move(read));
    const std::size_t slice = std::max<std::size_t>(1, (rows->size() + overviewOpeners - 1) / overviewOpeners);
    std::vector<std::size_t> missed;
    if (here == nullptr || rows->size() <= slice) {
        Task<OpenedSlice> opening = openSlice(rows, 0, rows->size(), slots, snapshot);
        OpenedSlice part = co_await std::move(opening);
        batch.opened = std::move(part.opened);
        missed = std::move(part.missed);
    } else {
        std::vector<JoinHandle<OpenedSlice>> handles;
        for (std::size_t begin = 0; begin < rows->size(); begin += slice) {
            Task<OpenedSlice> opening = openSlice(rows, begin, std::min(begin + slice, rows->size()), slots, snapshot);
            handles.push_back(spawn(*here, std::move(opening)));
        }
        for (auto& handle : handles) {
            OpenedSlice part = co_await handle;
            std::move(part.opened.begin(), part.opened.end(), std::back_inserter(batch.opened));
            missed.insert(missed.end(), part.missed.begin(), part.missed.end());
        }
        co_await resumeOn(*here);
    }
    std::size_t unopened = 0;
    for (const std::size_t i : missed) {
        if (snapshot->lockMoved()) break;
        const auto& row = (*rows)[i];
        const auto found = std::lower_bound(slots->begin(), slots->end(), row.rid,
                                            [](const BatchSlot& slot, std::int64_t rid) { return slot.rid < rid; });
        Task<ReopenedOverview> reopening = reopenMovedOn(snapshot, row.id, *found);
        ReopenedOverview reopened = co_await std::move(reopening);
        if (here != nullptr) co_await resumeOn(*here);
        if (reopened.opened) batch.opened.push_back(std::move(*reopened.opened));
        if (reopened.unopenable) ++unopened;
    }
    if (unopened > 0) {
        // The rows are left out of the keyword index; the search does not find them by their text.
        Logger("HistoryStoreBrowser")
            .error("{} overviews of history.sqlite did not open and are not searched by text", {pub(unopened)});
    }
    std::sort(batch.opened.begin(), batch.opened.end(),
              [](const OpenedOverview& a, const OpenedOverview& b) { return a.position < b.position; });
    co_return batch;
}

// The store keyword index, or none when it cannot be built or `cancel` stops its build; back on
// `concurrent` after. A search whose answer nobody waits for any more stops building: with a search
// standing in a large history, every copy starts a newer one, and builds left running piled up on
// the cores the copies' own capture needs.
Task<std::shared_ptr<UnlockScopedKeywordIndex>> warmedIndex(HistoryStoreBrowser::Frozen frozen,
                                                            std::shared_ptr<const HistoryStoreBrowser::Entries> entries,
                                                            Executor* concurrent, CancellationToken cancel = {}) {
    std::shared_ptr<UnlockScopedKeywordIndex> index;
    try {
        Task<std::shared_ptr<UnlockScopedKeywordIndex>> warming =
            HistoryStoreBrowser::warmStoreKeywordIndex(std::move(frozen), std::move(entries), std::move(cancel));
        index = co_await std::move(warming);
    } catch (...) {
        // Without the index the search looks through what is loaded.
        Logger("HistoryStoreBrowser")
            .error("The keyword index of history.sqlite could not be built ({})", {pub(currentExceptionTypeName())});
    }
    if (concurrent != nullptr) co_await resumeOn(*concurrent);
    co_return index;
}

std::string scannable(const VelmoraItem& item) { return Text::prefix(item.content, scannableLimit); }

// ASCII text lowers byte by byte to what the full case mapping gives; the
// rest goes through it.
std::string lowered(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX) / 2 ||
        std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return Text::lowercased(text);
    }
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// How a newer list of entries stands against an older one: the positions where
// each holds the same entry as the other, paired in the order both keep. The
// table keeps its entries in one order, so what both hold stands in the same
// order in each, and what lies between was added or removed. An entry put in
// another place (the order changed) is left unpaired, as a new one is.
struct Pairing {
    // By older position, the newer position of the same entry, or notPaired.
    std::vector<std::uint32_t> newerOf;
    // By newer position, the older position, or notPaired.
    std::vector<std::uint32_t> olderOf;
};
constexpr std::uint32_t notPaired = UnlockScopedKeywordIndex::notCarried;

// Walks both lists side by side, comparing the entries' addresses only. Both
// lists hold their entries alive, so an entry of one is never a reused address
// of the other's.
Pairing pairEntries(const HistoryStoreBrowser::Entries& older, const HistoryStoreBrowser::Entries& newer) {
    const auto& was = older.pointers();
    const auto& now = newer.pointers();
    Pairing pairing{std::vector<std::uint32_t>(was.size(), notPaired), std::vector<std::uint32_t>(now.size(), notPaired)};
    // Where an older entry stands, by its address: made the first time a short look ahead does not tell.
    using Placed = std::pair<const void*, std::size_t>;
    std::vector<Placed> olderPlaces;
    const auto olderPositionOf = [&](const void* entry) -> std::optional<std::size_t> {
        if (olderPlaces.empty()) {
            olderPlaces.reserve(was.size());
            for (std::size_t i = 0; i < was.size(); ++i) olderPlaces.emplace_back(was[i].get(), i);
            std::sort(olderPlaces.begin(), olderPlaces.end());
        }
        const auto found = std::lower_bound(olderPlaces.begin(), olderPlaces.end(), Placed{entry, 0});
        if (found == olderPlaces.end() || found->first != entry) return std::nullopt;
        return found->second;
    };
    constexpr std::size_t lookAhead = 8;
    for (std::size_t i = 0, j = 0; i < was.size() && j < now.size();) {
        if (was[i] == now[j]) {
            pairing.newerOf[i] = static_cast<std::uint32_t>(j);
            pairing.olderOf[j] = static_cast<std::uint32_t>(i);
            ++i;
            ++j;
            continue;
        }
        // The newer entry stands a little further on in the older list: the older ones before it are gone.
        std::optional<std::size_t> further;
        for (std::size_t d = 1; d <= lookAhead && i + d < was.size() && !further; ++d) {
            if (was[i + d] == now[j]) further = i + d;
        }
        if (further) {
            i = *further;
            continue;
        }
        // The older entry stands a little further on in the newer list: the newer ones before it are new.
        bool olderComesLater = false;
        for (std::size_t d = 1; d <= lookAhead && j + d < now.size() && !olderComesLater; ++d) {
            olderComesLater = now[j + d] == was[i];
        }
        if (olderComesLater) {
            ++j;
            continue;
        }
        // Entries replaced where they stood (an overview written, a clip edited): the lists meet again.
        std::size_t replaced = 0;
        for (std::size_t d = 1; d <= lookAhead && i + d < was.size() && j + d < now.size() && replaced == 0; ++d) {
            if (was[i + d] == now[j + d]) replaced = d;
        }
        if (replaced > 0) {
            i += replaced;
            j += replaced;
            continue;
        }
        // Further than a look ahead: where the newer entry stands in the older list, if it does.
        if (const auto at = olderPositionOf(now[j].get()); at && *at > i) {
            i = *at;
            continue;
        }
        // New since the older list, or moved up past the older entries still to come.
        ++j;
    }
    return pairing;
}

// The sum of the pair hashes of `list` that are not in the other list as well: a pair both
// hold is two neighbours paired with two neighbours. `pairedOf` is the pairing seen from `list`.
std::uint64_t unpairedPairSum(const HistoryStoreBrowser::Entries& list, const std::vector<std::uint32_t>& pairedOf,
                              std::size_t otherSize) {
    const std::size_t size = list.size();
    const auto hashAt = [&list, size](std::size_t position) {
        return position == 0 || position > size ? ScaleEnvelopeProbe::storeListEnd
                                                : ScaleEnvelopeProbe::storeEntryHash(list[position - 1]);
    };
    // Pair k joins the entries k - 1 and k (the start before 0, the end after the last).
    const auto bothHold = [&](std::size_t k) {
        if (size == 0) return otherSize == 0;
        if (k == 0) return pairedOf[0] == 0;
        if (k == size) return otherSize > 0 && pairedOf[size - 1] == otherSize - 1;
        return pairedOf[k - 1] != notPaired && pairedOf[k] == pairedOf[k - 1] + 1;
    };
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k <= size; ++k) {
        if (!bothHold(k)) sum += ScaleEnvelopeProbe::storePairHash(hashAt(k), hashAt(k + 1));
    }
    return sum;
}

// The index last installed for this store (no vault lock since), when it was built from a list
// of entries of its own.
std::optional<ScaleEnvelopeProbe::StoreIndexEntry> latestIndexFor(const HistoryStoreBrowser::Snapshot& snapshot) {
    auto latest = ScaleEnvelopeProbe::latestStoreKeywordIndex();
    if (!latest || latest->locksSeen != snapshot.locks || latest->locksAtStart != snapshot.locksAtStart) {
        return std::nullopt;
    }
    return latest;
}

// The fingerprint of a list of entries. A list is immutable once shared, so
// the last one fingerprinted is remembered by identity: typing into the
// search fingerprints the table once, not at every keystroke. A list that
// follows the last index's by a few changes takes its fingerprint from that
// index's, by the pairs of entries that changed, rather than hashing every row.
std::uint64_t fingerprintOf(const std::shared_ptr<const HistoryStoreBrowser::Entries>& entries,
                            const HistoryStoreBrowser::Snapshot& snapshot) {
    // Guards `last` and `lastFingerprint`: function statics, which the lock analysis cannot name.
    static std::mutex lock;
    static std::weak_ptr<const HistoryStoreBrowser::Entries> last;
    static std::uint64_t lastFingerprint = 0;
    {
        std::lock_guard guard(lock);
        if (!last.expired() && last.lock() == entries) return lastFingerprint;
    }
    std::uint64_t fingerprint = 0;
    const auto latest = latestIndexFor(snapshot);
    const auto older = latest ? std::static_pointer_cast<const HistoryStoreBrowser::Entries>(latest->source.entries)
                              : nullptr;
    if (older == entries) {
        fingerprint = latest->source.entriesFingerprint;
    } else if (older) {
        const Pairing pairing = pairEntries(*older, *entries);
        const std::uint64_t sum = ScaleEnvelopeProbe::storePairSumOf(older->size(), latest->source.entriesFingerprint) -
                                  unpairedPairSum(*older, pairing.newerOf, entries->size()) +
                                  unpairedPairSum(*entries, pairing.olderOf, older->size());
        fingerprint = ScaleEnvelopeProbe::storeFingerprintOfSum(entries->size(), sum);
    } else {
        fingerprint = ScaleEnvelopeProbe::storeFingerprint(*entries);
    }
    std::lock_guard guard(lock);
    last = entries;
    lastFingerprint = fingerprint;
    return fingerprint;
}

ScaleEnvelopeProbe::LoadedDigest digestOfLoaded(const LoadedClipsByID& loaded) {
    ScaleEnvelopeProbe::LoadedDigest digest;
    digest.reserve(loaded.size());
    loaded.forEach([&digest](const VelmoraItem& item) {
        digest.emplace_back(std::hash<std::string>{}(item.id), ScaleEnvelopeProbe::loadedClipState(item));
    });
    std::sort(digest.begin(), digest.end());
    return digest;
}

// The loaded clips as a store index remembers them (ScaleEnvelopeProbe::StoreIndexSource), made
// once for each map of loaded clips: the snapshots taken while the loaded clips are unchanged share it.
std::shared_ptr<const ScaleEnvelopeProbe::LoadedDigest> loadedDigestOf(
    const std::shared_ptr<const LoadedClipsByID>& loaded) {
    // Guards `last` and `lastDigest`: function statics, which the lock analysis cannot name.
    static std::mutex lock;
    static std::weak_ptr<const LoadedClipsByID> last;
    static std::shared_ptr<const ScaleEnvelopeProbe::LoadedDigest> lastDigest;
    {
        std::lock_guard guard(lock);
        if (!last.expired() && last.lock() == loaded) return lastDigest;
    }
    auto digest = std::make_shared<const ScaleEnvelopeProbe::LoadedDigest>(digestOfLoaded(*loaded));
    std::lock_guard guard(lock);
    last = loaded;
    lastDigest = digest;
    return digest;
}

// The store indexes being built ahead of a search, by fingerprint. The launch
// and the first change of the history after it both ask for the index; a second
// build of the same entries while the first is under way would only double the
// memory and the cores the first one takes, and install the same index again.
// A build for other entries (a clip was copied meanwhile) stops the older ones:
// their index would be replaced as soon as the newer one is ready, and with a
// large history each build takes the cores for a while.
class PrewarmsUnderWay {
public:
    // The token of the caller's build for `fingerprint`, which then stops
    // every other; none while another caller builds for the same fingerprint.
    static std::optional<CancellationToken> claim(std::uint64_t fingerprint) {
        std::lock_guard guard(lock());
        auto& under = building();
        if (under.contains(fingerprint)) return std::nullopt;
        for (auto& [older, source] : under) source.cancel();
        return under[fingerprint].token();
    }
    static void release(std::uint64_t fingerprint) {
        std::lock_guard guard(lock());
        building().erase(fingerprint);
    }

private:
    static std::mutex& lock() {
        static std::mutex mutex;
        return mutex;
    }
    static std::map<std::uint64_t, CancellationSource>& building() {
        static std::map<std::uint64_t, CancellationSource> sources;
        return sources;
    }
};

// Holds a claim for as long as its build runs, however the build ends.
class PrewarmClaim {
public:
    explicit PrewarmClaim(std::uint64_t fingerprint)
        : fingerprint_(fingerprint), token_(PrewarmsUnderWay::claim(fingerprint)) {}
    ~PrewarmClaim() {
        if (token_) PrewarmsUnderWay::release(fingerprint_);
    }
    PrewarmClaim(const PrewarmClaim&) = delete;
    PrewarmClaim& operator=(const PrewarmClaim&) = delete;
    bool held() const { return token_.has_value(); }
    const CancellationToken& token() const { return *token_; }

private:
    std::uint64_t fingerprint_;
    std::optional<CancellationToken> token_;
};

// Whether a loaded clip adds nothing to what its stored overview gives the index: no labels,
// and the source the index takes for it is the row's own.
bool indexedAsStored(const VelmoraItem& clip, const HistoryStoreBrowser::Entry& entry) {
    if (!clip.imageLabels.empty()) return false;
    if (!clip.metadata || !clip.metadata->sourceApplication) return true;
    return clip.metadata->sourceApplication == entry.row.sourceApplication();
}

// The newer positions whose loaded clip the last index may not have seen as it is now: loaded
// clips that are new to it or changed since, each found at its position in `entries` (the ones
// new to the table are indexed afresh anyway and left out); none when they are too many to find
// one by one, and then every loaded clip is looked at.
std::optional<std::vector<std::size_t>> loadedClipsToLookAt(const HistoryStoreBrowser::Entries& entries,
                                                            const Pairing& pairing,
                                                            const HistoryStoreBrowser::Snapshot& snapshot,
                                                            const ScaleEnvelopeProbe::LoadedDigest* olderDigest) {
    if (olderDigest == nullptr) return std::nullopt;
    std::vector<const std::string*> changed;
    snapshot.loadedByID->forEach([&](const VelmoraItem& item) {
        const std::pair<std::uint64_t, std::uint64_t> seen{std::hash<std::string>{}(item.id),
                                                            ScaleEnvelopeProbe::loadedClipState(item)};
        if (!std::binary_search(olderDigest->begin(), olderDigest->end(), seen)) changed.push_back(&item.id);
    });
    if (changed.empty()) return std::vector<std::size_t>{};
    constexpr std::size_t foundOneByOne = 64;
    // The clips copied since are the newer entries nothing was paired with: a few, told apart first.
    std::vector<std::size_t> unpaired;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        if (pairing.olderOf[j] == notPaired) unpaired.push_back(j);
    }
    if (changed.size() > foundOneByOne + unpaired.size()) return std::nullopt;
    std::erase_if(changed, [&](const std::string* id) {
        return std::any_of(unpaired.begin(), unpaired.end(), [&](std::size_t j) { return entries[j].row.id == *id; });
    });
    if (changed.size() > foundOneByOne) return std::nullopt;
    if (changed.empty()) return std::vector<std::size_t>{};
    std::vector<std::size_t> positions;
    for (std::size_t j = 0; j < entries.size() && !changed.empty(); ++j) {
        const auto found = std::find_if(changed.begin(), changed.end(),
                                        [&](const std::string* id) { return entries[j].row.id == *id; });
        if (found == changed.end()) continue;
        positions.push_back(j);
        changed.erase(found);
    }
    return positions;
}

// Takes over from the store index cached now the lists of every entry it was
// built from that `entries` still hold (the same shared entry, so the same
// row and overview), when those lists came from the stored overview alone and
// the clip, if loaded now, adds nothing to it: a copy into a large history then
// reads and opens the overview of the new clip, not all of them. Marks the
// positions taken over in `indexed` and `fromStoreAlone` (both unmarked on the
// way in); how many they are (none when nothing can be taken over, and then
// nothing is marked).
std::size_t carryOver(UnlockScopedKeywordIndex& index, const HistoryStoreBrowser::Entries& entries,
                      const HistoryStoreBrowser::Snapshot& snapshot, std::vector<bool>& indexed,
                      std::vector<bool>& fromStoreAlone) {
    using Entries = HistoryStoreBrowser::Entries;
    const auto latest = latestIndexFor(snapshot);
    if (!latest) return 0;
    const auto older = std::static_pointer_cast<const Entries>(latest->source.entries);
    const std::vector<bool>& olderFromStore = *latest->source.fromStoreAlone;
    if (older->size() != olderFromStore.size()) return 0;
    const Pairing pairing = pairEntries(*older, entries);
    // A loaded clip is looked at where the last index may not have seen it as it is now; where
    // those cannot be told apart, every loaded clip is.
    const auto lookAt = loadedClipsToLookAt(entries, pairing, snapshot, latest->source.loadedDigest.get());
    std::vector<bool> changedLoaded;
    if (lookAt && !lookAt->empty()) {
        changedLoaded.assign(entries.size(), false);
        for (const std::size_t position : *lookAt) changedLoaded[position] = true;
    }
    const auto addsNothing = [&](std::size_t j) {
        if (lookAt && (changedLoaded.empty() || !changedLoaded[j])) return true;
        const VelmoraItem* loaded = snapshot.loadedByID->find(entries[j].row.id.unpacked());
        return loaded == nullptr || indexedAsStored(*loaded, entries[j]);
    };
    std::vector<std::uint32_t> newPositions(older->size(), UnlockScopedKeywordIndex::notCarried);
    std::size_t carried = 0;
    for (std::size_t i = 0; i < older->size(); ++i) {
        const std::uint32_t j = pairing.newerOf[i];
        if (j == notPaired || !olderFromStore[i] || !addsNothing(j)) continue;
        newPositions[i] = j;
        indexed[j] = true;
        fromStoreAlone[j] = true;
        ++carried;
    }
    if (carried == 0) return 0;
    // The last index may have been cleared since it was looked up (a vault lock, a newer index).
    if (!index.carryOver(*latest->index, older->size(), std::move(newPositions))) {
        std::fill(indexed.begin(), indexed.end(), false);
        std::fill(fromStoreAlone.begin(), fromStoreAlone.end(), false);
        return 0;
    }
    return carried;
}

HistoryStoreBrowser::Entries slice(const HistoryStoreBrowser::Entries& entries, std::size_t begin, std::size_t end) {
    const auto& pointers = entries.pointers();
    return HistoryStoreBrowser::Entries(std::vector<ClipHeaderTable::EntryPointer>(
        pointers.begin() + static_cast<std::ptrdiff_t>(begin), pointers.begin() + static_cast<std::ptrdiff_t>(end)));
}

} // namespace

Task<std::shared_ptr<UnlockScopedKeywordIndex>> HistoryStoreBrowser::warmStoreKeywordIndex(
    Frozen snapshot, std::shared_ptr<const Entries> shared, CancellationToken cancel) {
    using Result = std::shared_ptr<UnlockScopedKeywordIndex>;
    // A vault lock since the snapshot, or nobody wanting this index any more.
    const auto stopped = [&snapshot, &cancel] { return snapshot->lockMoved() || cancel.isCancelled(); };
    if (stopped()) co_return Result{};
    const Entries& entries = *shared;
    const std::uint64_t entriesFingerprint = fingerprintOf(shared, *snapshot);
    auto loadedDigest = loadedDigestOf(snapshot->loadedByID);
    // The loaded clips' labels and sources are in the index too: an index of the same rows
    // built while they were others does not answer for them.
    const std::uint64_t key = ScaleEnvelopeProbe::storeIndexKey(entriesFingerprint, *loadedDigest);
    if (auto cached = ScaleEnvelopeProbe::cachedStoreKeywordIndex(key)) {
        co_return snapshot->lockMoved() ? Result{} : cached;
    }
    auto index = std::make_shared<UnlockScopedKeywordIndex>();
    index->beginBuild(entries.size(), key);
    auto giveUp = [&index] {
        index->clear();
        return Result{};
    };
    // The entries are the header table's: one per id, so an entry's own
    // position is its id's, and no map from ids to positions is needed.
    std::vector<bool> indexed(entries.size(), false);
    auto fromStoreAlone = std::make_shared<std::vector<bool>>(entries.size(), false);
    const std::size_t carried = carryOver(*index, entries, *snapshot, indexed, *fromStoreAlone);
    if (carried > 0) {
        Logger("HistoryStoreBrowser")
            .debug("The keyword index of history.sqlite takes {} of its {} rows over from the last one",
                   {pub(carried), pub(entries.size())});
    }
    std::vector<std::size_t> withOverview;
    // The entries taken over are not looked at (each is a record of its own, far from the others).
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!indexed[i] && entries[i].hasOverview) withOverview.push_back(i);
    }
    // Read in the table's own order (by row id), so that each batch reads the rows
    // of a run of neighbouring pages, each page once, rather than a page for every
    // row; each batch is indexed in position order, and the index sorts the lists
    // that come in several runs once, at its end.
    std::sort(withOverview.begin(), withOverview.end(),
              [&entries](std::size_t a, std::size_t b) { return entries[a].rid < entries[b].rid; });
    // The source of the entry at `position`: the loaded clip's when it names one.
    auto sourceAt = [&](std::size_t position, const VelmoraItem* loaded) -> std::optional<std::string> {
        if (loaded && loaded->metadata && loaded->metadata->sourceApplication)
            return loaded->metadata->sourceApplication;
        return entries[position].row.sourceApplication();
    };
    Executor* here = Executor::current();
    using OverviewRows = std::vector<HistoryStore::OverviewRow>;
    // When the rows read are nearly every row of the table (a first build), a batch is read as
    // the run of row ids it spans, one walk over neighbouring rows instead of a look-up for each;
    // the few rows of the run it did not ask for are left out as the batch is opened.
    const bool readAsRuns = (entries.size() - withOverview.size()) * rowsAskedForEachLeftOut <= withOverview.size();
    // The rows of one batch as the store is asked for them.
    struct BatchRead {
        std::size_t end = 0;
        std::shared_ptr<const BatchSlots> slots;
        std::vector<std::int64_t> rids;
    };
    auto readBatch = [&snapshot, readAsRuns](std::vector<std::int64_t> rids) -> Task<OverviewRows> {
        // The batch's row ids are in order: its run is from the first to the last.
        if (readAsRuns && !rids.empty()) {
            return snapshot->store->overviewsInRIDRange(rids.front(), rids.back());
        }
        return snapshot->store->overviewsByRID(std::move(rids));
    };
    auto batchFrom = [&entries, &withOverview](std::size_t start) {
        BatchRead read;
        read.end = std::min(start + overviewReadBatch, withOverview.size());
        read.rids.reserve(read.end - start);
        auto batchSlots = std::make_shared<BatchSlots>();
        batchSlots->reserve(read.end - start);
        for (std::size_t at = start; at < read.end; ++at) {
            // The table holds one entry per id: the entry's own position is its id's.
            const auto& entry = entries[withOverview[at]];
            read.rids.push_back(entry.rid);
            batchSlots->push_back({entry.rid, withOverview[at], &entry.row.id, entry.overviewRevision});
        }
        std::sort(batchSlots->begin(), batchSlots->end(),
                  [](const BatchSlot& a, const BatchSlot& b) { return a.rid < b.rid; });
        read.slots = std::move(batchSlots);
        return read;
    };
    // On an executor the batches go through three stages at once: while one is indexed (here,
    // in turn), the next is opened on the pool once the store has read it, and the store's queue
    // and the openers work beside the indexing rather than after it.
    std::optional<JoinHandle<OpenedBatch>> ahead;
    auto readAhead = [&](std::size_t start) {
        if (here == nullptr || start >= withOverview.size()) return;
        BatchRead next = batchFrom(start);
        Task<OverviewRows> reading = readBatch(std::move(next.rids));
        Task<OpenedBatch> opening = openBatch(std::move(reading), std::move(next.slots), snapshot, here);
        ahead.emplace(spawn(*here, std::move(opening)));
    };
    // Giving up waits for the batch still in flight: it uses the snapshot's store.
    auto giveUpAfterTheReadAhead = [&ahead, &giveUp]() -> Task<Result> {
        if (ahead) {
            try {
                (void)co_await *ahead;
            } catch (...) {
                // Its rows are not wanted any more, nor is its failure.
                Logger("HistoryStoreBrowser")
                    .debug("A read ahead given up on ended with an error ({})", {pub(currentExceptionTypeName())});
            }
            ahead.reset();
        }
        co_return giveUp();
    };
    readAhead(0);
    std::size_t rowsSinceHandBack = 0;
    for (std::size_t start = 0; start < withOverview.size();) {
        if (stopped()) {
            Task<Result> givingUp = giveUpAfterTheReadAhead();
            co_return co_await std::move(givingUp);
        }
        std::size_t end = 0;
        OpenedBatch batch;
        if (ahead) {
            end = std::min(start + overviewReadBatch, withOverview.size());
            auto opening = std::move(*ahead);
            ahead.reset();
            batch = co_await opening;
            co_await resumeOn(*here);
            readAhead(end);
        } else {
            // Only off an executor: there every batch is read, opened and indexed here, in turn.
            BatchRead read = batchFrom(start);
            end = read.end;
            Task<OverviewRows> reading = readBatch(std::move(read.rids));
            Task<OpenedBatch> opening = openBatch(std::move(reading), std::move(read.slots), snapshot, nullptr);
            batch = co_await std::move(opening);
        }
        start = end;
        if (stopped()) {
            Task<Result> givingUp = giveUpAfterTheReadAhead();
            co_return co_await std::move(givingUp);
        }
        rowsSinceHandBack += batch.rowsRead;
        if (rowsSinceHandBack >= rowsBetweenMemoryHandBacks) {
            rowsSinceHandBack = 0;
            handFreedMemoryBack();
        }
        for (const auto& record : batch.opened) {
            if (stopped()) {
                Task<Result> givingUp = giveUpAfterTheReadAhead();
                co_return co_await std::move(givingUp);
            }
            const auto& id = entries[record.position].row.id;
            const VelmoraItem* clip = snapshot->loadedByID->find(id.unpacked());
            index->indexOverview(record.overview, clip ? clip->imageLabels : std::vector<std::string>{},
                                 sourceAt(record.position, clip), static_cast<std::uint32_t>(record.position));
            indexed[record.position] = true;
            (*fromStoreAlone)[record.position] = clip == nullptr || indexedAsStored(*clip, entries[record.position]);
        }
    }
    for (std::size_t position = 0; position < entries.size(); ++position) {
        if (indexed[position]) continue;
        if (stopped()) co_return giveUp();
        const VelmoraItem* loaded = snapshot->loadedByID->find(entries[position].row.id.unpacked());
        if (loaded == nullptr) continue;
        const VelmoraItem& clip = *loaded;
        UnlockScopedKeywordIndex::Overview overview{clip.preview.text, clip.title, clip.note, clip.linkTitle,
                                                    Text::prefix(clip.content, scannableLimit)};
        index->indexOverview(overview, clip.imageLabels, sourceAt(position, &clip),
                             static_cast<std::uint32_t>(position));
    }
    // The lists are copied to their final size next: what the last batches freed goes back first.
    if (withOverview.size() >= rowsBetweenMemoryHandBacks) handFreedMemoryBack();
    index->finishRebuild();
    if (!ScaleEnvelopeProbe::installStoreKeywordIndex(index, snapshot->locks, snapshot->locksAtStart,
                                                      {shared, std::move(fromStoreAlone), std::move(loadedDigest),
                                                       entriesFingerprint}))
        co_return Result{};
    co_return index;
}

std::uint64_t HistoryStoreBrowser::storeKeywordIndexKey(const Entries& entries, const LoadedClipsByID& loaded) {
    return ScaleEnvelopeProbe::storeIndexKey(ScaleEnvelopeProbe::storeFingerprint(entries), digestOfLoaded(loaded));
}

Task<bool> HistoryStoreBrowser::prewarmStoreKeywordIndex(Frozen snapshot, std::shared_ptr<const Entries> entries) {
    try {
        const std::size_t rows = entries->size();
        const auto loaded = loadedDigestOf(snapshot->loadedByID);
        const PrewarmClaim claim(ScaleEnvelopeProbe::storeIndexKey(fingerprintOf(entries, *snapshot), *loaded));
        if (!claim.held()) {
            Logger("HistoryStoreBrowser").debug("The keyword index of history.sqlite is already being built");
            co_return false;
        }
        Task<std::shared_ptr<UnlockScopedKeywordIndex>> building =
            warmStoreKeywordIndex(snapshot, std::move(entries), claim.token());
        std::shared_ptr<UnlockScopedKeywordIndex> index = co_await std::move(building);
        if (!index && claim.token().isCancelled()) {
            Logger("HistoryStoreBrowser")
                .debug("The keyword index of older entries of history.sqlite was not finished");
        } else if (index) {
            Logger("HistoryStoreBrowser").info("The keyword index of history.sqlite is ready ({} rows)", {pub(rows)});
            co_return true;
        }
    } catch (...) {
        Logger("HistoryStoreBrowser")
            .error("The keyword index of history.sqlite could not be prepared ({})", {pub(currentExceptionTypeName())});
    }
    co_return false;
}

Task<std::optional<std::vector<VelmoraItem>>> HistoryStoreBrowser::search(
    Frozen frozen, std::shared_ptr<const Entries> shared, std::string query, std::size_t visible, Matching matching,
    WindowOrdering ordering, Precedes policyPrecedes, Executor* concurrent, CancellationToken cancel) {
    using Found = std::optional<std::vector<VelmoraItem>>;
    const Entries& entries = *shared;
    if (concurrent != nullptr) co_await resumeOn(*concurrent);
    if (frozen->lockMoved() || cancel.isCancelled()) co_return Found{};
    Task<std::shared_ptr<UnlockScopedKeywordIndex>> warming = warmedIndex(frozen, shared, concurrent, cancel);
    std::shared_ptr<UnlockScopedKeywordIndex> index = co_await std::move(warming);
    if (!index || frozen->lockMoved() || cancel.isCancelled()) co_return Found{};
    const FacetedQuery parsed = FacetedQuery::parse(query);
    const auto context = FacetedQuery::MatchContext::current();
    Entries candidates;
    for (const auto position : index->candidatePositions(parsed.freeText, entries.size())) {
        if (position < entries.size()) candidates.push_back(entries.shared(position));
    }
    std::vector<VelmoraItem> passing;
    const std::size_t limit = ordering.unpinnedPrecedes ? candidates.size() : visible;
    const std::size_t batch = 2 * visible <= 256 ? 256 : 2 * visible;
    const Frozen unmarked = unmarkedForMatching(frozen);
    for (std::size_t start = 0; start < candidates.size() && passing.size() < limit; start += batch) {
        // A search nobody waits for any more stops here rather than read the rest of the store.
        if (frozen->lockMoved() || cancel.isCancelled()) co_return Found{};
        Task<std::vector<VelmoraItem>> materializing = materializeEntries(
            slice(candidates, start, std::min(start + batch, candidates.size())), unmarked, concurrent);
        std::vector<VelmoraItem> items = co_await std::move(materializing);
        if (frozen->lockMoved()) co_return Found{};
        for (auto& item : items) {
            if (passing.size() >= limit) break;
            if (!parsed.matches(item, scannable(item), context)) continue;
            if (matching && !matching(item)) continue;
            passing.push_back(markedWithoutContent(*frozen, std::move(item)));
        }
    }
    auto firstUnpinned =
        std::stable_partition(passing.begin(), passing.end(), [](const VelmoraItem& item) { return item.isPinned; });
    std::stable_sort(passing.begin(), firstUnpinned, policyPrecedes);
    if (ordering.unpinnedPrecedes) std::stable_sort(firstUnpinned, passing.end(), ordering.unpinnedPrecedes);
    if (passing.size() > visible) passing.resize(visible);
    co_return Found{std::move(passing)};
}

Task<std::optional<std::vector<VelmoraItem>>> HistoryStoreBrowser::searchText(Frozen frozen,
                                                                              std::shared_ptr<const Entries> shared,
                                                                              std::string query, Executor* concurrent) {
    using Found = std::optional<std::vector<VelmoraItem>>;
    const std::string needle = lowered(query);
    const Entries& entries = *shared;
    if (concurrent != nullptr) co_await resumeOn(*concurrent);
    if (frozen->lockMoved()) co_return Found{};
    Task<std::shared_ptr<UnlockScopedKeywordIndex>> warming = warmedIndex(frozen, shared, concurrent);
    std::shared_ptr<UnlockScopedKeywordIndex> index = co_await std::move(warming);
    if (!index || frozen->lockMoved()) co_return Found{};
    std::vector<bool> hit(entries.size(), false);
    for (const auto position : index->candidatePositions(query, entries.size())) {
        if (position < hit.size()) hit[position] = true;
    }
    for (std::size_t position = 0; position < entries.size(); ++position) {
        if (hit[position]) continue;
        const auto& row = entries[position].row;
        std::optional<std::string> source;
        if (const VelmoraItem* loaded = frozen->loadedByID->find(row.id.unpacked());
            loaded != nullptr && loaded->metadata && loaded->metadata->sourceApplication) {
            source = loaded->metadata->sourceApplication;
        } else if (auto stored = frozen->storedMetadata ? frozen->storedMetadata(row.id) : std::nullopt;
                   stored && stored->sourceApplication) {
            source = stored->sourceApplication;
        } else {
            source = row.sourceApplication();
        }
        if (source && lowered(*source).find(needle) != std::string::npos) hit[position] = true;
    }
    Entries hits;
    for (std::size_t position = 0; position < entries.size(); ++position) {
        if (hit[position]) hits.push_back(entries.shared(position));
    }
    auto holds = [&needle](const std::optional<std::string>& text) {
        return text && lowered(*text).find(needle) != std::string::npos;
    };
    std::vector<VelmoraItem> passing;
    const Frozen unmarked = unmarkedForMatching(frozen);
    for (std::size_t start = 0; start < hits.size(); start += 512) {
        if (frozen->lockMoved()) co_return Found{};
        Task<std::vector<VelmoraItem>> materializing =
            materializeEntries(slice(hits, start, std::min(start + 512, hits.size())), unmarked, concurrent);
        std::vector<VelmoraItem> items = co_await std::move(materializing);
        if (frozen->lockMoved()) co_return Found{};
        for (auto& item : items) {
            if (holds(item.preview.text) || holds(item.content) || holds(item.title) || holds(item.note) ||
                holds(item.linkTitle) || (item.metadata && holds(item.metadata->sourceApplication))) {
                passing.push_back(markedWithoutContent(*frozen, std::move(item)));
            }
        }
    }
    co_return Found{std::move(passing)};
}

} // namespace velmora
