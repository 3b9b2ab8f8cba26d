#include "SearchBenchSupport.hpp"

#include "app/search/SemanticSearchService.hpp"

#include <benchmark/benchmark.h>

namespace velmora::bench {
namespace {

// The fuzzy pass over 10,000 loaded clips (previews of up to 200 characters).
void BM_FuzzyRankingPass(benchmark::State& state) {
    const auto items = makeClips(10000, 2000);
    const std::string query = state.range(0) == 0 ? "meetng notse" : "quarterly budget report for the customer";
    for (auto _ : state) {
        auto hits = SemanticSearchService::scoreFuzzy(query, items, {}, {});
        benchmark::DoNotOptimize(hits.size());
    }
}
BENCHMARK(BM_FuzzyRankingPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One whole evaluation (keyword, fuzzy, fusion, filters, limit) over 10,000 clips, without vectors.
void BM_EvaluateCandidates(benchmark::State& state) {
    const auto items = makeClips(10000, 2000);
    QueryAnalysis analysis;
    analysis.originalQuery = "meeting notes";
    analysis.tokens = {"meeting", "notes"};
    for (auto _ : state) {
        auto evaluation = SemanticSearchService::evaluateCandidates("meeting notes", analysis, {}, items, {}, {}, 200, 0.65f);
        benchmark::DoNotOptimize(evaluation.results.size());
    }
}
BENCHMARK(BM_EvaluateCandidates)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora::bench
