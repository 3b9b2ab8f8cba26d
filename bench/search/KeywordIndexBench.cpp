#include "SearchBenchSupport.hpp"

#include "app/search/ScaleEnvelopeProbe.hpp"
#include "app/search/UnlockScopedKeywordIndex.hpp"

#include <benchmark/benchmark.h>

namespace velmora::bench {
namespace {

// Building the index of the loaded clips (clips of 16 to 5,000 characters).
void BM_IndexBuild(benchmark::State& state) {
    const auto items = makeClips(static_cast<std::size_t>(state.range(0)), 5000);
    std::size_t trigrams = 0;
    std::size_t postingBytes = 0;
    for (auto _ : state) {
        UnlockScopedKeywordIndex index;
        index.rebuild(items, ScaleEnvelopeProbe::scannableContentLimit);
        trigrams = index.trigramCount();
        postingBytes = index.compressedBytes();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["trigrams"] = static_cast<double>(trigrams);
    state.counters["postingBytes"] = static_cast<double>(postingBytes);
}
BENCHMARK(BM_IndexBuild)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

struct QueryFixture {
    explicit QueryFixture(std::size_t count) : items(makeClips(count, 1000)) {
        index.rebuild(items, ScaleEnvelopeProbe::scannableContentLimit);
    }
    std::vector<VelmoraItem> items;
    UnlockScopedKeywordIndex index;
};

QueryFixture& fixture(std::size_t count) {
    static QueryFixture small(10000);
    static QueryFixture large(100000);
    return count == 10000 ? small : large;
}

// One keystroke's keyword search over a built index (clips of 16 to 1,000
// characters), showing at most 50 clips: a word in about 1% of the clips, a word
// in none, and a two-character text that consults no index.
void runQuery(benchmark::State& state, const char* query) {
    QueryFixture& f = fixture(static_cast<std::size_t>(state.range(0)));
    const auto context = FacetedQuery::MatchContext::current();
    for (auto _ : state) {
        auto found = f.index.search(f.items, query, 50, ScaleEnvelopeProbe::scannableContentLimit, nullptr, context);
        benchmark::DoNotOptimize(found.size());
    }
}
void BM_KeywordQueryRareWord(benchmark::State& state) { runQuery(state, "rare42 invoice"); }
void BM_KeywordQueryNoMatch(benchmark::State& state) { runQuery(state, "zebra"); }
void BM_KeywordQueryShortText(benchmark::State& state) { runQuery(state, "tx"); }
// A short text found in no clip: every clip is scanned.
void BM_KeywordQueryShortTextNoMatch(benchmark::State& state) { runQuery(state, "\u00E9!"); }
BENCHMARK(BM_KeywordQueryRareWord)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeywordQueryNoMatch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeywordQueryShortText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeywordQueryShortTextNoMatch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The popup's whole path per keystroke: the cache finds the warm index by the
// clips' fingerprint, then searches it.
void BM_KeywordQueryWarmCache(benchmark::State& state) {
    QueryFixture& f = fixture(static_cast<std::size_t>(state.range(0)));
    ScaleEnvelopeProbe::warmIndex(f.items);
    const auto context = FacetedQuery::MatchContext::current();
    for (auto _ : state) {
        auto index = ScaleEnvelopeProbe::warmIndex(f.items);
        auto found = index->search(f.items, "rare42 invoice", 50, ScaleEnvelopeProbe::scannableContentLimit, nullptr, context);
        benchmark::DoNotOptimize(found.size());
    }
    ScaleEnvelopeProbe::clearKeywordIndex();
}
BENCHMARK(BM_KeywordQueryWarmCache)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora::bench
