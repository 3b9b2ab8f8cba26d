#include "SearchBenchSupport.hpp"

#include "app/search/ClipListRevision.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "app/search/UnlockScopedKeywordIndex.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace velmora::bench {
namespace {

// The processor time this thread has used, in milliseconds.
double threadCPUMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The `fraction` quantile of `samples` (nearest rank); 0 when there are none.
double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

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
    // The clips' revision, as their owner would give it.
    std::uint64_t revision = ClipListRevision::next();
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
// clips' revision, then searches it.
void BM_KeywordQueryWarmCache(benchmark::State& state) {
    QueryFixture& f = fixture(static_cast<std::size_t>(state.range(0)));
    ScaleEnvelopeProbe::warmIndex(f.items, f.revision);
    const auto context = FacetedQuery::MatchContext::current();
    for (auto _ : state) {
        auto index = ScaleEnvelopeProbe::warmIndex(f.items, f.revision);
        auto found = index->search(f.items, "rare42 invoice", 50, ScaleEnvelopeProbe::scannableContentLimit, nullptr, context);
        benchmark::DoNotOptimize(found.size());
    }
    ScaleEnvelopeProbe::clearKeywordIndex();
}
BENCHMARK(BM_KeywordQueryWarmCache)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Typing "rare42 invoice" in the popup, one keystroke per iteration: each
// keystroke finds the warm index through the cache and searches the text typed
// so far, showing at most 50 clips. Counters: the 95th percentile of the
// keystrokes' times, p95_ms by the wall clock and p95_cpu_ms by the thread's
// processor time (steadier on a busy machine).
void BM_PopupTyping(benchmark::State& state) {
    QueryFixture& f = fixture(static_cast<std::size_t>(state.range(0)));
    ScaleEnvelopeProbe::warmIndex(f.items, f.revision);
    const auto context = FacetedQuery::MatchContext::current();
    const std::string typed = "rare42 invoice";
    std::vector<double> keystrokeMs;
    std::vector<double> keystrokeCPUMs;
    std::size_t length = 0;
    for (auto _ : state) {
        length = length % typed.size() + 1;
        const std::string query = typed.substr(0, length);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCPUMs();
        auto index = ScaleEnvelopeProbe::warmIndex(f.items, f.revision);
        auto found = index->search(f.items, query, 50, ScaleEnvelopeProbe::scannableContentLimit, nullptr, context);
        benchmark::DoNotOptimize(found.size());
        keystrokeCPUMs.push_back(threadCPUMs() - cpuStart);
        keystrokeMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    ScaleEnvelopeProbe::clearKeywordIndex();
    state.counters["p95_ms"] = percentile(std::move(keystrokeMs), 0.95);
    state.counters["p95_cpu_ms"] = percentile(std::move(keystrokeCPUMs), 0.95);
}
BENCHMARK(BM_PopupTyping)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The first keystroke after a change of the clips that leaves every indexed
// field as it was (an access count, say): a new revision, so the cache checks
// the clips' fingerprint once and keeps the index.
void BM_KeystrokeAfterUnindexedChange(benchmark::State& state) {
    QueryFixture& f = fixture(static_cast<std::size_t>(state.range(0)));
    ScaleEnvelopeProbe::warmIndex(f.items, f.revision);
    const auto context = FacetedQuery::MatchContext::current();
    for (auto _ : state) {
        f.revision = ClipListRevision::next();
        auto index = ScaleEnvelopeProbe::warmIndex(f.items, f.revision);
        auto found = index->search(f.items, "rare42 invoice", 50, ScaleEnvelopeProbe::scannableContentLimit, nullptr, context);
        benchmark::DoNotOptimize(found.size());
    }
    ScaleEnvelopeProbe::clearKeywordIndex();
}
BENCHMARK(BM_KeystrokeAfterUnindexedChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora::bench
