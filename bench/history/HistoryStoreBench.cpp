/*
 * Times the storage and table work behind clip history, on synthetic rows. One process-wide key
 * seals the generated metadata into blobs, which go into a SQLite file in a per-process folder.
 * The store benchmarks then insert, rewrite or read those blobs, and the launch benchmark also
 * opens them into a header table. The last two benchmarks leave out both the database and the
 * encryption and build or grow a table straight from generated rows. Store calls are asynchronous,
 * so each is wrapped in `syncWait`, which blocks until its result is there.
 */
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "core/history/HistoryHeaderTable.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <thread>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Table = HistoryHeaderTable<ClipboardHistoryMetadata>;

// The function-local static is made once per process, so `seal` and `open` share one key. A key
// made per call would leave the launch benchmark unable to open the rows it had stored.
const SymmetricKey& benchKey() {
    static const SymmetricKey key = SymmetricKey::random();
    return key;
}

Bytes seal(std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad) {
    return HistoryStoreEnvelope::seal(plaintext, benchKey(), "bench-key", aad);
}

Bytes open(std::span<const std::uint8_t> blob, std::span<const std::uint8_t> aad) {
    return HistoryStoreEnvelope::open(blob, benchKey(), aad);
}

// Depends on the index alone, so equal indexes give equal rows and different ones differ in id,
// date and checksum. Index 42 gives an id ending in 100000000042, a date of 700000042, and 162 and
// 0 for the two modulo values.
ClipboardHistoryMetadata rowOf(std::int64_t index) {
    // Adding to 100000000000 keeps the last id group at twelve digits without zero padding.
    const std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + index);
    return ClipboardHistoryMetadata(id, {ClipboardContentType::text}, Date(700000000.0 + static_cast<double>(index)),
                                    120 + index % 500, index % 7, std::nullopt,
                                    "checksum-" + std::to_string(index), index % 50 == 0, std::nullopt,
                                    "A preview of clip number " + std::to_string(index), std::nullopt, 1,
                                    std::nullopt, std::nullopt, std::nullopt, "Editor", "org.example.editor",
                                    std::nullopt);
}

std::vector<HistoryStore::ClipInput> sealedRows(std::int64_t count) {
    std::vector<HistoryStore::ClipInput> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const auto row = rowOf(i);
        rows.push_back({row.id, HistoryStoreEnvelope::sealMeta(row, 0, HistoryStoreEnvelope::metaLabel, seal),
                        std::nullopt});
    }
    return rows;
}

// A database on the disk the benchmark runs from (not a RAM-backed /tmp).
struct DatabaseFolder {
    // The process id keeps simultaneous runs apart, but two folders alive in one process would
    // share this path, and the first destroyed would delete the other's database. Hold one at a
    // time.
    fs::path root = fs::current_path() / ("velmora-bench-history-" + std::to_string(::getpid()));
    DatabaseFolder() { fs::create_directories(root); }
    ~DatabaseFolder() {
        std::error_code ignored;
        // The `error_code` overload reports failure instead of throwing; an exception leaving a
        // destructor would end the program.
        fs::remove_all(root, ignored);
    }
    fs::path database() const { return root / "history.sqlite"; }
};

// Writes the rows into a fresh database per iteration; only `write` is timed.
template <typename Write>
void timeWritesIntoFreshStore(benchmark::State& state, Write write) {
    // Sealed once, ahead of the loop, so encryption never counts towards the write time.
    const auto rows = sealedRows(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        DatabaseFolder folder;
        auto store = std::make_unique<HistoryStore>(folder.database());
        state.ResumeTiming();
        write(*store, rows);
        state.PauseTiming();
        // Closes the store while the clock is stopped, and before `folder` deletes the database
        // under it.
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Sealed header rows written in transactions of 1000 rows.
void BM_HistoryStoreInsertBatched(benchmark::State& state) {
    timeWritesIntoFreshStore(state, [](HistoryStore& store, const std::vector<HistoryStore::ClipInput>& rows) {
        for (std::size_t start = 0; start < rows.size(); start += 1000) {
            // Caps the last batch when the count is no multiple of 1000: 2,500 rows would give
            // 0–1000, 1000–2000 and 2000–2500.
            const auto end = std::min(start + 1000, rows.size());
            // Parentheses matter here: braces would deduce a vector holding two iterators instead
            // of a copy of the rows between them.
            syncWait(store.insertClipBatch(std::vector(rows.begin() + static_cast<long>(start),
                                                       rows.begin() + static_cast<long>(end))));
        }
    });
}
BENCHMARK(BM_HistoryStoreInsertBatched)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One transaction (and one durable commit) per row, as a capture writes.
void BM_HistoryStoreInsertSingle(benchmark::State& state) {
    timeWritesIntoFreshStore(state, [](HistoryStore& store, const std::vector<HistoryStore::ClipInput>& rows) {
        for (const auto& row : rows) syncWait(store.insert(row.id, row.meta));
    });
}
BENCHMARK(BM_HistoryStoreInsertSingle)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Rewriting the header rows of existing clips one by one.
void BM_HistoryStoreUpdateSingle(benchmark::State& state) {
    const auto rows = sealedRows(state.range(0));
    DatabaseFolder folder;
    HistoryStore store(folder.database());
    syncWait(store.insertClipBatch(rows));
    for (auto _ : state) {
        // Writes back the same blobs under the same ids, so the row count stays as it was set up.
        for (const auto& row : rows) syncWait(store.updateMeta(row.id, row.meta));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HistoryStoreUpdateSingle)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The launch read: every sealed header row read and opened into the header table.
void BM_HeaderTableLaunchLoad(benchmark::State& state) {
    DatabaseFolder folder;
    HistoryStore store(folder.database());
    syncWait(store.insertClipBatch(sealedRows(state.range(0))));
    // A second argument of 0 means one thread per core. `hardware_concurrency` may return 0 when
    // it can't tell, hence the floor of 1.
    const unsigned threads = state.range(1) == 0 ? std::max(1u, std::thread::hardware_concurrency())
                                                 : static_cast<unsigned>(state.range(1));
    ThreadPool pool("launch read", threads);
    for (auto _ : state) {
        // With one thread the pool still exists but is not handed over, so that case is the
        // baseline for the others.
        auto table = syncWait(Table::load(store, false, open, threads > 1 ? &pool : nullptr));
        // Turns a short load into a reported error, so missing rows can't pass for a faster time.
        if (table.count() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(table);
    }
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HeaderTableLaunchLoad)->Args({100'000, 1})->Args({100'000, 4})->Args({100'000, 0})->Unit(benchmark::kMillisecond);

// The database half of the launch read alone: every sealed row read, none opened.
void BM_HistoryStoreReadAllMetaRows(benchmark::State& state) {
    DatabaseFolder folder;
    HistoryStore store(folder.database());
    syncWait(store.insertClipBatch(sealedRows(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(syncWait(store.allClipMetaRows()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HistoryStoreReadAllMetaRows)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The launch read's last step: a table made of 100,000 entries already opened
// and shared (kept by id, then sorted), in the order the store lists them. Arg:
// 0 in line, 1 with the order worked out on a pool thread meanwhile.
void BM_HeaderTableOfSharedAt100k(benchmark::State& state) {
    std::vector<Table::EntryPointer> opened;
    for (std::int64_t i = 0; i < 100'000; ++i) opened.push_back(Table::makeEntry(i + 1, rowOf(i), 0, true));
    ThreadPool pool("table order", 1);
    for (auto _ : state) {
        state.PauseTiming();
        // The vector is moved into the table below, so each pass takes its own copy while the
        // clock is stopped, and `opened` stays whole for the next.
        Table::Entries entries(opened);
        state.ResumeTiming();
        Table table = state.range(0) == 0 ? Table::ofShared(std::move(entries), false)
                                          : syncWait(Table::ofSharedWithOrderOn(pool, std::move(entries), false));
        if (table.count() != opened.size()) state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(table);
        state.PauseTiming();
        // Replacing the full table with an empty one frees its contents off the clock; otherwise
        // that would happen at the end of the scope, with timing resumed.
        table = Table();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_HeaderTableOfSharedAt100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One new clip's entry upserted into a table that holds 100,000 rows.
void BM_HeaderTableUpsertAt100k(benchmark::State& state) {
    std::vector<Table::Entry> entries;
    for (std::int64_t i = 0; i < 100'000; ++i) entries.emplace_back(i + 1, rowOf(i), 0, false);
    Table table(std::move(entries));
    // The setup used indexes 0 to 99,999, so the first upsert is `rowOf(100'000)` numbered
    // 100,001. Advancing each time keeps every id new, so the table grows by one row per
    // iteration.
    std::int64_t next = 100'000;
    for (auto _ : state) {
        // Building the row and its strings is part of the measured time, along with the upsert.
        table.upsert(Table::Entry(next + 1, rowOf(next), 0, false));
        ++next;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeaderTableUpsertAt100k)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora
