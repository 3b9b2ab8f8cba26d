// The paste-safety look a captured text gets on the main thread (its bidirectional and invisible
// characters), over 10 and 40 MiB of UTF-8 with accented letters, beside the look of before, kept
// here only as the reference: every character decoded and looked up (the shell-command look,
// which stops at a text not ending in a newline, left out).
//
//   velmora_bench_PasteSafetyBench
#include "app/security/privacy/PasteSafetyAnalyzer.hpp"
#include "bench/support/AccentedText.hpp"
#include "platform/foundation/Text.hpp"

#include <benchmark/benchmark.h>

#include <set>
#include <string>

namespace velmora {
namespace {

bool pasteSafetyDecodedLookup(std::string_view text, const std::set<char32_t>& scalars) {
    for (std::size_t i = 0; i < text.size();) {
        if (scalars.contains(Text::nextCodePoint(text, i))) return true;
    }
    return false;
}

void BM_PasteSafetyAnalyze(benchmark::State& state) {
    const std::string& text = bench::accentedLines(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(PasteSafetyAnalyzer::analyze(text));
    state.counters["textMiB"] = static_cast<double>(state.range(0));
}

void BM_PasteSafetyAnalyzeDecodedReference(benchmark::State& state) {
    const std::string& text = bench::accentedLines(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(pasteSafetyDecodedLookup(text, PasteSafetyAnalyzer::bidiScalars()));
        benchmark::DoNotOptimize(pasteSafetyDecodedLookup(text, PasteSafetyAnalyzer::invisibleScalars()));
    }
    state.counters["textMiB"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_PasteSafetyAnalyze)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PasteSafetyAnalyzeDecodedReference)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace velmora
