#include "app/history/HistoryStoreBrowser.hpp"

#include "app/search/FacetedQuery.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "app/search/UnlockScopedKeywordIndex.hpp"
#include "core/history/HistoryStore.hpp"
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

constexpr std::size_t overviewReadBatch = 1024;
constexpr std::size_t overviewOpeners = 8;
// A build frees the batches' sealed and opened overviews and the lists' outgrown buffers as it goes,
// but the allocator keeps what is freed until it is asked to hand it back: over 100,000 rows that
// held some 10 MiB more than the build needed, until its end. It is asked every this many rows
// (a millisecond or two each time, on the build's thread), which keeps the high-water mark of the
// settling after a launch about 5 MiB lower (with the hand-back before the lists are copied).
constexpr std::size_t rowsBetweenMemoryHandBacks = 16 * overviewReadBatch;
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
    const std::string* id = nullptr;
    std::int64_t revision = 0;
};
using BatchSlots = std::vector<BatchSlot>;

Task<std::vector<OpenedOverview>> openSlice(std::shared_ptr<const std::vector<HistoryStore::OverviewRow>> rows,
                                            std::size_t begin, std::size_t end, std::shared_ptr<const BatchSlots> slots,
                                            HistoryStoreBrowser::Frozen snapshot) {
    std::vector<OpenedOverview> opened;
    std::size_t unopened = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (snapshot->lockMoved()) break;
        const auto& row = (*rows)[i];
        const auto found = std::lower_bound(slots->begin(), slots->end(), row.rid,
                                            [](const BatchSlot& slot, std::int64_t rid) { return slot.rid < rid; });
        // A row that is not the entry's (another id under its row id) is not indexed.
        if (found == slots->end() || found->rid != row.rid || *found->id != row.id) continue;
        try {
            opened.push_back({found->position, HistoryStoreEnvelope::openOverview(row.overview, row.id, found->revision,
                                                                                  snapshot->open)});
        } catch (...) {
            // The row is left out of the keyword index; the search does not find it by its text.
            Logger("HistoryStoreBrowser")
                .debug("The overview of {} did not open ({})", {pub(row.id), pub(currentExceptionTypeName())});
            ++unopened;
        }
    }
    if (unopened > 0) {
        Logger("HistoryStoreBrowser")
            .error("{} overviews of history.sqlite did not open and are not searched by text", {pub(unopened)});
    }
    co_return opened;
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

// The fingerprint of a list of entries. A list is immutable once shared, so
// the last one fingerprinted is remembered by identity: typing into the
// search fingerprints the table once, not at every keystroke.
std::uint64_t fingerprintOf(const std::shared_ptr<const HistoryStoreBrowser::Entries>& entries) {
    // Guards `last` and `lastFingerprint`: function statics, which the lock analysis cannot name.
    static std::mutex lock;
    static std::weak_ptr<const HistoryStoreBrowser::Entries> last;
    static std::uint64_t lastFingerprint = 0;
    {
        std::lock_guard guard(lock);
        if (!last.expired() && last.lock() == entries) return lastFingerprint;
    }
    const std::uint64_t fingerprint = ScaleEnvelopeProbe::storeFingerprint(*entries);
    std::lock_guard guard(lock);
    last = entries;
    lastFingerprint = fingerprint;
    return fingerprint;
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

// Takes over from the store index cached now the lists of every entry it was
// built from that `entries` still hold (the same shared entry, so the same
// row and overview), in the same order, when those lists came from the stored
// overview alone and the clip is not loaded now: a copy into a large history
// then reads and opens the overviews of the new and the loaded clips, not
// all of them. Marks the positions taken over in `indexed` and `fromStoreAlone`
// (both unmarked on the way in); how many they are (none when nothing can be
// taken over, and then nothing is marked).
std::size_t carryOver(UnlockScopedKeywordIndex& index, const HistoryStoreBrowser::Entries& entries,
                      const HistoryStoreBrowser::Snapshot& snapshot, std::vector<bool>& indexed,
                      std::vector<bool>& fromStoreAlone) {
    using Entries = HistoryStoreBrowser::Entries;
    const auto latest = ScaleEnvelopeProbe::latestStoreKeywordIndex();
    // Built for this store with no vault lock since.
    if (!latest || latest->locksSeen != snapshot.locks || latest->locksAtStart != snapshot.locksAtStart) return 0;
    const auto older = std::static_pointer_cast<const Entries>(latest->source.entries);
    const std::vector<bool>& olderFromStore = *latest->source.fromStoreAlone;
    if (older->size() != olderFromStore.size()) return 0;
    using Placed = std::pair<const void*, std::uint32_t>;
    std::vector<Placed> placed;
    placed.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        placed.emplace_back(entries.pointers()[i].get(), static_cast<std::uint32_t>(i));
    }
    std::sort(placed.begin(), placed.end());
    std::vector<std::uint32_t> newPositions(older->size(), UnlockScopedKeywordIndex::notCarried);
    std::size_t carried = 0;
    std::uint32_t last = 0;
    // Nothing taken over: both marks as they came (nothing marked yet).
    const auto takeNothing = [&indexed, &fromStoreAlone] {
        std::fill(indexed.begin(), indexed.end(), false);
        std::fill(fromStoreAlone.begin(), fromStoreAlone.end(), false);
        return std::size_t{0};
    };
    for (std::size_t j = 0; j < older->size(); ++j) {
        if (!olderFromStore[j]) continue;
        const void* entry = older->pointers()[j].get();
        const auto found = std::lower_bound(placed.begin(), placed.end(), Placed{entry, 0});
        if (found == placed.end() || found->first != entry) continue;
        if (snapshot.loadedByID->count((*older)[j].row.id) != 0) continue;
        // The history was put in another order: everything is indexed again.
        if (carried > 0 && found->second <= last) return takeNothing();
        newPositions[j] = last = found->second;
        indexed[last] = true;
        fromStoreAlone[last] = true;
        ++carried;
    }
    if (carried == 0) return 0;
    // The last index may have been cleared since it was looked up (a vault lock, a newer index).
    if (!index.carryOver(*latest->index, older->size(), std::move(newPositions))) return takeNothing();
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
    const std::uint64_t fingerprint = fingerprintOf(shared);
    if (auto cached = ScaleEnvelopeProbe::cachedStoreKeywordIndex(fingerprint)) {
        co_return snapshot->lockMoved() ? Result{} : cached;
    }
    auto index = std::make_shared<UnlockScopedKeywordIndex>();
    index->beginBuild(entries.size(), fingerprint);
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
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].hasOverview && !indexed[i]) withOverview.push_back(i);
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
    // The rows of one batch as the store is asked for them.
    struct BatchRead {
        std::size_t end = 0;
        std::shared_ptr<const BatchSlots> slots;
        std::vector<std::int64_t> rids;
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
    // On an executor, the store reads the next batch while this one is opened and
    // indexed: the store's queue and the openers work at once.
    std::optional<JoinHandle<OverviewRows>> ahead;
    std::shared_ptr<const BatchSlots> aheadSlots;
    auto readAhead = [&](std::size_t start) {
        if (here == nullptr || start >= withOverview.size()) return;
        BatchRead next = batchFrom(start);
        aheadSlots = std::move(next.slots);
        Task<OverviewRows> reading = snapshot->store->overviewsByRID(std::move(next.rids));
        ahead.emplace(spawn(*here, std::move(reading)));
    };
    // Giving up waits for the read still in flight: it uses the snapshot's store.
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
        std::shared_ptr<const BatchSlots> slots;
        OverviewRows read;
        if (ahead) {
            end = std::min(start + overviewReadBatch, withOverview.size());
            slots = std::move(aheadSlots);
            auto reading = std::move(*ahead);
            ahead.reset();
            read = co_await reading;
            co_await resumeOn(*here);
            readAhead(end);
        } else {
            BatchRead batch = batchFrom(start);
            end = batch.end;
            slots = std::move(batch.slots);
            Task<OverviewRows> reading = snapshot->store->overviewsByRID(std::move(batch.rids));
            // Only off an executor: there every batch is read here, in turn.
            read = co_await std::move(reading);
        }
        start = end;
        if (stopped()) {
            Task<Result> givingUp = giveUpAfterTheReadAhead();
            co_return co_await std::move(givingUp);
        }
        rowsSinceHandBack += read.size();
        if (rowsSinceHandBack >= rowsBetweenMemoryHandBacks) {
            rowsSinceHandBack = 0;
            handFreedMemoryBack();
        }
        auto rows = std::make_shared<const OverviewRows>(std::move(read));
        std::vector<OpenedOverview> opened;
        const std::size_t slice = std::max<std::size_t>(1, (rows->size() + overviewOpeners - 1) / overviewOpeners);
        if (here == nullptr || rows->size() <= slice) {
            Task<std::vector<OpenedOverview>> opening = openSlice(rows, 0, rows->size(), slots, snapshot);
            opened = co_await std::move(opening);
        } else {
            std::vector<JoinHandle<std::vector<OpenedOverview>>> handles;
            for (std::size_t begin = 0; begin < rows->size(); begin += slice) {
                Task<std::vector<OpenedOverview>> opening =
                    openSlice(rows, begin, std::min(begin + slice, rows->size()), slots, snapshot);
                handles.push_back(spawn(*here, std::move(opening)));
            }
            for (auto& handle : handles) {
                std::vector<OpenedOverview> part = co_await handle;
                std::move(part.begin(), part.end(), std::back_inserter(opened));
            }
            co_await resumeOn(*here);
        }
        std::sort(opened.begin(), opened.end(),
                  [](const OpenedOverview& a, const OpenedOverview& b) { return a.position < b.position; });
        if (stopped()) {
            Task<Result> givingUp = giveUpAfterTheReadAhead();
            co_return co_await std::move(givingUp);
        }
        for (const auto& record : opened) {
            if (stopped()) {
                Task<Result> givingUp = giveUpAfterTheReadAhead();
                co_return co_await std::move(givingUp);
            }
            const auto& id = entries[record.position].row.id;
            const auto loaded = snapshot->loadedByID->find(id);
            const VelmoraItem* clip = loaded == snapshot->loadedByID->end() ? nullptr : &loaded->second;
            index->indexOverview(record.overview, clip ? clip->imageLabels : std::vector<std::string>{},
                                 sourceAt(record.position, clip), static_cast<std::uint32_t>(record.position));
            indexed[record.position] = true;
            (*fromStoreAlone)[record.position] = clip == nullptr;
        }
    }
    for (std::size_t position = 0; position < entries.size(); ++position) {
        if (indexed[position]) continue;
        if (stopped()) co_return giveUp();
        const auto loaded = snapshot->loadedByID->find(entries[position].row.id);
        if (loaded == snapshot->loadedByID->end()) continue;
        const VelmoraItem& clip = loaded->second;
        UnlockScopedKeywordIndex::Overview overview{clip.preview.text, clip.title, clip.note, clip.linkTitle,
                                                    Text::prefix(clip.content, scannableLimit)};
        index->indexOverview(overview, clip.imageLabels, sourceAt(position, &clip),
                             static_cast<std::uint32_t>(position));
    }
    // The lists are copied to their final size next: what the last batches freed goes back first.
    if (withOverview.size() >= rowsBetweenMemoryHandBacks) handFreedMemoryBack();
    index->finishRebuild();
    if (!ScaleEnvelopeProbe::installStoreKeywordIndex(index, snapshot->locks, snapshot->locksAtStart,
                                                      {shared, std::move(fromStoreAlone)}))
        co_return Result{};
    co_return index;
}

Task<bool> HistoryStoreBrowser::prewarmStoreKeywordIndex(Frozen snapshot, std::shared_ptr<const Entries> entries) {
    try {
        const std::size_t rows = entries->size();
        const PrewarmClaim claim(fingerprintOf(entries));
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
    for (std::size_t start = 0; start < candidates.size() && passing.size() < limit; start += batch) {
        // A search nobody waits for any more stops here rather than read the rest of the store.
        if (frozen->lockMoved() || cancel.isCancelled()) co_return Found{};
        Task<std::vector<VelmoraItem>> materializing = materializeEntries(
            slice(candidates, start, std::min(start + batch, candidates.size())), frozen, concurrent);
        std::vector<VelmoraItem> items = co_await std::move(materializing);
        if (frozen->lockMoved()) co_return Found{};
        for (auto& item : items) {
            if (passing.size() >= limit) break;
            if (!parsed.matches(item, scannable(item), context)) continue;
            if (matching && !matching(item)) continue;
            passing.push_back(std::move(item));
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
        if (auto loaded = frozen->loadedByID->find(row.id); loaded != frozen->loadedByID->end() &&
                                                            loaded->second.metadata &&
                                                            loaded->second.metadata->sourceApplication) {
            source = loaded->second.metadata->sourceApplication;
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
    for (std::size_t start = 0; start < hits.size(); start += 512) {
        if (frozen->lockMoved()) co_return Found{};
        Task<std::vector<VelmoraItem>> materializing =
            materializeEntries(slice(hits, start, std::min(start + 512, hits.size())), frozen, concurrent);
        std::vector<VelmoraItem> items = co_await std::move(materializing);
        if (frozen->lockMoved()) co_return Found{};
        for (auto& item : items) {
            if (holds(item.preview.text) || holds(item.content) || holds(item.title) || holds(item.note) ||
                holds(item.linkTitle) || (item.metadata && holds(item.metadata->sourceApplication))) {
                passing.push_back(std::move(item));
            }
        }
    }
    co_return Found{std::move(passing)};
}

} // namespace velmora
