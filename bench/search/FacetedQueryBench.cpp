#include "SearchBenchSupport.hpp"

#include "app/search/FacetedQuery.hpp"

#include <benchmark/benchmark.h>

namespace velmora::bench {
namespace {

void BM_FacetedQueryParse(benchmark::State& state) {
    for (auto _ : state) {
        auto query = FacetedQuery::parse("is:code size:>1.5k from:\"Script Editor\" date:>=7d deploy server");
        benchmark::DoNotOptimize(query.freeText.size());
    }
}
BENCHMARK(BM_FacetedQueryParse);

// Matching one clip of 5,000 characters: facets that pass, then a free text
// found near the end of the scanned content, and one found nowhere.
void BM_FacetedQueryMatch(benchmark::State& state) {
    auto items = makeClips(1, 5000);
    VelmoraItem& item = items[0];
    item.content.resize(4990);
    item.content += " needle";
    item.size = static_cast<std::int64_t>(item.content.size());
    const auto query = FacetedQuery::parse(state.range(0) == 0 ? "is:text size:>1k date:<=today needle"
                                                               : "is:text size:>1k date:<=today absent");
    const auto context = FacetedQuery::MatchContext::current();
    for (auto _ : state) benchmark::DoNotOptimize(query.matches(item, item.content, context));
}
BENCHMARK(BM_FacetedQueryMatch)->Arg(0)->Arg(1);

} // namespace
} // namespace velmora::bench
