// One keystroke in the settings search: the matcher over the whole catalog (every switch on),
// for queries that find many settings, a few, and none. The catalog is built once, as the window
// does on appearing; only the query is folded per keystroke.

#include "app/settings/SettingsSearchCatalog.hpp"
#include "app/settings/SettingsSearchMatcher.hpp"

#include <benchmark/benchmark.h>

#include <array>

namespace velmora {
namespace {

void BM_SettingsSearchKeystroke(benchmark::State& state) {
    const auto entries = SettingsSearchCatalog::entries(SettingsSearchAvailability::everything());
    static constexpr std::array<const char*, 4> queries{"p", "paste", "Révéal", "zzzq"};
    const char* query = queries[static_cast<std::size_t>(state.range(0))];
    std::size_t found = 0;
    for (auto _ : state) {
        auto results = SettingsSearchMatcher::results(query, entries);
        found = results.size();
        benchmark::DoNotOptimize(results);
    }
    state.counters["results"] = static_cast<double>(found);
    state.counters["entries"] = static_cast<double>(entries.size());
    state.SetLabel(query);
}
BENCHMARK(BM_SettingsSearchKeystroke)->DenseRange(0, 3);

void BM_SettingsSearchCatalogBuild(benchmark::State& state) {
    for (auto _ : state) {
        auto entries = SettingsSearchCatalog::entries(SettingsSearchAvailability::everything());
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_SettingsSearchCatalogBuild);

} // namespace
} // namespace velmora
